/*
 * Turns textual Key = Value settings into typed writes on the library's transport, program, video,
 * audio and data records. Each record type has one table of fields, and the same table drives both
 * the assignment of a setting and the help text, so the two cannot drift apart on names. A setting
 * is looked up by its exact key, parsed according to the kind of the field, checked against its
 * range and only then stored; bad input leaves by a thrown UsageError. Descriptor bytes are the
 * exception to plain assignment: they go into a DescriptorStore that must live as long as the
 * record pointing into it.
 */
#include "record_fields.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <sstream>
#include <vector>

#include "descriptor_store.h"

namespace plexmux {
namespace {

// The kind decides which member pointer of a Field applyField follows, how the text is parsed and
// which range applies. A new kind needs a case there and a builder like the ones below.
enum class Kind { kInt, kDouble, kBits, kByte, kDescriptors };

// One row of a record's table. Only the member pointer matching the kind is set, and the others
// stay null, so following the wrong one would be undefined. The builders initialise name and kind
// by position, so these two must remain the first members. The name and help pointers are kept as
// they are and must outlive the static tables; string literals do.
template <typename R>
struct Field {
  const char *name;
  Kind kind;
  int32_t R::*intField = nullptr;
  double R::*doubleField = nullptr;
  uint32_t R::*bitsField = nullptr;
  // The mask is already in place within the word, not shifted down; mask >> shift is therefore the
  // largest value a setting may have.
  uint32_t mask = 0;
  int shift = 0;
  // These bounds are read for kInt alone; bit fields take their range from the mask and bytes from
  // 0..255.
  long long min = 0;  // integer bounds: counts, sizes, rates and delays are never negative
  long long max = INT32_MAX;
  uint8_t R::*byteField = nullptr;
  DescriptorList *R::*descriptorField = nullptr;
  const char *help = "";
};

// Bounds default to 0..INT32_MAX. A field that may be negative has to pass its own minimum, as
// NullPacketBanner does with INT32_MIN.
template <typename R>
Field<R> intF(const char *n, int32_t R::*m, const char *h, long long min = 0, long long max = INT32_MAX) {
  Field<R> f{n, Kind::kInt};
  f.intField = m;
  f.help = h;
  f.min = min;
  f.max = max;
  return f;
}
template <typename R>
Field<R> dblF(const char *n, double R::*m, const char *h) {
  Field<R> f{n, Kind::kDouble};
  f.doubleField = m;
  f.help = h;
  return f;
}
// The shift must equal the position of the mask's lowest bit, or applyField would compute a wrong
// limit and write outside the field.
template <typename R>
Field<R> bitF(const char *n, uint32_t R::*m, uint32_t mask, int shift, const char *h) {
  Field<R> f{n, Kind::kBits};
  f.bitsField = m;
  f.mask = mask;
  f.shift = shift;
  f.help = h;
  return f;
}
template <typename R>
Field<R> byteF(const char *n, uint8_t R::*m, const char *h) {
  Field<R> f{n, Kind::kByte};
  f.byteField = m;
  f.help = h;
  return f;
}
template <typename R>
Field<R> descF(const char *n, DescriptorList *R::*m, const char *h) {
  Field<R> f{n, Kind::kDescriptors};
  f.descriptorField = m;
  f.help = h;
  return f;
}

// Never returns, so callers can go on after the check as if the value were good. A StreamId of 300
// gives: bad value for StreamId ("300"): out of range 0..255.
[[noreturn]] void bad(const Setting &s, const std::string &why) {
  throw UsageError{"bad value for " + s.key + " (\"" + s.value + "\"): " + why};
}

}  // namespace

// Accepts switch words in any letter case as 1 or 0, for every integer field and not just flags.
// Otherwise base 0 lets the prefix choose the radix: "0x1F" is 31, "010" is 8 and "10" is 10.
// Negative numbers pass here, so each caller checks its own range.
long long parseIntegerValue(const Setting &s) {
  std::string v = s.value;
  // The cast keeps characters above 0x7F from reaching tolower as negative values, which would be
  // undefined.
  for (auto &c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (v == "yes" || v == "on" || v == "true") return 1;
  if (v == "no" || v == "off" || v == "false") return 0;
  errno = 0;
  char *end = nullptr;
  long long n = std::strtoll(v.c_str(), &end, 0);
  // An empty string needs its own test: strtoll stops at its terminator and *end alone would look
  // like a full match. A nonzero errno catches values beyond long long, which is why it is cleared
  // before the call.
  if (v.empty() || *end || errno) bad(s, "expected an integer (decimal, 0x hex or 0 octal)");
  return n;
}

// Strict like the integer parser: the whole text must be consumed, and a result strtod reports as
// out of range is refused. Words such as "nan" and "inf" are valid to strtod and set no errno,
// hence the separate test for finite values.
double parseNumberValue(const Setting &s) {
  errno = 0;
  char *end = nullptr;
  double d = std::strtod(s.value.c_str(), &end);
  if (s.value.empty() || *end || errno) bad(s, "expected a number");
  // The library would take NaN and negative rates as "automatic" and an infinite one as a clock that
  // never advances.
  if (!std::isfinite(d)) bad(s, "expected a finite number");
  if (d < 0) bad(s, "must not be negative");
  return d;
}

namespace {

// Spaces and colons are dropped before pairing, so they are decoration and not byte boundaries:
// "05:04 41 42" gives four bytes, and "5:041" gives 0x50 0x41. An empty value gives no bytes,
// which the store turns into a null list.
std::vector<uint8_t> parseHex(const Setting &s) {
  std::vector<uint8_t> out;
  std::string digits;
  for (char c : s.value)
    if (!std::isspace(static_cast<unsigned char>(c)) && c != ':') digits += c;
  // Counted after the separators are gone, so that the loop below can always take two characters.
  if (digits.size() % 2) bad(s, "expected pairs of hex digits");
  for (size_t i = 0; i < digits.size(); i += 2) {
    char *end = nullptr;
    std::string pair = digits.substr(i, 2);
    long b = std::strtol(pair.c_str(), &end, 16);
    // Catches a non-hex character in either place of the pair. A "0x" prefix is refused too, since
    // parsing stops at the x.
    if (*end) bad(s, "expected hex digits");
    out.push_back(static_cast<uint8_t>(b));
  }
  return out;
}

// The default bounds get a plain sentence instead of a range ending in 2147483647; narrower ones
// are spelled out, such as "out of range 0..65535" for TransportStreamId.
std::string rangeText(long long min, long long max) {
  if (min == 0 && max == INT32_MAX) return "must not be negative";
  return "out of range " + std::to_string(min) + ".." + std::to_string(max);
}

// Finds the row whose name equals the key, case included, and stores the parsed value through its
// member pointer. Returns false for an unknown key and leaves the message to the caller, who knows
// which record it was. Parsing and range checks come before the assignment, so a throw leaves the
// record as it was. A repeated key simply overwrites the earlier value.
template <typename R>
bool applyField(const std::vector<Field<R>> &fields, R &rec, const Setting &s, DescriptorStore &store) {
  for (const auto &f : fields) {
    if (s.key != f.name) continue;
    switch (f.kind) {
      case Kind::kInt: {
        long long n = parseIntegerValue(s);
        // Checked while still a long long; after the cast to int32_t an oversized value would
        // already have wrapped.
        if (n < f.min || n > f.max) bad(s, rangeText(f.min, f.max));
        rec.*f.intField = static_cast<int32_t>(n);
        break;
      }
      case Kind::kDouble:
        rec.*f.doubleField = parseNumberValue(s);
        break;
      case Kind::kBits: {
        long long n = parseIntegerValue(s);
        uint32_t max = f.mask >> f.shift;
        // The sign is tested first because a negative number cast to unsigned would become huge
        // and be reported correctly only by luck of the comparison.
        if (n < 0 || static_cast<unsigned long long>(n) > max)
          bad(s, "out of range 0.." + std::to_string(max));
        // Clears just this field's bits and puts the new value in, so settings sharing a word can
        // come in any order. With a one-bit mask 0x4000 and shift 14 the limit is 1; a value of 1
        // sets 0x4000, 0 clears it, and the other 31 bits stay.
        rec.*f.bitsField = (rec.*f.bitsField & ~f.mask) | (static_cast<uint32_t>(n) << f.shift);
        break;
      }
      case Kind::kByte: {
        long long n = parseIntegerValue(s);
        if (n < 0 || n > 255) bad(s, "out of range 0..255");
        rec.*f.byteField = static_cast<uint8_t>(n);
        break;
      }
      case Kind::kDescriptors:
        // The record receives a pointer into the store, or null when there are no bytes. Setting
        // the field again repoints the record, while the earlier bytes stay in the store until it
        // is destroyed.
        rec.*f.descriptorField = store.add(parseHex(s));
        break;
    }
    return true;
  }
  return false;
}

// Built once on the first call and shared afterwards. Defaults named in the help texts are not
// applied by the table, which touches a field only when a setting names it; a changed default
// needs its text changed by hand.
const std::vector<Field<MuxConfig>> &transportFields() {
  static const std::vector<Field<MuxConfig>> f = {
      bitF("PATSendWhenReady", &MuxConfig::PSIFlags, PSI_PAT_SEND_WHEN_READY, 0,
           "PAT may send as soon as ready"),
      bitF("PATDiscontinuity", &MuxConfig::PSIFlags, PSI_PAT_DISCONTINUITY, 1,
           "first PAT packet has discontinuity"),
      bitF("GeneratePSI", &MuxConfig::PSIFlags, PSI_GENERATE_PSI, 2, "build PAT and PMT (default 1)"),
      bitF("PATPriority", &MuxConfig::PSIFlags, PSI_PAT_PRIORITY, 3, "transport_priority on PAT packets"),
      bitF("PATVersion", &MuxConfig::PSIFlags, PSI_PAT_VERSION_MASK, PSI_PAT_VERSION_SHIFT,
           "PAT version_number"),
      intF("NullPacketBanner", &MuxConfig::NullPacketBanner, "banner bits in null packets", INT32_MIN),
      intF("NetworkPID", &MuxConfig::NetworkPID, "network_PID listed as program 0 in the PAT"),
      intF("OutBufPackets", &MuxConfig::OutBufPackets,
           "packets per output write (default 11264, at most 32768)", 0, kMaxOutBufPackets),
      intF("ReadThreshold", &MuxConfig::ReadThreshold,
           "refill video and audio when at most this many units are parsed ahead; 0 = after every packet "
           "(default 8)"),
      intF("ZeroByteStuffing", &MuxConfig::ZeroByteStuffing, "end aligned video PES with one zero byte"),
      intF("PassesPerCall", &MuxConfig::PassesPerCall, "loop passes per call of the library"),
      dblF("StartTime", &MuxConfig::StartTime, "system clock at the first packet, 27 MHz ticks"),
      dblF("TransportRate", &MuxConfig::TransportRate, "bit/s; 0 = automatic"),
      intF("Terminate", &MuxConfig::Terminate, "cut the stream to the exact duration"),
      intF("PrerollFrames", &MuxConfig::PrerollFrames, "terminated mode: lead-in in frame periods"),
      intF("PacketSize", &MuxConfig::PacketSize, "bytes per written packet, 188..512"),
      dblF("PSIPATrep", &MuxConfig::PSIPATrep, "PAT repetitions per second (default 10)"),
      dblF("PSIPMTrep", &MuxConfig::PSIPMTrep, "PMT repetitions per second (default 10)"),
      intF("TransportDelay", &MuxConfig::TransportDelay, "90 kHz units added to every stream's start"),
      intF("TransportStreamId", &MuxConfig::TransportStreamId, "transport_stream_id of the PAT", 0, 0xFFFF),
  };
  return f;
}

// Several of these rows share PIDWord or FlagsWord, so their masks must not overlap.
const std::vector<Field<ProgramRecord>> &programFields() {
  static const std::vector<Field<ProgramRecord>> f = {
      bitF("PCRPID", &ProgramRecord::PIDWord, PROG_PCR_PID_MASK, 0, "PID that carries the PCR"),
      bitF("PMTSendWhenReady", &ProgramRecord::PIDWord, PROG_PMT_SEND_WHEN_READY, 13,
           "PMT may send when ready"),
      bitF("EmptyPMTFirst", &ProgramRecord::PIDWord, PROG_EMPTY_PMT_FIRST, 14,
           "send an empty PMT once first"),
      bitF("PMTPID", &ProgramRecord::PIDWord, PROG_PMT_PID_MASK, PROG_PMT_PID_SHIFT, "PID of the PMT"),
      bitF("PMTVersion", &ProgramRecord::FlagsWord, PROG_PMT_VERSION_MASK, 0, "PMT version_number"),
      bitF("PMTPriority", &ProgramRecord::FlagsWord, PROG_PMT_PRIORITY, 5,
           "transport_priority on PMT packets"),
      bitF("PCROnPESStart", &ProgramRecord::FlagsWord, PROG_PCR_ON_PES_START, 6,
           "a PCR with every PES start"),
      intF("ProgramNumber", &ProgramRecord::ProgramNumber, "program_number", 0, 0xFFFF),
      intF("SmoothingRate", &ProgramRecord::SmoothingRate, "program smoothing buffer leak rate, bit/s"),
      intF("SmoothingSize", &ProgramRecord::SmoothingSize, "program smoothing buffer size, bytes"),
      intF("PCRInterval", &ProgramRecord::PCRInterval, "milliseconds between PCRs (default 40)"),
      descF("ProgramDescriptors", &ProgramRecord::ProgramDescriptors, "program_info descriptors, hex bytes"),
  };
  return f;
}

// Adds the rows for the StreamFlags word, which the three stream records lay out alike only in
// part. Since each record has its own table, a name valid for one type is unknown to another.
template <typename R>
void addStreamFlagFields(std::vector<Field<R>> &f, bool video, bool audio) {
  f.push_back(bitF("PID", &R::StreamFlags, SF_PID_MASK, 0, "PID"));
  f.push_back(
      bitF("SendWhenReady", &R::StreamFlags, SF_SEND_WHEN_READY, 13, "may pre-empt the deadline order"));
  f.push_back(
      bitF("TransportPriority", &R::StreamFlags, SF_TRANSPORT_PRIORITY, 14, "transport_priority bit"));
  // Bit 15 has two meanings: RenumberCC for data, Discontinuity for video and audio. Data streams
  // also stop here because the remaining flags concern PES packets and elementary streams.
  if (!video && !audio) {
    f.push_back(
        bitF("RenumberCC", &R::StreamFlags, SF_RENUMBER_CC, 15, "rewrite continuity counters per PID"));
    return;
  }
  f.push_back(
      bitF("Discontinuity", &R::StreamFlags, SF_DISCONTINUITY, 15, "discontinuity in the first packet"));
  f.push_back(bitF("PESPriority", &R::StreamFlags, SF_PES_PRIORITY, 16, "PES_priority flag"));
  f.push_back(bitF("DataAlignment", &R::StreamFlags, SF_DATA_ALIGNMENT, 17, "data_alignment_indicator"));
  f.push_back(bitF("Copyright", &R::StreamFlags, SF_COPYRIGHT, 18, "copyright flag"));
  f.push_back(bitF("OriginalOrCopy", &R::StreamFlags, SF_ORIGINAL_OR_COPY, 19, "original_or_copy flag"));
  f.push_back(bitF("RandomAccess", &R::StreamFlags, SF_RANDOM_ACCESS, 20, "random_access_indicator"));
  // Bit 23 is shared in the same way, PCRAtGOP for video and AC3BufferRule for audio.
  if (video) {
    f.push_back(bitF("SpliceMode", &R::StreamFlags, SF_SPLICE_MODE_MASK, SF_SPLICE_MODE_SHIFT,
                     "0 off, 1 before I pictures, 2 after I pictures"));
    f.push_back(
        bitF("PCRAtGOP", &R::StreamFlags, SF_PCR_AT_GOP, 23, "PCR where a picture with a GOP header starts"));
    f.push_back(bitF("IPictureBlanking", &R::StreamFlags, SF_I_PICTURE_BLANKING, 24, "blank I pictures"));
    f.push_back(
        bitF("CheckVbvDelay", &R::StreamFlags, SF_CHECK_VBV_DELAY, 25, "hold pictures to their vbv_delay"));
  } else {
    f.push_back(
        bitF("AC3BufferRule", &R::StreamFlags, SF_AC3_BUFFER_RULE, 23, "AC-3 buffer = frame size + 616"));
  }
}

const std::vector<Field<VideoStreamRecord>> &videoFields() {
  // The lambda runs once, when the static is initialised, and allows the shared flag rows to be
  // pushed ahead of the video ones. Help prints rows in this order.
  static const std::vector<Field<VideoStreamRecord>> f = [] {
    using V = VideoStreamRecord;
    std::vector<Field<V>> v;
    addStreamFlagFields(v, true, false);
    v.push_back(intF("UnitsPerPES", &V::UnitsPerPES, "pictures per PES packet (default 1)"));
    v.push_back(intF("PESPerTimestamp", &V::PESPerTimestamp, "PES packets per PTS/DTS (default 1)"));
    v.push_back(byteF("StreamType", &V::StreamType, "stream_type; 0 = 1 or 2 from the stream"));
    v.push_back(byteF("StreamId", &V::StreamId, "PES stream_id (default 0xE0)"));
    v.push_back(descF("ESDescriptors", &V::ESDescriptors, "ES_info descriptors, hex bytes"));
    v.push_back(intF("InBufSiz", &V::InBufSiz, "decoder input buffer, bytes; 0 = from vbv_buffer_size"));
    v.push_back(intF("SmoothingRate", &V::SmoothingRate, "smoothing buffer leak rate, bit/s"));
    v.push_back(intF("SmoothingSize", &V::SmoothingSize, "smoothing buffer size, bytes"));
    v.push_back(dblF("Rate", &V::Rate, "bit/s; 0 = bit_rate of the sequence header"));
    v.push_back(intF("StartOffset", &V::StartOffset, "90 kHz units added to the first DTS"));
    v.push_back(intF("UseOwnVbvDelay", &V::UseOwnVbvDelay, "later video streams: start from own vbv_delay"));
    v.push_back(intF("StartFromBuffer", &V::StartFromBuffer, "first video: start delay from InBufSiz"));
    v.push_back(intF("StreamDelay", &V::StreamDelay, "90 kHz units"));
    return v;
  }();
  return f;
}

const std::vector<Field<AudioStreamRecord>> &audioFields() {
  static const std::vector<Field<AudioStreamRecord>> f = [] {
    using A = AudioStreamRecord;
    std::vector<Field<A>> a;
    addStreamFlagFields(a, false, true);
    a.push_back(intF("UnitsPerPES", &A::UnitsPerPES, "audio frames per PES packet (default 1)"));
    a.push_back(intF("PESPerTimestamp", &A::PESPerTimestamp, "PES packets per PTS (default 1)"));
    a.push_back(byteF("StreamType", &A::StreamType, "stream_type; 0 = 0x81 AC-3, 0x04 MPEG audio"));
    a.push_back(byteF("StreamId", &A::StreamId, "PES stream_id; 0 = 0xBD AC-3, 0xC0 MPEG audio"));
    a.push_back(descF("ESDescriptors", &A::ESDescriptors, "ES_info descriptors, hex bytes"));
    a.push_back(intF("RetryInterval", &A::RetryInterval, "90 kHz; wait and retry when the input runs dry"));
    a.push_back(intF("BufferSize", &A::BufferSize, "decoder buffer bytes; 0 = computed"));
    a.push_back(intF("SmoothingRate", &A::SmoothingRate, "smoothing buffer leak rate, bit/s"));
    a.push_back(intF("SmoothingSize", &A::SmoothingSize, "smoothing buffer size, bytes"));
    a.push_back(dblF("Rate", &A::Rate, "bit/s; replaces the frame header bit rate"));
    a.push_back(intF("StartOffset", &A::StartOffset, "90 kHz units added to the first PTS"));
    a.push_back(intF("OwnStart", &A::OwnStart, "start from the audio's own buffer time"));
    a.push_back(intF("StreamDelay", &A::StreamDelay, "90 kHz units"));
    a.push_back(intF("SkipFrames", &A::SkipFrames, "audio frames dropped at the start"));
    return a;
  }();
  return f;
}

// Data inputs are files of ready transport packets, so there are no settings for building PES
// packets or timestamps here.
const std::vector<Field<DataStreamRecord>> &dataFields() {
  static const std::vector<Field<DataStreamRecord>> f = [] {
    using D = DataStreamRecord;
    std::vector<Field<D>> d;
    addStreamFlagFields(d, false, false);
    d.push_back(byteF("StreamType", &D::StreamType, "stream_type in the PMT; 0 = not listed"));
    d.push_back(descF("ESDescriptors", &D::ESDescriptors, "ES_info descriptors, hex bytes"));
    d.push_back(intF("SmoothingRate", &D::SmoothingRate, "smoothing buffer leak rate, bit/s"));
    d.push_back(intF("SmoothingSize", &D::SmoothingSize, "smoothing buffer size, bytes"));
    d.push_back(dblF("Rate", &D::Rate, "bit/s (required)"));
    d.push_back(intF("StreamDelay", &D::StreamDelay, "90 kHz units"));
    return d;
  }();
  return f;
}

// The key is quoted as typed, which helps with wrong letter case: "pid" is unknown although "PID"
// exists.
[[noreturn]] void unknown(const char *where, const Setting &s) {
  throw UsageError{std::string("unknown ") + where + " field \"" + s.key + "\" (see plexmux --help)"};
}

// Duration as hh:mm:ss:ff, each field a decimal count that fits the record.
void applyDuration(MuxConfig &cfg, const Setting &s) {
  // Prepared once because every malformed form is answered with the same text and catalogue code.
  const UsageError illegal{"Illegal Duration format.  Should be hh:mm:ss:ff.", 43};
  int32_t v[4];
  const char *p = s.value.c_str();
  for (int i = 0; i < 4; ++i) {
    // Expects a colon before each field but the first, and steps over it.
    if (i > 0 && *p++ != ':') throw illegal;
    // At least one digit is required, which refuses empty fields, signs and spaces: "1::2:3" fails
    // at the second field.
    if (!std::isdigit(static_cast<unsigned char>(*p))) throw illegal;
    long long n = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
      n = n * 10 + (*p++ - '0');
      // Tested after every digit, so n is at most INT32_MAX before the next multiplication and
      // cannot overflow however long the text is.
      if (n > INT32_MAX) throw illegal;
    }
    v[i] = static_cast<int32_t>(n);
  }
  // Refuses anything after the fourth field, such as a fifth one. The record is written only below
  // this point, so a bad duration changes nothing. "00:01:30:00" stores 0, 1, 30 and 0; minutes
  // and seconds above 59 are not refused here.
  if (*p) throw illegal;
  cfg.Duration.Hours = v[0];
  cfg.Duration.Minutes = v[1];
  cfg.Duration.Seconds = v[2];
  cfg.Duration.Frames = v[3];
}

template <typename R>
void appendHelp(std::ostringstream &out, const char *title, const std::vector<Field<R>> &fields) {
  out << "  " << title << ":\n";
  for (const auto &f : fields) {
    out << "    " << f.name;
    // Pads names to 20 columns; a name that long or longer would run straight into its help text.
    for (size_t n = std::string(f.name).size(); n < 20; ++n) out << ' ';
    out << f.help << "\n";
  }
}

}  // namespace

void applyTransportSetting(MuxConfig &cfg, const Setting &s) {
  // Duration and ExactFrameRate live in a nested structure that a member pointer of MuxConfig
  // cannot reach, so they are handled ahead of the table. fieldHelp lists them by hand for the
  // same reason.
  if (s.key == "Duration") return applyDuration(cfg, s);
  if (s.key == "ExactFrameRate") {
    long long n = parseIntegerValue(s);
    if (n < 0 || n > INT32_MAX) bad(s, rangeText(0, INT32_MAX));
    cfg.Duration.ExactFrameRate = static_cast<int32_t>(n);
    return;
  }
  DescriptorStore none;  // the transport record has no descriptors
  // The local store is gone on return, so a descriptor row added to the transport table would
  // leave the record with a dangling pointer.
  if (!applyField(transportFields(), cfg, s, none)) unknown("transport", s);
}
// The store has to outlive every use of the record, here and in the three functions below, because
// descriptor fields point into it.
void applyProgramSetting(ProgramRecord &p, const Setting &s, DescriptorStore &store) {
  if (!applyField(programFields(), p, s, store)) unknown("program", s);
}
void applyVideoSetting(VideoStreamRecord &v, const Setting &s, DescriptorStore &store) {
  if (!applyField(videoFields(), v, s, store)) unknown("video", s);
}
void applyAudioSetting(AudioStreamRecord &a, const Setting &s, DescriptorStore &store) {
  if (!applyField(audioFields(), a, s, store)) unknown("audio", s);
}
void applyDataSetting(DataStreamRecord &d, const Setting &s, DescriptorStore &store) {
  if (!applyField(dataFields(), d, s, store)) unknown("data", s);
}

// The two settings without a table row come first, with their spacing matched by hand to the 20
// columns appendHelp uses.
std::string fieldHelp() {
  std::ostringstream out;
  out << "  Transport:\n    Duration            hh:mm:ss:ff\n    ExactFrameRate      count frames at the "
         "exact "
         "frame rate\n";
  std::ostringstream rest;
  appendHelp(rest, "Transport (continued)", transportFields());
  appendHelp(rest, "Program", programFields());
  appendHelp(rest, "Video", videoFields());
  appendHelp(rest, "Audio", audioFields());
  appendHelp(rest, "Data", dataFields());
  return out.str() + rest.str();
}

}  // namespace plexmux
