/*
 * Turns the text of the settings file into an EncoderSettings or throws PixencError with the
 * reason. readEncoderSettings loads the file, parseEncoderSettings splits it into lines and picks
 * the values by fixed line number, and each value goes through leadingNumber and the range check
 * of valueInRange. The lines are views into the text, so the text has to stay alive until parsing
 * ends.
 */
#include "encoder_settings.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "pixenc.h"

namespace pixenc {
namespace {

// Empty lines are kept so that later line numbers do not shift, but a final newline adds no line:
// "a\n\nb\n" gives a, an empty line and b.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      if (start < text.size()) lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string lineName(int line) {
  return "line " + std::to_string(line) + " of the encoder settings";
}

// The decimal number at the start of a line; anything after it is comment.
int64_t leadingNumber(const std::vector<std::string_view> &lines, int line) {
  if (line >= static_cast<int>(lines.size())) throw PixencError("pixenc: " + lineName(line) + " is missing");
  std::string_view text = lines[static_cast<size_t>(line)];
  size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  bool negative = pos < text.size() && text[pos] == '-';
  if (negative) ++pos;
  size_t digitsStart = pos;
  int64_t value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    // Checked before each multiplication: a value that passes is at most 2^40, and ten times that
    // plus 9 is far inside 64 bits.
    if (value > (INT64_C(1) << 40))
      throw PixencError("pixenc: " + lineName(line) + " holds a number too large");
    value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  // Text such as "-" or "fps" leaves pos at digitsStart and is refused; "29.97" reads as 29
  // because the scan stops at the point.
  if (pos == digitsStart) throw PixencError("pixenc: " + lineName(line) + " does not start with a number");
  return negative ? -value : value;
}

// Both bounds are themselves allowed. The name in what serves the message only: a GOP length of 0
// gives "(frames per GOP) is 0, expected 1 to 1000".
int valueInRange(const std::vector<std::string_view> &lines, int line, int64_t low, int64_t high,
                 const char *what) {
  int64_t value = leadingNumber(lines, line);
  if (value < low || value > high)
    throw PixencError("pixenc: " + lineName(line) + " (" + what + ") is " + std::to_string(value) +
                      ", expected " + std::to_string(low) + " to " + std::to_string(high));
  return static_cast<int>(value);
}

}  // namespace

EncoderSettings parseEncoderSettings(std::string_view text) {
  std::vector<std::string_view> lines = splitLines(text);
  EncoderSettings s;
  s.gopLength = valueInRange(lines, kLineGopLength, 1, 1000, "frames per GOP");
  s.anchorDistance = valueInRange(lines, kLineAnchorDistance, 1, 17, "distance between I or P pictures");
  // Sizes the 4:2:0 chroma and the pairing of pixels into chroma samples can hold; the level
  // check bounds them further.
  s.width = valueInRange(lines, kLineWidth, 16, 16383, "width");
  s.height = valueInRange(lines, kLineHeight, 16, 16383, "height");
  // Chroma is halved in both directions, so 720x577 passes the two range checks above and is
  // refused here.
  if (s.width % 2 != 0 || s.height % 2 != 0)
    throw PixencError("pixenc: the frame size " + std::to_string(s.width) + "x" + std::to_string(s.height) +
                      " is not even in both directions");
  s.aspectCode = valueInRange(lines, kLineAspect, 1, 4, "aspect_ratio_information");
  s.frameRateCode = valueInRange(lines, kLineFrameRateCode, 1, 8, "frame_rate_code");
  s.bitRate = valueInRange(lines, kLineBitRate, 400, 400 * ((INT64_C(1) << 30) - 1), "bit rate");
  // The upper bound is 262143, the largest value that 18 bits hold.
  s.vbvUnits = valueInRange(lines, kLineVbvBufferSize, 1, (1 << 18) - 1, "vbv_buffer_size");
  s.progressive = valueInRange(lines, kLineProgressiveSequence, 0, 1, "progressive_sequence") == 1;
  s.videoFormat = valueInRange(lines, kLineVideoFormat, 0, 5, "video_format");
  s.colourPrimaries = valueInRange(lines, kLineColourPrimaries, 1, 255, "colour_primaries");
  s.transfer = valueInRange(lines, kLineTransfer, 1, 255, "transfer_characteristics");
  s.matrix = valueInRange(lines, kLineMatrix, 1, 255, "matrix_coefficients");
  s.topFieldFirst = valueInRange(lines, kLineTopFieldFirst, 0, 1, "top_field_first") == 1;
  return s;
}

EncoderSettings readEncoderSettings(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw PixencError("pixenc: cannot open the encoder settings " + path + ": " + std::strerror(errno));
  // Without the extra parentheses this would declare a function named text. An empty file gives an
  // empty text, and the parser then reports its first setting as missing.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw PixencError("pixenc: cannot read the encoder settings " + path);
  return parseEncoderSettings(text);
}

}  // namespace pixenc
