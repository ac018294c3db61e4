#include "generate/targa_step.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "generate/frame_names.h"
#include "generate/run_names.h"
#include "generate/targa_encoder.h"
#include "platform/regular_file.h"
#include "project/encoder_settings_file.h"
#include "project/targa_settings.h"

namespace plexwright {
namespace {

bool readable(const std::string &path) {
  return canOpenForReading(path);
}

bool createEmpty(const std::string &path) {
  std::FILE *file = openForWriting(path);
  if (!file) return false;
  return std::fclose(file) == 0;
}

// A partly encoded video ends cleanly and would pass for the whole clip.
void removeUnfinished(GenerateRun &run, const std::string &path) {
  std::error_code error;
  if (std::filesystem::remove(path, error)) run.removedPartialVideos.push_back(path);
}

std::string encodingStatus(int64_t position, int64_t total) {
  return "Encoding " + std::to_string(position) + " of " + std::to_string(total) + " frames...";
}

std::string encodedLine(int64_t position, int64_t total) {
  return "Encoded " + std::to_string(position) + " of " + std::to_string(total) + " frames...\r\n";
}

int percentOf(int64_t position, int64_t total) {
  return static_cast<int>(100 * position / total);
}

// Shows and logs a failed frame (always, whatever the verbose choice) and fails the run.
void failFrame(RunServices &services, FrameResult result, int64_t frame, const std::string &reason) {
  const std::string text = frameFailureText(static_cast<int32_t>(result), frame, reason);
  services.log.Write(text, true, true);
  services.run.fail(text);
}

void showFrame(RunServices &services, int64_t position, int64_t total) {
  services.dialog.pauseCheck(ProgressAnimation::Video);
  services.dialog.SetStatus(encodingStatus(position, total));
  services.dialog.SetProgress(percentOf(position, total));
}

// One file for the whole clip.
void repeatedFrameLoop(RunServices &services, TargaEncoder &encoder, ElementRecord &element) {
  GenerateRun &run = services.run;
  const int64_t total = element.frameCount;
  for (int64_t i = 1; i <= total; ++i) {
    if (services.dialog.TakeCancel()) {
      run.cancelled = true;
      return;
    }
    while (!readable(element.filePath)) {
      std::optional<std::string> chosen = services.ui.fileNotFound(element.filePath);
      if (!chosen) {
        run.cancelled = true;
        run.missingFrame = element.filePath;
        break;
      }
      element.filePath = *chosen;
    }
    if (run.cancelled) return;
    showFrame(services, i, total);
    FrameResult result = encoder.AddTargaFrame(element.filePath);
    if (result != FrameResult::Added) {
      failFrame(services, result, i, encoder.lastReason());
      return;
    }
    services.log.Write(encodedLine(i, total));
  }
}

// Numbered files, every frameStep-th of them.
void framesetLoop(RunServices &services, TargaEncoder &encoder, const ElementRecord &element) {
  GenerateRun &run = services.run;
  const std::string extension = searchExtension(element.fileExtension);
  FrameNumbering numbering = splitFramePath(element.filePath, extension);
  int64_t n = numbering.number;
  int64_t start = n;
  const int64_t step = element.frameStep;
  const int64_t total = element.frameCount;
  if (step <= 0 || total <= 0) return;
  while (n <= start + step * total - 1) {
    std::string name = frameFileName(numbering, n, element.fileExtension);
    if (services.dialog.TakeCancel()) {
      run.cancelled = true;
      return;
    }
    if (!readable(name)) {
      std::optional<std::string> chosen = services.ui.fileNotFound(name);
      if (!chosen) {
        run.cancelled = true;
        run.missingFrame = name;
      } else {
        name = *chosen;
        numbering = splitFramePath(name, extension);
        start += numbering.number - n;
        n = numbering.number;
      }
    }
    if (run.cancelled) return;
    const int64_t position = (n - start) / step + 1;
    showFrame(services, position, total);
    FrameResult result = encoder.AddTargaFrame(name);
    if (result != FrameResult::Added) {
      failFrame(services, result, n, encoder.lastReason());
      return;
    }
    services.log.Write(encodedLine(position, total));
    n += step;
  }
}

constexpr const char *kStoppingProcess = "Stopping process.\r\n";

// The text followed by the reason on a line of its own, when there is one.
std::string withReason(const std::string &text, const std::string &reason) {
  return reason.empty() ? text : text + reason + "\r\n";
}

// The settings file holds what the most recent Targa Add wrote; this Element is encoded with the
// values its own dialog ended with.
bool writeElementSettings(RunServices &services, const ElementRecord &element) {
  EncoderSettingsFile settings(services.encoderSettingsPath);
  if (!settings.LoadSettings(services.ui)) return false;
  writeTargaElement(settings, element);
  return settings.SaveSettings(services.ui);
}

}  // namespace

std::string elementSettingsFailedText(const std::string &settingsPath, const std::string &fileName) {
  return "The encoder settings " + settingsPath + " could not be written for " + fileName +
         ".\r\nStopping process.\r\n";
}

std::string closeFailedText(const std::string &path) {
  return "Could not complete the encoded video " + path + ".\r\n";
}

std::string videoStreamFallbackText(const std::string &path) {
  return "Video Stream output file open error.\nCreating " + path + " instead.\n";
}

void encodeTargaElement(RunServices &services, ElementRecord &element, const std::string &encodedPath) {
  GenerateRun &run = services.run;
  ProgressDialog &dialog = services.dialog;
  dialog.SetProgress(0);
  dialog.animate(ProgressAnimation::Video, AnimationState::Looping);
  dialog.SetStatus(kEncodingVideo);
  services.ui.wait(300);
  services.log.Write(kVideoEncodingBegun);
  run.runDuration = element.durationSeconds;

  // Nothing would be encoded: the file is not even created.
  if (run.cancelled) return;

  if (!writeElementSettings(services, element)) {
    const std::string text = elementSettingsFailedText(services.encoderSettingsPath, element.fileName);
    services.log.Write(text, true, true);
    run.fail(text);
    return;
  }
  std::string path = encodedPath;
  if (!createEmpty(path)) {
    std::optional<std::string> fallback;
    if (services.fallbackDirectory) fallback = claimEncodedFallback(*services.fallbackDirectory);
    if (!fallback) {
      services.log.Write(kVideoStreamOpenStop, true);
      run.fail(kVideoStreamOpenStop);
      return;
    }
    path = *fallback;
    services.ui.tell(videoStreamFallbackText(path));
  }

  TargaEncoder encoder(services.ui, services.encoder);
  if (!encoder.Create(path)) {
    // Always logged: the status sends the user to the log, and the library's reason is there.
    const std::string text = withReason(kEmptyStreamFailed, encoder.lastReason());
    services.log.Write(text, true, true);
    run.fail(text);
    removeUnfinished(run, path);
    return;
  }
  const int failuresBefore = run.failures;
  if (element.kind == ElementKind::RepeatedTarga) {
    repeatedFrameLoop(services, encoder, element);
  } else {
    framesetLoop(services, encoder, element);
  }

  if (dialog.TakeCancel()) run.cancelled = true;
  // The encoder keeps its file open until it is closed, so a cancelled stream is closed too; it
  // just never becomes an input. A stream that could not be completed (a full disk at the last
  // pictures) is no input either.
  if (!encoder.Close() && !run.cancelled) {
    // A failed frame has said why already; the close then fails for the same reason.
    const bool frameFailed = run.failures != failuresBefore;
    const std::string text = withReason(closeFailedText(path), encoder.lastReason()) + kStoppingProcess;
    if (!frameFailed) services.log.Write(text, true, true);
    run.fail(text);
  }
  if (run.cancelled || run.failures != failuresBefore) {
    removeUnfinished(run, path);
    return;
  }
  dialog.SetStatus(kClosingElementaryStream);
  dialog.animate(ProgressAnimation::Video, AnimationState::StoppedOnLastFrame);
  if (!addVideoRecord(run.records, element, path, true)) {
    services.log.Write(kVideoInputOpenStop, true);
    run.fail(kVideoInputOpenStop);
  }
  if (run.progressRate == 0.0) run.progressRate = element.bitRate;
  run.runFrameRate = element.frameRate;
}

}  // namespace plexwright
