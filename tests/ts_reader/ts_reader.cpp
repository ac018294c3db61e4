/*
 * Parses a transport stream into per-PID statistics, PCRs, PES packets and PSI sections, then
 * times video and checks it against a decoder buffer. readTransportStream walks the packets once,
 * keeping one PidState per PID; payload goes to readSections on PIDs known to carry PSI and to PES
 * collection on the others. finishPes joins the payloads into one elementary stream and notes
 * which packet delivered which bytes. The later functions depend on that: access units are byte
 * ranges in this stream, and checkDecoderBuffer turns their ends into arrival times through
 * esPackets and an ArrivalClock.
 */
#include "ts_reader.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace tsread {
namespace {

constexpr uint16_t kNullPid = 0x1FFF;

// The 33 bits lie in five bytes as 3, 8, 7, 8 and 7 bits; the shifts drop the marker bits, which
// markersOk tests separately.
uint64_t readTs(const uint8_t *b) {
  return (static_cast<uint64_t>(b[0] >> 1) & 7) << 30 | static_cast<uint64_t>(b[1]) << 22 |
         static_cast<uint64_t>(b[2] >> 1) << 15 | static_cast<uint64_t>(b[3]) << 7 | (b[4] >> 1);
}
bool markersOk(const uint8_t *b, uint8_t prefix) {
  return (b[0] >> 4) == prefix && (b[0] & 1) && (b[2] & 1) && (b[4] & 1);
}
// For these stream ids the payload follows the six-byte PES header directly, with no flags,
// timestamps or header length to read.
bool hasOptionalHeader(uint8_t id) {
  return !(id == 0xBC || id == 0xBE || id == 0xBF || id == 0xF0 || id == 0xF1 || id == 0xF2 || id == 0xF8 ||
           id == 0xFF);
}

// A PES being collected on one PID.
struct Collecting {
  bool active = false;
  size_t firstPacket = 0;
  bool randomAccess = false;
  std::vector<uint8_t> raw;
  // finishPes uses these ends to tell which packet delivered each payload byte.
  std::vector<std::pair<size_t, size_t>> packetEnds;  // packet index, raw offset after its bytes
};

// A PSI section being collected on one PID.
struct SectionCollecting {
  bool active = false;
  size_t firstPacket = 0;
  std::vector<uint8_t> bytes;
};

struct PidState {
  bool haveCc = false;
  uint8_t lastCc = 0;
  bool lastWasDuplicate = false;
  Collecting pes;
  SectionCollecting section;
};

// CRC-32 of MPEG-2 sections (polynomial 0x04C11DB7, no reflection): 0 over a whole good section.
uint32_t sectionCrc(const uint8_t *data, size_t size) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < size; ++i) {
    crc ^= static_cast<uint32_t>(data[i]) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000) ? (crc << 1) ^ 0x04C11DB7 : crc << 1;
  }
  return crc;
}

// The low 12 bits of bytes 1 and 2 count what follows the first three bytes: 0xB0 0x0D gives 13,
// so 16 in all. Zero means that the length isn't known yet.
size_t sectionSize(const std::vector<uint8_t> &b) {
  return b.size() < 3 ? 0 : 3 + (static_cast<size_t>(b[1] & 0x0F) << 8 | b[2]);
}

// A whole section: checked, and a PAT's programs name the PIDs whose sections are collected too.
void finishSection(TsFile &ts, std::set<uint16_t> &psiPids, uint16_t pid, SectionCollecting &c) {
  c.active = false;
  PsiSection s;
  s.pid = pid;
  s.tableId = c.bytes[0];
  s.packet = c.firstPacket;
  s.bytes = c.bytes.size();
  // Eight header bytes and four of CRC are the least accepted. The check also keeps s.bytes - 4 in
  // the loop below from wrapping under zero.
  s.crcOk = s.bytes >= 12 && sectionCrc(c.bytes.data(), s.bytes) == 0;
  if (!s.crcOk) ++ts.psiCrcErrors;
  if (pid == 0 && s.tableId == 0x00 && s.crcOk) {
    // Entries are four bytes each and stop before the CRC, so a 16-byte PAT has one entry, at
    // offset 8.
    for (size_t at = 8; at + 4 <= s.bytes - 4; at += 4) {
      const uint16_t program = static_cast<uint16_t>(c.bytes[at] << 8 | c.bytes[at + 1]);
      // Program 0 names the network PID, which is not a PMT.
      if (program != 0)
        psiPids.insert(static_cast<uint16_t>((c.bytes[at + 2] & 0x1F) << 8 | c.bytes[at + 3]));
    }
  }
  ts.psiSections.push_back(s);
}

