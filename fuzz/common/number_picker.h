// Record numbers taken from fuzzer bytes. Each number costs one selector byte: most selectors give
// one of the field's usual values, so that runs reach the deep paths; others give a value from a
// table of special numbers (NaN, infinities, negatives, extremes, edges of the clock and of 32 bits);
// the rest give raw bit patterns.
#pragma once
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <initializer_list>

namespace fuzzing {

class NumberPicker {
 public:
  explicit NumberPicker(FuzzedDataProvider &input) : input_(input) {}

  double pickDouble(std::initializer_list<double> usual);
  int32_t pickInt(std::initializer_list<int32_t> usual);
  bool pickFlag() { return input_.ConsumeBool(); }
  uint8_t pickByte() { return input_.ConsumeIntegral<uint8_t>(); }

 private:
  FuzzedDataProvider &input_;
};

}  // namespace fuzzing
