// mp2dur: prints the playing time of a video, MPEG audio or AC-3 elementary stream file.
#include <cmath>
#include <cstdio>
#include <exception>

#include "plexcore.h"
#include "tools/stream_duration.h"
#include "tools/tool_io.h"

namespace plexcore::estools {
namespace {

// Type detection sees just the first buffer and stops once 11530 or fewer bytes remain, so a full
// buffer gives it 250000 - 11530 = 238470 starting positions. A smaller value shortens that
// search.
constexpr std::size_t kBufferSize = 250000;

const char kUsage[] =
    "\nUsage: mp2dur <elementary stream file>\n"
    "  Prints the duration of an MPEG video, MPEG audio or AC-3 elementary stream.\n"
    "  Returns 0 on success, a negative code on failure.\n";

// Prints one count two ways. 1000 fields of 450450 / 27000000 s give 16 s with a remainder of
// 18450000, shown as 00:00:16.68. The second line divides by 60 units per second (59.94 rounded)
// and shows 00:00:16:40, so FF counts fields or audio frames, and the lines drift apart when the
// rate is not whole. The denominator is nonzero here because a type with a zero one ends as -4.
void printDuration(const DurationCount &counted) {
  const uint64_t count = static_cast<uint64_t>(counted.count);
  const uint64_t numerator = count * counted.type.unitNumerator;
  const uint64_t denominator = counted.type.unitDenominator;
  const uint64_t seconds = numerator / denominator;
  const uint64_t hundredths = numerator % denominator * 100 / denominator;
  std::printf("Stream Duration (HH:MM:SS.fraction)= %02i:%02i:%02i.%02i\n", static_cast<int>(seconds / 3600),
              static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60),
              static_cast<int>(hundredths));
  const uint64_t perSecond = static_cast<uint64_t>(
      std::floor(static_cast<double>(denominator) / static_cast<double>(counted.type.unitNumerator) + 0.5));
  // perSecond rounds to 0 when a unit lasts longer than two seconds; the whole count then goes
  // into FF.
  const uint64_t whole = perSecond == 0 ? 0 : count / perSecond;
  const uint64_t rest = perSecond == 0 ? count : count % perSecond;
  std::printf(" or (HH:MM:SS:FF) =  %02i:%02i:%02i:%02i\n", static_cast<int>(whole / 3600),
              static_cast<int>(whole / 60 % 60), static_cast<int>(whole % 60), static_cast<int>(rest));
}

int32_t runDuration(int32_t count, char *arguments[]) {
  std::unique_ptr<uint8_t[]> buffer = allocateBuffer(kBufferSize);
  if (buffer == nullptr) {
    std::printf("\nMemory error\n");
    std::printf("%s", kUsage);
    return -1;
  }
  if (count != 1 || arguments == nullptr || arguments[0] == nullptr) {
    std::printf("%s", kUsage);
    return -2;
  }
  FileHandle file = openForReading(arguments[0]);
  if (file == nullptr) {
    std::printf("\nError: Could not open input elementary file %s\n", arguments[0]);
    std::printf("%s", kUsage);
    return -3;
  }
  const DurationCount counted = countDurationUnits(file.get(), buffer.get(), kBufferSize);
  // These messages add detail, while the result alone picks the return code. A file that is too
  // small also gets the -4 message; a transport pattern met after an audio match can still be
  // followed by a duration.
  if (counted.type.tooSmall) std::printf("\nError: Input file too small to determine type\n");
  if (counted.type.looksLikeTransport) {
    std::printf("\n");
    std::printf("Error: Input file looks like a transport stream; it must be\n");
    std::printf("an elementary stream for duration calculation.\n");
  }
  switch (counted.result) {
    case 0:
      printDuration(counted);
      return 0;
    case kReadFailed:
      // A file that opens but cannot be read shares the open failure's result and usage.
      std::printf("\nError: Could not read input elementary file %s\n", arguments[0]);
      std::printf("%s", kUsage);
      return kReadFailed;
    case -4:
      std::printf("\nUnable to determine stream type\n");
      return -4;
    case -5:
      std::printf("Audio frame size changed - unable to determine duration\n");
      return -5;
    default:
      std::printf("Lost sync - unable to determine duration\n");
      return -6;
  }
}

}  // namespace
}  // namespace plexcore::estools

// Exceptions stop here instead of crossing the C interface and leave the result at -1, as a failed
// allocation does.
extern "C" PLEXCORE_API int32_t mp2dur(int32_t count, char *arguments[]) {
  int32_t result = -1;
  try {
    result = plexcore::estools::runDuration(count, arguments);
  } catch (...) {
    std::printf("\nMemory error\n");
  }
  std::fflush(stdout);
  return result;
}
