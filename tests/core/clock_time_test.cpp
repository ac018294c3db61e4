/*
 * Tests the arithmetic of a clock that counts modulo 2^33 periods of 300 ticks, held as a 2-bit
 * high part, a 31-bit low part and an extension in units of 2^-20 tick. Worked values cover
 * splitting, carries, borrows, the wrap and the bytes of a PCR field. A part-by-part comparison
 * written here is the reference for clockCompare over a fixed pseudo-random sequence.
 * Out-of-range, negative and non-finite ticks then go through the clock conversion and the
 * timestamp writer.
 */
#include "scheduler/clock_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "scheduler/pes_header.h"

using namespace plex;

namespace {
ClockTime ct(uint32_t high, uint32_t low, uint32_t ext) { return clockFromParts(high, low, ext); }

// The three-part rule: subtract part by part with borrows, normalise, and read the sign from
// base_high (the upper half of the range counts as negative).
int partwiseCompare(const ClockTime &a, const ClockTime &b) {
  uint32_t ah = clockBaseHigh(a), al = clockBaseLow(a), ae = clockExt(a);
  uint32_t bh = clockBaseHigh(b), bl = clockBaseLow(b), be = clockExt(b);
  uint32_t borrow = ae < be ? 1 : 0;
  uint32_t e = ae + (borrow ? kExtRange : 0) - be;
  uint64_t need = uint64_t{bl} + borrow;
  uint32_t l = static_cast<uint32_t>(al >= need ? al - need : al + uint64_t{kBaseLowRange} - need);
  // Unsigned arithmetic wraps below zero here: highs 0 and 3 give 0xFFFFFFFD, which the + 4 below
  // turns into 1. Adding 4 works because the high part counts modulo 4.
  uint32_t h = ah - bh - (al >= need ? 0 : 1);
  if (h == 4) h -= 4;
  if (h > 4) h += 4;
  // A high difference of 2 or 3 stands for -2 or -1, so highs 3 and 0 with equal lower parts give
  // -1: the first clock lies before the wrap, the second after it.
  if (h > 1) return -1;
  return h == 0 && l == 0 && e == 0 ? 0 : 1;
}
}  // namespace

TEST(ClockTime, FromTicksSplitsBaseAndFixedPointExtension) {
  ClockTime t = clockFromTicks(300.0 * 5 + 150);  // 5 base periods and half of one
  EXPECT_EQ(clockBaseHigh(t), 0u);
  EXPECT_EQ(clockBaseLow(t), 5u);
  // Half a period is 150 ticks, and 150 x 2^20 = 157286400; the cast drops the .25 that the
  // product leaves over.
  EXPECT_EQ(clockExt(t), static_cast<uint32_t>(0.5 * 314572800.5));
  EXPECT_DOUBLE_EQ(clockToTicks(t), 1650.0);
  ClockTime big = clockFromTicks(3.0 * 2147483648.0 * 300.0 + 900);
  EXPECT_EQ(clockBaseHigh(big), 3u);
  EXPECT_EQ(clockBaseLow(big), 3u);
}

TEST(ClockTime, AddCarriesExtensionAndBaseLow) {
  // The extension reaches kExtRange + 1, leaving 1 and a carry that rolls the full low part over
  // to 0 and raises the high part.
  ClockTime a = ct(0, 0x7FFFFFFF, kExtRange - 1);
  ClockTime r = clockAdd(a, ct(0, 0, 2));
  EXPECT_EQ(clockExt(r), 1u);
  EXPECT_EQ(clockBaseLow(r), 0u);
  EXPECT_EQ(clockBaseHigh(r), 1u);
}

TEST(ClockTime, SubtractBorrowsThroughAllParts) {
  ClockTime r = clockSub(ct(1, 0, 0), ct(0, 0, 1));
  EXPECT_EQ(clockBaseHigh(r), 0u);
  EXPECT_EQ(clockBaseLow(r), 0x7FFFFFFFu);
  EXPECT_EQ(clockExt(r), kExtRange - 1);
  EXPECT_EQ(clockShortDiff(ct(0, 10, 0), ct(0, 12, 0)), -600);
  EXPECT_EQ(clockShortDiff(ct(0, 12, 5u << 20), ct(0, 10, 0)), 605);
}

