/*
 * Runs the stream checker from the command line and after a run that has written a stream. For the
 * command, the arguments are parsed first, then each stream gets a checker of its own, whose table
 * is printed at once while its JSON and HTML are kept in memory. Those reports are written after
 * the last stream, so several streams can share one file. After a run, a single library call does
 * the check and the outcome goes to the notes, and to the run log unless the stream passed.
 * Checkers and texts the library hands out are owned by small wrappers that give them back to it.
 */
#include "check_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>

#include "tscheck.h"

namespace plexwright {

const char *const kCheckUsageText =
    "Usage: plexwright-cli check [--dvb] [--ac3-buffer BYTES] [--json FILE] [--report FILE.html] STREAM...\n"
    "  Checks each transport STREAM: the ETSI TR 101 290 first and second priority indicators and the\n"
    "  T-STD buffers of every audio and video stream, and prints a table with pass or fail. --dvb holds\n"
    "  PCRs to 40 ms instead of 100 ms; --ac3-buffer sets the AC-3 main buffer (default 2592 bytes);\n"
    "  --json writes every figure, --report one self-contained HTML page with the charts (with several\n"
    "  streams, one object or section per stream). Exit status: 0 all pass, 1 a check failed, 2 bad\n"
    "  arguments, 3 a stream could not be read.\n";

namespace {

struct CheckDeleter {
  void operator()(TsCheck *c) const { tscheck_free(c); }
};
using CheckPtr = std::unique_ptr<TsCheck, CheckDeleter>;

// Owns one text from the checker and frees it with the library's own call. Copying is disabled
// because two owners would free the same pointer. A null text reads as empty.
struct Text {
  char *p;
  explicit Text(char *t) : p(t) {}
  ~Text() { tscheck_free_text(p); }
  Text(const Text &) = delete;
  Text &operator=(const Text &) = delete;
  std::string str() const { return p ? p : ""; }
};

struct Arguments {
  TsCheckOptions options{};
  std::string json, report;
  std::vector<std::string> streams;
};

// The progress bar, drawn only when stderr is a terminal.
int32_t drawProgress(int64_t done, int64_t total, void *user) {
  const char *name = static_cast<const char *>(user);
  int width = 40;
  // With 30 of 120 done, 30 / 120 * 40 gives 10 marks out of 40, shown as 25%. A total of zero
  // draws an empty bar rather than dividing by it.
  int filled = total > 0 ? static_cast<int>(double(done) / double(total) * width) : 0;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.resize(static_cast<size_t>(width), '.');
  // The carriage return without a newline redraws the bar in place; runCheck ends the line once
  // the stream is done.
  std::fprintf(stderr, "\r%s [%s] %3d%%", name, bar.c_str(),
               total > 0 ? static_cast<int>(done * 100 / total) : 0);
  std::fflush(stderr);
  return 0;
}

bool parse(const std::vector<std::string> &args, Arguments &a, std::ostream &err) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    // Takes the next argument as the option's value and moves i past it, so the loop doesn't read
    // the value again as an option or a stream.
    auto value = [&](std::string &into) {
      if (i + 1 >= args.size()) {
        err << "plexwright-cli check: " << arg << " needs a value\n";
        return false;
      }
      into = args[++i];
      return true;
    };
    if (arg == "--dvb") {
      a.options.dvb = 1;
    } else if (arg == "--json") {
      if (!value(a.json)) return false;
    } else if (arg == "--report") {
      if (!value(a.report)) return false;
    } else if (arg == "--ac3-buffer") {
      std::string v;
      if (!value(v)) return false;
      char *end = nullptr;
      // strtol sets errno on overflow but doesn't clear it on success, so an old error would
      // otherwise refuse a good number.
      errno = 0;
      long n = std::strtol(v.c_str(), &end, 10);
      // Trailing text is refused too: "12k" stops at the k, so *end isn't zero. The upper bound, 1
      // << 24 = 16777216, also keeps the cast to int32_t lossless.
      if (v.empty() || *end || errno || n < 1 || n > 1 << 24) {
        err << "plexwright-cli check: --ac3-buffer takes a size in bytes from 1 to 16777216\n";
        return false;
      }
      a.options.ac3_buffer_size = static_cast<int32_t>(n);
    } else if (arg == "--") {
      // Everything after "--" is a stream, even a name starting with a dash; the + 1 leaves out
      // the "--" itself.
      a.streams.insert(a.streams.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    } else if (arg.size() > 1 && arg[0] == '-') {
      err << "plexwright-cli check: unknown option " << arg << '\n';
      return false;
    } else {
      a.streams.push_back(arg);
    }
  }
  if (a.streams.empty()) {
    err << "plexwright-cli check: no stream named\n";
    return false;
  }
  // A report written over a stream it reports on would lose the stream.
  for (const std::string *out : {&a.json, &a.report}) {
    // With an error code, equivalent returns false instead of throwing when the report doesn't
    // exist yet, so a new file name is no clash. It compares the files themselves, so a link or
    // another spelling of the stream's path is caught too.
    std::error_code ec;
    for (const std::string &stream : a.streams)
      if (!out->empty() && std::filesystem::equivalent(*out, stream, ec)) {
        err << "plexwright-cli check: " << *out << " is the stream " << stream
            << "; choose another report name\n";
        return false;
      }
  }
  return true;
}

bool writeFile(const std::string &path, const std::string &text, std::ostream &err) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
  // Closed before the test, since buffered text may reach the disk only now and a full disk would
  // show up only here.
  f.close();
  if (!f) {
    err << "plexwright-cli check: cannot write " << path << ": " << std::strerror(errno) << '\n';
    return false;
  }
  return true;
}

