// The rate guard's decisions on made-up picture sizes, the smoothing it asks for, and the watch for
// a cut to busy material on an I picture.
#include <gtest/gtest.h>

#include <vector>

#include "picture_activity.h"
#include "picture_smoothing.h"
#include "rate_guard.h"

namespace {

using pixenc::PictureType;
using pixenc::RateGuard;

// 480i at 10 Mbit/s: a 1835008-bit buffer, GOP 15 with anchors 3 apart.
pixenc::RateGuardSetup setup480i() {
  pixenc::RateGuardSetup s;
  s.bufferBits = 1835008;
  s.bitsPerPicture = 10000000.0 * 1001 / 30000;
  s.ceilingQscale = 28;
  s.gopLength = 15;
  s.anchorDistance = 3;
  return s;
}

// lambda of a quantiser scale code, as libavcodec has it (qscale = lambda * 139 / 2^14).
int lambdaOf(int qscale) {
  return (qscale << 14) / 139 + 1;
}

// Coding order of a GOP: I, then P and two B pictures after each.
PictureType typeInGop(int n) {
  if (n % 15 == 0) return PictureType::Intra;
  return n % 3 == 0 ? PictureType::Predicted : PictureType::Bidirectional;
}

// Sends and codes one picture of the given size at the given quantiser; returns its passes.
int codeOne(RateGuard &guard, int64_t &pts, int64_t bits, int qscale) {
  int passes = guard.passesForPicture(pts);
  guard.pictureCoded(pts, bits, typeInGop(static_cast<int>(pts)), lambdaOf(qscale));
  ++pts;
  return passes;
}

TEST(RateGuard, LeavesAStreamTheRateControlHoldsAlone) {
  // Pictures near the rate's share at fine quantisers, a large I picture at the start.
  RateGuard guard(setup480i());
  int64_t pts = 0;
  for (int i = 0; i < 300; ++i) {
    int64_t bits = typeInGop(i) == PictureType::Intra ? 900000 : 300000;
    EXPECT_EQ(codeOne(guard, pts, bits, i % 15 == 0 ? 4 : 8), 0) << "picture " << i;
    EXPECT_FALSE(guard.engaged());
  }
  EXPECT_EQ(guard.smoothedPictures(), 0);
}

TEST(RateGuard, StepsUpWhileThePicturesAtTheCeilingStillCostTooMuch) {
  RateGuard guard(setup480i());
  int64_t pts = 0;
  // An I picture at the ceiling: P pictures like it and B pictures half as large would take more
  // than the rate brings in over a GOP. First step: coarser quantisers, no smoothing yet.
  codeOne(guard, pts, 600000, 28);
  EXPECT_TRUE(guard.engaged());
  EXPECT_EQ(guard.passes(), 0);
  // Pictures sent before a step took effect do not count against it: the guard steps up one at a
  // time, once a picture sent with the step in force is still too large.
  EXPECT_EQ(guard.passesForPicture(pts), 0);
  guard.pictureCoded(0, 600000, PictureType::Predicted, lambdaOf(28));  // an older picture's report
  EXPECT_EQ(guard.passes(), 0);
  guard.pictureCoded(pts++, 600000, PictureType::Predicted, lambdaOf(28));
  EXPECT_EQ(guard.passes(), 1);
  EXPECT_EQ(codeOne(guard, pts, 600000, 31), 1);
  EXPECT_EQ(guard.passes(), 2);
  for (int i = 0; i < 10; ++i) codeOne(guard, pts, 600000, 31);
  EXPECT_EQ(guard.passes(), pixenc::kMostSmoothingPasses);
  EXPECT_EQ(guard.smoothedPictures(), 11);
}

TEST(RateGuard, SmoothsAtOnceWhenTheBufferCouldNotTakeAnotherPicture) {
  RateGuard guard(setup480i());
  int64_t pts = 0;
  codeOne(guard, pts, 1500000, 10);  // a large I picture leaves about 0.67 Mbit
  EXPECT_FALSE(guard.engaged()) << "an I picture at a fine quantiser could be coded smaller";
  codeOne(guard, pts, 800000, 28);   // a P picture at the ceiling larger than what is left
  EXPECT_EQ(guard.passes(), 1);
}

TEST(RateGuard, StepsDownAfterAGopAtEaseAndWaitsLongerWhenThatWasTooSoon) {
  RateGuard guard(setup480i());
  int64_t pts = 0;
  codeOne(guard, pts, 1500000, 10);
  codeOne(guard, pts, 800000, 28);
  ASSERT_EQ(guard.passes(), 1);
  // Small pictures at fine quantisers: the smoothing stops after a GOP of them.
  auto codeAtEaseWhile = [&](auto condition) {
    int pictures = 0;
    while (condition() && pictures < 100) {
      codeOne(guard, pts, 100000, 6);
      ++pictures;
    }
    return pictures;
  };
  int atEase = codeAtEaseWhile([&] { return guard.passes() > 0; });
  EXPECT_GE(atEase, 15);
  EXPECT_LE(atEase, 18);
  EXPECT_TRUE(guard.engaged()) << "the coarser quantisers are the next step down";
  // The very next picture is too large again (a B picture at the ceiling taking more than a
  // fifteenth of the rate's GOP): the guard steps up, and the next step down waits two GOPs.
  guard.passesForPicture(pts);
  guard.pictureCoded(pts++, 1200000, PictureType::Bidirectional, lambdaOf(28));
  ASSERT_TRUE(guard.engaged());
  EXPECT_EQ(guard.passes(), 1);
  atEase = codeAtEaseWhile([&] { return guard.passes() > 0; });
  EXPECT_GE(atEase, 30);
  EXPECT_LE(atEase, 33);
  // Two GOPs more at ease end the coarser quantisers; a GOP after that, the guard lets go.
  codeAtEaseWhile([&] { return guard.engaged(); });
  EXPECT_FALSE(guard.engaged());
  EXPECT_EQ(guard.passes(), 0);
}

TEST(RateGuard, StepsInFromTheStartWhenTheFirstPicturesProbeTooCostly) {
  // What the first I and P pictures cost at the ceiling: a sharp still picture (a costly I picture,
  // cheap P pictures) is left alone; fresh noise (P pictures as costly as the I picture) is not.
  // Noise a little over the rate is coded coarser; noise far over it (the GOP at the ceiling three
  // and seven times what the rate brings in) is smoothed too from the first picture, as the
  // pictures sent before the first of them is coded get no other step.
  const struct {
    double intra, predicted;
    bool inDanger;
    int passes;
  } cases[] = {{900000, 100000, false, 0},
               {300000, 400000, true, 0},
               {0, 400000, false, 0},
               {1200000, 1000000, true, 1},
               {2000000, 2500000, true, 2},
               {8000000, 8000000, true, pixenc::kMostSmoothingPasses}};
  for (const auto &c : cases) {
    RateGuard guard(setup480i());
    EXPECT_EQ(guard.firstPicturesProbed(c.intra, c.predicted), c.inDanger) << c.intra << " " << c.predicted;
    EXPECT_EQ(guard.engaged(), c.inDanger);
    EXPECT_EQ(guard.passes(), c.passes) << c.intra << " " << c.predicted;
  }
}

TEST(RateGuard, StepsInAtACutOnlyWhenTheProbedPicturesWouldNotFit) {
  // At a full buffer: a sharp still picture is left alone, noise is not. With the buffer drained by
  // large pictures at fine quantisers, even the still picture's I and P would not fit.
  const struct {
    double intra, predicted;
    int drainingPictures;
    bool inDanger;
  } cases[] = {{600000, 200000, 0, false}, {300000, 400000, 0, true}, {600000, 200000, 2, true}, {0, 400000, 2, false}};
  for (const auto &c : cases) {
    RateGuard guard(setup480i());
    int64_t pts = 0;
    for (int i = 0; i < c.drainingPictures; ++i) codeOne(guard, pts, 1200000, 2);
    ASSERT_FALSE(guard.engaged());
    EXPECT_EQ(guard.cutProbed(c.intra, c.predicted), c.inDanger) << c.intra << " " << c.predicted;
    EXPECT_EQ(guard.engaged(), c.inDanger);
    EXPECT_EQ(guard.passes(), 0) << "the cut is coded coarser, not smoothed";
  }
}

TEST(BusyCutWatch, FindsAPictureFarBusierThanThePicturesCodedBeforeIt) {
  // GOP 15, anchors 3 apart: I pictures at 0, 15, 30, 45; pictures 43 and 44 are coded after 45.
  const struct {
    const char *name;
    int busyFrom;
    double calm, busy;
    std::vector<int> cuts;
  } cases[] = {{"cut on the I picture", 45, 2, 50, {45}},
               // and the I picture is far busier than the pictures coded before it
               {"cut on a B picture coded after it", 44, 2, 50, {44, 45}},
               {"cut on a B picture", 40, 2, 50, {40}},
               {"cut on a P picture", 39, 2, 50, {39}},
               {"busy throughout", 0, 50, 50, {}},
               {"black to a calm picture", 45, 0.01, 3, {}},
               {"black to a calm picture on a B picture", 40, 0.01, 3, {}}};
  for (const auto &c : cases) {
    pixenc::BusyCutWatch watch(15, 3);
    for (int pts = 0; pts <= 60; ++pts) {
      bool busier = watch.busierCut(pts, pts >= c.busyFrom ? c.busy : c.calm);
      bool cut = std::find(c.cuts.begin(), c.cuts.end(), pts) != c.cuts.end();
      EXPECT_EQ(busier, cut) << c.name << ", picture " << pts;
    }
  }
}

TEST(PictureActivity, AveragesNeighbourDifferencesAcrossAndDownEachField) {
  constexpr int kW = 64, kH = 32;
  std::vector<uint8_t> columns(kW * kH), fields(kW * kH), flat(kW * kH, 77);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      columns[y * kW + x] = x % 2 ? 100 : 0;
      fields[y * kW + x] = y % 2 ? 200 : 0;
    }
  EXPECT_DOUBLE_EQ(pixenc::lumaActivity(flat.data(), kW, kW, kH, 1), 0);
  EXPECT_DOUBLE_EQ(pixenc::lumaActivity(columns.data(), kW, kW, kH, 2), 50);
  // Two flat fields apart: no detail within a field, all of it across the frame's rows.
  EXPECT_DOUBLE_EQ(pixenc::lumaActivity(fields.data(), kW, kW, kH, 2), 0);
  EXPECT_DOUBLE_EQ(pixenc::lumaActivity(fields.data(), kW, kW, kH, 1), 100);
  EXPECT_DOUBLE_EQ(pixenc::lumaActivity(flat.data(), kW, 1, kH, 1), 0) << "one column";
}

