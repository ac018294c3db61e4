#include "scheduler/clock_time.h"

#include <gtest/gtest.h>

using namespace plex;

namespace {
ClockTime ct(uint32_t high, uint32_t low, uint32_t ext) { return ClockTime{high, low, ext}; }
}  // namespace

TEST(ClockTime, FromTicksSplitsBaseAndFixedPointExtension) {
  ClockTime t = clockFromTicks(300.0 * 5 + 150);  // 5 base periods and half of one
  EXPECT_EQ(t.baseHigh, 0u);
  EXPECT_EQ(t.baseLow, 5u);
  EXPECT_EQ(t.ext, static_cast<uint32_t>(0.5 * 314572800.5));
  EXPECT_DOUBLE_EQ(clockToTicks(t), 1650.0);
  ClockTime big = clockFromTicks(3.0 * 2147483648.0 * 300.0 + 900);
  EXPECT_EQ(big.baseHigh, 3u);
  EXPECT_EQ(big.baseLow, 3u);
}

TEST(ClockTime, AddCarriesExtensionAndBaseLow) {
  ClockTime a = ct(0, 0x7FFFFFFF, kExtRange - 1);
  ClockTime r = clockAdd(a, ct(0, 0, 2));
  EXPECT_EQ(r.ext, 1u);
  EXPECT_EQ(r.baseLow, 0u);
  EXPECT_EQ(r.baseHigh, 1u);
}

TEST(ClockTime, SubtractBorrowsThroughAllParts) {
  ClockTime r = clockSub(ct(1, 0, 0), ct(0, 0, 1));
  EXPECT_EQ(r.baseHigh, 0u);
  EXPECT_EQ(r.baseLow, 0x7FFFFFFFu);
  EXPECT_EQ(r.ext, kExtRange - 1);
  EXPECT_EQ(clockShortDiff(ct(0, 10, 0), ct(0, 12, 0)), -600);
  EXPECT_EQ(clockShortDiff(ct(0, 12, 5u << 20), ct(0, 10, 0)), 605);
}

TEST(ClockTime, AdditionReaching2To33BasePeriodsWraps) {
  ClockTime nearEnd = ct(3, 0x7FFFFFFF, 0);
  ClockTime r = clockAdd(nearEnd, ct(0, 1, 0));
  EXPECT_EQ(r.baseHigh, 0u);
  EXPECT_EQ(r.baseLow, 0u);
  EXPECT_EQ(r.ext, 0u);
}

TEST(ClockTime, CompareOrdersAcrossTheWrap) {
  ClockTime before = ct(3, 0x7FFFFF00, 0);
  ClockTime after = clockAdd(before, ct(0, 0x200, 0));  // wrapped to a small value
  ASSERT_EQ(after.baseHigh, 0u);
  EXPECT_EQ(clockCompare(before, after), -1);
  EXPECT_EQ(clockCompare(after, before), 1);
  EXPECT_EQ(clockCompare(after, after), 0);
  // Ordinary values, including ones a little less than half the range apart.
  EXPECT_EQ(clockCompare(ct(0, 1, 0), ct(1, 0x7FFFFFFF, 0)), -1);
  EXPECT_EQ(clockCompare(ct(0, 0, 1), ct(0, 0, 0)), 1);
}

TEST(ClockTime, PcrFieldBytes) {
  // base 0x1_2345_6789 (33 bits), extension 299.
  uint64_t base = 0x123456789ull;
  ClockTime t = ct(static_cast<uint32_t>(base >> 31), static_cast<uint32_t>(base & 0x7FFFFFFF), 299u << 20);
  uint8_t b[6];
  clockWritePcr(t, b);
  uint64_t readBase = (uint64_t(b[0]) << 25) | (uint64_t(b[1]) << 17) | (uint64_t(b[2]) << 9) | (uint64_t(b[3]) << 1) |
                      (b[4] >> 7);
  unsigned readExt = ((b[4] & 1u) << 8) | b[5];
  EXPECT_EQ(readBase, base);
  EXPECT_EQ(readExt, 298u);  // the constant truncates a whole 299 just below it
  EXPECT_EQ(b[4] & 0x7E, 0x7E);
  ClockTime half = ct(0, 7, 150u << 20);
  clockWritePcr(half, b);
  EXPECT_EQ(((b[4] & 1u) << 8) | b[5], 149u);
}

TEST(ClockTime, FastCompareAgreesWithThePartwiseRule) {
  uint64_t seed = 12345;
  auto next = [&] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(seed >> 33);
  };
  for (int i = 0; i < 200000; ++i) {
    ClockTime a = ct(next() & 3, next() & 0x7FFFFFFF, next() % kExtRange);
    ClockTime b = (i % 3 == 0) ? a : ct(next() & 3, next() & 0x7FFFFFFF, next() % kExtRange);
    if (i % 5 == 0) b = clockAdd(a, ct(0, next() & 0xFF, next() % kExtRange));  // near neighbours
    ASSERT_EQ(clockCompare(a, b), clockCompareParts(a, b)) << i;
    ASSERT_EQ(clockCompare(b, a), clockCompareParts(b, a)) << i;
  }
}
