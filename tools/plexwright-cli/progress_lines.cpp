#include "progress_lines.h"

#include <cstdlib>

namespace plexwright {
namespace {

// The text with every run of digits as one '#': statuses of one step differ only in their numbers.
std::string shapeOf(const std::string &text) {
  std::string shape;
  for (char c : text) {
    const bool digit = c >= '0' && c <= '9';
    if (!digit) {
      shape += c;
    } else if (shape.empty() || shape.back() != '#') {
      shape += '#';
    }
  }
  return shape;
}

}  // namespace

void ProgressLines::reset() {
  phaseShapes_.clear();
  pending_.reset();
  position_ = 0;
  printedPosition_ = 0;
}

std::optional<std::string> ProgressLines::status(const std::string &text) {
  if (phaseShapes_.insert(shapeOf(text)).second) {
    pending_.reset();
    printed();
    return text;
  }
  // Held until the bar is set: the count that goes with it may still come.
  pending_ = text;
  return std::nullopt;
}

std::optional<std::string> ProgressLines::bar(int position) {
  const bool back = position < position_;
  position_ = position;
  if (!back) return dueLine();
  phaseShapes_.clear();
  std::optional<std::string> line = std::move(pending_);
  pending_.reset();
  if (line) printed();
  return line;
}

std::optional<std::string> ProgressLines::dueLine() {
  if (!pending_) return std::nullopt;
  if (std::abs(position_ - printedPosition_) < kBarStep && clock_() - printedAt_ < kTimeStep)
    return std::nullopt;
  std::optional<std::string> line = std::move(pending_);
  pending_.reset();
  printed();
  return line;
}

void ProgressLines::printed() {
  printedPosition_ = position_;
  printedAt_ = clock_();
}

}  // namespace plexwright
