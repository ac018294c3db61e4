/*
 * Keeps the rows in the order they were added and remembers the first video and first audio row by
 * index. A row is appended first, and the index returned is then passed to the matching note call.
 */
#include "project/element_list.h"

namespace plexwright {

const std::array<ElementColumnLayout, kElementColumnCount> kElementColumns = {{
    {"File Name", 105},
    {"Type", 110},
    {"Length", 75},
    {"PID", 42},
    {"Format", 110},
    {"Bitrate", 70},
}};

int ElementList::appendRow(ElementRow row) {
  rows_.push_back(std::move(row));
  return rowCount() - 1;
}

void ElementList::noteVideoRow(int row) {
  if (firstVideoRow == -1) firstVideoRow = row;
}

void ElementList::noteAudioRow(int row) {
  if (firstAudioRow == -1) firstAudioRow = row;
}

bool ElementList::isBold(int row, int column) const {
  // An unset first row is -1, so without the check a row of -1 would count as bold.
  return column == kColumnType && row >= 0 && (row == firstVideoRow || row == firstAudioRow);
}

std::vector<std::unique_ptr<ElementRecord>> ElementList::takeRecords() {
  std::vector<std::unique_ptr<ElementRecord>> records;
  records.reserve(rows_.size());
  for (auto &row : rows_) records.push_back(std::move(row.record));
  rows_.clear();
  // The old indices mean nothing once the rows are gone; resetting them lets the next rows be
  // marked.
  firstVideoRow = -1;
  firstAudioRow = -1;
  return records;
}

}  // namespace plexwright
