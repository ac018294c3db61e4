/*
 * Turns the configured programs into PAT and PMT sections and sends them as packets, repeating
 * each section at its own period. buildPsiStreams checks the settings, builds the sections and
 * groups them into one stream per PID, each with a PsiProducer. On each call produce picks the due
 * sections, packs as many as fit into one packet, and then sets the stream's next slot. The first
 * round is counted separately: until it is complete the stream either stays ready or follows a
 * fixed spacing, and afterwards it falls back to its normal packet interval.
 */
#include "psi/psi_streams.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/stream_ops.h"
#include "messages/messages.h"
#include "psi/psi_sections.h"
#include "scheduler/continuity_map.h"
#include "scheduler/pcr_streams.h"

namespace plex {
namespace {

constexpr double kSpacingShort = 40608;  // one packet per 1504 bits at 1 Mbit/s
constexpr double kSpacingLong = 507600;  // one packet per 1504 bits at 80 kbit/s

// One section and its progress. An offset of 0 means that the next packet begins the section; any
// other value is the number of bytes already sent. A one-time section is erased once its last byte
// is out.
struct PsiSection {
  uint16_t pid = 0;
  bool priority = false;
  bool oneTime = false;
  int offset = 0;
  std::vector<uint8_t> bytes;
  ClockTime nextSend, period;
};

// The extra 1 makes room for the pointer_field: 183 bytes plus that field fill one 184-byte
// payload, while 184 bytes need two packets. Room taken by a PCR is not counted.
int packetsFor(size_t sectionSize) {
  return static_cast<int>(sectionSize / 184 + 1);
}

class PsiProducer : public StreamProducer {
 public:
  std::vector<PsiSection> sections;
  int count = 0;  // sections sent at least once
  int n = 0;      // sections to send in the first round
  ContinuityMap cc;

  int totalPackets() const {
    int total = 0;
    for (const auto &s : sections) total += packetsFor(s.bytes.size());
    return total;
  }

  // Handles one slot. The stream's own timing is restored before s.ready is read, and the next PCR
  // slot is scheduled last, after ready and deadline have been moved.
  void produce(MuxStream &s, const ClockTime &now, uint8_t *packet, MuxContext &ctx) override {
    restoreOwnTiming(s);
    if (clockLess(now, s.ready)) {
      // A slot taken for the PCR only: the sections keep their own pace.
      writePcrOnly(s, now, packet);
      schedulePcrSlot(s);
      return;
    }
    int group[64];
    int groupSize = collectDue(now, group, 64);
    if (groupSize > 0) {
      // A PCR that is due at the same time needs no separate packet, because fillPacket calls
      // insertPcr itself.
      fillPacket(s, now, packet, ctx, group, groupSize);
    } else if (pcrDue(s, now)) {
      writePcrOnly(s, now, packet);
    } else {
      copyNullPacket(packet);
    }
    // The first round is complete. This branch is also taken on later calls, so repeats advance by
    // the normal packet interval, and finished does not stop sections from being sent here.
    if (count >= n) {
      s.psiSpacing = false;
      s.finished = true;
      advanceStream(s);
    } else if (s.psiSpacing) {
      // The first round goes out at the fixed spacing. With neither branch taken, ready and
      // deadline stay where they are, so the stream remains ready for its next packet at once.
      s.ready = s.deadline;
      s.deadline = clockAdd(s.ready, s.psiSpacingInterval);
    }
    if (s.pcrSlots) schedulePcrSlot(s);
  }

 private:
  void writePcrOnly(MuxStream &s, const ClockTime &now, uint8_t *packet) {
    bool priority = !sections.empty() && sections.front().priority;
    // The false argument marks a packet without payload, which must not advance the counter of the
    // PID.
    writePcrOnlyPacket(s, now, packet, cc.next(s.pid, 0, false), priority);
  }

  // The earliest due section first, then the others due at exactly that time in list order.
  int collectDue(const ClockTime &now, int *group, int capacity) const {
    int first = -1;
    for (int i = 0; i < static_cast<int>(sections.size()); ++i) {
      if (!clockLessEqual(sections[i].nextSend, now)) continue;
      // The strict comparison keeps the lowest index among equal times, so a one-time PMT stored
      // just before its real one goes out first.
      if (first < 0 || clockLess(sections[i].nextSend, sections[first].nextSend)) first = i;
    }
    if (first < 0) return 0;
    int size = 0;
    group[size++] = first;
    for (int i = 0; i < static_cast<int>(sections.size()) && size < capacity; ++i)
      if (i != first && clockCompare(sections[i].nextSend, sections[first].nextSend) == 0) group[size++] = i;
    return size;
  }

