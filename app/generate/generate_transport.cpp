/*
 * Takes a project from its tree of Elements to a multiplexed transport stream, its log entries and
 * the closing summary. GenerateTransport sets up the log and leaves the run to generateWithLog,
 * which waits for Start, derives and checks the file names, turns each Element into multiplexer
 * records, runs the multiplexer and reports the end. The steps share one GenerateRun: they set its
 * failed and cancelled flags instead of returning errors, and these are read once all Elements
 * have been handled. Names must be checked before the output is opened, and the records
 * initialised before any Element is added.
 */
#include "generate/generate_transport.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "generate/generate_run.h"
#include "generate/mux_hosting.h"
#include "generate/progress_dialog.h"
#include "generate/project_checks.h"
#include "generate/run_endings.h"
#include "generate/run_inputs.h"
#include "generate/run_log.h"
#include "generate/run_names.h"
#include "generate/run_services.h"
#include "generate/targa_step.h"
#include "platform/file_identity.h"
#include "platform/paths.h"

namespace plexwright {
namespace {

// The packet size of an MPEG transport stream. The 1504 in summaryTime is the same packet in bits
// (188 × 8), so the two belong together.
constexpr int kPacketBytes = 188;

// Looks exactly two levels down: Programs under the root, Elements under each Program. Tree order
// is kept, and it becomes the order in which records are added and encoded names handed out. The
// pointers lead into the tree, which must not change while they are in use.
std::vector<ElementRecord *> projectElements(const ProjectNode *root) {
  std::vector<ElementRecord *> elements;
  for (ProjectNode *program = ProjectTree::firstChild(root); program;
       program = ProjectTree::nextSibling(program))
    for (ProjectNode *node = ProjectTree::firstChild(program); node; node = ProjectTree::nextSibling(node))
      if (ElementRecord *record = ProjectTree::recordOf(node)) elements.push_back(record);
  return elements;
}

// A project whose Programs are all empty passes this test; generateWithLog refuses it later, when
// it finds no Elements.
bool hasMoreThanRoot(const ProjectTree &tree) {
  const ProjectNode *root = tree.root();
  return root && !root->children.empty();
}

// Waits for Start; false when the user cancelled instead.
bool waitForStart(ProgressDialog &dialog) {
  // Start is the Pause button under another label, so pressing it shows up as a pause. That pause
  // is cleared and the label put back, or the run would begin paused. Cancel is tested first and
  // wins if both are pending.
  for (;;) {
    if (dialog.TakeCancel()) return false;
    if (dialog.IsPaused()) {
      dialog.ClearPause();
      dialog.setButtonText(ProgressButton::Pause, kPauseText);
      return true;
    }
  }
}

std::string outputFallbackText(const std::string &path) {
  return "Mpeg output file open error.\nCreating " + path + " instead.\n";
}

void addVideoElement(RunServices &services, const ElementRecord &element) {
  GenerateRun &run = services.run;
  ProgressDialog &dialog = services.dialog;
  dialog.animate(ProgressAnimation::Video, AnimationState::Looping);
  dialog.SetStatus("Analyzing Video Element: " + element.fileName);
  dialog.SetProgress(0);
  services.ui.wait(1000);
  run.runDuration = element.durationSeconds;
  // A failed open does not end the loop over the Elements: the flag is set and the next Element is
  // still tried, so one run can log several bad files. GenerateRun keeps the first failure text
  // for the closing entry.
  if (!addVideoRecord(run.records, element, element.filePath, false)) {
    services.log.Write(kVideoOpenStop, true);
    run.fail(kVideoOpenStop);
  }
  dialog.SetProgress(100);
  dialog.animate(ProgressAnimation::Video, AnimationState::StoppedOnLastFrame);
  dialog.SetStatus(kClosingVideo);
  // The configured transport rate was stored before the Elements were handled, so a video's bit
  // rate is used only where that was zero, and then the first nonzero one stays.
  if (run.progressRate == 0.0) run.progressRate = element.bitRate;
  // Overwritten by each video, like the duration above, so that both numbers given to runDuration
  // come from the same Element.
  run.runFrameRate = element.frameRate;
}

void addAudioElement(RunServices &services, const ElementRecord &element) {
  GenerateRun &run = services.run;
  ProgressDialog &dialog = services.dialog;
  dialog.animate(ProgressAnimation::Audio, AnimationState::Looping);
  dialog.SetStatus("Analyzing Audio Element: " + element.fileName);
  dialog.SetProgress(0);
  services.ui.wait(300);
  services.log.Write(kAddingAudio);
  if (!addAudioRecord(run.records, element)) {
    services.log.Write(kAudioOpenStop, true);
    run.fail(kAudioOpenStop);
  }
  dialog.SetProgress(100);
  dialog.animate(ProgressAnimation::Audio, AnimationState::StoppedOnLastFrame);
  dialog.SetStatus(kClosingAudio);
}

// Formats twice: the first pass only measures, the second writes. The values go through C varargs,
// so they must be plain numbers or C strings that match the pattern; a std::string needs c_str().
// A formatting error gives an empty text.
std::string format(const char *pattern, auto... values) {
  int size = std::snprintf(nullptr, 0, pattern, values...);
  std::string text(static_cast<size_t>(size > 0 ? size : 0), '\0');
  // The extra byte is for the terminator, which lands on the string's own closing null.
  std::snprintf(text.data(), text.size() + 1, pattern, values...);
  return text;
}

// After a failed write the stream holds less than the multiplexer handed over: the bytes on disk.
int64_t bytesKept(const OutputSink &sink, int64_t packets) {
  if (!sink.writeFailed) return packets * kPacketBytes;
  std::error_code error;
  const auto size = std::filesystem::file_size(sink.path, error);
  // The error must be tested, because file_size returns the largest possible value when it fails.
  return error ? 0 : static_cast<int64_t>(size);
}

// The output is not a whole stream: say so where the user looks, in the status and in the log.
struct PartialReason {
  const char *status;
  const char *logged;
};

// Several causes can hold at once; a multiplexer error is named before a failed write, and that
// before the user's stop. The last return tests nothing, so call this only when one of the three
// has happened.
PartialReason partialReason(const GenerateRun &run) {
  if (run.muxError)
    return {"Mux Error. The output stream is partial. See Log File.", "the multiplexer reported an error"};
  if (run.records.sink.writeFailed)
    return {"Error writing to output file. The output stream is partial.", "writing the output file failed"};
  return {"Canceled by User. The output stream is partial.", "canceled by user"};
}

RunInputs runInputs(const std::vector<ElementRecord *> &elements, const GenerateContext &context) {
  RunInputs inputs;
  for (const ElementRecord *element : elements) inputs.addElement(*element);
  inputs.addFile(context.encoderSettingsPath, "the encoder settings file");
  for (const std::string &path : context.otherInputs) inputs.addFile(path, "the input");
  return inputs;
}

std::string settingsCopyPath(const RunNames &names) {
  return joinPath(names.outputDirectory, kEncoderSettingsName);
}

// The settings copy beside an output in the folder of the settings themselves is the file itself.
bool settingsCopyNeeded(const RunNames &names, const std::string &settingsPath) {
  return !sameFile(settingsCopyPath(names), settingsPath);
}

// The system root's own settings file is the start of every later run: the copy never replaces it.
bool settingsCopyIsRootFile(const RunNames &names, const GenerateContext &context) {
  return !context.rootSettingsPath.empty() && sameFile(settingsCopyPath(names), context.rootSettingsPath);
}

// The text that stops a run which would write over one of its inputs, or nothing.
std::optional<std::string> checkWrittenFiles(const RunNames &names, const RunInputs &inputs,
                                             const GenerateContext &context) {
  if (auto clash = checkOutputNames(names, inputs)) return clash;
  // The copy is checked only if it will really be written. These two conditions mirror the ones at
  // the end of generateWithLog and must change together with them, or a copy could be written
  // unchecked.
  if (!settingsCopyNeeded(names, context.encoderSettingsPath) || settingsCopyIsRootFile(names, context))
    return std::nullopt;
  if (auto input = inputs.inputAt(settingsCopyPath(names)))
    return writeClashText("encoder settings copy", settingsCopyPath(names), *input, "output folder") +
           "\r\nStopping process.\r\n";
  return std::nullopt;
}

// Ends a run that stops before multiplexing (or whose multiplexer would not start): the empty
// stream and the partly encoded video go, and the status and the log say the output is partial.
void endBeforeMultiplex(RunServices &services, bool outputOpened) {
  GenerateRun &run = services.run;
  services.dialog.SetProgress(0);
  // A frame that was not there ends the run as a cancel would; the user is told which.
  const std::string &missing = run.missingFrame;
  // A failure outranks a missing frame, and that outranks a plain cancel; the log reason below
  // follows the same order. With no output opened, the failure text does not speak of a partial
  // stream.
  services.dialog.SetStatus(run.failed ? std::string(outputOpened ? kFileFailurePartial : kFileFailure)
                            : missing.empty()
                                ? std::string(kCanceledPartial)
                                : "Frame not found: " + missing + ". The output stream is partial.");
  // Done before the log entry is built, because the entry states whether the stream was removed.
  const bool streamRemoved = removeEmptyOutput(run.records.sink);
  closeMuxFiles(run.records);
  const std::string reason = run.failed        ? failureReason(run.failure)
                             : missing.empty() ? std::string("canceled by user")
                                               : "frame " + missing + " not found";
  services.log.append(partialEntry(run.outputPath, reason, streamRemoved, run.removedPartialVideos) + "\r\n");
  services.ui.wait(run.failed ? 2000 : 1000);
  services.dialog.Close();
}

}  // namespace

// Splits seconds into hours, minutes, seconds and frames. For example, 3725.5 s at 30 frames per
// second is 1:02:05 with half a second left, so 15 frames; with termination on, one second comes
// off and 1:02:04 and 15 frames remain.
RunDuration runDuration(float seconds, float frameRate, bool terminationOn) {
  RunDuration d;
  // Out-of-range values have no meaning as a duration; they give none rather than overflow.
  const float D = (seconds > 0.0f && seconds < 2.0e9f) ? seconds : 0.0f;
  // A rate out of range, or not a number, becomes zero, which gives zero frames and leaves the
  // other fields intact.
  const float rate = (frameRate > 0.0f && frameRate < 1.0e6f) ? frameRate : 0.0f;
  d.hours = static_cast<int32_t>(D) / 3600;
  d.minutes = static_cast<int32_t>(D - static_cast<float>(d.hours) * 3600.0f) / 60;
  d.seconds =
      static_cast<int32_t>(D - static_cast<float>(d.hours) * 3600.0f - static_cast<float>(d.minutes) * 60.0f);
  const float rest = D - static_cast<float>(d.hours) * 3600.0f - static_cast<float>(d.minutes) * 60.0f -
                     static_cast<float>(d.seconds);
  d.frames = static_cast<int32_t>(rest * rate);
  // At least two whole seconds are needed, so that one is left after the cut: 1.9 s stays as it is
  // and does not terminate, while 2.0 s becomes 1.
  if (terminationOn && (d.hours != 0 || d.minutes != 0 || d.seconds > 1)) {
    d.terminate = true;
    // Borrows as in a written subtraction: 1:00:00 becomes 0:59:59. Hours cannot fall below zero,
    // since the condition above guarantees something to borrow from.
    if (--d.seconds < 0) {
      d.seconds = 59;
      if (--d.minutes < 0) {
        d.minutes = 59;
        --d.hours;
      }
    }
  }
  return d;
}

std::string elapsedText(int64_t seconds) {
  // The clock may be set back during a run, which would make the difference negative. As an
  // example of the split, 93784 gives 1 days, 02 hours, 03 mins, 04 secs.
  if (seconds < 0) seconds = 0;
  return format("%" PRId64 " days,%02d hours,%02d mins,%02d secs", seconds / 86400,
                static_cast<int>(seconds / 3600 % 24), static_cast<int>(seconds / 60 % 60),
                static_cast<int>(seconds % 60));
}

SummaryTime summaryTime(int64_t packets, double rate) {
  SummaryTime t;
  // Written as a negated comparison so that a rate that is not a number is caught along with zero
  // and negative ones; the time is then all zeros.
  if (!(rate > 0.0)) return t;
  // Adding a half before the cast rounds to the nearest second: 10000 packets at 8000000 bits per
  // second last 1.88 s, which becomes 2.38 and is cut to 2.
  const double exact = static_cast<double>(packets) * 1504.0 / rate + 0.5;
  // Converting a double beyond the range of int64_t is undefined, so a time that large counts as
  // zero.
  const int64_t S = exact < 9.0e18 ? static_cast<int64_t>(exact) : 0;
  t.hours = S / 3600;
  t.minutes = (S - t.hours * 3600) / 60;
  t.seconds = S - t.hours * 3600 - t.minutes * 60;
  t.frames = 0;  // the time is in whole seconds
  return t;
}

namespace {

// Once the dialog is open, every return closes it and sets the outcome first. From initMuxRecords
// on, every return must also go through closeMuxFiles, either directly or by way of
// endBeforeMultiplex.
GenerateResult generateWithLog(GenerateContext &context, RunLog &log) {
  GenerateResult result;
  Ui &ui = context.ui;
  GenerateRun run;
  ProgressDialog dialog(ui);
  RunServices services{
      ui, dialog, log, run, context.encoder, context.fallbackDirectory, context.encoderSettingsPath};

  if (!dialog.Open()) {
    result.outcome = GenerateOutcome::Failed;
    return result;
  }
  dialog.SetStep(1);
  dialog.SetStatus(kClickStart);
  dialog.setButtonText(ProgressButton::Pause, kStartText);
  dialog.ClearPause();
  if (!waitForStart(dialog)) {
    dialog.Close();
    result.outcome = GenerateOutcome::CancelledBeforeStart;
    return result;
  }

  std::vector<ElementRecord *> elements = projectElements(context.tree.root());
  if (elements.empty()) {
    ui.tell(kNoElements);
    dialog.Close();
    result.outcome = GenerateOutcome::Refused;
    return result;
  }

  const RunNames names = deriveRunNames(context.tree.root()->text);
  run.outputPath = names.outputPath;
  // These go into the caller's own settings and stay there even if the run is refused below.
  context.settings.outputFileName = names.outputFileName;
  context.settings.outputDirectory = names.outputDirectory;
  context.settings.logFileName = names.logFileName;
  result.outputPath = run.outputPath;

  // Every name the run writes is checked against every file it reads before anything is written;
  // only a log that is no input gets this run's entries.
  const RunInputs inputs = runInputs(elements, context);
  const bool logIsInput = inputs.inputAt(log.path()).has_value();
  if (!logIsInput) log.append(runStartLine(context.clock(), run.outputPath));
  // Ends a run before any output is opened, so there are no multiplexer files to close. It returns
  // the finished result, which lets a check refuse and return in one statement. The wait leaves
  // the status readable before the dialog goes.
  auto refuse = [&](const std::string &problem) {
    if (logIsInput)
      ui.tell(problem);
    else
      log.Write(problem, true, true);
    dialog.SetProgress(0);
    dialog.SetStatus(kFileFailure);
    ui.wait(2000);
    dialog.Close();
    result.outcome = GenerateOutcome::Refused;
    return result;
  };
  if (auto problem = checkElements({elements.begin(), elements.end()})) return refuse(*problem);
  if (auto clash = checkWrittenFiles(names, inputs, context)) return refuse(*clash);

  initMuxRecords(run.records);
  // Taken after the wait for Start and the checks, so the creation time covers only the work
  // itself.
  run.startTime = context.clock();
  bool outputOpened = openOutput(run.records.sink, run.outputPath);
  if (!outputOpened && context.fallbackDirectory) {
    if (auto fallback = claimOutputFallback(*context.fallbackDirectory);
        fallback && openOutput(run.records.sink, *fallback)) {
      outputOpened = true;
      // The log entries and the summary are built from run.outputPath, so it has to follow the
      // fallback. The settings keep the names derived from the project.
      run.outputPath = *fallback;
      result.outputPath = *fallback;
      ui.tell(outputFallbackText(*fallback));
    }
  }
  if (!outputOpened) {
    log.Write(kOutputOpenStop, true);
    // No return here: the Elements are still gone through, so their own open errors reach the log
    // too, and the run ends after the loop.
    run.fail(kOutputOpenStop);
  }

  registerHostCallbacks();
  // Must come after initMuxRecords and before the loop, because addVideoElement replaces this rate
  // only when it is zero.
  run.progressRate = run.records.config.TransportRate;

  EncodedNames encodedNames(names, inputs);
  for (ElementRecord *element : elements) {
    switch (element->kind) {
      case ElementKind::VideoStream:
        addVideoElement(services, *element);
        break;
      case ElementKind::MpegAudio:
      case ElementKind::Ac3Audio:
        addAudioElement(services, *element);
        break;
      case ElementKind::RepeatedTarga:
      case ElementKind::TargaFrameset:
        // A name is drawn only here, so other kinds of Element do not use one up.
        encodeTargaElement(services, *element, encodedNames.next());
        break;
      default:
        // A wrong kind is reported and left out; it does not count as a failure.
        ui.tell(kWrongKind);
        break;
    }
  }

  // A run that both failed and was cancelled is reported as failed.
  if (run.failed || run.cancelled) {
    endBeforeMultiplex(services, outputOpened);
    result.outcome = run.failed ? GenerateOutcome::Failed : GenerateOutcome::Cancelled;
    return result;
  }

  const RunDuration duration = runDuration(run.runDuration, run.runFrameRate, context.state.terminationOn);
  MuxConfig &config = run.records.config;
  config.Duration.ExactFrameRate = 0;
  // Without termination the multiplex ends with its inputs. A limit taken from the video's length
  // would also count the video's start delay and cut the last pictures and audio frames short.
  if (duration.terminate) {
    config.Duration.Hours = duration.hours;
    config.Duration.Minutes = duration.minutes;
    config.Duration.Seconds = duration.seconds;
    config.Duration.Frames = duration.frames;
  } else {
    config.Duration = MuxDuration{};
  }
  config.Terminate = duration.terminate ? 1 : 0;
  result.terminate = config.Terminate;
  dialog.SetProgress(0);
  dialog.SetStatus(duration.terminate ? kTerminatingOn : kTerminatingOff);
  ui.wait(1500);
  run.records.program.ProgramDataStreams[0] = nullptr;

  MuxHost host{ui, run, dialog, log};
  // Declared outside the block because the summary needs it. The block itself ends the hosting
  // right after the last mux call, before the output is closed and judged.
  double rate = 0.0;
  {
    HostedRun hosted(host);
    MuxContext *muxContext = mux_init(&config);
    if (!muxContext) {
      log.Write(kMuxInitFailed, true);
      // Recorded before endBeforeMultiplex, which picks its status and log reason from the run's
      // failure fields.
      run.fail(kMuxInitFailed);
      endBeforeMultiplex(services, outputOpened);
      result.outcome = GenerateOutcome::MuxInitFailed;
      result.warnings = run.warningCount;
      return result;
    }
    dialog.SetProgress(0);
    dialog.animate(ProgressAnimation::Multiplex, AnimationState::Looping);
    dialog.SetStatus(kMultiplexing);
    log.Write(kMultiplexBegun);
    // Zero from mux means there is more to do. The first other value ends the loop and serves as
    // the transport rate in the result and the summary.
    do {
      rate = mux(muxContext);
    } while (rate == 0.0);
  }
  // Closed before the file is measured or judged below.
  closeOutput(run.records.sink);
  // Fixed here, so the time the user takes to press OK is not counted.
  const std::string elapsed = elapsedText(static_cast<int64_t>(context.clock() - run.startTime));
  const int64_t packets = run.records.sink.packets;
  result.packets = packets;
  result.transportRate = rate;
  result.warnings = run.warningCount;

  // The rate from mux does not show whether the stream is whole, so these flags decide.
  // run.cancelled is no substitute, since a warning clears it.
  if (run.muxStopRequested || run.muxError || run.records.sink.writeFailed) {
    const PartialReason reason = partialReason(run);
    dialog.SetStatus(reason.status);
    // Measured before an empty output is removed. The log divides it into whole packets: 1000
    // bytes kept count as 5 packets, and the odd 60 bytes show only in the byte count.
    const int64_t kept = bytesKept(run.records.sink, packets);
    const bool streamRemoved = removeEmptyOutput(run.records.sink);
    log.append(partialEntry(run.outputPath, reason.logged, streamRemoved, {}) +
               format("Output file size = %" PRId64 " bytes, %" PRId64
                      " packets\r\nMuxer Warnings = %i\r\nCreation Time = %s\r\n\r\n",
                      kept, kept / kPacketBytes, run.warningCount, elapsed.c_str()));
    ui.wait(1000);
    dialog.Close();
    closeMuxFiles(run.records);
    result.outcome = GenerateOutcome::Partial;
    return result;
  }

  // The folder may have been removed or renamed while the stream was written: then it is nowhere.
  if (!outputStillThere(run.records.sink)) {
    const std::string where = "the stream " + run.outputPath + ": " + kStreamGone;
    dialog.SetStatus(std::string(kStreamGoneStatus));
    log.append("\r\n\r\nStream " + run.outputPath + " is lost: " + kStreamGone + ".\r\n\r\n");
    ui.wait(1000);
    dialog.Close();
    closeMuxFiles(run.records);
    result.problems.push_back(where);
    result.outcome = GenerateOutcome::NotWhole;
    return result;
  }

  dialog.SetProgress(100);
  dialog.animate(ProgressAnimation::Multiplex, AnimationState::StoppedOnLastFrame);
  dialog.SetStatus(run.warningCount != 0 ? "Done. See " + names.logFileName + " for warnings."
                                         : std::string(kCompletedSuccessfully));
  // Cancel now serves as OK: the loop below takes its press as the end of the dialog, and the
  // outcome is not affected.
  dialog.setButtonText(ProgressButton::Cancel, kOkText);
  // Nothing is left to pause: only OK ends the run now.
  dialog.enableButton(ProgressButton::Pause, false);
  while (!dialog.TakeCancel()) {
  }

  const SummaryTime t = summaryTime(packets, rate);
  // Guards the cast in the same way as summaryTime: an infinite or huge rate is printed as 0.
  const int64_t wholeRate = std::isfinite(rate) && std::fabs(rate) < 9.0e18 ? static_cast<int64_t>(rate) : 0;
  dialog.Close();
  closeMuxFiles(run.records);

  const bool logged =
      log.append(format("\r\n\r\nStream %s Complete\r\nOutput file size = %" PRId64 " bytes, %" PRId64
                        " packets\r\nDuration (hh:mm:ss.ff) = %02" PRId64 ":%02" PRId64 ":%02" PRId64
                        ".%02" PRId64 "\r\nOutput transport Rate = %" PRId64
                        " bps.\r\nTermination = %i\r\nMuxer Warnings = %i\r\nCreation Time = "
                        "%s\r\n\r\n",
                        run.outputPath.c_str(), packets * kPacketBytes, packets, t.hours, t.minutes,
                        t.seconds, t.frames, wholeRate, config.Terminate, run.warningCount, elapsed.c_str()));
  result.outcome = GenerateOutcome::Complete;
  // Without its closing entry the run stops here, with neither settings copy nor summary.
  // GenerateTransport adds the log's own reason when the log reports a loss.
  if (!logged) {
    result.outcome = GenerateOutcome::NotWhole;
    return result;
  }
  // Leaving the root's file alone is noted in the log but keeps the outcome Complete. If the copy
  // would be the source file itself, nothing is done or logged; only a copy that was tried and
  // failed makes the run NotWhole.
  if (settingsCopyIsRootFile(names, context)) {
    log.append("Encoder settings copy " + settingsCopyPath(names) +
               " not written: it is the system root's own settings file.\r\n\r\n");
  } else if (settingsCopyNeeded(names, context.encoderSettingsPath)) {
    const std::string copy = settingsCopyPath(names);
    const std::string error = copySettingsFile(context.encoderSettingsPath, copy);
    if (!error.empty()) {
      ui.tell("Couldn't copy the encoder settings file to " + copy + ": " + error);
      log.append("Encoder settings copy " + copy + " could not be written: " + error + ".\r\n\r\n");
      result.problems.push_back("the encoder settings copy " + copy + ": " + error);
      result.outcome = GenerateOutcome::NotWhole;
      return result;
    }
  }
  result.streamCheckRequested = ui.tellSummary(
      format("Stream %s Complete\nOutput file size = %" PRId64 " bytes, %" PRId64
             " packets\nDuration (hh:mm:ss.ff) = %02" PRId64 ":%02" PRId64 ":%02" PRId64 ".%02" PRId64
             "\nOutput transport Rate = %" PRId64 " bps\nTermination = %i\nCreation Time = %s.",
             run.outputPath.c_str(), packets * kPacketBytes, packets, t.hours, t.minutes, t.seconds, t.frames,
             wholeRate, config.Terminate, elapsed.c_str()));
  return result;
}

}  // namespace

GenerateResult GenerateTransport(GenerateContext &context) {
  // Returns before the log object exists; the default outcome is NothingToDo.
  if (!hasMoreThanRoot(context.tree)) return {};
  RunLog log(context.ui, context.settings, context.verboseMessaging);
  GenerateResult result = generateWithLog(context, log);
  // A run whose log lost an entry is not whole, however it ended.
  if (log.entriesLost()) {
    result.problems.push_back("the run log " + log.path() + ": " + log.lossReason());
    // Only Complete is lowered. A cancelled or failed run keeps its own outcome and carries the
    // lost log as an added problem.
    if (result.outcome == GenerateOutcome::Complete) result.outcome = GenerateOutcome::NotWhole;
  }
  return result;
}

}  // namespace plexwright
