#include "stream_format.h"

#include <algorithm>
#include <numeric>
#include <string>

#include "pixenc.h"

namespace pixenc {
namespace {

struct LevelLimits {
  int level;
  int width, height;
  int64_t lumaSamplesPerSecond;
  int64_t bitRate;
  int vbvUnits;
};

// Main profile upper bounds (ISO/IEC 13818-2, profile and level tables).
constexpr LevelLimits kMainProfileLevels[] = {
    {kLevelLow, 352, 288, 3041280, 4000000, 29},
    {kLevelMain, 720, 576, 10368000, 15000000, 112},
    {kLevelHigh1440, 1440, 1152, 47001600, 60000000, 448},
    {kLevelHigh, 1920, 1152, 62668800, 80000000, 597},
};

constexpr int kVbvUnitBits = 16384;
constexpr int64_t kVbvDelayMax = 0xFFFE;  // 0xFFFF means "no delay given"

// Colour codes of ISO/IEC 23091-2, as the sequence display extension carries them.
constexpr int kBt709 = 1;
constexpr int kBt470bg = 5;
constexpr int kSmpte170m = 6;

}  // namespace

Rational frameRateOf(int frameRateCode) {
  switch (frameRateCode) {
    case 1:
      return {24000, 1001};
    case 2:
      return {24, 1};
    case 3:
      return {25, 1};
    case 4:
      return {30000, 1001};
    case 5:
      return {30, 1};
    case 6:
      return {50, 1};
    case 7:
      return {60000, 1001};
    case 8:
      return {60, 1};
  }
  throw PixencError("pixenc: frame_rate_code " + std::to_string(frameRateCode) + " is not one of 1 to 8");
}

Rational sampleAspectOf(int aspectCode, int width, int height) {
  Rational display;
  switch (aspectCode) {
    case 1:
      return {1, 1};
    case 2:
      display = {4, 3};
      break;
    case 3:
      display = {16, 9};
      break;
    case 4:
      display = {221, 100};
      break;
    default:
      throw PixencError("pixenc: aspect_ratio_information " + std::to_string(aspectCode) +
                        " is not one of 1 to 4");
  }
  int64_t num = int64_t{display.num} * height;
  int64_t den = int64_t{display.den} * width;
  int64_t g = std::gcd(num, den);
  return {static_cast<int>(num / g), static_cast<int>(den / g)};
}

namespace {

// The lowest Main profile level that holds the size, the luma sample rate and the bit rate. The
// buffer does not choose the level: the level bounds the buffer (the SD formats ask for 224 units,
// twice what Main level allows, and would otherwise all be declared High-1440).
const LevelLimits &levelFor(const EncoderSettings &s) {
  Rational rate = frameRateOf(s.frameRateCode);
  int64_t samples = (int64_t{s.width} * s.height * rate.num + rate.den - 1) / rate.den;
  for (const LevelLimits &l : kMainProfileLevels) {
    if (s.width <= l.width && s.height <= l.height && samples <= l.lumaSamplesPerSecond &&
        codedBitRate(s) <= l.bitRate)
      return l;
  }
  throw PixencError("pixenc: no MPEG-2 Main profile level holds " + std::to_string(s.width) + "x" +
                    std::to_string(s.height) + " at frame_rate_code " + std::to_string(s.frameRateCode) +
                    " and " + std::to_string(s.bitRate) + " bit/s");
}

}  // namespace

int mainProfileLevel(const EncoderSettings &s) {
  return levelFor(s).level;
}

int64_t codedBitRate(const EncoderSettings &s) {
  return (s.bitRate + 399) / 400 * 400;
}

int64_t vbvBufferBits(const EncoderSettings &s) {
  int64_t describable = codedBitRate(s) * kVbvDelayMax / 90000 / kVbvUnitBits;
  int64_t units = std::min<int64_t>({s.vbvUnits, describable, levelFor(s).vbvUnits});
  return std::max<int64_t>(units, 1) * kVbvUnitBits;
}

ColourMatrix colourMatrixForHeight(int height) {
  return height > 576 ? ColourMatrix::Bt709 : ColourMatrix::Bt601;
}

namespace {

// A standard-definition colour code: the settings' own when it is one of BT.601's two (625 lines,
// 525 lines), else the one of the frame rate: BT.470 BG for 25 and 50 pictures a second, SMPTE 170M
// for the others.
int standardDefinitionCode(const EncoderSettings &s, int asked) {
  if (asked == kBt470bg || asked == kSmpte170m) return asked;
  return s.frameRateCode == 3 || s.frameRateCode == 6 ? kBt470bg : kSmpte170m;
}

bool highDefinition(const EncoderSettings &s) {
  return colourMatrixForHeight(s.height) == ColourMatrix::Bt709;
}

}  // namespace

int signalledMatrix(const EncoderSettings &s) {
  return highDefinition(s) ? kBt709 : standardDefinitionCode(s, s.matrix);
}

int signalledPrimaries(const EncoderSettings &s) {
  return highDefinition(s) ? s.colourPrimaries : standardDefinitionCode(s, s.colourPrimaries);
}

int signalledTransfer(const EncoderSettings &s) {
  return highDefinition(s) ? s.transfer : standardDefinitionCode(s, s.transfer);
}

}  // namespace pixenc