TEST(RateGuard, FollowsTheBufferAsTheDecoderFillsAndEmptiesIt) {
  pixenc::RateGuardSetup s = setup480i();
  RateGuard guard(s);
  EXPECT_DOUBLE_EQ(guard.fullness(), 1835008);
  guard.pictureCoded(0, 100000, PictureType::Intra, lambdaOf(2));
  EXPECT_DOUBLE_EQ(guard.fullness(), 1835008) << "a full buffer stays full (the encoder stuffs)";
  guard.pictureCoded(1, 1000000, PictureType::Predicted, lambdaOf(2));
  EXPECT_NEAR(guard.fullness(), 1835008 - 1000000 + s.bitsPerPicture, 1);
  guard.pictureCoded(2, 5000000, PictureType::Bidirectional, lambdaOf(2));
  EXPECT_NEAR(guard.fullness(), s.bitsPerPicture, 1) << "an underflow leaves the buffer empty, not below";
}

// A plane of width x height with its own stride, filled by value(x, y).
struct Plane {
  int width, height;
  ptrdiff_t stride;
  std::vector<uint8_t> bytes;
  template <typename F>
  Plane(int w, int h, F value) : width(w), height(h), stride(w + 5), bytes(static_cast<size_t>(stride) * h, 7) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) at(x, y) = static_cast<uint8_t>(value(x, y));
  }
  uint8_t &at(int x, int y) { return bytes[static_cast<size_t>(y * stride + x)]; }
  void smooth(int rowStep) {
    std::vector<uint8_t> scratch(static_cast<size_t>(width) * height);
    pixenc::smoothPlane(bytes.data(), stride, width, height, rowStep, scratch.data());
  }
};

