// Hosts that hand the input over a little at a time (a pipe, a socket): whatever the size of each
// read, the multiplex is the one a host filling the whole room makes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "video_test_util.h"

namespace videotest {
namespace {

constexpr uint16_t kAudioPid = 0x101;
constexpr uint16_t kDataPid = 0x300;

// The packets of one PID of the data fixture, moved to kDataPid (the fixture's other PID is the
// video's).
std::vector<uint8_t> dataPackets() {
  const std::vector<uint8_t> ts = plextest::readFile(plextest::fixture("data_packets.ts"));
  std::vector<uint8_t> out;
  for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
    if (((ts[at + 1] & 0x1F) << 8 | ts[at + 2]) != 0x101) continue;
    out.insert(out.end(), ts.begin() + static_cast<long>(at), ts.begin() + static_cast<long>(at + 188));
    out[out.size() - 187] = static_cast<uint8_t>((out[out.size() - 187] & 0xE0) | kDataPid >> 8);
    out[out.size() - 186] = static_cast<uint8_t>(kDataPid & 0xFF);
  }
  return out;
}

enum class Companions { kNone, kAudio, kAudioAndData };

struct Setting {
  const char *video;
  Companions companions;
  bool terminated;
};

std::string label(const Setting &s) {
  std::string out = s.video;
  out += s.companions == Companions::kNone    ? ", alone"
         : s.companions == Companions::kAudio ? ", with audio"
                                              : ", with audio and data";
  out += s.terminated ? ", terminated" : ", to the end of the input";
  return out;
}

struct Outcome {
  plextest::MuxRun run;
  std::vector<int> warningCodes;
};

// One multiplex of the setting with every input read at most `chunk` bytes per call (0: all the room).
Outcome multiplex(const Setting &how, size_t chunk) {
  VideoMux m(fixtureBytes(how.video));
  m.input.maxChunk = chunk;
  plextest::MemoryInput audioIn{plextest::readFile(plextest::fixture("terminate/audio_48k_448.ac3"))};
  plextest::MemoryInput dataIn{dataPackets()};
  audioIn.maxChunk = dataIn.maxChunk = chunk;
  AudioStreamRecord audio{};
  audio.StreamFlags = kAudioPid;
  audio.UnitsPerPES = 1;
  audio.PESPerTimestamp = 1;
  audio.InputHandle = &audioIn;
  DataStreamRecord data{};
  data.StreamFlags = kDataPid;
  data.StreamType = 6;
  data.Rate = 200000;
  data.InputHandle = &dataIn;
  if (how.companions != Companions::kNone) m.program.AudioStreams[0] = &audio;
  if (how.companions == Companions::kAudioAndData) m.program.ProgramDataStreams[0] = &data;
  if (how.terminated) {
    // As the Generate Transport program runs it: refills on every packet; a rate given.
    m.config.Terminate = 1;
    m.config.Duration.Seconds = 1;
    m.config.ReadThreshold = 0;
    m.config.TransportRate = 20000000;
  } else {
    // As plexmux runs it: refills when eight units are left.
    m.config.ReadThreshold = 8;
  }
  m.run_();
  Outcome o{std::move(m.run), {}};
  for (const auto &w : o.run.warnings) o.warningCodes.push_back(w.code);
  return o;
}

TEST(VideoHostReads, ShortReadsMakeTheWholeReadOutput) {
  // MPEG-1 decides low_delay from all it has buffered at the start; 1080i grows the ring.
  const char *videos[] = {"video/video_480i_cbr.m2v", "video_mpeg1.m1v", "terminate/video_576i.m2v",
                          "terminate/video_1080i.m2v"};
  const size_t chunks[] = {1, 7, 100, 1000, 4096, 32768};
  for (const char *video : videos) {
    for (Companions companions : {Companions::kNone, Companions::kAudio, Companions::kAudioAndData}) {
      for (bool terminated : {false, true}) {
        const Setting how{video, companions, terminated};
        SCOPED_TRACE(label(how));
        const Outcome whole = multiplex(how, 0);
        for (const auto &e : whole.run.errors)
          ADD_FAILURE() << "whole reads: fatal " << e.code << ": " << e.text;
        for (const auto &w : whole.run.warnings)
          ADD_FAILURE() << "whole reads: warning " << w.code << ": " << w.text;
        ASSERT_GT(whole.run.output.size(), 100u * 188);
        if (!terminated) {
          const tsread::TsFile ts = tsread::readTransportStream(whole.run.output);
          const tsread::PidStream *v = ts.find(kVideoPid);
          ASSERT_NE(v, nullptr);
          EXPECT_TRUE(v->es == fixtureBytes(video));  // all of the input, in order
        }
        for (size_t chunk : chunks) {
          const Outcome part = multiplex(how, chunk);
          for (const auto &e : part.run.errors)
            ADD_FAILURE() << chunk << " bytes a read: fatal " << e.code << ": " << e.text;
          EXPECT_EQ(part.warningCodes, whole.warningCodes) << chunk << " bytes a read";
          EXPECT_EQ(part.run.result, whole.run.result) << chunk << " bytes a read";
          EXPECT_EQ(part.run.output.size(), whole.run.output.size()) << chunk << " bytes a read";
          EXPECT_TRUE(part.run.output == whole.run.output) << chunk << " bytes a read";
          if (chunk == 7) expectFfmpegDecodes("host_reads_7", part.run.output);
        }
      }
    }
  }
}

}  // namespace
}  // namespace videotest
