#include "video_cut.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/mux_types.h"

namespace plex::video {
namespace {

constexpr int kEarlyCutPackets = 10000;
constexpr int kPesHeaderBytes = 19;

// Ticks from `from` to `to`, 0 when `to` is not later. Taken in full, so that long spans stay exact.
double ticksBetween(const ClockTime &from, const ClockTime &to) {
  if (clockCompare(to, from) <= 0) return 0;
  return clockToTicks(clockSub(to, from));
}

// Drops every pending picture from `cut` on (table and decode queue) and rewinds the next DTS.
void dropFrom(VideoState &st, StreamOffset cut) {
  int dropped = 0;
  double firstDroppedDts = st.nextDts;
  while (!st.units.empty() && st.units.back().start >= cut) {
    firstDroppedDts = st.units.back().dts;
    st.units.popBack();
    ++dropped;
  }
  for (int i = 0; i < dropped && !st.decode.empty(); ++i) st.decode.popBack();
  st.nextDts = firstDroppedDts;
}

// Makes the output end after a bottom field: the last anchor shown either keeps its first field
// repeated (bottom field first) or loses the repeat (top field first). Field pictures must keep both
// flags 0, so a last anchor coded as fields is left as it is; and only a progressive frame may repeat a
// field, so an interlaced bottom-first frame keeps its flags too.
void fixFieldParity(VideoState &st) {
  const CutState &c = st.cut;
  if (!c.haveAnchorExtension || !c.anchorFramePicture) return;
  // Only bytes still in the ring can be changed (the flags byte and the progressive_frame byte after it).
  if (c.anchorExtension < st.readOffset || c.anchorExtension + 1 >= c.candidate) return;
  uint8_t *b = st.pointerAt(c.anchorExtension);
  const bool progressiveFrame = (*st.pointerAt(c.anchorExtension + 1) & 0x80) != 0;
  if (c.anchorTopFieldFirst && c.anchorRepeatFirstField) *b = static_cast<uint8_t>(*b & ~0x02);
  if (!c.anchorTopFieldFirst && !c.anchorRepeatFirstField && progressiveFrame)
    *b = static_cast<uint8_t>(*b | 0x02);
}

void cutAtCandidate(VideoState &st) {
  CutState &c = st.cut;
  fixFieldParity(st);
  dropFrom(st, c.candidate);
  InputRing &r = st.ring();
  r.stop = 1;
  r.write = st.pointerAt(c.candidate);
  r.scan = r.write;
  st.scanOffset = c.candidate;
  c.done = true;
}

}  // namespace

int64_t earlyCutDeliverable(const VideoState &st, const ClockTime &now, int64_t budget) {
  const double bitRate = static_cast<double>(st.seq.bitRate()) * 400.0;
  int64_t fullness = st.fullness;
  int64_t sum = 0;
  ClockTime previous = now;
  for (int i = 0; i < st.decode.count && budget > 184; ++i) {
    const DecodeEntry &e = st.decode.at(i);
    auto canSend = static_cast<int64_t>(std::trunc(bitRate * ticksBetween(previous, e.dts) / 216000000.0));
    canSend = std::min(canSend, budget);
    int64_t delivered = std::clamp<int64_t>(st.inBufSiz - fullness, 0, canSend);
    sum += delivered;
    budget -= canSend;
    fullness += delivered - e.size;
    previous = e.dts;
  }
  return sum;
}

bool cutTest(VideoState &st, const ClockTime &now, uint8_t pictureType) {
  MuxContext &ctx = *st.ctx;
  const MuxStream &s = *st.stream;
  if (ctx.packetLimit <= 0 || !(ctx.transportRate > 0)) return false;
  const int64_t remaining = static_cast<int64_t>(ctx.packetLimit) - ctx.packetsWritten;
  const int64_t buffered = ringBuffered(st.ring());
  const auto toHere = static_cast<int64_t>(st.unitStart - st.readOffset);
  bool early = false;
  if (remaining < kEarlyCutPackets) {
    const double bytes = static_cast<double>(remaining) * 184.0 * s.rate / ctx.transportRate -
                         st.units.count * kPesHeaderBytes;
    // A rate that is not a finite number leaves no budget to reason with.
    const auto budget = std::isfinite(bytes)
                            ? static_cast<int64_t>(std::clamp(std::trunc(bytes), -9.0e18, 9.0e18))
                            : INT64_MAX;
    if (budget < buffered) early = toHere >= earlyCutDeliverable(st, now, budget);
  }
  CutState &c = st.cut;
  if (!early && pictureType != kPictureB) {
    c.haveCandidate = true;
    c.candidate = st.unitStart;
    c.haveAnchorExtension = st.haveAnchorExtension;
    c.anchorExtension = st.anchorExtension;
    c.anchorTopFieldFirst = st.anchorExtTff;
    c.anchorRepeatFirstField = st.anchorExtRff;
    c.anchorFramePicture = st.anchorExtFrame;
  }
  const bool due = clockCompare(clockFromTicks(st.nextDts), clockFromTicks(ctx.endTime)) >= 0;
  if (!(early || due)) return false;
  // Cutting needs an anchor to end before whose bytes have not been sent yet.
  if (!c.haveCandidate || c.candidate < st.readOffset) return false;
  cutAtCandidate(st);
  return true;
}

bool cutPendingPictures(VideoState &st) {
  CutState &c = st.cut;
  if (c.pendingChecked || c.done) return c.done;
  c.pendingChecked = true;
  const ClockTime end = clockFromTicks(st.ctx->endTime);
  const AccessUnitEntry *lastAnchor = nullptr;
  for (int i = 0; i < st.units.count; ++i) {
    const AccessUnitEntry &u = st.units.at(i);
    if (u.type != kPictureB) {
      c.haveCandidate = true;
      c.candidate = u.start;
      c.haveAnchorExtension = lastAnchor && lastAnchor->hasFlagsByte;
      if (c.haveAnchorExtension) {
        c.anchorExtension = lastAnchor->flagsByte;
        c.anchorTopFieldFirst = lastAnchor->topFieldFirst;
        c.anchorRepeatFirstField = lastAnchor->repeatFirstField;
        c.anchorFramePicture = lastAnchor->framePicture;
      }
      lastAnchor = &u;
    }
    if (clockCompare(clockFromTicks(u.dts), end) >= 0) {
      if (!c.haveCandidate || c.candidate < st.readOffset) return false;
      cutAtCandidate(st);
      return true;
    }
  }
  return false;
}

}  // namespace plex::video
