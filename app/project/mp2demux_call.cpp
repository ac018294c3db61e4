// The one place the project side calls into the library's extraction entry.
#include <string>
#include <vector>

#include "plexcore.h"
#include "project/add_context.h"

namespace plexwright {

int32_t runMp2demux(const std::string &input, const std::string &output, int32_t pid) {
  std::string pidText = std::to_string(pid);
  std::vector<std::string> texts = {input, output, pidText};
  std::vector<char *> arguments;
  for (auto &text : texts) arguments.push_back(text.data());
  return mp2demux(static_cast<int32_t>(arguments.size()), arguments.data());
}

}  // namespace plexwright
