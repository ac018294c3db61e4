// What the steps of a run work with: the user, the dialog, the log, the run state, the encoder.
#pragma once

#include <optional>
#include <string>

#include "generate/encoder_library.h"
#include "generate/generate_run.h"
#include "generate/progress_dialog.h"
#include "generate/run_log.h"
#include "platform/ui.h"

namespace plexwright {

struct RunServices {
  Ui &ui;
  ProgressDialog &dialog;
  RunLog &log;
  GenerateRun &run;
  const EncoderLibrary &encoder;
  // Where the fallback output files go when the chosen ones cannot be created (the system root);
  // none when the run stops instead.
  std::optional<std::string> fallbackDirectory;
  // The settings file the encoder reads; each Targa Element's own values go into it before that
  // Element is encoded.
  std::string encoderSettingsPath;
};

}  // namespace plexwright
