// Every limit the checker measures against, written once, with the document and clause it comes from.
#pragma once
#include <cstdint>

namespace tscheck {

// 27 MHz system clock ticks (ISO/IEC 13818-1 2.4.2.1); every time inside the checker counts in them.
constexpr int64_t kTicksPerSecond = 27000000;
constexpr int64_t kTicksPerMs = kTicksPerSecond / 1000;

// ETSI TR 101 290 5.2.1, 1.1 TS_sync_loss: sync is lost after two corrupted sync bytes in a row and
// found again after five correct ones.
constexpr int kSyncLossBadBytes = 2;
constexpr int kSyncAcquireGoodBytes = 5;
// ETSI TR 101 290 5.2.1, 1.3 PAT_error_2 and 1.5 PMT_error_2: each table at least every 0.5 s.
constexpr int64_t kPatInterval = 500 * kTicksPerMs;
constexpr int64_t kPmtInterval = 500 * kTicksPerMs;
// ETSI TR 101 290 5.2.1, 1.6 PID_error leaves the period to the user; five seconds, as the repetition
// limits above are a tenth of it.
constexpr int64_t kPidInterval = 5000 * kTicksPerMs;
// ISO/IEC 13818-1 2.7.2: a PCR at least every 0.1 s (ETSI TR 101 290 5.2.2, 2.3a PCR_repetition_error);
// DVB networks ask for 40 ms (ETSI TR 101 290 5.2.2, 2.3a, and ETSI TS 101 154).
constexpr int64_t kPcrInterval = 100 * kTicksPerMs;
constexpr int64_t kPcrIntervalDvb = 40 * kTicksPerMs;
// ETSI TR 101 290 5.2.2, 2.3b PCR_discontinuity_indicator_error: consecutive PCR values 0 to 100 ms apart
// unless discontinuity_indicator is set.
constexpr int64_t kPcrDiscontinuityLimit = 100 * kTicksPerMs;
// ETSI TR 101 290 5.2.2, 2.4 PCR_accuracy_error, from ISO/IEC 13818-1 2.4.2.1: ±500 ns.
constexpr double kPcrAccuracyNs = 500.0;
// ETSI TR 101 290 5.2.2, 2.5 PTS_error: a PTS at least every 700 ms.
constexpr int64_t kPtsInterval = 700 * kTicksPerMs;

// ISO/IEC 13818-1 2.4.2.4: every transport buffer TB_n holds 512 bytes.
constexpr int64_t kTransportBufferSize = 512;
// ISO/IEC 13818-1 2.4.2.4: audio leaves TB_n at 2 Mbit/s; its main buffer B_n holds 3584 bytes for
// ISO/IEC 11172-3 and 13818-3 audio.
constexpr double kAudioRx = 2000000.0;
constexpr int64_t kMpegAudioBufferSize = 3584;
// ATSC A/52 Annex A (AC-3 in MPEG-2 transport streams): the main audio buffer BS_n holds 2592 bytes.
constexpr int64_t kAc3BufferSize = 2592;
// ISO/IEC 13818-1 2.4.2.4: system information leaves TB_sys at 1 Mbit/s into B_sys of 1536 bytes,
// which drains at Rbx_sys = 80 000 bit/s.
constexpr double kSystemRx = 1000000.0;
constexpr int64_t kSystemBufferSize = 1536;
constexpr double kSystemRbx = 80000.0;
// ISO/IEC 13818-1 2.4.2.4: video leaves TB_n at Rx_n = 1.2 x Rmax and, by the leak method, MB_n at
// Rbx_n = 1.2 x Rmax; MB_n holds BS_mux = 0.004 s x Rmax and BS_oh = 1/750 s x Rmax, plus for the Low
// and Main levels VBVmax - vbv_buffer_size.
constexpr double kVideoRateFactor = 1.2;
constexpr double kMuxBufferSeconds = 0.004;
constexpr double kPesOverheadSeconds = 1.0 / 750.0;
// ISO/IEC 11172-2 2.4.4.4: the constrained-parameter limits used for MPEG-1 video.
constexpr double kMpeg1Rmax = 1856000.0;
constexpr int64_t kMpeg1VbvMaxBits = 40960 * 8;
// ISO/IEC 13818-2 6.3.3: vbv_buffer_size counts 16 384-bit units; vbv_delay 0xFFFF means "not given".
constexpr int64_t kVbvUnitBytes = 2048;
constexpr uint32_t kVbvDelayUnset = 0xFFFF;

}  // namespace tscheck
