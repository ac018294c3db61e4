/*
 * Runs all the files through one Add session and writes the result as a tab-separated table. A
 * scratch settings file is prepared first and its path put into the shared AddContext; each file
 * is then added to the same list, and the rows that this Add appended are printed. The list's row
 * count before and after an Add is the sole measure of success, and it decides the exit status.
 */
#include "inspect_command.h"

#include <stdlib.h>

#include <filesystem>
#include <ostream>
#include <system_error>

#include "platform/shipped_file.h"
#include "platform/system_root.h"
#include "project/add_context.h"
#include "project/add_element.h"
#include "project/element_list.h"
#include "terminal_ui.h"

namespace plexwright {
namespace {

// The Targa path rewrites the encoder settings file; inspection works on a scratch copy so that the
// user's file stays as it is.
class ScratchSettings {
 public:
  ScratchSettings() {
    std::string pattern = (std::filesystem::temp_directory_path() / "plexwright-cli-XXXXXX").string();
    // mkdtemp fills in the X's in place, so pattern holds the real folder name afterwards. On
    // failure both paths stay empty, and runInspect then leaves the context's own settings path
    // alone.
    if (!mkdtemp(pattern.data())) return;
    directory_ = pattern;
    path_ = directory_ + "/Pixenc.ini";
    std::error_code error;
    std::string source = systemRootFile("Pixenc.ini");
    if (!std::filesystem::is_regular_file(source, error)) source = findShippedFile("Pixenc.ini");
    if (!source.empty()) std::filesystem::copy_file(source, path_, error);
  }
  ~ScratchSettings() {
    std::error_code ignored;
    if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
  }
  const std::string &path() const { return path_; }

 private:
  std::string directory_;
  std::string path_;
};

void printRow(std::ostream &out, const ElementRow &row) {
  for (int column = 0; column < kElementColumnCount; ++column) {
    if (column > 0) out << '\t';
    out << row.cells[static_cast<size_t>(column)];
  }
  out << '\n';
}

}  // namespace

int runInspect(const std::vector<std::string> &files, int32_t audioFrameRate, std::ostream &out,
               std::ostream &notes) {
  TerminalUi ui(out, notes, audioFrameRate);
  ElementList list;
  ProjectState state;
  // Must outlive the Adds below: its destructor deletes the folder that the context's settings
  // path points into.
  ScratchSettings settings;
  AddContext context{ui, list, state};
  if (!settings.path().empty()) context.encoderSettingsPath = settings.path();

  for (int column = 0; column < kElementColumnCount; ++column)
    out << (column > 0 ? "\t" : "") << kElementColumns[static_cast<size_t>(column)].header;
  out << '\n';

  bool everyFileListed = true;
  for (const std::string &file : files) {
    const int before = list.rowCount();
    addChosenFile(context, file);
    // One Add may append several rows: with 2 rows before and 5 after, rows 2 to 4 are printed.
    for (int row = before; row < list.rowCount(); ++row) printRow(out, list.row(row));
    if (list.rowCount() == before) everyFileListed = false;
  }
  out.flush();
  return everyFileListed ? 0 : 1;
}

}  // namespace plexwright
