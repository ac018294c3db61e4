/*
 * Looks for reasons to refuse a project and returns the text of the first one found. It goes over
 * the Elements in passes: the stream counts, then the Targa formats, then the PIDs, so a project
 * with several problems reports them in that order, one per run.
 */
#include "generate/project_checks.h"

#include <map>

#include "generate/mux_records.h"
#include "project/targa_format.h"

namespace plexwright {
namespace {

bool isVideo(ElementKind kind) {
  return kind == ElementKind::VideoStream || kind == ElementKind::RepeatedTarga ||
         kind == ElementKind::TargaFrameset;
}
bool isAudio(ElementKind kind) {
  return kind == ElementKind::MpegAudio || kind == ElementKind::Ac3Audio;
}

constexpr int kHighestPid = 8191;  // PIDs have 13 bits
constexpr const char *kStopping = "\r\nStopping process.\r\n";

}  // namespace

std::optional<std::string> checkElements(const std::vector<const ElementRecord *> &elements) {
  int videos = 0;
  int audios = 0;
  for (const ElementRecord *element : elements) {
    if (isVideo(element->kind)) ++videos;
    if (isAudio(element->kind)) ++audios;
  }
  // These limits are the sizes of the record arrays in MuxRecords, which addVideoRecord and
  // addAudioRecord index without a check of their own.
  if (videos > PLEX_MAX_VIDEO_STREAMS || audios > PLEX_MAX_AUDIO_STREAMS) {
    return "The program holds at most " + std::to_string(PLEX_MAX_VIDEO_STREAMS) + " video and " +
           std::to_string(PLEX_MAX_AUDIO_STREAMS) + " audio Elements; this project has " +
           std::to_string(videos) + " video and " + std::to_string(audios) + " audio Elements." + kStopping;
  }
  for (const ElementRecord *element : elements) {
    const bool targa =
        element->kind == ElementKind::RepeatedTarga || element->kind == ElementKind::TargaFrameset;
    if (targa && !hasFrameRate(element->formatIndex)) {
      return "Targa Element " + element->fileName +
             " has no Desired Format: \"Please Choose One\" gives the stream no frame rate, and it would "
             "play 1 frame a second.  Add the Targas again with one of the formats." +
             kStopping;
    }
  }
  std::map<int, const ElementRecord *> byPid;
  for (const ElementRecord *element : elements) {
    // Other kinds are passed over, so their PIDs may be out of range or repeated.
    if (!isVideo(element->kind) && !isAudio(element->kind)) continue;
    const int pid = element->pid;
    // Tested before the reserved values so that each case gets its own text: 8192 is out of range,
    // while 8191, 15 and 48 fall to the next test.
    if (pid > kHighestPid || pid < 0) {
      return "Element " + element->fileName + " uses PID " + std::to_string(pid) +
             ", which is out of range: a PID has 13 bits, so none is above 8191.  Element PIDs run "
             "from 16 to 8190." +
             kStopping;
    }
    if (pid < kLowestElementPid || pid > kHighestElementPid || pid == static_cast<int>(kProgramPmtPid)) {
      return "Element " + element->fileName + " uses PID " + std::to_string(pid) +
             ", which the transport stream keeps for itself.  Element PIDs run from 16 to 8190, and 48 "
             "carries the program map." +
             kStopping;
    }
    // When the PID is already there, emplace leaves the entry alone and returns its position. If
    // the first and third Elements both use 100, at still points to the first and the message can
    // name both.
    auto [at, inserted] = byPid.emplace(pid, element);
    if (!inserted) {
      return "Elements " + at->second->fileName + " and " + element->fileName + " both use PID " +
             std::to_string(pid) + ".  Every Element needs a PID of its own." + kStopping;
    }
  }
  return std::nullopt;
}

}  // namespace plexwright
