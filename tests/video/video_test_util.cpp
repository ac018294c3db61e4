#include "video_test_util.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace videotest {

VideoMux::VideoMux(std::vector<uint8_t> bytes) {
  input.bytes = std::move(bytes);
  video.StreamFlags = kVideoPid;
  video.UnitsPerPES = 1;
  video.PESPerTimestamp = 1;
  video.StreamId = 0xE0;
  video.InputHandle = &input;
  program.PIDWord = kVideoPid | (static_cast<uint32_t>(kPmtPid) << PROG_PMT_PID_SHIFT);
  program.ProgramNumber = 1;
  program.PCRInterval = 40;
  program.VideoStreams[0] = &video;
  config.PSIFlags = PSI_GENERATE_PSI;
  config.PSIPATrep = 10;
  config.PSIPMTrep = 10;
  config.Programs = &program;
}

VideoMux VideoMux::fromFixture(const std::string &name) {
  return VideoMux(fixtureBytes(name));
}

void VideoMux::run_() {
  plextest::runMux(config, run);
}

std::vector<uint8_t> fixtureBytes(const std::string &name) {
  return plextest::readFile(plextest::fixture(name));
}

bool haveTool(const std::string &tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string runCommand(const std::string &command) {
  std::string out;
  FILE *p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return "popen failed";
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

std::string writeTemp(const std::string &name, const std::vector<uint8_t> &bytes) {
  const char *dir = std::getenv("PLEXWRIGHT_BINARY_DIR");
  std::string path = std::string(dir ? dir : PLEXWRIGHT_BINARY_DIR) + "/video_test_" + name;
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::vector<PictureInfo> pictures(const std::vector<uint8_t> &es) {
  std::vector<PictureInfo> out;
  for (size_t i = 0; i + 5 < es.size(); ++i) {
    if (es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1 && es[i + 3] == 0)
      out.push_back({i, (es[i + 5] >> 3) & 7});
  }
  return out;
}

}  // namespace videotest
