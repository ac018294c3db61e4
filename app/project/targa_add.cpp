/*
 * Turns one chosen Targa file into a row of the Add list. The encoder settings are loaded first,
 * then the header is read and checked, and its size and type fill the dialog's starting values. An
 * accepted dialog yields a record, from which the row's cells are made. The settings file is saved
 * after the dialog whether it was accepted or cancelled, but the row is appended and the PID
 * counter moved only when the dialog was accepted and the save worked.
 */
#include "project/targa_add.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "project/duration_text.h"
#include "project/encoder_settings_file.h"
#include "project/targa_format.h"
#include "project/targa_header.h"
#include "project/targa_settings.h"

namespace plexwright {
namespace {

struct TargaFile {
  TargaHeader header;
  int64_t size = 0;
};

// OpenFailed comes with a system error to show, while Unreadable means the file was read but is
// too short for a header.
enum class ReadResult { Ok, OpenFailed, Unreadable };

// Reads the header bytes and the size. A file that cannot be read, or is no regular file, fails
// like one that cannot be opened: `error` is then the system's error number, or 0 for a special
// file that opened.
ReadResult readTargaFile(const std::string &path, TargaFile &out, int &error) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer.
  const int file = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (file < 0) {
    error = errno;
    return ReadResult::OpenFailed;
  }
  struct stat status {};
  const bool known = ::fstat(file, &status) == 0;
  if (!known || !S_ISREG(status.st_mode)) {
    error = !known ? errno : S_ISDIR(status.st_mode) ? EISDIR : 0;
    ::close(file);
    return ReadResult::OpenFailed;
  }
  uint8_t bytes[kTargaHeaderBytes];
  size_t got = 0;
  // read may return fewer bytes than asked, so it repeats until the header is full or the file
  // ends. A short file leaves got below kTargaHeaderBytes, which parseTargaHeader refuses.
  while (got < sizeof bytes) {
    const ssize_t n = ::read(file, bytes + got, sizeof bytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      ::close(file);
      return ReadResult::OpenFailed;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(file);
  auto header = parseTargaHeader(bytes, got);
  if (!header) return ReadResult::Unreadable;
  out.header = *header;
  out.size = static_cast<int64_t>(status.st_size);
  return ReadResult::Ok;
}

std::string openFailureText(int error) {
  return std::string(kTargaOpenFailed) + (error != 0 ? std::strerror(error) : "Not a regular file");
}

}  // namespace

bool addTarga(AddContext &context, const std::string &path, const std::string &name,
              const std::string &extension) {
  Ui &ui = context.ui;
  EncoderSettingsFile settings(context.encoderSettingsPath);
  if (!settings.LoadSettings(ui)) return false;

  TargaFile targa;
  int error = 0;
  switch (readTargaFile(path, targa, error)) {
    case ReadResult::OpenFailed:
      ui.tell(openFailureText(error));
      return false;
    case ReadResult::Unreadable:  // too short to hold a header: not an image we can encode
      ui.tell(kTargaRefused);
      return false;
    case ReadResult::Ok:
      break;
  }
  if (!isAcceptedTarga(targa.header)) {
    ui.tell(kTargaRefused);
    return false;
  }

  TargaInfoValues start;
  start.fileName = name;
  start.imageType = targaImageTypeText(targa.header.imageType);
  start.width = targa.header.width;
  start.height = targa.header.height;
  start.bitsPerPixel = targa.header.bitsPerPixel;
  // Only a proposal: the counter is read here, not advanced, so a cancelled dialog uses up no PID.
  start.pid = static_cast<uint32_t>(context.state.nextVideoPid);
  start.frameCount = 30;
  start.bitRate = 30000000;
  start.precisionIndex = 0;
  start.singleFrame = false;
  start.formatIndex = defaultTargaFormat(start.width, start.height);

  std::optional<TargaInfoValues> chosen = ui.targaInformation(start);

  ElementRow row;
  if (chosen) {
    const TargaInfoValues &v = *chosen;
    auto record = std::make_unique<ElementRecord>();
    record->filePath = path;
    record->fileName = name;
    record->fileExtension = extension;
    record->pid = static_cast<uint16_t>(v.pid);
    record->bitRate = v.bitRate;
    record->frameCount = v.frameCount;
    // The list position counts from 0 and the step from 1: entry 0, every frame, gives 1, and
    // entry 4, every fifth frame, gives 5.
    record->frameStep = static_cast<uint16_t>(v.precisionIndex + 1);
    // The chosen file's size stands for every frame: 6,220,818 bytes at 30 frames make
    // 186,624,540. The product is 64-bit, since long sequences pass 4 GiB.
    record->fileBytes = static_cast<int64_t>(targa.size) * v.frameCount;
    record->imageWidth = start.width;
    record->imageHeight = start.height;

    // An index outside the table becomes 0, so the lookup below stays within kTargaFormats.
    int formatIndex = (v.formatIndex >= 0 && v.formatIndex < kTargaFormatCount) ? v.formatIndex : 0;
    const TargaFormat &format = kTargaFormats[static_cast<size_t>(formatIndex)];
    record->formatIndex = formatIndex;
    record->formatText = format.formatText;
    record->frameRate = format.frameRate;
    writeTargaChoice(settings, v.frameCount, formatIndex);

    // Entry 0 has the rate 1.0 rather than 0, so this division is defined for it as well: 30
    // frames last 30 seconds. At 24 fps they last 1.25.
    record->durationSeconds = static_cast<float>(record->frameCount) / record->frameRate;
    record->bitRateText = megabitText(record->bitRate);
    record->pidText = std::to_string(record->pid);
    record->typeText = std::to_string(record->frameCount) + " Targas";
    record->kind = v.singleFrame ? ElementKind::RepeatedTarga : ElementKind::TargaFrameset;

    row.icon = kRowIconTarga;
    row.cells[kColumnFileName] = record->fileName;
    row.cells[kColumnType] = record->typeText;
    row.cells[kColumnLength] = durationText(record->durationSeconds, record->frameRate);
    row.cells[kColumnPid] = record->pidText;
    row.cells[kColumnFormat] = record->formatText;
    row.cells[kColumnBitrate] = record->bitRateText;
    // The cells are filled before this move because they read from record, which is empty
    // afterwards.
    row.record = std::move(record);
  }

  // OK or Cancel, the image size and the bit rate go into the file.
  writeTargaSize(settings, start.width, start.height, chosen ? chosen->bitRate : start.bitRate);
  bool saved = settings.SaveSettings(ui);

  // An Element whose settings never reached the encoder would be encoded with stale values.
  if (!chosen || !saved) return false;
  // Continues from the PID that was accepted, not from the one proposed: 40 entered in the dialog
  // makes the next proposal 41. It must come before the row is moved into the list.
  context.state.nextVideoPid = static_cast<int32_t>(row.record->pid) + 1;
  int index = context.list.appendRow(std::move(row));
  context.list.noteVideoRow(index);
  return true;
}

}  // namespace plexwright
