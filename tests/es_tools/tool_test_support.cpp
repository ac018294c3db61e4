/*
 * Runs a tool's entry function inside the test process with standard output redirected to a
 * temporary file, and prepares the byte inputs and directories the tests use. Expected counts come
 * from ffprobe: a shell command's text is searched for one key and the numbers after it are
 * summed. A command that fails, or text without the key, gives nullopt rather than zero.
 */
#include "tool_test_support.h"

#include "test_command.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace estools_test {

// The entry takes writable char pointers, so they point into copies that live until the call
// returns. No program name is put in front; an empty list is passed as a null pointer with count
// 0.
ToolRun runTool(ToolEntry entry, const std::vector<std::string> &arguments) {
  std::vector<std::string> copies = arguments;
  std::vector<char *> pointers;
  for (std::string &text : copies) pointers.push_back(text.data());
  // Text buffered before the swap must leave now, or it would end up in the capture.
  std::fflush(stdout);
  std::FILE *capture = std::tmpfile();
  EXPECT_NE(capture, nullptr);
  const int saved = dup(STDOUT_FILENO);
  dup2(fileno(capture), STDOUT_FILENO);
  ToolRun run;
  run.result = entry(static_cast<int32_t>(pointers.size()), pointers.empty() ? nullptr : pointers.data());
  // Flushed while the descriptor still leads to the capture; later, the tool's last output would
  // go to the real standard output.
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::rewind(capture);
  std::array<char, 4096> chunk;
  std::size_t got = 0;
  while ((got = std::fread(chunk.data(), 1, chunk.size(), capture)) > 0) run.output.append(chunk.data(), got);
  std::fclose(capture);
  return run;
}

std::string fixture(const std::string &name) {
  return std::string(PLEXWRIGHT_FIXTURES) + "/" + name;
}

std::string toolFixture(const std::string &name) {
  return fixture("es_tools/" + name);
}

Bytes readBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string &path, const Bytes &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes concat(const Bytes &a, const Bytes &b) {
  Bytes joined = a;
  joined.insert(joined.end(), b.begin(), b.end());
  return joined;
}

// The process id and test name keep parallel runs apart, but two objects in one test share a
// directory.
TempDir::TempDir() {
  const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string("plexwright-es-tools-") + std::to_string(getpid()) + "-" +
                     (info != nullptr ? std::string(info->test_suite_name()) + "-" + info->name() : "x");
  // Parameterized tests have slashes in their names, which would create nested directories.
  for (char &c : name) {
    if (c == '/') c = '_';
  }
  dir_ = std::filesystem::temp_directory_path() / name;
  std::filesystem::create_directories(dir_);
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::string TempDir::path(const std::string &name) const {
  return (dir_ / name).string();
}

namespace {
std::optional<std::string> commandOutput(const std::string &command) {
  plextest::CommandResult result = plextest::runCommand(command);
  if (result.status != 0) return std::nullopt;
  return result.output;
}

// Sums a per-frame field of ffprobe's flat output.
std::optional<int64_t> sumFlat(const std::string &text, const std::string &key, int64_t base) {
  int64_t total = 0;
  std::size_t at = 0;
  bool any = false;
  while ((at = text.find(key + "=", at)) != std::string::npos) {
    at += key.size() + 1;
    // ffprobe's flat format puts string values in quotes, and stoll would throw on the quote.
    if (at < text.size() && text[at] == '"') ++at;
    total += base + std::stoll(text.substr(at));
    any = true;
  }
  return any ? std::optional<int64_t>(total) : std::nullopt;
}
}  // namespace

bool haveFfprobe() { return plextest::haveTool("ffprobe"); }

std::optional<int64_t> ffprobeVideoFields(const std::string &path) {
  auto text = commandOutput(
      "ffprobe -v error -select_streams v:0 -show_entries frame=repeat_pict -of flat '" + path + "'");
  if (!text) return std::nullopt;
  // With base 2, 48 frames whose repeat_pict values add up to 24 give 96 + 24 = 120 fields.
  return sumFlat(*text, "repeat_pict", 2);
}

std::optional<int64_t> ffprobeAudioFrames(const std::string &path) {
  auto text = commandOutput(
      "ffprobe -v error -select_streams a:0 -count_packets -show_entries stream=nb_read_packets -of flat '" +
      path + "'");
  if (!text) return std::nullopt;
  return sumFlat(*text, "nb_read_packets", 0);
}

}  // namespace estools_test
