// plexwright-cli: the program's logic without a window.

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "check_command.h"
#include "generate_command.h"
#include "inspect_command.h"
#include "program_version.h"
#include "project/field_checks.h"

namespace {

constexpr const char *kInspectUsage =
    "Usage: plexwright-cli inspect [--audio-frame-rate N] FILE...\n"
    "  Lists each FILE as the New Program Wizard's Add would (File Name, Type, Length, PID,\n"
    "  Format, Bitrate, tab-separated) or prints the message it would show. N (1 to 65535,\n"
    "  default 30) is the frame rate for the Length of MPEG audio files.\n";

constexpr const char *kUsage =
    "Usage: plexwright-cli inspect [--audio-frame-rate N] FILE...\n"
    "  or:  plexwright-cli generate -o OUT.mpg [--terminate] [--verbose] [--audio-frame-rate N] ELEMENT...\n"
    "  or:  plexwright-cli check [--dvb] [--json FILE] [--report FILE.html] STREAM...\n"
    "Plexwright's wizard and Generate Transport without a window.\n"
    "\n"
    "Commands:\n"
    "  inspect   list each file as the New Program Wizard's Add would\n"
    "  generate  encode and multiplex the Elements into a transport stream\n"
    "  check     check transport streams: TR 101 290 indicators and the T-STD buffers\n"
    "Run plexwright-cli COMMAND --help for the command's options.\n"
    "\n"
    "Options:\n"
    "  -h, --help     display this help and exit\n"
    "      --version  output version information and exit\n";

// "plexwright-cli COMMAND --help" (or -h) alone: the command's own usage.
bool asksForHelp(int argc, char **argv) {
  // Help must be the only argument after the command. "inspect --help a.mpg" does not match, so
  // inspect() turns --help away as an unknown option.
  return argc == 3 && (std::strcmp(argv[2], "--help") == 0 || std::strcmp(argv[2], "-h") == 0);
}

// Reads the whole command line before runInspect starts, so a bad option at the end is refused
// before any row is printed. Options and files may be mixed; when the frame rate is given twice,
// the last one counts.
int inspect(int argc, char **argv) {
  int32_t audioFrameRate = plexwright::kDefaultAudioFrameRate;
  std::vector<std::string> files;
  for (int i = 2; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--audio-frame-rate" || argument.rfind("--audio-frame-rate=", 0) == 0) {
      std::string value;
      // Longer than the bare name can only mean the "=" form here: "--audio-frame-rate=25" gives
      // "25", and nothing after the "=" gives an empty value.
      if (argument.size() > std::strlen("--audio-frame-rate")) {
        value = argument.substr(std::strlen("--audio-frame-rate="));
      } else if (i + 1 < argc) {
        // Steps over the value so that the loop does not take it for a file. As the last argument
        // the option has no value, and the empty string goes to the check below.
        value = argv[++i];
      }
      if (auto problem = plexwright::checkAudioFrameRate(value)) {
        std::cerr << "plexwright-cli: --audio-frame-rate: " << *problem << '\n';
        return 2;
      }
      // The dereference relies on checkAudioFrameRate having found no problem, so the check has to
      // stay first.
      audioFrameRate = *plexwright::parseInteger(value);
    } else if (argument == "--") {
      // After "--" everything is a file, even a name that starts with a dash. This loop runs i up
      // to argc, which ends the outer loop too.
      for (++i; i < argc; ++i) files.emplace_back(argv[i]);
    } else if (argument.size() > 1 && argument[0] == '-') {
      std::cerr << "plexwright-cli: unknown option " << argument << '\n' << kInspectUsage;
      return 2;
    } else {
      files.push_back(argument);
    }
  }
  if (files.empty()) {
    std::cerr << kInspectUsage;
    return 2;
  }
  return plexwright::runInspect(files, audioFrameRate, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char **argv) {
  const bool inspectCommand = argc >= 2 && std::strcmp(argv[1], "inspect") == 0;
  const bool generateCommand = argc >= 2 && std::strcmp(argv[1], "generate") == 0;
  const bool checkCommand = argc >= 2 && std::strcmp(argv[1], "check") == 0;
  // Help that was asked for goes to standard output with status 0; usage shown because of a
  // mistake goes to standard error with status 2.
  if ((inspectCommand || generateCommand || checkCommand) && asksForHelp(argc, argv)) {
    std::cout << (inspectCommand    ? kInspectUsage
                  : generateCommand ? plexwright::kGenerateUsageText
                                    : plexwright::kCheckUsageText);
    return 0;
  }
  // A command flag implies argc >= 2, so argv + 2 is at most the end of the arguments; with
  // nothing after the command the vector is empty.
  if (checkCommand)
    return plexwright::runCheck(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr);
  if (inspectCommand) return inspect(argc, argv);
  if (generateCommand)
    return plexwright::runGenerate(std::vector<std::string>(argv + 2, argv + argc), std::cerr);
  // These options count only when they stand alone. Anything left over, such as no argument or an
  // unknown command, reaches the usage text and status 2 at the end.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::cout << kUsage;
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    plexwright::printProgramVersion("plexwright-cli");
    return 0;
  }
  std::cerr << kUsage;
  return 2;
}
