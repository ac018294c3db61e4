// The application object: start-up, the settings file, Help, About, verbose messaging, the splash
// window and Generate Transport's command, and the settings written at the end.
#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

#include "generate/encoder_library.h"
#include "generate/generate_transport.h"
#include "shell/app_settings.h"
#include "shell/cmuxcraft_doc.h"
#include "shell/qt_ui.h"

namespace plexwright {

class CMainFrame;

inline constexpr const char *kVerboseOn = "Turning Verbose Messaging On.";
inline constexpr const char *kVerboseOff = "Turning Verbose Messaging Off.";

class PlexwrightApp : public QObject {
  Q_OBJECT
 public:
  // Reads the settings file from the current directory, else from the system root.
  PlexwrightApp();
  ~PlexwrightApp() override;

  // Creates and shows the main window, then opens the project file the command line names, if any,
  // as Open Project would; false when the window could not be made.
  bool start(const QStringList &arguments);
  // Writes the settings file (the program's end).
  void finish();

  StoredSettings settings;
  QtUi ui;
  CMuxcraftDoc doc;
  bool verboseMessaging = false;
  // The video encoder Targa Elements go through (tests put a stand-in here).
  EncoderLibrary encoder;
  // Opens an address in the desktop's browser (tests replace it).
  std::function<bool(const QUrl &)> openUrl;

  CMainFrame *frame() const { return frame_.get(); }
  bool splashEnabled() const { return splashEnabled_; }

  void about();
  void help();
  void toggleVerbose();
  void generateTransport();
  // File > Check Transport Stream...: a stream chosen in the open dialog.
  void checkTransportStream();
  // The "Stream Check" window on one stream, modal.
  void openStreamCheck(const std::string &path);
  const GenerateResult &lastRun() const { return lastRun_; }

 private:
  void installDefaultEncoderSettings();

  std::unique_ptr<CMainFrame> frame_;
  bool splashEnabled_ = true;
  bool finished_ = false;
  GenerateResult lastRun_;
};

// A file shipped with the program (the default encoder settings, the help pages); empty when none.
std::string locateShippedFile(const std::string &name);

// The project files named on the command line (the arguments that are not options), made absolute.
QStringList projectArguments(const QStringList &arguments);

// Whether the command line allows a splash window (not for embedded or automation starts, nor
// when asked not to).
bool splashAllowed(const QStringList &arguments);

}  // namespace plexwright