  // Fills one packet from the group, whose first entry leads. A section that does not fit keeps
  // its offset and its nextSend, so it is still due on the next call and continues there.
  void fillPacket(MuxStream &s, const ClockTime &now, uint8_t *packet, MuxContext &ctx, const int *group,
                  int groupSize) {
    PsiSection &head = sections[group[0]];
    bool start = head.offset == 0;
    packet[0] = 0x47;
    packet[1] = static_cast<uint8_t>((head.priority ? 0x20 : 0) | (start ? 0x40 : 0) | (head.pid >> 8));
    packet[2] = static_cast<uint8_t>(head.pid & 0xFF);
    packet[3] = 0x10;
    int pos = 4;
    pos += insertPcr(s, now, packet, true);
    pos += insertDiscontinuity(s, packet);
    int rest = static_cast<int>(head.bytes.size()) - head.offset;
    // A section may begin only where the pointer_field of a packet with payload_unit_start points:
    // behind a continued section that takes a pointer_field only when at least one byte of room is
    // left after it.
    bool othersMayStart = start;
    // With pos at 4 there are 184 bytes left: a rest of 182 takes a pointer_field and leaves one
    // byte for a new section, while a rest of 183 takes none and is followed by one stuffing byte.
    if (!start && groupSize > 1 && rest + 1 < kTsPacketSize - pos) {
      packet[1] |= 0x40;
      packet[pos++] = static_cast<uint8_t>(rest);
      othersMayStart = true;
    } else if (start) {
      // The section starts right behind the pointer_field, hence 0.
      packet[pos++] = 0;
    }
    int completedOneTime[64];
    int oneTimeCount = 0;
    for (int g = 0; g < groupSize && pos < kTsPacketSize; ++g) {
      PsiSection &sec = sections[group[g]];
      // A follower must begin at its first byte, and only in a packet that carries a
      // pointer_field.
      if (g > 0 && (sec.offset != 0 || !othersMayStart)) break;
      int left = static_cast<int>(sec.bytes.size()) - sec.offset;
      int room = kTsPacketSize - pos;
      if (left > room) {
        std::memcpy(packet + pos, sec.bytes.data() + sec.offset, static_cast<size_t>(room));
        sec.offset += room;
        pos = kTsPacketSize;
        break;
      }
      std::memcpy(packet + pos, sec.bytes.data() + sec.offset, static_cast<size_t>(left));
      pos += left;
      sec.offset = 0;
      // The period is added to the planned time, not to now, so a late packet does not shift later
      // repeats.
      sec.nextSend = clockAdd(sec.nextSend, sec.period);
      if (sec.oneTime)
        completedOneTime[oneTimeCount++] = group[g];
      else if (count < n)
        ++count;
    }
    // 0xFF after the last section is the stuffing that tells a receiver that no further section
    // follows in this packet.
    if (pos < kTsPacketSize) std::memset(packet + pos, 0xFF, static_cast<size_t>(kTsPacketSize - pos));
    uint16_t pid = head.pid;
    // The high four bits are kept because an adaptation field inserted above is flagged there.
    packet[3] = static_cast<uint8_t>((packet[3] & 0xF0) | cc.next(pid, 0, true));
    // Every one-time section finished in this packet leaves the list, not only one that led it
    // (programs sharing a PMT PID send their sections in one packet). Later ones first, so the
    // earlier indices stay valid.
    std::sort(completedOneTime, completedOneTime + oneTimeCount);
    // Erasing waits until the packet is done, since it shifts the indices in the group and
    // invalidates references into the vector.
    for (int i = oneTimeCount - 1; i >= 0; --i) removeOneTime(completedOneTime[i], ctx);
  }