// Takes section bytes from `data` into the one being collected; false once it is whole.
bool takeSectionBytes(SectionCollecting &c, const uint8_t *&data, const uint8_t *end) {
  while (data < end) {
    // The first three bytes are collected alone, since the length is unknown until they are there;
    // the next pass asks for the whole section. A header split over two packets therefore works
    // too.
    const size_t want = c.bytes.size() < 3 ? 3 : sectionSize(c.bytes);
    if (c.bytes.size() >= want) return false;
    const size_t take = std::min(want - c.bytes.size(), static_cast<size_t>(end - data));
    c.bytes.insert(c.bytes.end(), data, data + take);
    data += take;
  }
  return !(c.bytes.size() >= 3 && c.bytes.size() >= sectionSize(c.bytes));
}

// The payload of a packet on a PSI PID: the end of a section begun earlier, then, after the pointer
// field of a unit start, the sections that begin here (0xFF stuffing ends them).
void readSections(TsFile &ts, std::set<uint16_t> &psiPids, uint16_t pid, SectionCollecting &c, size_t packet,
                  bool unitStart, const uint8_t *payload, size_t size) {
  const uint8_t *data = payload;
  const uint8_t *end = payload + size;
  const uint8_t *starts = nullptr;
  if (unitStart) {
    // The pointer field says how many bytes of the previous section come before the first new one.
    // A value reaching past the payload is cut to its end, so no section starts here.
    starts = data + 1 + data[0];
    if (starts > end) starts = end;
    ++data;
  }
  if (c.active) {
    // A unit start ends the section before it, whole or not (a short one fails its CRC).
    const bool open = takeSectionBytes(c, data, unitStart ? starts : end);
    if (!open || unitStart) finishSection(ts, psiPids, pid, c);
  }
  if (!unitStart) return;
  // Without a section in progress the bytes before the pointer's target belong to nothing and are
  // jumped over.
  data = starts;
  c.active = false;
  // Several short sections may share a packet; the loop goes on until stuffing, the end of the
  // payload or a section that is still incomplete.
  while (data < end && *data != 0xFF) {
    c.active = true;
    c.firstPacket = packet;
    c.bytes.clear();
    if (takeSectionBytes(c, data, end)) return;  // goes on in the next packet
    finishSection(ts, psiPids, pid, c);
  }
}