TEST(ClockTime, AdditionReaching2To33BasePeriodsWraps) {
  ClockTime nearEnd = ct(3, 0x7FFFFFFF, 0);
  ClockTime r = clockAdd(nearEnd, ct(0, 1, 0));
  EXPECT_EQ(clockBaseHigh(r), 0u);
  EXPECT_EQ(clockBaseLow(r), 0u);
  EXPECT_EQ(clockExt(r), 0u);
}

TEST(ClockTime, CompareOrdersAcrossTheWrap) {
  ClockTime before = ct(3, 0x7FFFFF00, 0);
  ClockTime after = clockAdd(before, ct(0, 0x200, 0));  // wrapped to a small value
  ASSERT_EQ(clockBaseHigh(after), 0u);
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
  // The 33-bit base is spread over four whole bytes and the top bit of the fifth, hence the shifts
  // 25, 17, 9 and 1.
  uint64_t readBase = (uint64_t(b[0]) << 25) | (uint64_t(b[1]) << 17) | (uint64_t(b[2]) << 9) | (uint64_t(b[3]) << 1) |
                      (b[4] >> 7);
  unsigned readExt = ((b[4] & 1u) << 8) | b[5];
  EXPECT_EQ(readBase, base);
  EXPECT_EQ(readExt, 298u);  // the constant truncates a whole 299 just below it
  // The six bits between the base and the 9-bit extension must all be ones.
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
    // This overrides the choice above for every fifth pair and puts b less than 256 periods after
    // a, where the low parts and extensions usually decide.
    if (i % 5 == 0) b = clockAdd(a, ct(0, next() & 0xFF, next() % kExtRange));  // near neighbours
    ASSERT_EQ(clockCompare(a, b), partwiseCompare(a, b)) << i;
    // Clocks exactly half the range apart, such as highs 2 and 0 with equal lower parts, compare
    // as -1 both ways, so the reverse result cannot be derived by negation.
    ASSERT_EQ(clockCompare(b, a), partwiseCompare(b, a)) << i;
  }
}

// The clock counts modulo 2^33 base periods: any tick value, however large, negative or not a
// number, becomes a clock value in range (without an undefined conversion on the way).
TEST(ClockTime, FromTicksReducesEveryValueIntoTheRange) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double ticks;
    double expected;  // ticks of the result
  } cases[] = {
      {kWrapTicks + 900, 900},      {5 * kWrapTicks + 600, 600}, {-300, kWrapTicks - 300},
      {-kWrapTicks - 600, kWrapTicks - 600}, {std::nan(""), 0},  {inf, 0}, {-inf, 0},
      {1e300, std::fmod(1e300, kWrapTicks)}, {-1e300, kWrapTicks - std::fmod(1e300, kWrapTicks)},
  };
  for (const auto &tc : cases) {
    ClockTime t = clockFromTicks(tc.ticks);
    EXPECT_LE(clockBaseHigh(t), 3u) << tc.ticks;
    EXPECT_LT(clockBaseLow(t), kBaseLowRange) << tc.ticks;
    EXPECT_LT(clockExt(t), kExtRange) << tc.ticks;
    EXPECT_NEAR(clockToTicks(t), tc.expected, 1.0) << tc.ticks;
  }
  // Values in range are split as before.
  EXPECT_DOUBLE_EQ(clockToTicks(clockFromTicks(kWrapTicks - 300)), kWrapTicks - 300);
}

TEST(PesTimestamp, AnyTickValueGivesA33BitTimestamp) {
  uint8_t out[5];
  struct Case {
    double ticks;
    // Counted in 300-tick periods modulo 2^33, so -300 ticks is one period below zero, 2^33 - 1.
    uint64_t expected;
  } cases[] = {{300.0 * 5, 5},
               {300.0 * (8589934592.0 + 7), 7},
               {-300.0, 0x1FFFFFFFFull},
               {std::nan(""), 0},
               {std::numeric_limits<double>::infinity(), 0},
               {1e300, static_cast<uint64_t>(std::fmod(std::trunc(1e300 / 300.0), 8589934592.0))}};
  for (const auto &tc : cases) {
    writeTimestamp(out, 0x2, tc.ticks);
    EXPECT_EQ(readTimestamp(out), tc.expected) << tc.ticks;
  }
}
