// The one place the project side calls into the library's extraction entry.
#include <string>
#include <vector>

#include "project/add_context.h"

#ifdef PLEXWRIGHT_HAVE_MP2DEMUX
#include "plexcore.h"
#endif

namespace plexwright {

int32_t runMp2demux(const std::string &input, const std::string &output, int32_t pid) {
#ifdef PLEXWRIGHT_HAVE_MP2DEMUX
  std::string pidText = std::to_string(pid);
  std::vector<std::string> texts = {input, output, pidText};
  std::vector<char *> arguments;
  for (auto &text : texts) arguments.push_back(text.data());
  return mp2demux(static_cast<int32_t>(arguments.size()), arguments.data());
#else
  (void)input;
  (void)output;
  (void)pid;
  return -1;
#endif
}

}  // namespace plexwright
