#include "project/transport_stream_import.h"

#include <filesystem>
#include <vector>

#include "inspect/stream_info.h"
#include "platform/paths.h"
#include "project/add_element.h"

namespace plexwright {
namespace {

bool sameFile(const std::string &a, const std::string &b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) && !error;
}

// One extraction with its window. False when it failed.
bool extract(AddContext &context, const std::string &input, const std::string &output, int32_t pid,
             ExtractionClip clip) {
  Ui &ui = context.ui;
  bool windowOpen =
      ui.openExtractionWindow(clip, clip == ExtractionClip::Video ? kExtractingVideo : kExtractingAudio);
  if (!windowOpen) ui.tell(clip == ExtractionClip::Video ? kVideoWindowFailed : kAudioWindowFailed);
  if (windowOpen) ui.updateExtractionWindow();
  // Writing the output over the input would destroy the stream being read.
  int32_t result = sameFile(input, output) ? -5 : context.demux(input, output, pid);
  if (windowOpen) ui.closeExtractionWindow();
  return result == 0;
}

}  // namespace

TransportStreamValues transportStreamStartValues(const std::string &path, const ProjectState &state) {
  TransportStreamValues values;
  values.extractVideo = false;
  values.videoPid = kDefaultVideoExtractPid;
  values.videoInsertPid = state.nextVideoPid;
  values.videoPath = replaceExtension(path, ".vbs");
  values.extractAudio = false;
  values.audioPid = kDefaultAudioExtractPid;
  values.audioInsertPid = state.nextAudioPid;
  values.audioPath = replaceExtension(path, ".ac3");
  return values;
}

void importTransportStream(AddContext &context, const std::string &path) {
  Ui &ui = context.ui;
  {
    StreamInfo info;
    if (info.Analyse(path) != StreamKind::kTransportStream) {
      ui.tell(kInvalidTransportStream);
      return;
    }
  }  // closed again before the extractions read it

  auto chosen = ui.transportStream(transportStreamStartValues(path, context.state));
  if (!chosen) return;
  TransportStreamValues values = *chosen;
  // The name and extension parts follow from the paths; taking them here keeps every Ui honest.
  values.videoName = std::string(namePart(values.videoPath));
  values.videoExtension = std::string(extensionPart(values.videoPath));
  values.audioName = std::string(namePart(values.audioPath));
  values.audioExtension = std::string(extensionPart(values.audioPath));

  bool videoListed = false;
  if (values.extractVideo) {
    if (!extract(context, path, values.videoPath, values.videoPid, ExtractionClip::Video)) {
      ui.tell(kVideoExtractionFailed);
    } else if (addVideoStream(context, values.videoPath, values.videoName, values.videoExtension,
                              values.videoInsertPid) == StepResult::EndAdd) {
      return;
    } else {
      videoListed = true;
    }
  }

  if (values.extractAudio) {
    // Extracting the audio over the video just listed would leave that Element without its stream.
    const bool overVideo = videoListed && sameFile(values.audioPath, values.videoPath);
    if (overVideo || !extract(context, path, values.audioPath, values.audioPid, ExtractionClip::Audio)) {
      ui.tell(kAudioExtractionFailed);
      return;
    }
    switch (inputFamily(values.audioExtension)) {
      case InputFamily::MpegAudio:
        addMpegAudioStream(context, values.audioPath, values.audioName, values.audioExtension,
                           values.audioInsertPid);
        return;
      case InputFamily::Ac3:
        addAc3Stream(context, values.audioPath, values.audioName, values.audioExtension,
                     values.audioInsertPid);
        return;
      default:
        ui.tell(kUnexpectedAudioExtension);
        return;
    }
  }
}

}  // namespace plexwright
