// plexwright-cli: the program's logic without a window.

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "generate_command.h"
#include "inspect_command.h"
#include "project/field_checks.h"

namespace {

constexpr const char *kUsage =
    "usage: plexwright-cli inspect [--audio-frame-rate N] FILE...\n"
    "  Lists each FILE as the New Program Wizard's Add would (File Name, Type, Length, PID,\n"
    "  Format, Bitrate, tab-separated) or prints the message it would show. N (1 to 65535,\n"
    "  default 30) is the frame rate for the Length of MPEG audio files.\n";

int inspect(int argc, char **argv) {
  int32_t audioFrameRate = plexwright::kDefaultAudioFrameRate;
  std::vector<std::string> files;
  for (int i = 2; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--audio-frame-rate" || argument.rfind("--audio-frame-rate=", 0) == 0) {
      std::string value;
      if (argument.size() > std::strlen("--audio-frame-rate")) {
        value = argument.substr(std::strlen("--audio-frame-rate="));
      } else if (i + 1 < argc) {
        value = argv[++i];
      }
      if (auto problem = plexwright::checkAudioFrameRate(value)) {
        std::cerr << "plexwright-cli: --audio-frame-rate: " << *problem << '\n';
        return 2;
      }
      audioFrameRate = *plexwright::parseInteger(value);
    } else if (argument == "--") {
      for (++i; i < argc; ++i) files.emplace_back(argv[i]);
    } else if (argument.size() > 1 && argument[0] == '-') {
      std::cerr << "plexwright-cli: unknown option " << argument << '\n' << kUsage;
      return 2;
    } else {
      files.push_back(argument);
    }
  }
  if (files.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  return plexwright::runInspect(files, audioFrameRate, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc >= 2 && std::strcmp(argv[1], "inspect") == 0) return inspect(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "generate") == 0)
    return plexwright::runGenerate(std::vector<std::string>(argv + 2, argv + argc), std::cerr);
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::cout << kUsage << plexwright::kGenerateUsageText;
    return 0;
  }
  std::cerr << kUsage;
  return 2;
}
