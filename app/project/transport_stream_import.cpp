#include "project/transport_stream_import.h"

#include <filesystem>
#include <vector>

#include "inspect/stream_info.h"
#include "platform/paths.h"
#include "project/add_element.h"

namespace plexwright {
namespace {

// By device and inode where both exist (links included); by their resolved names otherwise.
bool sameFile(const std::string &a, const std::string &b) {
  std::error_code error;
  if (std::filesystem::exists(a, error) && std::filesystem::exists(b, error))
    return std::filesystem::equivalent(a, b, error) && !error;
  const auto resolvedA = std::filesystem::weakly_canonical(a, error);
  if (error) return false;
  const auto resolvedB = std::filesystem::weakly_canonical(b, error);
  return !error && resolvedA == resolvedB;
}

bool usedByRecord(const ElementRecord *record, const std::string &path) {
  return record != nullptr && !record->filePath.empty() && sameFile(record->filePath, path);
}

bool usedByProjectElement(const ProjectTree &project, const std::string &path) {
  for (ProjectNode *program = ProjectTree::firstChild(project.root()); program;
       program = ProjectTree::nextSibling(program)) {
    for (ProjectNode *element = ProjectTree::firstChild(program); element;
         element = ProjectTree::nextSibling(element)) {
      if (usedByRecord(ProjectTree::recordOf(element), path)) return true;
    }
  }
  return false;
}

// Extracting into such a file would leave its Element reading whatever the extraction wrote.
bool usedByElement(const AddContext &context, const std::string &path) {
  for (int row = 0; row < context.list.rowCount(); ++row) {
    if (usedByRecord(context.list.row(row).record.get(), path)) return true;
  }
  return context.project != nullptr && usedByProjectElement(*context.project, path);
}

// True when the output may be written; otherwise the user is told why it is not.
bool outputFree(AddContext &context, const std::string &output) {
  if (!usedByElement(context, output)) return true;
  context.ui.tell(outputInUseText(output));
  return false;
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

std::string outputInUseText(const std::string &path) {
  return "Extracting into " + path +
         " would overwrite the file of an Element already in the project.\nPlease choose another output "
         "file.";
}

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

  // A refused video output is not extracted; the audio step runs as after a failed extraction.
  if (values.extractVideo && outputFree(context, values.videoPath)) {
    if (!extract(context, path, values.videoPath, values.videoPid, ExtractionClip::Video)) {
      ui.tell(kVideoExtractionFailed);
    } else if (addVideoStream(context, values.videoPath, values.videoName, values.videoExtension,
                              values.videoInsertPid) == StepResult::EndAdd) {
      return;
    }
  }

  // The video just listed is one of the Elements the audio must not overwrite.
  if (values.extractAudio && outputFree(context, values.audioPath)) {
    if (!extract(context, path, values.audioPath, values.audioPid, ExtractionClip::Audio)) {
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
