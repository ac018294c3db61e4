// Real streams through the whole multiplexer: timestamps, continuity, PCR, decoder buffer, and an
// independent decoder's verdict on the output.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "video_test_util.h"

namespace videotest {
namespace {

struct Timed {
  int type;
  bool hasDts;
  int64_t pts, dts;  // dts = pts without a DTS field
};

// The picture each timed PES starts with, in output order.
std::vector<Timed> timedPictures(const tsread::PidStream &v) {
  std::vector<Timed> out;
  auto pics = pictures(v.es);
  size_t k = 0;
  for (const auto &p : v.pes) {
    while (k < pics.size() && pics[k].position < p.esOffset) ++k;
    if (k == pics.size() || pics[k].position >= p.esOffset + p.payload.size() || !p.hasPts) continue;
    out.push_back(
        {pics[k].type, p.hasDts, static_cast<int64_t>(p.pts), static_cast<int64_t>(p.decodeTime())});
  }
  return out;
}

void expectCleanTransport(const tsread::TsFile &ts) {
  EXPECT_EQ(ts.syncErrors, 0);
  for (const auto &[pid, s] : ts.pids) EXPECT_EQ(s.ccErrors, 0) << "PID " << pid;
}

void expectDecoderModelHolds(const tsread::TsFile &ts) {
  const tsread::PidStream *v = ts.find(kVideoPid);
  ASSERT_NE(v, nullptr);
  auto clock = tsread::arrivalClock(ts, kVideoPid);
  ASSERT_TRUE(clock.valid);
  auto check =
      tsread::checkDecoderBuffer(*v, tsread::videoAccessUnits(*v), clock, tsread::videoBufferBytes(*v));
  EXPECT_TRUE(check.ok) << check.firstProblem << " late " << check.lateUnits << " worst "
                        << check.worstLateTicks << " overflow packets " << check.overflowPackets;
  EXPECT_EQ(check.untimedUnits, 0u);
}

TEST(VideoMux, Interlaced480iTimestamps) {
  auto m = VideoMux::fromFixture("video/video_480i_cbr.m2v");
  m.run_();
  ASSERT_TRUE(m.run.errors.empty()) << m.run.errors[0].text;
  for (auto &w : m.run.warnings) {
    ADD_FAILURE() << w.code << " " << w.text;
  }
  auto ts = m.read();
  expectCleanTransport(ts);
  const tsread::PidStream *v = ts.find(kVideoPid);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->es, m.input.bytes);
  auto t = timedPictures(*v);
  ASSERT_EQ(t.size(), pictures(m.input.bytes).size());
  for (size_t i = 0; i < t.size(); ++i) {
    if (i > 0) EXPECT_EQ(t[i].dts - t[i - 1].dts, 3003) << i;
    EXPECT_EQ(t[i].hasDts, t[i].type != 3) << i;
  }
  expectDecoderModelHolds(ts);
}

}  // namespace
}  // namespace videotest
