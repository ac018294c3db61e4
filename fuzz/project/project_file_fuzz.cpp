// Fuzzer bytes as a saved project. The text parser sees the bytes as they are; a project it accepts
// must write out to a text that parses to the same project again (the written text is a fixed point),
// and the project must survive a trip through the tree. The file reader sees the bytes from a real
// file, with its relative paths and its check for missing files, and must agree with the parser.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_file_input.h"
#include "project/project_file.h"
#include "project/project_storage.h"
#include "project/project_tree.h"

namespace {

[[noreturn]] void fail(const char *what, long long value) {
  std::fprintf(stderr, "fuzz check failed: %s (%lld)\n", what, value);
  std::fflush(stderr);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  const plexwright::ProjectParse parse = plexwright::parseProjectText(text);
  if (parse.project.has_value() == !parse.error.empty()) fail("a parse gives a project or an error", 0);
  if (!parse.project) {
    if (parse.error.rfind("line ", 0) != 0) fail("a parse error names its line", 0);
  } else {
    const std::string written = plexwright::writeProjectText(*parse.project);
    const plexwright::ProjectParse again = plexwright::parseProjectText(written);
    if (!again.project) fail("a written project does not parse", static_cast<long long>(written.size()));
    if (plexwright::writeProjectText(*again.project) != written)
      fail("a written project reads back differently", static_cast<long long>(written.size()));

    plexwright::ProjectTree tree;
    plexwright::ProjectState state;
    plexwright::applyProject(*parse.project, tree, state);
    if (plexwright::writeProjectText(plexwright::describeProject(tree, state)) != written)
      fail("the tree does not keep the project", static_cast<long long>(parse.project->programs.size()));
    if (state.nextVideoPid < plexwright::kFirstVideoPid || state.nextAudioPid < plexwright::kFirstAudioPid ||
        state.nextVideoPid > 8192 || state.nextAudioPid > 8192)
      fail("PID counters out of range", state.nextVideoPid);
  }

  fuzzing::writeInput(data, size);
  const plexwright::ProjectLoad load = plexwright::loadProjectFile(fuzzing::inputPath());
  if (load.project.has_value() == !load.message.empty()) fail("a load gives a project or a message", 0);
  if (load.project && !parse.project) fail("the file reader took what the parser refused", 0);
  if (load.project) {
    for (const auto &program : load.project->programs)
      for (const auto &element : program)
        if (element.filePath.empty() || element.filePath.front() != '/')
          fail("a loaded path is not absolute", static_cast<long long>(element.filePath.size()));
  }
  return 0;
}