TEST(PictureSmoothing, SpreadsASampleAsOneSixOneAndKeepsFieldsApart) {
  Plane flat(9, 6, [](int, int) { return 90; });
  flat.smooth(1);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 9; ++x) EXPECT_EQ(flat.at(x, y), 90);
  EXPECT_EQ(flat.bytes[9], 7) << "the bytes past each row are left alone";

  Plane spot(9, 9, [](int x, int y) { return x == 4 && y == 4 ? 160 : 0; });
  spot.smooth(1);
  EXPECT_EQ(spot.at(4, 4), 90);  // 160 * 6 * 6 / 64
  EXPECT_EQ(spot.at(3, 4), 15);
  EXPECT_EQ(spot.at(4, 5), 15);
  EXPECT_EQ(spot.at(5, 5), 3);
  EXPECT_EQ(spot.at(6, 4), 0);

  // Two flat fields of an interlaced picture: smoothed down each field, neither changes.
  Plane fields(8, 8, [](int, int y) { return y % 2 ? 200 : 40; });
  fields.smooth(2);
  for (int y = 0; y < 8; ++y) EXPECT_EQ(fields.at(3, y), y % 2 ? 200 : 40) << "row " << y;
  fields.smooth(1);
  EXPECT_EQ(fields.at(3, 3), 160) << "down the frame the fields would blur together";

  // The edges stand in for their missing neighbours; a single row or column is no special case.
  Plane corner(4, 4, [](int x, int y) { return x == 0 && y == 0 ? 160 : 0; });
  corner.smooth(1);
  EXPECT_EQ(corner.at(0, 0), 123);  // 160 * 7 * 7 / 64
  for (auto [w, h] : {std::pair{1, 5}, std::pair{5, 1}, std::pair{1, 1}}) {
    Plane thin(w, h, [](int, int) { return 50; });
    thin.smooth(2);
    EXPECT_EQ(thin.at(w - 1, h - 1), 50);
  }
}

}  // namespace