// Runs when the next unit starts on the PID and once more at the end of the stream. Data without a
// full six-byte start is dropped, while a damaged optional header is kept with headerOk false.
void finishPes(PidStream &s, Collecting &c) {
  if (!c.active) return;
  c.active = false;
  PesPacket p;
  p.firstPacket = c.firstPacket;
  p.randomAccess = c.randomAccess;
  const std::vector<uint8_t> &r = c.raw;
  if (r.size() < 6 || r[0] != 0 || r[1] != 0 || r[2] != 1) return;
  p.streamId = r[3];
  p.declaredLength = static_cast<uint32_t>(r[4]) << 8 | r[5];
  size_t header = 6;
  if (hasOptionalHeader(p.streamId)) {
    if (r.size() < 9) {
      p.headerOk = false;
      header = r.size();
    } else {
      p.flags = r[6];
      int ptsDts = r[7] >> 6;
      // Byte 8 counts the header bytes after itself, so a value of 5, room for one timestamp, puts
      // the payload at offset 14.
      header = 9 + static_cast<size_t>(r[8]);
      if (header > r.size()) {
        p.headerOk = false;
        header = r.size();
      }
      // A timestamp is read only if both the collected bytes and the declared header cover it: 9 +
      // 5 bytes for the PTS, five more for the DTS.
      if (ptsDts >= 2 && r.size() >= 14 && header >= 14) {
        p.hasPts = true;
        p.pts = readTs(&r[9]);
        // The leading four bits are 2 for a PTS alone, 3 for a PTS with a DTS after it and 1 for
        // the DTS.
        p.ptsMarkersOk = markersOk(&r[9], ptsDts == 3 ? 3 : 2);
      }
      if (ptsDts == 3 && r.size() >= 19 && header >= 19) {
        p.hasDts = true;
        p.dts = readTs(&r[14]);
        p.ptsMarkersOk = p.ptsMarkersOk && markersOk(&r[14], 1);
      }
      // The value 1 would mean a DTS without a PTS, which the standard forbids.
      if (ptsDts == 1) p.headerOk = false;
    }
  }
  p.headerLength = static_cast<uint32_t>(header);
  size_t end = r.size();
  // A declared length of 0 leaves the size open, so everything collected counts. Otherwise the
  // payload ends 6 + length bytes in, and what lies beyond is left out.
  if (p.declaredLength != 0) {
    size_t declaredEnd = 6 + static_cast<size_t>(p.declaredLength);
    if (declaredEnd > r.size()) p.headerOk = false;
    end = std::min(end, declaredEnd);
  }
  // Keeps the payload range from running backwards when the declared length ends inside the
  // header.
  if (end < header) end = header;
  p.esOffset = s.es.size();
  p.payload.assign(r.begin() + static_cast<std::ptrdiff_t>(header),
                   r.begin() + static_cast<std::ptrdiff_t>(end));
  for (const auto &[packet, rawEnd] : c.packetEnds) {
    // A packet that held only header bytes delivered no payload. With a 14-byte header, raw ends
    // of 184 and 368 become payload ends of 170 and 354.
    if (rawEnd <= header) continue;
    size_t inPayload = std::min(rawEnd, end) - header;
    // Packets past the declared end add nothing; skipping them keeps the ends strictly rising, as
    // the binary search in checkDecoderBuffer needs.
    if (!s.esPackets.empty() && s.esPackets.back().second >= p.esOffset + inPayload) continue;
    s.esPackets.emplace_back(packet, p.esOffset + inPayload);
  }
  s.es.insert(s.es.end(), p.payload.begin(), p.payload.end());
  s.pes.push_back(std::move(p));
}

}  // namespace

