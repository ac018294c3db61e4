#include "run_signals.h"

#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace plexwright {
namespace {

constexpr size_t kPathRoom = 4096;

// Only what a signal handler may touch: flags and fixed buffers, filled before they are needed.
volatile std::sig_atomic_t pendingCancels = 0;
volatile std::sig_atomic_t firstSignal = 0;
volatile std::sig_atomic_t signalCount = 0;
volatile std::sig_atomic_t uncancellable = 0;
char partialFile[kPathRoom];
char privateFolder[kPathRoom];
char privateFile[kPathRoom];

void copyPath(char *to, const std::string &from) {
  const size_t length = from.size() < kPathRoom - 1 ? from.size() : 0;  // too long: not kept
  std::memcpy(to, from.data(), length);
  to[length] = '\0';
}

void say(const char *text) {
  const ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

// Async-signal-safe: unlink, rmdir, write and _exit only.
[[noreturn]] void endAtOnce() {
  say("\nplexwright-cli generate: stopped by a signal");
  if (partialFile[0] != '\0' && ::unlink(partialFile) == 0) {
    say("; the partial file ");
    say(partialFile);
    say(" is removed");
  }
  say("\n");
  if (privateFile[0] != '\0') ::unlink(privateFile);
  if (privateFolder[0] != '\0') ::rmdir(privateFolder);
  ::_exit(128 + firstSignal);
}

// `timeout` signals the program and then its process group, so one request can arrive twice within
// moments; only a signal that comes later asks again.
constexpr int64_t kSameRequestNanoseconds = 250'000'000;
volatile std::sig_atomic_t firstSignalSeconds = 0;
volatile std::sig_atomic_t firstSignalNanoseconds = 0;

int64_t nowNanoseconds() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);  // async-signal-safe
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

bool repeatsTheFirstSignal(int number, int64_t now) {
  const int64_t first = static_cast<int64_t>(firstSignalSeconds) * 1'000'000'000 + firstSignalNanoseconds;
  return number == firstSignal && now - first < kSameRequestNanoseconds;
}

extern "C" void onStopSignal(int number) {
  const int64_t now = nowNanoseconds();
  if (firstSignal == 0) {
    firstSignal = number;
    firstSignalSeconds = static_cast<std::sig_atomic_t>(now / 1'000'000'000);
    firstSignalNanoseconds = static_cast<std::sig_atomic_t>(now % 1'000'000'000);
  } else if (repeatsTheFirstSignal(number, now) && !uncancellable) {
    return;
  }
  signalCount = signalCount + 1;
  if (uncancellable || signalCount > 1) endAtOnce();
  pendingCancels = pendingCancels + 1;
}

}  // namespace

void installRunSignals() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);
  std::signal(SIGXFSZ, SIG_IGN);
}

bool takeCancelSignal() {
  if (pendingCancels == 0) return false;
  pendingCancels = 0;
  return true;
}

int stopSignal() {
  return firstSignal;
}

void setPrivateFolder(const std::string &folder, const std::string &file) {
  copyPath(privateFile, file);
  copyPath(privateFolder, folder);
}

UncancellableStep::UncancellableStep(const std::string &path) {
  // A signal that came just before is honoured before the step touches anything.
  if (signalCount > 0) endAtOnce();
  copyPath(partialFile, path);
  uncancellable = 1;
}

UncancellableStep::~UncancellableStep() {
  uncancellable = 0;
  partialFile[0] = '\0';
}

}  // namespace plexwright