// Several reports in one HTML file: the first document's head, then each body.
std::string joinHtml(const std::vector<std::string> &pages) {
  if (pages.size() == 1) return pages[0];
  std::string out;
  for (size_t i = 0; i < pages.size(); ++i) {
    const std::string &p = pages[i];
    size_t bodyStart = p.find("<body>");
    size_t bodyEnd = p.rfind("</body>");
    if (bodyStart == std::string::npos || bodyEnd == std::string::npos) continue;
    // The 6 is the length of "<body>", so the first page gives everything up to and including that
    // tag. Bodies A and B become one head, then a section with A and a section with B, each
    // followed by a rule, and one closing tail.
    if (i == 0) out = p.substr(0, bodyStart + 6);
    out += "<section>\n" + p.substr(bodyStart + 6, bodyEnd - bodyStart - 6) + "</section><hr>\n";
  }
  return out + "</body></html>\n";
}

}  // namespace

int runCheck(const std::vector<std::string> &arguments, std::ostream &out, std::ostream &err) {
  Arguments a;
  if (!parse(arguments, a, err)) {
    err << kCheckUsageText;
    return kCheckUsage;
  }
  bool terminal = isatty(STDERR_FILENO);
  bool allPassed = true, unreadable = false;
  std::vector<std::string> json, html;
  for (const std::string &path : a.streams) {
    CheckPtr check(tscheck_new(&a.options));
    if (!check) {
      err << "plexwright-cli check: out of memory\n";
      return kCheckUnreadable;
    }
    // The path is also the callback's user pointer, which drawProgress only reads as the name
    // beside the bar; hence the const_cast.
    int32_t status = tscheck_file(check.get(), path.c_str(), terminal ? drawProgress : nullptr,
                                  const_cast<char *>(path.c_str()));
    if (terminal) std::fprintf(stderr, "\n");
    if (status < 0) {
      err << "plexwright-cli check: cannot read " << path << ": " << std::strerror(errno) << '\n';
      // An unreadable stream doesn't end the run: the others are still checked and reported, and
      // the exit status tells of it at the end.
      unreadable = true;
      continue;
    }
    out << Text(tscheck_table(check.get(), path.c_str())).str() << '\n';
    allPassed = allPassed && tscheck_passed(check.get());
    if (!a.json.empty()) json.push_back(Text(tscheck_json(check.get(), path.c_str())).str());
    if (!a.report.empty()) html.push_back(Text(tscheck_html(check.get(), path.c_str())).str());
  }
  if (!a.json.empty() && !json.empty()) {
    // The shape follows the streams that could be read, not those named: one gives a bare object,
    // two or more an array. With two streams named and one unreadable, the file holds a single
    // object.
    std::string text = json.size() == 1 ? json[0] : "[\n";
    if (json.size() > 1)
      for (size_t i = 0; i < json.size(); ++i) text += (i ? "," : "") + json[i];
    if (json.size() > 1) text += "]\n";
    if (!writeFile(a.json, text, err)) return kCheckUnreadable;
  }
  if (!a.report.empty() && !html.empty() && !writeFile(a.report, joinHtml(html), err))
    return kCheckUnreadable;
  // Tested before the pass result, so a run with both an unreadable stream and a failed check
  // returns 3, not 1.
  if (unreadable) return kCheckUnreadable;
  return allPassed ? kCheckPassed : kCheckFailed;
}

namespace {

void noteCheckOutcome(const std::string &line, const std::string &logPath, std::ostream &notes) {
  notes << line;
  // Appended as every run log entry is: never truncated, written whatever the verbose choice.
  if (FILE *log = std::fopen(logPath.c_str(), "ab")) {
    std::fputs(line.c_str(), log);
    std::fclose(log);
  }
}

}  // namespace

void checkWrittenStream(const std::string &stream, const std::string &logPath, std::ostream &notes) {
  // The check reads the stream back: a FIFO or a pipe would keep it waiting for ever, a device give
  // something else, and the reports go beside the stream.
  struct stat st {};
  if (::stat(stream.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    noteCheckOutcome("Stream check of " + stream + " could not be done: it is not a regular file\r\n", logPath,
                     notes);
    return;
  }
  // Starts as null so that the wrapper below has nothing to show if the call sets no table.
  char *table = nullptr;
  int32_t status = tscheck_check_beside(stream.c_str(), nullptr, &table);
  Text text(table);
  if (status >= 0) notes << text.str();
  // A pass leaves only its table on the notes. Zero is a failed check and a negative status a
  // check that couldn't be done; both go on to the log.
  if (status == 1) return;
  noteCheckOutcome(status == 0
                       ? "Stream check failed: " + stream + " breaks a check; see its -check.html report.\r\n"
                       : "Stream check of " + stream + " could not be done: " + std::strerror(errno) + "\r\n",
                   logPath, notes);
}

}  // namespace plexwright
