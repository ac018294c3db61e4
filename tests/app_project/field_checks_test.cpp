/*
 * Feeds the raw text of edit fields to checks that return nothing for a usable value and otherwise
 * the message to show. Text that is no number and a number outside the range get different
 * messages, because parsing comes before the range test. The check for the whole Targa dialog goes
 * through its fields in order and returns the first message only.
 */
#include "project/field_checks.h"

#include <gtest/gtest.h>

namespace plexwright {
namespace {

TEST(FieldChecks, IntegerRange) {
  struct Case {
    const char *text;
    // Both limits belong to the range: 30 and 2000000000 pass, 29 and 2000000001 do not. Blanks
    // around the number are ignored.
    int32_t low, high;
    std::optional<std::string> message;
  };
  const std::string between = "Please enter an integer between 30 and 2000000000.";
  const Case cases[] = {
      {"30", 30, 2000000000, std::nullopt},
      {" 2000000000 ", 30, 2000000000, std::nullopt},
      {"29", 30, 2000000000, between},
      {"2000000001", 30, 2000000000, between},
      {"-5", 30, 2000000000, between},
      {"", 30, 2000000000, "Please enter an integer."},
      {"12a", 30, 2000000000, "Please enter an integer."},
      {"99999999999", 30, 2000000000, "Please enter an integer."},  // beyond 32 bits
      {"0", 1, 65535, "Please enter an integer between 1 and 65535."},
      {"65535", 1, 65535, std::nullopt},
  };
  for (const auto &c : cases) EXPECT_EQ(checkIntegerRange(c.text, c.low, c.high), c.message) << c.text;
}

TEST(FieldChecks, PositiveInteger) {
  EXPECT_EQ(checkPositiveInteger("100"), std::nullopt);
  // The largest unsigned 32-bit value passes; one more no longer fits and counts as not being a
  // number.
  EXPECT_EQ(checkPositiveInteger("4294967295"), std::nullopt);
  for (const char *bad : {"", "-1", "4294967296", "1.5"})
    EXPECT_EQ(checkPositiveInteger(bad), std::optional<std::string>("Please enter a positive integer."))
        << bad;
}

TEST(FieldChecks, TargaDialogChecksInOrder) {
  EXPECT_EQ(checkTargaInfo({"33", "30", "30000000"}), std::nullopt);
  // All three fields are wrong here, yet only the first one's message comes back.
  EXPECT_EQ(checkTargaInfo({"x", "1", "1"}), std::optional<std::string>("Please enter a positive integer."));
  EXPECT_EQ(checkTargaInfo({"33", "1", "1"}),
            std::optional<std::string>("Please enter an integer between 30 and 2000000000."));
  EXPECT_EQ(checkTargaInfo({"33", "30", "9999999"}),
            std::optional<std::string>("Please enter an integer between 10000000 and 50000000."));
  // The PID comes first, and only PIDs an Element can use pass: 16 to 8190.
  EXPECT_EQ(checkTargaInfo({"9000", "1", "1"}),
            std::optional<std::string>("Please enter an integer between 16 and 8190."));
  struct PidCase {
    const char *text;
    std::optional<std::string> message;
  };
  // The PID passes two checks. 4294967295 is a positive integer and fails only the range, while -5
  // and the empty text already fail the first.
  const PidCase pids[] = {
      {"16", std::nullopt},
      {"8190", std::nullopt},
      {"1", "Please enter an integer between 16 and 8190."},
      {"15", "Please enter an integer between 16 and 8190."},
      {"8191", "Please enter an integer between 16 and 8190."},
      {"9000", "Please enter an integer between 16 and 8190."},
      {"4294967295", "Please enter an integer between 16 and 8190."},
      {"-5", "Please enter a positive integer."},
      {"", "Please enter a positive integer."},
  };
  for (const PidCase &c : pids) EXPECT_EQ(checkTargaPid(c.text), c.message) << c.text;
  EXPECT_EQ(checkAudioFrameRate("0"),
            std::optional<std::string>("Please enter an integer between 1 and 65535."));
  EXPECT_EQ(checkAudioFrameRate("30"), std::nullopt);
}

}  // namespace
}  // namespace plexwright