TsFile readTransportStream(const uint8_t *data, size_t size, int packetSize) {
  TsFile ts;
  if (packetSize < 188) packetSize = 188;
  ts.packetSize = packetSize;
  ts.packetCount = size / static_cast<size_t>(packetSize);
  std::map<uint16_t, PidState> states;
  // PID 0 carries the PAT and is known from the start. Other PIDs join when a good PAT names them,
  // so their earlier packets go through the PES path.
  std::set<uint16_t> psiPids = {0};
  for (size_t i = 0; i < ts.packetCount; ++i) {
    const uint8_t *p = data + i * static_cast<size_t>(packetSize);
    // Packets stay on a fixed grid: a bad sync byte skips one packet and no new alignment is
    // sought.
    if (p[0] != 0x47) {
      ++ts.syncErrors;
      continue;
    }
    uint16_t pid = static_cast<uint16_t>((p[1] & 0x1F) << 8 | p[2]);
    bool unitStart = (p[1] & 0x40) != 0;
    int afc = (p[3] >> 4) & 3;
    uint8_t cc = p[3] & 15;
    PidStream &s = ts.pids[pid];
    s.pid = pid;
    ++s.packets;
    if (p[1] & 0x20) ++s.transportPriorityPackets;
    size_t payloadStart = 4;
    bool discontinuity = false, randomAccess = false;
    if (afc & 2) {
      // With the cap at 183 the payload starts at 188 at the latest, and a packet filled that way
      // is dropped below as having none.
      size_t len = std::min<size_t>(p[4], 183);
      payloadStart = 5 + len;
      if (len > 0) {
        uint8_t flags = p[5];
        discontinuity = (flags & 0x80) != 0;
        randomAccess = (flags & 0x40) != 0;
        size_t q = 6;
        // A PCR needs seven bytes of adaptation field: the flags and six for the clock.
        if ((flags & 0x10) && len >= 7) {
          PcrSample pcr;
          pcr.packet = i;
          pcr.base = static_cast<uint64_t>(p[6]) << 25 | static_cast<uint64_t>(p[7]) << 17 |
                     static_cast<uint64_t>(p[8]) << 9 | static_cast<uint64_t>(p[9]) << 1 | (p[10] >> 7);
          pcr.ext = static_cast<uint32_t>(p[10] & 1) << 8 | p[11];
          pcr.discontinuity = discontinuity;
          s.pcrs.push_back(pcr);
          q += 6;
        }
        if (flags & 0x08) q += 6;
        if ((flags & 0x04) && q < 5 + len + 1) ++s.spliceCountdowns;
      }
      if (discontinuity) ++s.discontinuityFlags;
      if (afc == 2) ++s.adaptationOnlyPackets;
    }
    PidState &st = states[pid];
    if (pid != kNullPid) {
      bool payload = (afc & 1) != 0;
      // The first packet on a PID and one flagged as a discontinuity have no valid predecessor, so
      // they only set the counter.
      if (st.haveCc && !discontinuity) {
        if (payload) {
          // Counters 5, 5, 6 pass, while in 5, 5, 5 the third packet is an error.
          if (cc == st.lastCc && !st.lastWasDuplicate) {
            st.lastWasDuplicate = true;  // one duplicate packet is allowed
          } else if (cc != ((st.lastCc + 1) & 15)) {
            ++s.ccErrors;
            st.lastWasDuplicate = false;
          } else {
            st.lastWasDuplicate = false;
          }
        } else if (cc != st.lastCc) {
          ++s.ccErrors;
        }
      }
      st.haveCc = true;
      st.lastCc = cc;
    }
    // Payload ends at byte 188 even when packetSize is larger, so extra bytes after each packet
    // are ignored.
    if (!(afc & 1) || payloadStart >= 188) continue;
    const uint8_t *payload = p + payloadStart;
    size_t payloadSize = 188 - payloadStart;
    if (psiPids.count(pid)) {
      readSections(ts, psiPids, pid, st.section, i, unitStart, payload, payloadSize);
      continue;
    }
    if (unitStart) {
      finishPes(s, st.pes);
      // A unit start without the 00 00 01 prefix leaves collection off until the next unit start.
      if (payloadSize >= 3 && payload[0] == 0 && payload[1] == 0 && payload[2] == 1) {
        st.pes.active = true;
        st.pes.firstPacket = i;
        st.pes.randomAccess = randomAccess;
        st.pes.raw.clear();
        st.pes.packetEnds.clear();
      }
    }
    if (!st.pes.active) continue;
    st.pes.raw.insert(st.pes.raw.end(), payload, payload + payloadSize);
    st.pes.packetEnds.emplace_back(i, st.pes.raw.size());
  }
  // The last PES of each PID has no following unit start to finish it.
  for (auto &[pid, st] : states) finishPes(ts.pids[pid], st.pes);
  return ts;
}

// Uses the average rate between the first and last PCR. Wraps are not unrolled as in pcrLine, so a
// last PCR no greater than the first gives an invalid clock.
ArrivalClock arrivalClock(const TsFile &ts, uint16_t pcrPid) {
  ArrivalClock c;
  const PidStream *s = ts.find(pcrPid);
  if (!s || s->pcrs.size() < 2) return c;
  const PcrSample &a = s->pcrs.front();
  const PcrSample &b = s->pcrs.back();
  if (b.packet <= a.packet || b.ticks() <= a.ticks()) return c;
  c.valid = true;
  c.firstPcrTicks = a.ticks();
  c.firstPcrPacket = a.packet;
  c.ticksPerPacket = (b.ticks() - a.ticks()) / static_cast<double>(b.packet - a.packet);
  c.rate = 1504.0 * kTicksPerSecond / c.ticksPerPacket;
  return c;
}

