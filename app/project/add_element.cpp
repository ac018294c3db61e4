/*
 * Turns a chosen file into a row of the wizard's list. The extension picks the family, and for
 * elementary streams the matching step analyses the content, fills an ElementRecord, builds the
 * row's texts from it and moves both into the list. A failed check is told to the user and leaves
 * the list and the PID counters as they were. Transport streams and Targa files are handed to
 * their own importers. The AddContext carries what the steps share: the user interface, the list
 * and the next free PIDs.
 */
#include "project/add_element.h"

#include <array>
#include <filesystem>
#include <memory>
#include <system_error>

#include "inspect/stream_info.h"
#include "platform/paths.h"
#include "platform/system_root.h"
#include "project/duration_text.h"
#include "project/targa_add.h"
#include "project/transport_stream_import.h"

namespace plexwright {
namespace {

// Indexed directly by the format number, so the order must not change. Entry 0 is a filler that
// VideoFormatText never returns.
const std::array<const char *, 27> kVideoFormatTexts = {
    nullptr,
    "1080p 16:9 @ 24fps",
    "1080p  4:3 @ 24fps",
    "1080i 16:9 @ 25fps",
    "1080i 16:9 @ 29.97fps",
    "1080i 16:9 @ 30fps",
    "1080i 4:3 @ 25fps",
    "1080i 4:3 @ 29.97fps",
    "1080i 4:3 @ 30fps",
    "720p 16:9 @ 24fps",
    "720p 16:9 @ 29fps",
    "720p 16:9 @ 30fps",
    "720p 16:9 @ 50fps",
    "720p 16:9 @ 59.94fps",
    "720p 16:9 @ 60fps",
    "720p 4:3 @ 24fps",
    "720p 4:3 @ 29fps",
    "720p 4:3 @ 30fps",
    "720p 4:3 @ 50fps",
    "720p 4:3 @ 59.94fps",
    "720p 4:3 @ 60fps",
    "576i 16:9 @ 25fps",
    "576i 4:3 @ 25fps",
    "480p 16:9 @ 59fps",
    "480p 4:3 @ 59fps",
    "480i 16:9 @ 29.97fps",
    "480i 4:3 @ 29.97fps",
};

// bsid 0..8 is AC-3 and 9, 10 are its reduced-rate forms; E-AC-3 counts on from 11 with a frame
// layout of its own, which the multiplexer cannot read.
constexpr int kHighestAc3BitStreamId = 10;

// The comparison is exact, so a mixed-case extension such as "Mpg" matches neither "mpg" nor "MPG"
// and ends up as Unsupported.
bool isOneOf(const std::string &value, std::initializer_list<const char *> set) {
  for (const char *item : set)
    if (value == item) return true;
  return false;
}

// fileBytes x 8 / bitRate as a 32-bit float. Without a usable rate there is no duration to tell.
std::optional<float> streamDuration(int64_t fileBytes, int32_t bitRate) {
  if (bitRate <= 0) return std::nullopt;
  // The arithmetic runs in double and is narrowed once at the end. For example, 3750000 bytes at
  // 30000000 bits per second give 1.0 second.
  return static_cast<float>(static_cast<double>(fileBytes) * 8.0 / bitRate);
}

// The record must already hold its file size, bit rate and frame rate. Without a usable bit rate
// the record stores 0 seconds while the cell shows kNoLength, so an unknown length is not
// displayed as a zero one.
void fillLength(ElementRow &row, ElementRecord &record) {
  auto duration = streamDuration(record.fileBytes, record.bitRate);
  record.durationSeconds = duration.value_or(0.0f);
  row.cells[kColumnLength] = duration ? durationText(*duration, record.frameRate) : std::string(kNoLength);
}

std::unique_ptr<ElementRecord> newRecord(const std::string &path, const std::string &name,
                                         const std::string &extension, uint64_t size, int32_t pid) {
  // The PID text is made from the narrowed 16-bit value, not from the argument, so the text and
  // the number in the record agree.
  auto record = std::make_unique<ElementRecord>();
  record->filePath = path;
  record->fileName = name;
  record->fileExtension = extension;
  record->fileBytes = static_cast<int64_t>(size);
  record->pid = static_cast<uint16_t>(pid);
  record->pidText = std::to_string(record->pid);
  return record;
}

// Must come after the record's format and bit rate texts are set, because it copies them into the
// cells and then gives the record away. The Length cell is left to the caller.
void finishRow(ElementRow &row, std::unique_ptr<ElementRecord> record, int icon, const char *type) {
  row.icon = icon;
  row.cells[kColumnFileName] = record->fileName;
  row.cells[kColumnType] = type;
  row.cells[kColumnPid] = record->pidText;
  row.cells[kColumnFormat] = record->formatText;
  row.cells[kColumnBitrate] = record->bitRateText;
  row.record = std::move(record);
}

}  // namespace

std::string defaultEncoderSettingsPath() {
  return systemRootFile("Pixenc.ini");
}

const char *VideoFormatText(int format) {
  // The lower bound keeps the null entry 0 from reaching callers that build a std::string from the
  // result.
  if (format >= 1 && format < static_cast<int>(kVideoFormatTexts.size())) return kVideoFormatTexts[format];
  return kBasedOnVideo;
}

InputFamily inputFamily(const std::string &extension) {
  if (isOneOf(extension, {"mpg", "MPG"})) return InputFamily::TransportStream;
  if (isOneOf(extension, {"vbs", "mpv", "VBS", "MPV"})) return InputFamily::VideoStream;
  if (isOneOf(extension, {"abs", "mpa", "ABS", "MPA"})) return InputFamily::MpegAudio;
  if (isOneOf(extension, {"ac3", "AC3"})) return InputFamily::Ac3;
  if (isOneOf(extension, {"tga", "TGA"})) return InputFamily::Targa;
  return InputFamily::Unsupported;
}

// A file that fails the check returns EndAdd, unlike the audio steps, which return NotAdded: a
// caller that runs several steps can tell a bad video from a skipped audio stream.
StepResult addVideoStream(AddContext &context, const std::string &path, const std::string &name,
                          const std::string &extension, int32_t pid) {
  StreamInfo info;
  const VideoInfo *video = nullptr;
  // Both conditions are needed: the kind may be right while no element was found, and AsVideo is
  // called only on an existing one.
  if (info.Analyse(path) == StreamKind::kMpeg2Video && info.FirstElement())
    video = info.FirstElement()->AsVideo();
  if (!video) {
    context.ui.tell(kInvalidVideoFile);
    return StepResult::EndAdd;
  }
  auto record = newRecord(path, name, extension, info.Size(), pid);
  record->frameRate = video->FrameRateFps(context.ui);
  record->bitRate = static_cast<int32_t>(static_cast<uint32_t>(video->bitRate));
  ElementRow row;
  // Frame rate and bit rate are set above because the length text depends on both.
  fillLength(row, *record);
  // An unknown format only brings a warning; the row is still added, with kBasedOnVideo as its
  // format text.
  if (video->format < 1 || video->format > 26) context.ui.tell(kNonStandardElement);
  record->formatText = VideoFormatText(video->format);
  record->bitRateText = megabitText(record->bitRate);
  record->kind = ElementKind::VideoStream;
  finishRow(row, std::move(record), kRowIconVideo, "Video");
  // Advanced only once the stream has passed its checks, so a rejected file uses up no PID. It
  // moves by one whatever PID the caller passed in.
  context.state.nextVideoPid += 1;
  context.list.noteVideoRow(context.list.appendRow(std::move(row)));
  return StepResult::Added;
}

StepResult addMpegAudioStream(AddContext &context, const std::string &path, const std::string &name,
                              const std::string &extension, int32_t pid) {
  StreamInfo info;
  const AudioInfo *audio = nullptr;
  if (info.Analyse(path) == StreamKind::kMpegAudio && info.FirstElement())
    audio = info.FirstElement()->AsAudio();
  if (!audio) {
    context.ui.tell(kInvalidAudioFile);
    return StepResult::NotAdded;
  }
  // Asked only after the file has proved to be MPEG audio. The rate entered serves to express the
  // fraction of a second in frames; the duration itself comes from file size and bit rate.
  // Cancelling adds nothing and shows no message.
  auto rate = context.ui.audioFrameRate(AudioFrameRateValues{30});
  if (!rate) return StepResult::NotAdded;
  auto record = newRecord(path, name, extension, info.Size(), pid);
  record->frameRate = static_cast<float>(rate->frameRate);
  record->bitRate = static_cast<int32_t>(static_cast<uint32_t>(audio->bitRate));
  ElementRow row;
  fillLength(row, *record);
  record->formatText = "MPEG1 Layer " + std::to_string(audio->layer) + " Audio";
  record->bitRateText = kilobitText(record->bitRate);
  record->kind = ElementKind::MpegAudio;
  finishRow(row, std::move(record), kRowIconMpegAudio, "Audio");
  context.state.nextAudioPid += 1;
  context.list.noteAudioRow(context.list.appendRow(std::move(row)));
  return StepResult::Added;
}

StepResult addAc3Stream(AddContext &context, const std::string &path, const std::string &name,
                        const std::string &extension, int32_t pid) {
  StreamInfo info;
  const AudioInfo *audio = nullptr;
  if (info.Analyse(path) == StreamKind::kAc3 && info.FirstElement()) audio = info.FirstElement()->AsAudio();
  // Being recognised as AC-3 is not enough: a stream with bitStreamId 16, for example, is above
  // the limit of 10 and is refused with the same message as an unreadable file.
  if (!audio || audio->bitStreamId > kHighestAc3BitStreamId) {
    context.ui.tell(kInvalidAudioFile);
    return StepResult::NotAdded;
  }
  auto record = newRecord(path, name, extension, info.Size(), pid);
  record->bitRate = static_cast<int32_t>(static_cast<uint32_t>(audio->bitRate));
  // No length is worked out here, so fillLength is not used: the duration stays 0 and the cell
  // gets kNoLength. The bit rate is still recorded, although its text is only dashes.
  record->durationSeconds = 0.0f;
  record->formatText = "Dolby Digital";
  record->bitRateText = "-----";
  record->kind = ElementKind::Ac3Audio;
  ElementRow row;
  row.cells[kColumnLength] = kNoLength;
  finishRow(row, std::move(record), kRowIconAc3, "Audio");
  context.state.nextAudioPid += 1;
  context.list.noteAudioRow(context.list.appendRow(std::move(row)));
  return StepResult::Added;
}

std::string fileDoesNotExistText(const std::string &path) {
  return "The file " + path + " does not exist.";
}

void addChosenFile(AddContext &context, const std::string &path) {
  const std::string name(namePart(path));
  const std::string extension(extensionPart(path));
  const InputFamily family = inputFamily(extension);
  // Inspection cannot tell a missing file from one of another kind; the user can.
  std::error_code error;
  // If the existence test itself fails, error is set and the file goes on to its step, since
  // absence was not established. Targa paths skip the test and go straight to addTarga.
  if (family != InputFamily::Unsupported && family != InputFamily::Targa &&
      !std::filesystem::exists(path, error) && !error) {
    context.ui.tell(fileDoesNotExistText(path));
    return;
  }
  switch (family) {
    case InputFamily::TransportStream:
      importTransportStream(context, path);
      return;
    case InputFamily::VideoStream:
      // The PID is passed by value, so the step can advance the counter without changing the
      // number given to this stream.
      addVideoStream(context, path, name, extension, context.state.nextVideoPid);
      return;
    case InputFamily::MpegAudio:
      addMpegAudioStream(context, path, name, extension, context.state.nextAudioPid);
      return;
    case InputFamily::Ac3:
      addAc3Stream(context, path, name, extension, context.state.nextAudioPid);
      return;
    case InputFamily::Targa:
      addTarga(context, path, name, extension);
      return;
    case InputFamily::Unsupported:
      context.ui.tell(kUnsupportedFileType);
      return;
  }
}

void AddElement(AddContext &context) {
  FileDialogRequest request;
  request.filter = kAddFileFilter;
  request.hideReadOnly = true;
  auto chosen = context.ui.openFile(request);
  if (!chosen) return;
  addChosenFile(context, *chosen);
}

}  // namespace plexwright
