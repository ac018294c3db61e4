// Taking bytes out of the input ring: a copy that runs into the end of the storage continues at its
// base, and read lands where the next byte is, for the general and the fixed-size copy alike.
#include "core/input_ring.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(InputRing, TakeFollowsTheWrapAtEveryStartingPlace) {
  constexpr int32_t kSize = 400;
  constexpr int32_t kTake = 184;
  for (int32_t start = 0; start < kSize; ++start) {
    for (bool fixed : {false, true}) {
      plex::RingStorage rs;
      plex::ringCreate(rs, kSize, nullptr);
      InputRing &r = rs.ring;
      for (int32_t i = 0; i < kSize; ++i) r.base[i] = static_cast<uint8_t>(i * 7 + 3);
      r.read = r.base + start;
      std::vector<uint8_t> out(kTake);
      if (fixed) {
        plex::ringTakeFixed<kTake>(r, out.data());
      } else {
        plex::ringTake(r, out.data(), kTake);
      }
      for (int32_t i = 0; i < kTake; ++i)
        ASSERT_EQ(out[static_cast<size_t>(i)], static_cast<uint8_t>(((start + i) % kSize) * 7 + 3))
            << (fixed ? "fixed" : "general") << ", start " << start << ", byte " << i;
      EXPECT_EQ(r.read - r.base, (start + kTake) % kSize) << (fixed ? "fixed" : "general") << ", start " << start;
    }
  }
}

}  // namespace
