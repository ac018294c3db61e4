/*
 * Opens a file, detects its kind and, for the three elementary kinds that can be analysed, stores
 * one program holding one element. Those files stay open afterwards, as do transport and program
 * streams, which get no records.
 */
#include "inspect/stream_info.h"

#include "inspect/audio_analysis.h"
#include "inspect/detect_kind.h"
#include "inspect/video_analysis.h"

namespace plexwright {

// Destroys the element records, so pointers obtained from FirstElement must not be used
// afterwards.
void StreamInfo::Clear() {
  file_.Close();
  programs_.clear();
  kind_ = StreamKind::kUnrecognised;
  size_ = 0;
}

const ElementInfo *StreamInfo::FirstElement() const {
  const ProgramInfo *program = FirstProgram();
  return program ? program->ElementAt(0) : nullptr;
}

StreamKind StreamInfo::Analyse(const std::string &path) {
  // Clearing first means a failed open returns kUnrecognised with no records left from the
  // previous file.
  Clear();
  if (!file_.Open(path)) return kind_;
  size_ = file_.Size();
  kind_ = DetectKind(file_);

  std::unique_ptr<ElementInfo> element;
  switch (kind_) {
    case StreamKind::kMpeg2Video: {
      auto video = std::make_unique<VideoInfo>();
      AnalyseVideoStream(file_, *video);
      element = std::move(video);
      break;
    }
    case StreamKind::kMpegAudio: {
      auto audio = std::make_unique<AudioInfo>(StreamKind::kMpegAudio);
      AnalyseMpegAudioStream(file_, *audio);
      element = std::move(audio);
      break;
    }
    case StreamKind::kAc3: {
      auto audio = std::make_unique<AudioInfo>(StreamKind::kAc3);
      AnalyseAc3Stream(file_, *audio);
      element = std::move(audio);
      break;
    }
    case StreamKind::kTransportStream:
    case StreamKind::kProgramStream:
      // Recognised only: no records, the file stays open.
      return kind_;
    default:
      // Video without a sequence extension also ends here: its kind and size are kept, but the
      // file is closed.
      file_.Close();
      return kind_;
  }
  auto program = std::make_unique<ProgramInfo>();
  program->elements.push_back(std::move(element));
  programs_.push_back(std::move(program));
  return kind_;
}

}  // namespace plexwright
