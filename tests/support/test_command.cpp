#include "test_command.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

namespace plextest {

CommandResult runCommand(const std::string &command) {
  CommandResult result;
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

bool haveTool(const std::string &name) {
  if (std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0) return true;
  // Under CI a missing checker is a broken machine, not a reason to skip: end the test program failing.
  if (std::getenv("CI")) {
    std::fprintf(stderr, "%s is required under CI but is not installed (scripts/install-deps.sh)\n", name.c_str());
    std::exit(1);
  }
  return false;
}

}  // namespace plextest
