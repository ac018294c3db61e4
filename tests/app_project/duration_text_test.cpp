#include "project/duration_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace plexwright {
namespace {

TEST(DurationText, Cases) {
  struct Case {
    float seconds;
    float rate;
    const char *text;
  };
  const Case cases[] = {
      {90.0f / 29.97f, 29.97f, "00:00:03.00"},  // 3.003 s: the fraction is below half a frame
      {90.0f / 1.0f, 1.0f, "00:01:30.00"},
      {117.1875f, 30.0f, "00:01:57.06"},
      {3.0f, 30.0f, "00:00:03.00"},
      {3661.5f, 30.0f, "01:01:01.15"},
      {59.99f, 30.0f, "00:01:00.00"},    // rounding up to a whole second carries into the minutes
      {3599.99f, 30.0f, "01:00:00.00"},  // ... and into the hours
      {0.0f, 30.0f, "00:00:00.00"},
      {-1.0f, 30.0f, "--:--:--"},
      {std::numeric_limits<float>::infinity(), 30.0f, "--:--:--"},
      {std::numeric_limits<float>::quiet_NaN(), 30.0f, "--:--:--"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(durationText(c.seconds, c.rate), c.text) << c.seconds << " at " << c.rate;
}

TEST(BitrateText, MegabitsAndKilobits) {
  EXPECT_EQ(megabitText(30000000), "30.0 Mbps");
  EXPECT_EQ(megabitText(19390000), "19.4 Mbps");
  EXPECT_EQ(kilobitText(256000), "256.0 kbps");
  EXPECT_EQ(kilobitText(0), "0.0 kbps");
}

}  // namespace
}  // namespace plexwright
