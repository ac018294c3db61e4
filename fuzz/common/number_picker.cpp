/*
 * Turns fuzzer bytes into numbers in two steps: one selector byte picks the source, then the value
 * comes from the caller's usual list, a table of special values or further raw input. Both pickers
 * split the selector range in the same way.
 */
#include "number_picker.h"

#include <cstring>
#include <iterator>
#include <limits>

namespace fuzzing {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kClockWrap = 8589934592.0 * 300;  // 2^33 periods of 90 kHz in 27 MHz ticks

constexpr double kSpecialDoubles[] = {
    0.0,
    -0.0,
    1.0,
    -1.0,
    0.5,
    1e-300,
    -1e-300,
    std::numeric_limits<double>::denorm_min(),
    std::numeric_limits<double>::min(),
    1e300,
    -1e300,
    std::numeric_limits<double>::max(),
    std::numeric_limits<double>::lowest(),
    kInf,
    -kInf,
    std::numeric_limits<double>::quiet_NaN(),
    -std::numeric_limits<double>::quiet_NaN(),
    5e16,
    2147483647.0,
    2147483648.0,
    4294967296.0,
    9007199254740992.0,
    9223372036854775808.0,
    18446744073709551616.0,
    1e9,
    1e12,
    1504.0,
    15000.0,
    kClockWrap,
    kClockWrap - 1,
    kClockWrap + 27e6,
    2 * kClockWrap + 5,
    -kClockWrap,
    1e20,
};

constexpr int32_t kSpecialInts[] = {
    0,
    1,
    -1,
    2,
    3,
    7,
    8,
    15,
    16,
    100,
    188,
    189,
    512,
    513,
    1000,
    1024,
    65535,
    65536,
    1 << 20,
    11000000,
    90000,
    -90000,
    -9000,
    -1000,
    0x1FFF,
    0x2000,
    0xFFFF,
    0x7FFFFFFE,
    0x7FFFFFFF,
    -0x7FFFFFFF,
    std::numeric_limits<int32_t>::min(),
};

// Selectors 0 to 159 give usual values, 160 to 223 special ones and 224 to 255 raw bits. A special
// table with more than 64 entries would have a tail that is never picked.
constexpr uint8_t kUsualSelectors = 160;
constexpr uint8_t kSpecialSelectors = 64;

}  // namespace

double NumberPicker::pickDouble(std::initializer_list<double> usual) {
  const uint8_t selector = input_.ConsumeIntegral<uint8_t>();
  // The list must not be empty, as its size is the divisor. With three values, selector 100 gives
  // index 1. Exhausted input yields selector 0, hence the first usual value.
  if (selector < kUsualSelectors) return usual.begin()[selector % usual.size()];
  if (selector < kUsualSelectors + kSpecialSelectors)
    return kSpecialDoubles[(selector - kUsualSelectors) % std::size(kSpecialDoubles)];
  const uint64_t bits = input_.ConsumeIntegral<uint64_t>();
  double value;
  // Copying the bits lets any pattern through, including NaNs with odd payloads, without breaking
  // aliasing rules.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

int32_t NumberPicker::pickInt(std::initializer_list<int32_t> usual) {
  const uint8_t selector = input_.ConsumeIntegral<uint8_t>();
  if (selector < kUsualSelectors) return usual.begin()[selector % usual.size()];
  if (selector < kUsualSelectors + kSpecialSelectors)
    return kSpecialInts[(selector - kUsualSelectors) % std::size(kSpecialInts)];
  return input_.ConsumeIntegral<int32_t>();
}

}  // namespace fuzzing
