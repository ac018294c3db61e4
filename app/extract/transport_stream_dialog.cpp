/*
 * Keeps two forms of the Transport Stream dialog's data: the texts as typed and the values the
 * caller reads back. Opening fills both from the caller's values, and Browse updates the stored
 * path and its text together. Other typed text reaches the values only through pressGo, which
 * stores the PIDs after all four have passed the range check.
 */
#include "extract/transport_stream_dialog.h"

#include "platform/paths.h"
#include "project/field_checks.h"

namespace plexwright {
namespace {

void browse(Ui &ui, const char *defaultExtension, const char *filter, std::string &path, std::string &edit) {
  FileDialogRequest request;
  request.defaultExtension = defaultExtension;
  request.initialPath = path;
  request.filter = filter;
  request.hideReadOnly = true;
  // A dismissed dialog leaves the stored path alone, yet the edit is still set from it, so typed
  // text that GO has not stored gives way to the stored path.
  if (auto chosen = ui.saveFile(request)) path = *chosen;
  edit = path;
}

}  // namespace

TransportStreamDialogState openTransportStreamDialog(const TransportStreamValues &start) {
  TransportStreamDialogState state;
  state.values = start;
  state.videoPidText = std::to_string(start.videoPid);
  state.videoInsertPidText = std::to_string(start.videoInsertPid);
  state.videoPathText = start.videoPath;
  state.audioPidText = std::to_string(start.audioPid);
  state.audioInsertPidText = std::to_string(start.audioInsertPid);
  state.audioPathText = start.audioPath;
  state.videoGroupEnabled = start.extractVideo;
  state.audioGroupEnabled = start.extractAudio;
  return state;
}

void toggleExtractVideo(TransportStreamDialogState &state) {
  state.values.extractVideo = !state.values.extractVideo;
  // Copied from the new value, not flipped separately, so the check box and its group cannot drift
  // apart.
  state.videoGroupEnabled = state.values.extractVideo;
}

void toggleExtractAudio(TransportStreamDialogState &state) {
  state.values.extractAudio = !state.values.extractAudio;
  state.audioGroupEnabled = state.values.extractAudio;
}

void browseVideoPath(TransportStreamDialogState &state, Ui &ui) {
  browse(ui, ".vbs", kVideoBrowseFilter, state.values.videoPath, state.videoPathText);
}

void browseAudioPath(TransportStreamDialogState &state, Ui &ui) {
  browse(ui, ".ac3|.mpa", kAudioBrowseFilter, state.values.audioPath, state.audioPathText);
}

// The four parts are derived from the paths, so they are stale after a Browse until pressGo calls
// this again.
void splitOutputPaths(TransportStreamValues &values) {
  values.videoName = std::string(namePart(values.videoPath));
  values.videoExtension = std::string(extensionPart(values.videoPath));
  values.audioName = std::string(namePart(values.audioPath));
  values.audioExtension = std::string(extensionPart(values.audioPath));
}

std::optional<std::string> checkDialogPids(const TransportStreamDialogState &state) {
  for (const std::string *text :
       {&state.videoPidText, &state.videoInsertPidText, &state.audioPidText, &state.audioInsertPidText}) {
    if (auto message = checkIntegerRange(*text, kMinDialogPid, kMaxDialogPid)) return message;
  }
  return std::nullopt;
}

GoResult pressGo(TransportStreamDialogState &state, Ui &ui) {
  if (state.values.extractVideo || state.values.extractAudio) {
    state.values.videoPath = state.videoPathText;
    state.values.audioPath = state.audioPathText;
    splitOutputPaths(state.values);
  } else if (ui.showMessage(kDemuxAnythingQuestion, MessageButtons::YesNo) == MessageAnswer::Yes) {
    // Yes means the user still has a box to tick, so the dialog stays. After No the PIDs are
    // checked and stored all the same, but the path edits are not.
    return GoResult::StayOpen;
  }
  if (auto message = checkDialogPids(state)) {
    ui.tell(*message);
    return GoResult::StayOpen;
  }
  // Dereferencing without a test relies on checkDialogPids having just accepted these same four
  // texts.
  state.values.videoPid = *parseInteger(state.videoPidText);
  state.values.videoInsertPid = *parseInteger(state.videoInsertPidText);
  state.values.audioPid = *parseInteger(state.audioPidText);
  state.values.audioInsertPid = *parseInteger(state.audioInsertPidText);
  return GoResult::Close;
}

}  // namespace plexwright
