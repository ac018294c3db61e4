// The main window's commands: identifiers, menu texts, prompts and tooltips.
#pragma once

namespace plexwright {

enum Command : int {
  kCmdNewProject = 57600,
  kCmdOpen = 57601,
  kCmdSave = 57603,
  kCmdSaveAs = 57604,
  kCmdAbout = 57664,
  kCmdExit = 57665,
  kCmdHelp = 57670,
  kCmdInsertProgram = 32771,
  kCmdGenerateTransport = 32776,
  kCmdToggleVerbose = 32790,
  kCmdDelete = 32794,
  kCmdCheckTransportStream = 32800,
};

inline constexpr const char *kApplicationTitle = "The Plexwright";
// The main window's caption: the document's title, " - " and this.
inline constexpr const char *kFrameTitle = "Quillery Plexwright";
inline constexpr const char *kUntitled = "Untitled";
// The button of Generate Transport's summary that opens the stream check of what was written.
inline constexpr const char *kStreamCheckButton = "Stream Check...";
inline constexpr const char *kIdlePrompt = "Ready";

// Menu items (the blanks before the key names are part of the texts).
inline constexpr const char *kMenuFile = "&File";
inline constexpr const char *kMenuHelp = "&Help";
inline constexpr const char *kItemNewProject = "&New Project             Ctrl+N";
inline constexpr const char *kItemOpenProject = "&Open Project...         Ctrl+O";
inline constexpr const char *kItemSaveProject = "&Save Project             Ctrl+S";
inline constexpr const char *kItemSaveProjectAs = "Save Project &As...";
inline constexpr const char *kItemInsertContent = "&Insert Content...      Ctrl+I";
inline constexpr const char *kItemGenerateTransport = "&Generate Transport  Ctrl+G";
inline constexpr const char *kItemCheckTransportStream = "&Check Transport Stream...";
inline constexpr const char *kItemExit = "E&xit";
inline constexpr const char *kItemHelp = "&Help";
inline constexpr const char *kItemToggleVerbose = "Toggle &Verbose Messaging Mode  Ctrl+Alt+V";
inline constexpr const char *kItemAbout = "&About The Plexwright...";
// Context menus.
inline constexpr const char *kItemInsertProgram = "Insert &Program...";
inline constexpr const char *kItemDelete = "&Delete";

// Status-bar prompt and tooltip of a command: the text before and after the line break.
struct CommandPrompt {
  int command;
  const char *text;
};
inline constexpr CommandPrompt kCommandPrompts[] = {
    {kCmdNewProject, "Create a new Transport Project\nStep1: New Project"},
    {kCmdInsertProgram, "Add Content to Transport\nStep2: Add Content"},
    {kCmdGenerateTransport, "Generate Transport Stream\nStep3: Generate"},
    {kCmdCheckTransportStream, "Check a transport stream: TR 101 290 indicators and T-STD buffers\nCheck"},
    {kCmdAbout, "Display program information, version number and copyright\nAbout"},
    {kCmdExit, "Quit the application; prompts to save documents\nExit"},
    {kCmdOpen, "Open a saved project\nOpen Project"},
    {kCmdSave, "Save the project\nSave Project"},
    {kCmdSaveAs, "Save the project under a new name\nSave Project As"},
    {kCmdToggleVerbose, "Output verbose messages to log file (good for debugging problems)"},
};

}  // namespace plexwright
