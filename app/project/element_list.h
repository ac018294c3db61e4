// The wizard's element list as a model: rows with six texts and an icon, each owning its record until
// Finish, and the two row indices whose Type cell is drawn bold. The Qt page only draws it.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "project/project_tree.h"

namespace plexwright {

enum ElementColumn {
  kColumnFileName = 0,
  kColumnType,
  kColumnLength,
  kColumnPid,
  kColumnFormat,
  kColumnBitrate
};
inline constexpr int kElementColumnCount = 6;

struct ElementColumnLayout {
  const char *header;
  int width;  // pixels, left-aligned
};
extern const std::array<ElementColumnLayout, kElementColumnCount> kElementColumns;

// Row icons (the list's own image list; entries 0 to 9 are the tree's 2 to 11).
inline constexpr int kRowIconVideo = 0;
inline constexpr int kRowIconMpegAudio = 1;
inline constexpr int kRowIconAc3 = 2;
inline constexpr int kRowIconTarga = 8;

inline constexpr int kNormalWeight = 400;
inline constexpr int kBoldWeight = 700;

struct ElementRow {
  std::array<std::string, kElementColumnCount> cells;
  int icon = 0;
  std::unique_ptr<ElementRecord> record;
};

class ElementList {
 public:
  int firstVideoRow = -1;
  int firstAudioRow = -1;

  // Appends a finished row that owns its record and returns its index.
  int appendRow(ElementRow row);
  // Marks `row` as the first video or audio row if there is none yet.
  void noteVideoRow(int row);
  void noteAudioRow(int row);

  int rowCount() const { return static_cast<int>(rows_.size()); }
  const ElementRow &row(int index) const { return rows_.at(static_cast<size_t>(index)); }
  const std::string &cell(int row, int column) const {
    return this->row(row).cells.at(static_cast<size_t>(column));
  }
  bool isBold(int row, int column) const;
  int fontWeight(int row, int column) const { return isBold(row, column) ? kBoldWeight : kNormalWeight; }

  // Finish: the records of every row, first to last; the list is left empty.
  std::vector<std::unique_ptr<ElementRecord>> takeRecords();

 private:
  std::vector<ElementRow> rows_;
};

}  // namespace plexwright