// A PES without a PTS extends the unit before it; the very first PES opens a unit even when
// untimed.
std::vector<AccessUnit> pesAccessUnits(const PidStream &s) {
  std::vector<AccessUnit> units;
  for (const PesPacket &p : s.pes) {
    size_t begin = p.esOffset, end = p.esOffset + p.payload.size();
    if (p.hasPts || units.empty()) {
      AccessUnit u;
      u.begin = begin;
      u.end = end;
      u.hasTime = p.hasPts;
      u.decodeTicks = static_cast<double>(p.decodeTime()) * 300.0;
      units.push_back(u);
    } else {
      units.back().end = end;
    }
  }
  return units;
}

// A unit runs from the first sequence header, group header or picture start code after a picture
// to the next such code. Bytes before the first code fall into the first unit, and headers at the
// end with no picture form none. Each unit adds one entry to pictureStarts, so both lists share
// their indexes.
std::vector<AccessUnit> videoAccessUnits(const PidStream &s) {
  std::vector<AccessUnit> units;
  std::vector<size_t> pictureStarts;  // prefix position of each unit's first picture start code
  const std::vector<uint8_t> &es = s.es;
  AccessUnit cur;
  bool afterPicture = false;
  bool havePicture = false;
  for (size_t i = 0; i + 3 < es.size(); ++i) {
    if (es[i] != 0 || es[i + 1] != 0 || es[i + 2] != 1) continue;
    uint8_t value = es[i + 3];
    if (value == 0xB3 || value == 0xB8 || value == 0x00) {
      if (afterPicture) {
        cur.end = i;
        units.push_back(cur);
        cur = AccessUnit{};
        cur.begin = i;
        afterPicture = false;
        havePicture = false;
      }
      if (value == 0x00) {
        afterPicture = true;
        if (!havePicture) {
          havePicture = true;
          pictureStarts.push_back(i);
          // The type is three bits after a 10-bit temporal reference: 0x50 in the second byte
          // gives 2.
          cur.pictureType = i + 5 < es.size() ? (es[i + 5] >> 3) & 7 : 0;
        }
      }
    }
    // Together with the loop's own step this moves past the three prefix bytes.
    i += 2;
  }
  if (havePicture) {
    cur.end = es.size();
    units.push_back(cur);
  }
  // Timestamps: the first picture start code inside each timed PES payload.
  for (const PesPacket &p : s.pes) {
    if (!p.hasPts) continue;
    // A PTS applies to the first picture starting in its payload; a timed payload in which no
    // picture starts sets nothing.
    auto it = std::lower_bound(pictureStarts.begin(), pictureStarts.end(), p.esOffset);
    if (it == pictureStarts.end() || *it >= p.esOffset + p.payload.size()) continue;
    AccessUnit &u = units[static_cast<size_t>(it - pictureStarts.begin())];
    u.hasTime = true;
    u.decodeTicks = static_cast<double>(p.decodeTime()) * 300.0;
  }
  // Fill the gaps linearly; ends take the average step.
  std::vector<size_t> timed;
  for (size_t i = 0; i < units.size(); ++i)
    if (units[i].hasTime) timed.push_back(i);
  // One timed unit gives no step, so with fewer than two the gaps stay untimed.
  if (timed.size() >= 2) {
    double step = (units[timed.back()].decodeTicks - units[timed.front()].decodeTicks) /
                  static_cast<double>(timed.back() - timed.front());
    for (size_t i = 0; i < units.size(); ++i) {
      if (units[i].hasTime) continue;
      auto next = std::lower_bound(timed.begin(), timed.end(), i);
      if (next == timed.begin()) {
        units[i].decodeTicks = units[*next].decodeTicks - step * static_cast<double>(*next - i);
      } else if (next == timed.end()) {
        size_t prev = timed.back();
        units[i].decodeTicks = units[prev].decodeTicks + step * static_cast<double>(i - prev);
      } else {
        size_t prev = *(next - 1);
        // With unit 2 at 0 and unit 5 at 3000 ticks, unit 3 gets t = 1/3 and so 1000.
        double t = static_cast<double>(i - prev) / static_cast<double>(*next - prev);
        units[i].decodeTicks =
            units[prev].decodeTicks + t * (units[*next].decodeTicks - units[prev].decodeTicks);
      }
      units[i].hasTime = true;
    }
  }
  return units;
}

