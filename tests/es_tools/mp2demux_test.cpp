/*
 * Runs mp2demux on multiplexed files and compares its result code, its printed text and the bytes
 * it writes with exact expectations. The round trips extract one stream from real containers and
 * match it against the elementary stream the container was made from. Two groups skip the tool and
 * call its parsing helpers directly, for substream headers and packet layout. The fault cases
 * build small streams from the packet helpers in the middle, where twenty good packets or a pack
 * with padding come first so that the input is recognised before the fault is met.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "plexcore.h"
#include "tool_test_support.h"
#include "tools/demux_parsing.h"
#include "tools/tool_io.h"

using namespace estools_test;

namespace {

struct RoundTrip {
  const char *container;  // under es_tools/
  // Passed on as text, so that the parsing of decimal, hexadecimal and octal IDs is covered as
  // well.
  const char *id;
  const char *expected;  // under tests/fixtures/: the stream the container was made from
};

// Adds nothing to the base; TEST_P needs a class of its own to attach the parameters to.
class DemuxRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(DemuxRoundTrip, GivesBackTheElementaryStreamByteForByte) {
  TempDir dir;
  const RoundTrip &c = GetParam();
  const std::string out = dir.path("out.es");
  const ToolRun run = runTool(mp2demux, {toolFixture(c.container), out, c.id});
  const Bytes expected = readBytes(fixture(c.expected));
  // An empty or unread fixture would otherwise match an empty output and let the comparison prove
  // nothing.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(run.result, 0) << run.output;
  EXPECT_EQ(run.output, "\nDemultiplexed " + std::to_string(expected.size()) + " bytes\n");
  EXPECT_TRUE(readBytes(out) == expected) << c.container << " " << c.id;
}

// A leading 0 makes an ID octal: 041 is 4 * 8 + 1 = 33 = 0x21, and 0300 is 3 * 64 = 192 = 0xC0.
// Transport files are asked by PID and the program and system streams by stream_id, where 224 is
// 0xE0.
INSTANTIATE_TEST_SUITE_P(FfmpegStreams, DemuxRoundTrip,
                         ::testing::Values(
                             // 188-byte packets; the video PID written three ways.
                             RoundTrip{"ts188_av.ts", "33", "video_mpeg1.m1v"},
                             RoundTrip{"ts188_av.ts", "0x21", "video_mpeg1.m1v"},
                             RoundTrip{"ts188_av.ts", "041", "video_mpeg1.m1v"},
                             RoundTrip{"ts188_av.ts", "0x22", "audio_48k.mp2"},
                             RoundTrip{"ts188_av.ts", "0x23", "audio_48k.ac3"},
                             // 192-byte packets (4-byte prefix): the last packet has no prefix after it.
                             RoundTrip{"ts192_av.m2ts", "0x1011", "es_tools/video_short.m1v"},
                             RoundTrip{"ts192_av.m2ts", "0x1100", "audio_48k.mp2"},
                             // 204-byte packets: the 16 trailing bytes are never copied.
                             RoundTrip{"ts204_av.ts", "0x21", "es_tools/video_short.m1v"},
                             RoundTrip{"ts204_av.ts", "0x22", "audio_48k.mp2"},
                             // MPEG-2 program stream and MPEG-1 system stream, by stream_id.
                             RoundTrip{"ps_mpeg2.vob", "224", "es_tools/video_short.m1v"},
                             RoundTrip{"ps_mpeg2.vob", "0xC0", "audio_48k.mp2"},
                             RoundTrip{"ss_mpeg1.mpg", "0xE0", "es_tools/video_short.m1v"},
                             RoundTrip{"ss_mpeg1.mpg", "0300", "audio_48k.mp2"},
                             // AC-3 in private stream 1: the 4-byte substream header (80 nn pp pp)
                             // before each packet's audio is not part of it.
                             RoundTrip{"ps_ac3.vob", "0xBD", "audio_48k.ac3"},
                             RoundTrip{"ps_ac3.vob", "0xE0", "es_tools/video_short.m1v"}));

// Which private stream 1 payloads lose their first four bytes: only those of a substream 0x80..0x87
// whose first packet started an AC-3 frame right after its header.
TEST(DemuxSubstreams, OnlyAc3SubstreamsLoseTheirHeader) {
  struct Packet {
    Bytes payload;
    // The number of leading bytes to leave out of the output: 4 for a recognised header, 0 to keep
    // the payload whole.
    std::size_t dropped;
  };
  // The last two header bytes point to the first frame, and 00 01 means right after the header,
  // where the sync word 0B 77 then stands. The first packet long enough to hold a header decides
  // for its substream: a later pointer of 03 20 still drops 4, while a start with 00 30 keeps the
  // later packets whole even when they point to 00 01.
  const struct {
    const char *what;
    std::vector<Packet> packets;
  } cases[] = {
      {"AC-3 from its first frame on: every packet",
       {{{0x80, 0x02, 0x00, 0x01, 0x0B, 0x77, 0x01}, 4}, {{0x80, 0x01, 0x03, 0x20, 0x11, 0x22}, 4}}},
      {"the last AC-3 substream 0x87", {{{0x87, 0x01, 0x00, 0x01, 0x0B, 0x77}, 4}}},
      {"first packet mid-frame: kept, and so are the later ones",
       {{{0x80, 0x01, 0x00, 0x30, 0x55, 0x66}, 0}, {{0x80, 0x01, 0x00, 0x01, 0x0B, 0x77}, 0}}},
      {"two substreams decided apart",
       {{{0x81, 0x01, 0x00, 0x09, 0x12, 0x34}, 0},
        {{0x80, 0x01, 0x00, 0x01, 0x0B, 0x77}, 4},
        {{0x81, 0x01, 0x00, 0x01, 0x0B, 0x77}, 0}}},
      {"LPCM 0xA0 and DTS 0x88 keep their headers",
       {{{0xA0, 0x01, 0x00, 0x01, 0x0B, 0x77, 0, 0}, 0}, {{0x88, 0x01, 0x00, 0x01, 0x0B, 0x77}, 0}}},
      {"a subpicture 0x20 and an MPEG stream byte 0x7F",
       {{{0x20, 0x01, 0x02}, 0}, {{0x7F, 0x0B, 0x77, 0x00}, 0}}},
      {"shorter than a header", {{{0x80, 0x01, 0x00}, 0}, {{0x80, 0x02, 0x00, 0x01, 0x0B, 0x77}, 4}}},
  };
  for (const auto &c : cases) {
    // The decision for a substream is remembered from packet to packet, so each case needs a fresh
    // object and its packets must be passed in stream order.
    plexcore::estools::SubstreamHeaders headers;
    for (std::size_t i = 0; i < c.packets.size(); ++i)
      EXPECT_EQ(headers.toDrop(c.packets[i].payload.data(), c.packets[i].payload.size()),
                c.packets[i].dropped)
          << c.what << ", packet " << i;
  }
}

// The extracted AC-3 is a stream the other tools read: mp2dur times it, ffprobe sees AC-3 frames.
TEST(DemuxSubstreams, ExtractedAc3IsReadByMp2durAndFfprobe) {
  TempDir dir;
  const std::string out = dir.path("out.ac3");
  // 189 is 0xBD, private stream 1.
  ASSERT_EQ(runTool(mp2demux, {toolFixture("ps_ac3.vob"), out, "189"}).result, 0);
  const ToolRun duration = runTool(mp2dur, {out});
  EXPECT_EQ(duration.result, 0) << duration.output;
  // An AC-3 frame holds 1536 samples, 32 ms at 48 kHz, so the 94 frames counted below last 3.008
  // seconds. Substream headers left in the output would break up the frames.
  EXPECT_NE(duration.output.find("00:00:03"), std::string::npos) << duration.output;
  if (!haveFfprobe()) GTEST_SKIP() << "ffprobe not installed";
  EXPECT_EQ(ffprobeAudioFrames(out), std::optional<int64_t>(94));
}

TEST(DemuxDetection, FindsStrideAndFirstSyncByte) {
  struct Case {
    std::string file;
    std::size_t junk;
    std::size_t length;
    // Position of the first sync byte and not of the first packet: with 192-byte packets the
    // 4-byte prefix comes before it, which gives 4 without any junk.
    std::size_t offset;
  };
  const Case cases[] = {{"ts188_av.ts", 0, 188, 0},
                        {"ts188_av.ts", 77, 188, 77},
                        {"ts192_av.m2ts", 0, 192, 4},
                        {"ts204_av.ts", 0, 204, 0},
                        {"ts204_av.ts", 5, 204, 5}};
  for (const Case &c : cases) {
    // The junk byte 0x5A differs from the sync byte 0x47, so it cannot be taken for the start of a
    // packet.
    Bytes bytes = concat(Bytes(c.junk, 0x5A), readBytes(toolFixture(c.file)));
    // The call gets a pointer and no length, so the caller has to supply a buffer long enough for
    // the detection. Whole files are passed here.
    const plexcore::estools::PacketLayout layout = plexcore::estools::detectPacketLayout(bytes.data());
    EXPECT_TRUE(layout.transport) << c.file;
    EXPECT_EQ(layout.length, c.length) << c.file;
    EXPECT_EQ(layout.offset, c.offset) << c.file;
  }
  const Bytes program = readBytes(toolFixture("ps_mpeg2.vob"));
  EXPECT_FALSE(plexcore::estools::detectPacketLayout(program.data()).transport);
}

TEST(Demux, GarbageBeforeTheFirstSyncByteIsSkipped) {
  TempDir dir;
  writeBytes(dir.path("in.ts"), concat(Bytes(123, 0x5A), readBytes(toolFixture("ts188_av.ts"))));
  // 123 bytes is not a multiple of the packet length, so the packets are found only if reading
  // starts at the detected offset.
  const ToolRun run = runTool(mp2demux, {dir.path("in.ts"), dir.path("out"), "0x22"});
  EXPECT_EQ(run.result, 0);
  EXPECT_TRUE(readBytes(dir.path("out")) == readBytes(fixture("audio_48k.mp2")));
}

TEST(Demux, IdWithoutPacketsGivesAnEmptyOutput) {
  TempDir dir;
  writeBytes(dir.path("out"), Bytes(10, 1));  // emptied by the run
  ToolRun run = runTool(mp2demux, {toolFixture("ts188_av.ts"), dir.path("out"), "0x100"});
  EXPECT_EQ(run.result, 0);
  // An ID that never occurs is a success with a message of its own, not an error.
  EXPECT_EQ(run.output, "\nNo payload found for ID 0x100\n");
  EXPECT_TRUE(std::filesystem::exists(dir.path("out")));
  EXPECT_EQ(std::filesystem::file_size(dir.path("out")), 0u);

  run = runTool(mp2demux, {toolFixture("ps_mpeg2.vob"), dir.path("out"), "0xE1"});
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.output, "\nNo payload found for ID 0xE1\n");
  EXPECT_EQ(std::filesystem::file_size(dir.path("out")), 0u);
}

// ---- small synthetic streams for the error paths ----

Bytes transportPacket(unsigned pid, bool unitStart, int adaptationControl, const Bytes &body) {
  // Bytes that the body does not reach stay 0xFF, the usual stuffing value.
  Bytes packet(188, 0xFF);
  packet[0] = 0x47;
  // The upper PID bits share this byte with the unit start flag, so the PID must not exceed
  // 0x1FFF. PID 0x100 gives 0x01 here and 0x00 in the next byte.
  packet[1] = static_cast<uint8_t>((unitStart ? 0x40 : 0) | (pid >> 8));
  packet[2] = static_cast<uint8_t>(pid & 0xFF);
  // 1 means payload only and 3 an adaptation field followed by payload. With 3 the body has to
  // begin with the length byte of the adaptation field. The continuity counter stays 0 in each
  // packet.
  packet[3] = static_cast<uint8_t>(adaptationControl << 4);
  // A body longer than the 184 bytes after the header is cut off, a shorter one is copied whole.
  std::copy(body.begin(), body.begin() + std::min<std::size_t>(body.size(), 184), packet.begin() + 4);
  return packet;
}

// Twenty plain packets of PID 0x30, then `tail`.
Bytes transportWith(const Bytes &tail) {
  Bytes stream;
  // Twenty packets make 3760 bytes, more than the 3071 that InputTooShort shows being refused, and
  // put the tail at packet 21, the number the error messages name.
  for (int k = 0; k < 20; ++k) stream = concat(stream, transportPacket(0x30, false, 1, Bytes(184, 0x11)));
  return concat(stream, tail);
}

Bytes mpeg1Pack() {
  // After the start code, 0x21 begins with the bits 0010, the mark of an MPEG-1 pack header, which
  // is 12 bytes long.
  return {0x00, 0x00, 0x01, 0xBA, 0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x00, 0x01};
}
Bytes mpeg2Pack() {
  // 0x44 begins with the bits 01, the mark of an MPEG-2 pack header. The low three bits of the
  // last byte give the stuffing length, here 0, so the header ends after 14 bytes.
  return {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x00, 0x29, 0x17, 0xF8};
}
Bytes padding(std::size_t size) {
  // The length field has 16 bits and counts only what follows it: 4000 is written as 0F A0. A size
  // above 65535 would be cut to its low 16 bits.
  Bytes packet = {0x00, 0x00, 0x01, 0xBE, static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size & 0xFF)};
  return concat(packet, Bytes(size, 0xFF));
}
Bytes pesPacket(uint8_t streamId, const Bytes &body) {
  // The length is taken from the body, so it always agrees with the bytes present as long as the
  // body stays below 65536. Faulty cases put their error inside the body.
  Bytes packet = {0x00,
                  0x00,
                  0x01,
                  streamId,
                  static_cast<uint8_t>(body.size() >> 8),
                  static_cast<uint8_t>(body.size() & 0xFF)};
  return concat(packet, body);
}

struct ErrorCase {
  const char *name;
  Bytes input;
  std::string id;
  int32_t result;
  std::string message;
};

std::vector<ErrorCase> errorCases() {
  Bytes lostSync = transportWith(transportPacket(0x30, false, 1, {}));
  // Packets are counted from one, so packet 19 starts at 18 * 188 = 3384. The sync bytes before it
  // are intact, so the file is still taken for a transport stream.
  lostSync[18 * 188] = 0x46;  // packet 19
  Bytes mixed1 = concat(concat(mpeg1Pack(), padding(4000)), mpeg2Pack());
  Bytes mixed2 = concat(concat(mpeg2Pack(), padding(4000)), mpeg1Pack());
  // The byte after the start code is 0x00, which begins with neither 0010 nor 01, so the pack is
  // of neither kind.
  Bytes unknown = concat(Bytes{0x00, 0x00, 0x01, 0xBA, 0x00, 0, 0, 0, 0, 0, 0, 0}, padding(4000));
  // The transport faults are sums against 188: an adaptation field of 200 ends at 4 + 1 + 200 =
  // 205, and a PES header with 180 extra bytes at 4 + 9 + 180 = 193. After 176 adaptation bytes
  // the start code is at 181 and its header length byte would be at 189. A field of 183 ends at
  // exactly 188, leaving no byte for a pointer. In the MPEG-2 case the header claims 0x40 = 64
  // bytes where 3 follow.
  return {
      {"InputTooShort", Bytes(3071, 0x47), "1", -7, "Error: Input file too short\n"},
      {"PidAboveRange", transportWith({}), "8192", -8,
       "\nError: PID must be between 0x0000 and 0x1FFF (inclusive)\n"},
      {"PidNegative", transportWith({}), "-1", -8,
       "\nError: PID must be between 0x0000 and 0x1FFF (inclusive)\n"},
      {"LostSync", lostSync, "0x30", -9, "Error: sync byte not found in packet number 19, quitting.\n"},
      // Adaptation field longer than the packet.
      {"AdaptationPastPacket", transportWith(transportPacket(0x40, false, 3, {200})), "0x40", -10,
       "\nError parsing transport header at packet 21\n"},
      // PES header whose length runs past byte 188.
      {"PesHeaderPastPacket",
       transportWith(transportPacket(0x40, true, 1, {0, 0, 1, 0xE0, 0, 0, 0x80, 0x80, 180})), "0x40", -10,
       "\nError parsing transport header at packet 21\n"},
      // A PES start code at the very end of the packet: its header length byte is past byte 188.
      {"PesStartAtPacketEnd",
       transportWith(
           transportPacket(0x40, true, 3, concat(Bytes{176}, concat(Bytes(176, 0xFF), {0, 0, 1, 0xE0})))),
       "0x40", -10, "\nError parsing transport header at packet 21\n"},
      // A whole packet of adaptation field with a unit start: no room for the pointer field.
      {"PointerFieldPastPacket", transportWith(transportPacket(0x40, true, 3, {183})), "0x40", -10,
       "\nError parsing transport header at packet 21\n"},
      {"NoStartCodeShortFile", Bytes(5000, 0xFF), "0xE0", -12, "\nError: Input file too short\n"},
      {"FirstPacketCutShort", concat(Bytes(3100, 0xFF), {0x00, 0x00, 0x01, 0xE0, 0xFF, 0xFF, 1, 2, 3}),
       "0xE0", -13, "\nError reading first packet\n"},
      {"NoStartCodeLongFile", Bytes(70000, 0xFF), "0xE0", -14,
       "\nError: Neither sync bytes nor start codes were seen, quitting.\n"},
      {"SystemThenProgram", mixed1, "0xE0", -15, "\nStream changed from MPEG 1 System stream - aborting\n"},
      {"ProgramThenSystem", mixed2, "0xE0", -16, "\nStream changed from MPEG 2 Program stream - aborting\n"},
      {"UnknownPackKind", unknown, "0xE0", -17, "\nUnknown stream type\n"},
      {"Mpeg1HeaderOfNoForm", concat(concat(mpeg1Pack(), padding(4000)), pesPacket(0xE0, {0x80, 1, 2, 3})),
       "0xE0", -18, "\nPacket header parse error - aborting\n"},
      {"Mpeg1StuffingFillsPacket",
       concat(concat(mpeg1Pack(), padding(4000)), pesPacket(0xE0, Bytes(20, 0xFF))), "0xE0", -18,
       "\nPacket header parse error - aborting\n"},
      // MPEG-2 PES header length past the end of its packet.
      {"Mpeg2HeaderPastPacket",
       concat(concat(mpeg2Pack(), padding(4000)), pesPacket(0xE0, {0x80, 0x80, 0x40, 1, 2, 3})), "0xE0", -18,
       "\nPacket header parse error - aborting\n"},
  };
}

TEST(DemuxErrors, EachFaultHasItsResultAndMessage) {
  TempDir dir;
  for (const ErrorCase &c : errorCases()) {
    writeBytes(dir.path("in"), c.input);
    const ToolRun run = runTool(mp2demux, {dir.path("in"), dir.path("out"), c.id});
    EXPECT_EQ(run.result, c.result) << c.name;
    // The whole output is compared, so these faults must print no usage text and no byte count
    // besides their message.
    EXPECT_EQ(run.output, c.message) << c.name;
  }
}

TEST(DemuxErrors, DataBeforeAFaultIsKept) {
  TempDir dir;
  Bytes stream = transportWith(transportPacket(0x40, false, 3, {200}));
  writeBytes(dir.path("in"), stream);
  // The oversized adaptation field is on PID 0x40 while 0x30 is asked for, so the run succeeds.
  // The same stream asked for 0x40 gives -10 in AdaptationPastPacket.
  EXPECT_EQ(runTool(mp2demux, {dir.path("in"), dir.path("out"), "0x30"}).result, 0);
  // Each of the twenty packets adds its 184 payload bytes, without the 4-byte header.
  EXPECT_EQ(readBytes(dir.path("out")), Bytes(20 * 184, 0x11));
}

TEST(DemuxErrors, ArgumentsAndFiles) {
  TempDir dir;
  const std::string ts = toolFixture("ts188_av.ts");
  const std::string out = dir.path("out");
  ToolRun run = runTool(mp2demux, {ts, out});
  EXPECT_EQ(run.result, -2);
  EXPECT_NE(run.output.find("Usage: mp2demux"), std::string::npos);
  // The count has to be exact: an extra argument is refused just like a missing one.
  EXPECT_EQ(runTool(mp2demux, {ts, out, "0x21", "x"}).result, -2);
  EXPECT_EQ(runTool(mp2demux, {}).result, -2);
  // The whole text has to be a number: no digits after 0x, a digit outside the base such as the 8
  // in octal 08, a trailing space and a value too large for 32 bits are all refused.
  for (const char *id : {"", "0x", "abc", "0x2G", "08", "33 ", "99999999999"}) {
    run = runTool(mp2demux, {ts, out, id});
    EXPECT_EQ(run.result, -3) << '"' << id << '"';
    EXPECT_NE(run.output.find("Usage: mp2demux"), std::string::npos);
  }
  const std::string missing = dir.path("missing.ts");
  run = runTool(mp2demux, {missing, out, "33"});
  EXPECT_EQ(run.result, -4);
  EXPECT_EQ(run.output, "\nError:  Could not open input file " + missing + "\n");
  const std::string badOut = dir.path("no-such-dir/out");
  run = runTool(mp2demux, {ts, badOut, "33"});
  EXPECT_EQ(run.result, -5);
  EXPECT_EQ(run.output, "\nError: cannot open output file '" + badOut + "'\n");
}

TEST(DemuxErrors, StreamIdOutsideAByteIsRefusedInProgramMode) {
  // A stream_id is one byte: an ID beyond it could never match, and would end in "No payload
  // found" with a made-up ID.
  TempDir dir;
  const std::string out = dir.path("out");
  for (const char *container : {"ps_mpeg2.vob", "ss_mpeg1.mpg"}) {
    // Cut to its low byte, 0x1E0 would become 0xE0, which both containers do carry, and the run
    // would extract the wrong stream. 4294967295 is what -1 looks like in 32 unsigned bits.
    for (const char *id : {"-1", "256", "300", "0x1E0", "-224", "4294967295"}) {
      const ToolRun run = runTool(mp2demux, {toolFixture(container), out, id});
      // The same result as for an ID that is not a number. A transport file reports a PID out of
      // range as -8 instead.
      EXPECT_EQ(run.result, -3) << container << " " << id;
      EXPECT_NE(run.output.find("Usage: mp2demux"), std::string::npos) << container << " " << id;
      EXPECT_EQ(run.output.find("No payload"), std::string::npos) << container << " " << id;
    }
    // The ends of the range are IDs like any other.
    for (const char *id : {"0", "255", "0xFF"}) {
      const ToolRun run = runTool(mp2demux, {toolFixture(container), out, id});
      EXPECT_EQ(run.result, 0) << container << " " << id;
    }
  }
  const ToolRun run = runTool(mp2demux, {toolFixture("ps_mpeg2.vob"), out, "0xff"});
  // The message is formatted from the parsed value and not from the argument, so 0xff comes back
  // in capitals.
  EXPECT_EQ(run.output, "\nNo payload found for ID 0xFF\n");
}

// A refused ID leaves an existing output file untouched: the ID is checked before the output opens.
TEST(DemuxErrors, ARefusedIdKeepsTheOutputFile) {
  TempDir dir;
  const std::string out = dir.path("keep.es");
  const Bytes kept = {'k', 'e', 'e', 'p', ' ', 'm', 'e', '\n'};
  const struct {
    const char *container;
    const char *id;
    int32_t result;
  } cases[] = {{"ps_mpeg2.vob", "300", -3}, {"ps_mpeg2.vob", "-1", -3}, {"ts188_av.ts", "9000", -8}};
  for (const auto &c : cases) {
    // Written anew for each case, so that one run that empties the file does not spoil the next
    // check.
    writeBytes(out, kept);
    const ToolRun run = runTool(mp2demux, {toolFixture(c.container), out, c.id});
    EXPECT_EQ(run.result, c.result) << c.container << " " << c.id;
    EXPECT_EQ(readBytes(out), kept) << c.container << " " << c.id;
  }
}

TEST(DemuxErrors, WriteFailures) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // /dev/full opens normally and fails on writing with no space left, so the run gets past the
  // check that returns -5.
  ToolRun run = runTool(mp2demux, {toolFixture("ts188_av.ts"), "/dev/full", "0x21"});
  EXPECT_EQ(run.result, -11);
  EXPECT_EQ(run.output, "\nError writing to output file\n");
  run = runTool(mp2demux, {toolFixture("ps_mpeg2.vob"), "/dev/full", "0xE0"});
  // Both modes print the same text, so only the result tells in which of them the write failed.
  EXPECT_EQ(run.result, -19);
  EXPECT_EQ(run.output, "\nError writing to output file\n");
}

TEST(DemuxErrors, WorkBufferNotAvailable) {
  TempDir dir;
  plexcore::estools::failAllocationsForTesting(true);
  const ToolRun run = runTool(mp2demux, {toolFixture("ts188_av.ts"), dir.path("out"), "33"});
  // The switch is shared by the whole process. It goes back before the checks, so that later tests
  // can allocate again whatever the outcome here.
  plexcore::estools::failAllocationsForTesting(false);
  EXPECT_EQ(run.result, -1);
  EXPECT_EQ(run.output, "Malloc error\n");
}

}  // namespace
