// The rules of the Transport Stream dialog, free of any toolkit: which controls are enabled, what
// Browse and GO do, and the checks GO runs. A windowed dialog keeps its controls in a
// TransportStreamDialogState and calls these.
#pragma once

#include <optional>
#include <string>

#include "platform/ui.h"

namespace plexwright {

inline constexpr const char *kDemuxAnythingQuestion =
    "Do you want to demux anything?  If you do, press \nYes, and enable the appropriate check box.";
inline constexpr const char *kVideoBrowseFilter = "Elementary Video Files (*.vbs)|*.vbs||";
inline constexpr const char *kAudioBrowseFilter =
    "Elementary AC3 Files (*.ac3)|*.ac3| Elementary MPEG Audio Files (*.mpa)|*.mpa||";
inline constexpr int32_t kMinDialogPid = 1;
inline constexpr int32_t kMaxDialogPid = 65535;

struct TransportStreamDialogState {
  TransportStreamValues values;  // the fields
  // The texts of the edits as typed.
  std::string videoPidText;
  std::string videoInsertPidText;
  std::string videoPathText;
  std::string audioPidText;
  std::string audioInsertPidText;
  std::string audioPathText;
  // A group's three edits and its Browse button are enabled together.
  bool videoGroupEnabled = false;
  bool audioGroupEnabled = false;
};

// The dialog as it opens with the caller's fields.
TransportStreamDialogState openTransportStreamDialog(const TransportStreamValues &start);

// The check boxes.
void toggleExtractVideo(TransportStreamDialogState &state);
void toggleExtractAudio(TransportStreamDialogState &state);

// The Browse buttons: a save dialog; the path edit then shows the stored path.
void browseVideoPath(TransportStreamDialogState &state, Ui &ui);
void browseAudioPath(TransportStreamDialogState &state, Ui &ui);

enum class GoResult { StayOpen, Close };
// GO: on Close, state.values holds the fields the caller reads back.
GoResult pressGo(TransportStreamDialogState &state, Ui &ui);

// The name part (after the last '/') and extension part (after the name's last '.') of both paths.
void splitOutputPaths(TransportStreamValues &values);

// The first failing PID edit's message, in the order video, video insert, audio, audio insert.
std::optional<std::string> checkDialogPids(const TransportStreamDialogState &state);

}  // namespace plexwright