// Returns -1 without a sequence header. The size field counts units of 2048 bytes, so 112 gives
// 229,376.
int64_t videoBufferBytes(const PidStream &s) {
  const std::vector<uint8_t> &es = s.es;
  int64_t size = -1;
  for (size_t i = 0; i + 12 < es.size(); ++i) {
    if (es[i] != 0 || es[i + 1] != 0 || es[i + 2] != 1) continue;
    if (es[i + 3] == 0xB3 && size < 0) {
      // The ten bits are split over two bytes, five in each.
      size = (es[i + 10] & 0x1F) << 5 | es[i + 11] >> 3;
    } else if (es[i + 3] == 0xB5 && size >= 0 && (es[i + 4] >> 4) == 1) {
      // The sequence extension, id 1, supplies the higher bits above those ten.
      size |= static_cast<int64_t>(es[i + 8]) << 10;
      break;
    } else if (es[i + 3] == 0x00 && size >= 0) {
      break;  // MPEG-1: no extension before the first picture
    }
  }
  return size < 0 ? -1 : size * 2048;
}

BufferCheck checkDecoderBuffer(const PidStream &s, const std::vector<AccessUnit> &units,
                               const ArrivalClock &clock, int64_t bufferBytes, double lateToleranceTicks) {
  BufferCheck r;
  char text[200];
  auto arrivalOf = [&](size_t esByte) {
    // Finds the first packet whose end lies beyond the byte: with ends 170 and 354, byte 169 came
    // in the first and byte 170 in the second.
    auto it = std::lower_bound(s.esPackets.begin(), s.esPackets.end(), esByte,
                               [](const std::pair<size_t, size_t> &e, size_t v) { return e.second <= v; });
    if (it == s.esPackets.end()) return -1.0;
    return clock.packetEnd(it->first);
  };
  struct Removal {
    double time;
    int64_t bytes;
  };
  std::vector<Removal> removals;
  for (size_t i = 0; i < units.size(); ++i) {
    const AccessUnit &u = units[i];
    // An untimed unit is never removed, so its bytes stay in the fullness to the end.
    if (!u.hasTime) {
      ++r.untimedUnits;
      continue;
    }
    if (u.end > u.begin) {
      // A unit has arrived only when its last byte has.
      double arrived = arrivalOf(u.end - 1);
      double late = arrived - u.decodeTicks;
      if (late > lateToleranceTicks) {
        ++r.lateUnits;
        r.worstLateTicks = std::max(r.worstLateTicks, late);
        if (r.firstProblem.empty()) {
          std::snprintf(text, sizeof text, "unit %zu (type %d) arrived %.0f ticks after its decoding time", i,
                        u.pictureType, late);
          r.firstProblem = text;
        }
      }
    }
    removals.push_back({u.decodeTicks, static_cast<int64_t>(u.end - u.begin)});
  }
  // The sweep below takes removals in time order, while units come in stream order.
  std::sort(removals.begin(), removals.end(),
            [](const Removal &a, const Removal &b) { return a.time < b.time; });
  size_t next = 0;
  int64_t fullness = 0;
  size_t previousEnd = 0;
  for (const auto &[packet, esEnd] : s.esPackets) {
    // Units due by the time this packet ends leave before its bytes are added. A late unit is
    // taken out in full before all of it has come, so fullness can dip below zero until the rest
    // arrives.
    double t = clock.packetEnd(packet);
    while (next < removals.size() && removals[next].time <= t) fullness -= removals[next++].bytes;
    fullness += static_cast<int64_t>(esEnd - previousEnd);
    previousEnd = esEnd;
    r.maxFullness = std::max(r.maxFullness, fullness);
    // A size of zero or less, such as the -1 from videoBufferBytes, turns the overflow check off.
    if (bufferBytes > 0 && fullness > bufferBytes) {
      if (r.overflowPackets == 0) {
        std::snprintf(text, sizeof text, "buffer holds %lld bytes of %lld after packet %zu",
                      static_cast<long long>(fullness), static_cast<long long>(bufferBytes), packet);
        // A late unit found earlier keeps its place as the first problem.
        if (r.firstProblem.empty()) r.firstProblem = text;
      }
      ++r.overflowPackets;
    }
  }
  r.ok = r.lateUnits == 0 && r.overflowPackets == 0;
  return r;
}

}  // namespace tsread
