// Open Project, Save Project and Save Project As, and the question before changes not saved are
// discarded (New Project, Open Project, Exit).
#pragma once

#include <string>

namespace plexwright {

class CLeftView;
class CMuxcraftDoc;
class Ui;

inline constexpr const char *kSaveChangesQuestion =
    "The project has changes that are not saved.\nSave them before it is closed?";
inline constexpr const char *kNothingToSave = "There is no project to save: New Project starts one.";

class ProjectFileCommands {
 public:
  ProjectFileCommands(CMuxcraftDoc &doc, Ui &ui, CLeftView &tree) : doc_(doc), ui_(ui), tree_(tree) {}

  // File > Open Project: the question about unsaved changes, then the file chosen in the dialog.
  void open();
  // Opens the project saved at path, replacing the one open now without asking (the dialog's
  // choice, or a project named on the command line). False, with the reason told and the open
  // project as it was, when the file is not a project or its Element files are not all there.
  bool openFile(const std::string &path);
  // False when nothing was saved (cancelled, failed or no project).
  bool save();
  bool saveAs();
  // True when the caller may go on and drop the project: nothing unsaved, the user saved it, or
  // the user chose to discard it.
  bool confirmDiscard();

 private:
  bool saveTo(const std::string &path);

  CMuxcraftDoc &doc_;
  Ui &ui_;
  CLeftView &tree_;
};

}  // namespace plexwright