  void removeOneTime(int index, MuxContext &ctx) {
    // A one-time section needs a successor in the list; buildPsiStreams ensures this by storing
    // the real PMT directly behind it.
    if (index + 1 >= static_cast<int>(sections.size())) fatal(&ctx, 26, sections[index].pid);
    sections.erase(sections.begin() + index);
    // The section leaves the first round instead of being counted: an empty and a real PMT start
    // with n = 2, and once both are sent n is 1 and count is 1, which ends the round.
    --n;
  }
};

// Up to two packets leave the spacing as it was. Totals only grow as programs join a PID, so a
// repeated call can lengthen the interval but not shorten it.
void applySpacing(MuxStream &s, int totalPackets) {
  if (totalPackets > 8) {
    s.psiSpacing = true;
    s.psiSpacingInterval = clockFromTicks(kSpacingLong);
  } else if (totalPackets > 2) {
    s.psiSpacing = true;
    s.psiSpacingInterval = clockFromTicks(kSpacingShort);
  }
}

// Both times begin at the start time, so the first packet is ready at once. The caller still has
// to set the rate and packet interval.
std::unique_ptr<MuxStream> newPsiStream(const MuxContext &ctx, uint16_t pid) {
  auto s = std::make_unique<MuxStream>();
  s->kind = kKindPsi;
  s->isPsi = true;
  s->pid = pid;
  s->ready = s->deadline = clockFromTicks(ctx.startTimeTicks);
  s->producer = std::make_unique<PsiProducer>();
  return s;
}

// The unchecked cast is valid only for streams made by newPsiStream.
PsiProducer &psiOf(MuxStream &s) {
  return static_cast<PsiProducer &>(*s.producer);
}

// A data stream of type 0 is sent but not announced in the PMT.
bool listsStream(const DataStreamRecord *d) {
  return d->StreamType != 0;
}

bool programHasStreams(const ProgramRecord &p) {
  if (p.VideoStreams[0] || p.AudioStreams[0]) return true;
  for (int i = 0; i < PLEX_MAX_DATA_STREAMS && p.ProgramDataStreams[i]; ++i)
    if (listsStream(p.ProgramDataStreams[i])) return true;
  return false;
}

// Entries follow the order video, audio, data, and each array ends at its first null pointer or at
// its maximum size.
PmtDescription describePmt(const ProgramRecord &p) {
  PmtDescription d;
  d.programNumber = static_cast<uint16_t>(p.ProgramNumber & 0xFFFF);
  d.version = static_cast<uint8_t>(p.FlagsWord & PROG_PMT_VERSION_MASK);
  d.pcrPid = static_cast<uint16_t>(p.PIDWord & PROG_PCR_PID_MASK);
  d.programDescriptors = flattenDescriptors(p.ProgramDescriptors);
  for (int i = 0; i < PLEX_MAX_VIDEO_STREAMS && p.VideoStreams[i]; ++i) {
    const VideoStreamRecord &v = *p.VideoStreams[i];
    d.streams.push_back({v.StreamType, static_cast<uint16_t>(v.StreamFlags & SF_PID_MASK),
                         flattenDescriptors(v.ESDescriptors)});
  }
  for (int i = 0; i < PLEX_MAX_AUDIO_STREAMS && p.AudioStreams[i]; ++i) {
    const AudioStreamRecord &a = *p.AudioStreams[i];
    d.streams.push_back({a.StreamType, static_cast<uint16_t>(a.StreamFlags & SF_PID_MASK),
                         flattenDescriptors(a.ESDescriptors)});
  }
  for (int i = 0; i < PLEX_MAX_DATA_STREAMS && p.ProgramDataStreams[i]; ++i) {
    const DataStreamRecord &ds = *p.ProgramDataStreams[i];
    if (!listsStream(&ds)) continue;
    d.streams.push_back({ds.StreamType, static_cast<uint16_t>(ds.StreamFlags & SF_PID_MASK),
                         flattenDescriptors(ds.ESDescriptors)});
  }
  return d;
}

}  // namespace

std::vector<std::unique_ptr<MuxStream>> buildPsiStreams(
    MuxContext &ctx, const MuxConfig &cfg, const std::vector<SmoothingBuffer *> &programBuffers) {
  // The negated comparison also rejects a value that is not a number; the rate is a divisor
  // further down.
  if (!(cfg.PSIPATrep > 0)) fatalValue(&ctx, 41, 0, cfg.PSIPATrep);
  if (!(cfg.PSIPMTrep > 0)) fatalValue(&ctx, 42, kNoPid, cfg.PSIPMTrep);
  int position = 1;
  for (const ProgramRecord *p = cfg.Programs; p; p = p->Next, ++position)
    if (!programHasStreams(*p)) warning(&ctx, 9, kNoPid, position);

  std::vector<std::unique_ptr<MuxStream>> out;
  const ClockTime start = clockFromTicks(ctx.startTimeTicks);

  // PAT.
  std::vector<PatEntry> entries;
  for (const ProgramRecord *p = cfg.Programs; p; p = p->Next)
    entries.push_back({static_cast<uint16_t>(p->ProgramNumber & 0xFFFF),
                       static_cast<uint16_t>((p->PIDWord & PROG_PMT_PID_MASK) >> PROG_PMT_PID_SHIFT)});
  size_t patSize = 12 + 4 * entries.size() + (cfg.NetworkPID ? 4 : 0);
  // Checked before the section is built. Without a network PID, 252 programs give 1020 bytes and
  // pass, while 253 give 1024 and stop here.
  if (patSize >= 1024) fatal(&ctx, 6, 0, static_cast<int32_t>(patSize));
  double patPeriod = kTicksPerSecond / cfg.PSIPATrep;
  PsiSection pat;
  pat.pid = 0;
  pat.priority = cfg.PSIFlags & PSI_PAT_PRIORITY;
  pat.bytes = buildPat(static_cast<uint16_t>(cfg.TransportStreamId & 0xFFFF),
                       static_cast<uint8_t>((cfg.PSIFlags & PSI_PAT_VERSION_MASK) >> PSI_PAT_VERSION_SHIFT),
                       cfg.NetworkPID & 0x1FFF, entries);
  pat.nextSend = start;
  pat.period = clockFromTicks(patPeriod);
  int patPackets = packetsFor(pat.bytes.size());
  auto patStream = newPsiStream(ctx, 0);
  // The packets of one PAT share its period evenly: at 10 repetitions a second, a two-packet PAT
  // gets an interval of 0.05 s.
  patStream->packetInterval = clockFromTicks(patPeriod / patPackets);
  patStream->rate = kPacketBitsTicks / (patPeriod / patPackets);
  patStream->discontinuityPending = cfg.PSIFlags & PSI_PAT_DISCONTINUITY;
  patStream->sendWhenReady = cfg.PSIFlags & PSI_PAT_SEND_WHEN_READY;
  psiOf(*patStream).sections.push_back(std::move(pat));
  psiOf(*patStream).n = 1;
  applySpacing(*patStream, patPackets);
  out.push_back(std::move(patStream));

  // PMTs, one stream per distinct PID.
  double pmtPeriod = kTicksPerSecond / cfg.PSIPMTrep;
  int index = 0;
  for (const ProgramRecord *p = cfg.Programs; p; p = p->Next, ++index) {
    uint16_t pmtPid = static_cast<uint16_t>((p->PIDWord & PROG_PMT_PID_MASK) >> PROG_PMT_PID_SHIFT);
    bool emptyFirst = p->PIDWord & PROG_EMPTY_PMT_FIRST;
    bool priority = p->FlagsWord & PROG_PMT_PRIORITY;
    PmtDescription desc = describePmt(*p);
    PsiSection real;
    real.pid = pmtPid;
    real.priority = priority;
    real.bytes = buildPmt(desc);
    if (real.bytes.size() > 1024) fatal(&ctx, 7, pmtPid, static_cast<int32_t>(real.bytes.size()));
    real.nextSend = start;
    real.period = clockFromTicks(pmtPeriod);
    int packets = packetsFor(real.bytes.size());
    std::vector<PsiSection> added;
    if (emptyFirst) {
      // The copy takes over PID, priority, start time and period, so both versions fall due
      // together; it has to be made before real is moved away.
      PsiSection empty = real;
      empty.oneTime = true;
      empty.bytes = buildEmptyPmt(desc.programNumber, desc.version, desc.pcrPid);
      added.push_back(std::move(empty));
    }
    added.push_back(std::move(real));
    SmoothingBuffer *programBuffer =
        index < static_cast<int>(programBuffers.size()) ? programBuffers[index] : nullptr;

    MuxStream *stream = nullptr;
    for (auto &s : out)
      if (s->pid == pmtPid) stream = s.get();
    // Programs that share a PMT PID share one stream, so rates and first-round counts add up and a
    // flag set by one of them holds for all. The first non-null program buffer is kept.
    if (stream) {
      PsiProducer &psi = psiOf(*stream);
      for (auto &sec : added) psi.sections.push_back(std::move(sec));
      psi.n += emptyFirst ? 2 : 1;
      // The empty PMT is left out of the rate because it is sent only once.
      setStreamRate(*stream, stream->rate + packets * kPacketBitsTicks / pmtPeriod);
      if (emptyFirst) stream->discontinuityPending = true;
      if (p->PIDWord & PROG_PMT_SEND_WHEN_READY) stream->sendWhenReady = true;
      if (!stream->programBuffer) stream->programBuffer = programBuffer;
    } else {
      auto s = newPsiStream(ctx, pmtPid);
      PsiProducer &psi = psiOf(*s);
      for (auto &sec : added) psi.sections.push_back(std::move(sec));
      psi.n = emptyFirst ? 2 : 1;
      s->packetInterval = clockFromTicks(pmtPeriod / packets);
      s->rate = kPacketBitsTicks / (pmtPeriod / packets);
      s->discontinuityPending = emptyFirst;
      s->sendWhenReady = p->PIDWord & PROG_PMT_SEND_WHEN_READY;
      s->programBuffer = programBuffer;
      stream = s.get();
      out.push_back(std::move(s));
    }
    // The PAT stream is first in the list, so this is the combined PAT and PMT rate above 80000:
    // 50000 and 45000.5 give 15000. The result is capped to fit the 32-bit argument.
    const double excess = std::trunc(stream->rate + out.front()->rate - 80000.0);
    if (excess > 0) warning(&ctx, 16, pmtPid, static_cast<int32_t>(std::min(excess, 2147483647.0)));
    // The PAT packets count too: a two-packet PMT with a one-packet PAT makes three, which selects
    // the short spacing.
    applySpacing(*stream, psiOf(*stream).totalPackets() + patPackets);
  }
  return out;
}

}  // namespace plex
