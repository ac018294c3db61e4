// What an installed Plexwright brings besides the streams: every program's --help and --version in the
// GNU form, the manual pages made from them, the desktop entry and AppStream file as their validators
// see them, and the Debian package with everything in its place.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_command.h"

namespace {

namespace fs = std::filesystem;

const std::string kSource = PLEXWRIGHT_SOURCE_DIR;
const std::string kBinary = PLEXWRIGHT_BINARY_DIR;

// name -> built program, for the programs this build tree has.
std::map<std::string, std::string> programs() {
  std::map<std::string, std::string> found;
  std::ifstream list(PLEXWRIGHT_PROGRAM_LIST);
  std::string line;
  // Splits at the first '=', so a path may itself contain one. Lines without '=' are skipped, and
  // a list that cannot be opened gives an empty map, which the first test rejects.
  while (std::getline(list, line))
    if (auto equals = line.find('='); equals != std::string::npos)
      found[line.substr(0, equals)] = line.substr(equals + 1);
  return found;
}

// Single quotes keep the shell from splitting or expanding a path. The text must not contain a
// single quote itself, since none is escaped.
std::string shellQuoted(const std::string &text) {
  return "'" + text + "'";
}

// Without a newline find returns npos, and substr then gives the whole text.
std::string firstLine(const std::string &text) {
  return text.substr(0, text.find('\n'));
}

// mkdtemp replaces the X's in place and creates the directory. On failure path stays empty, so the
// test has to check it before use, and the destructor then removes nothing.
struct TempDir {
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "plexwright_package_XXXXXX").string();
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
  }
  std::string path;
};

TEST(ProgramOptions, EveryProgramAnswersHelpAndVersionInTheGnuForm) {
  const auto built = programs();
  ASSERT_FALSE(built.empty());
  for (const auto &[name, path] : built) {
    // No display: the desktop program answers both before it opens a window.
    const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";
    // Standard error is dropped, so the help has to arrive on standard output to be seen by the
    // checks below.
    plextest::CommandResult help = plextest::runCommand(env + shellQuoted(path) + " --help 2>/dev/null");
    EXPECT_EQ(help.status, 0) << name;
    // rfind with position 0 can match only at the very start, which makes it a prefix test without
    // a search through the rest of the text.
    EXPECT_EQ(help.output.rfind("Usage: " + name, 0), 0u) << name << ":\n" << help.output;
    EXPECT_NE(help.output.find("--version"), std::string::npos) << name;
    plextest::CommandResult version =
        plextest::runCommand(env + shellQuoted(path) + " --version 2>/dev/null");
    EXPECT_EQ(version.status, 0) << name;
    // The version macro is a string literal that the compiler joins to the one before it. The
    // whole first line must match, so extra text after the version fails.
    EXPECT_EQ(firstLine(version.output), name + " (Plexwright) " PLEXWRIGHT_VERSION) << name;
    EXPECT_NE(version.output.find("\nCopyright (C) "), std::string::npos) << name;
  }
}

TEST(ProgramOptions, EachCommandOfTheCommandLineProgramHasItsOwnHelp) {
  const auto built = programs();
  // Stops the test here when the program was not built, because the at() calls below would throw.
  ASSERT_TRUE(built.count("plexwright-cli"));
  for (const std::string command : {"inspect", "generate", "check"}) {
    plextest::CommandResult help =
        plextest::runCommand(shellQuoted(built.at("plexwright-cli")) + " " + command + " --help");
    EXPECT_EQ(help.status, 0) << command;
    EXPECT_EQ(help.output.rfind("Usage: plexwright-cli " + command, 0), 0u) << help.output;
  }
  // The overview names both commands; a word that is no command is still a usage error.
  plextest::CommandResult overview =
      plextest::runCommand(shellQuoted(built.at("plexwright-cli")) + " --help");
  EXPECT_NE(overview.output.find("\n  or:  plexwright-cli generate"), std::string::npos) << overview.output;
  EXPECT_EQ(plextest::runCommand(shellQuoted(built.at("plexwright-cli")) + " frobnicate 2>/dev/null").status,
            2);
}

// The page's roff text, uncompressed.
std::string manualPage(const std::string &page) {
  // The exit status is not looked at; the caller takes empty text as a missing page.
  return plextest::runCommand("gzip -dc " + shellQuoted(kBinary + "/packaging/man/" + page + ".1.gz")).output;
}

TEST(ManualPages, EveryProgramHasAPageMadeFromItsHelp) {
  if (!plextest::haveTool("help2man")) GTEST_SKIP() << "help2man is not installed";
  struct Page {
    std::string page;
    std::string fromHelp;  // a text only the program's --help gives
  };
  // The search texts are roff, where a hyphen from the help appears as \- and so is written with a
  // doubled backslash here.
  const Page pages[] = {
      {"plexmux", "PSIPATrep"},
      {"plexwright-cli", "inspect"},
      {"plexwright-cli-generate", "precision"},
      {"plexwright-cli-inspect", "audio\\-frame\\-rate"},
      {"plexwright-cli-check", "T\\-STD"},
      {"mp2demux", "stream_id"},
      {"mp2dur", "AC\\-3"},
      {"cut2seq", "sequence header"},
      {"plexwright", "no\\-splash"},
  };
  const auto built = programs();
  for (const Page &p : pages) {
    // Pages of the single commands belong to one program: plexwright-cli-inspect is looked up as
    // plexwright-cli. The page plexwright lacks the longer prefix and stays its own program. Pages
    // of programs this tree did not build are skipped.
    const std::string program = p.page.rfind("plexwright-cli", 0) == 0 ? "plexwright-cli" : p.page;
    if (!built.count(program)) continue;
    const std::string text = manualPage(p.page);
    ASSERT_FALSE(text.empty()) << p.page << ".1.gz is missing";
    EXPECT_NE(text.find(".TH "), std::string::npos) << p.page;
    for (const char *section :
         {".SH NAME", ".SH SYNOPSIS", ".SH EXAMPLES", ".SH \"EXIT STATUS\"", ".SH \"SEE ALSO\""})
      EXPECT_NE(text.find(section), std::string::npos) << p.page << ": " << section;
    EXPECT_NE(text.find(p.fromHelp), std::string::npos) << p.page << ": " << p.fromHelp;
    EXPECT_NE(text.find(PLEXWRIGHT_VERSION), std::string::npos) << p.page;
  }
}

// A double-click on a saved project starts the program with that file.
TEST(DesktopMetadata, TheDesktopEntryOpensTheProjectTypeThePackageRegisters) {
  // A file that cannot be opened reads as empty text, so the checks on its contents fail instead
  // of the read.
  auto read = [](const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  const std::string mime = read(kSource + "/packaging/plexwright-mime.xml");
  const std::string marker = "<mime-type type=\"";
  const size_t start = mime.find(marker);
  ASSERT_NE(start, std::string::npos);
  // The type is what stands between the marker and the next quote. With the 17-character marker at
  // 100, the value starts at 117; a closing quote at 149 gives 149 - 100 - 17 = 32 characters, the
  // length of the type expected below.
  const std::string type =
      mime.substr(start + marker.size(), mime.find('"', start + marker.size()) - start - marker.size());
  EXPECT_EQ(type, "application/x-plexwright-project");
  const std::string entry = read(kSource + "/resources/plexwright.desktop");
  // The type comes from the MIME file, so the two files cannot drift apart unnoticed. The newlines
  // on both sides require a whole line, with this type as the only one in the list.
  EXPECT_NE(entry.find("\nMimeType=" + type + ";\n"), std::string::npos) << entry;
  // %f is replaced by the path of the one file being opened.
  EXPECT_NE(entry.find("\nExec=plexwright %f\n"), std::string::npos) << entry;
}

TEST(DesktopMetadata, TheDesktopEntryAndTheAppStreamFilePassTheirValidators) {
  if (!plextest::haveTool("desktop-file-validate") || !plextest::haveTool("appstreamcli"))
    GTEST_SKIP() << "desktop-file-utils or appstream is not installed";
  plextest::CommandResult desktop = plextest::runCommand(
      "desktop-file-validate " + shellQuoted(kSource + "/resources/plexwright.desktop") + " 2>&1");
  EXPECT_EQ(desktop.status, 0) << desktop.output;
  // The validator can print warnings and still exit with 0, so silence is required as well.
  EXPECT_EQ(desktop.output, "");
  // No network here: the addresses are checked for form, not fetched.
  plextest::CommandResult metainfo = plextest::runCommand(
      "appstreamcli validate --no-net --pedantic " +
      shellQuoted(kSource + "/packaging/org.plexwright.plexwright.metainfo.xml") + " 2>&1");
  EXPECT_EQ(metainfo.status, 0) << metainfo.output;
  // Looks for the warning and error prefixes in the report; remarks of lower severity that
  // --pedantic adds may appear without failing the test.
  EXPECT_EQ(metainfo.output.find("W: "), std::string::npos) << metainfo.output;
  EXPECT_EQ(metainfo.output.find("E: "), std::string::npos) << metainfo.output;
}

// Packs the build tree into a temporary directory, then examines the package from outside: its
// file list, its control fields, a C program built against the unpacked tree, and its triggers.
// Nothing is installed on the machine.
TEST(DebianPackage, HoldsEveryShippedFileWithDependenciesFromTheLibraries) {
  if (!plextest::haveTool("dpkg-deb") || !plextest::haveTool("dpkg-shlibdeps") ||
      !plextest::haveTool("help2man"))
    GTEST_SKIP() << "dpkg-dev or help2man is not installed";
  TempDir out;
  ASSERT_FALSE(out.path.empty());
  // cpack reads its configuration from the current directory, hence the cd into the build tree.
  // The -B option sends the package to the temporary directory, so a package from an earlier run
  // cannot be mistaken for this one.
  plextest::CommandResult pack = plextest::runCommand("cd " + shellQuoted(kBinary) + " && cpack -G DEB -B " +
                                                      shellQuoted(out.path) + " 2>&1");
  ASSERT_EQ(pack.status, 0) << pack.output;
  std::string deb;
  // Only the top level is searched, not the staging tree cpack leaves in a subdirectory. If there
  // were several packages, the last one visited would be used.
  for (const auto &entry : fs::directory_iterator(out.path))
    if (entry.path().extension() == ".deb") deb = entry.path().string();
  ASSERT_FALSE(deb.empty()) << pack.output;

  const std::string files = plextest::runCommand("dpkg-deb -c " + shellQuoted(deb)).output;
  const auto built = programs();
  // Each path ends its line in the listing. The newline in the search text keeps plexwright from
  // being satisfied by the entry for plexwright-cli.
  for (const auto &[name, path] : built)
    EXPECT_NE(files.find("bin/" + name + "\n"), std::string::npos) << name;
  // These are parts of paths, because the install prefix and the library directory can differ
  // between builds. A library name that stops at .so.0 also matches a file with a longer version
  // suffix.
  std::vector<std::string> shipped = {"/libplexcore.so.0",
                                      "/libpixenc.so.0",
                                      "/libtscheck.so.0",
                                      "/pkgconfig/plexcore.pc",
                                      "/pkgconfig/tscheck.pc",
                                      "/cmake/plexcore/plexcoreConfig.cmake",
                                      "/cmake/tscheck/tscheckConfig.cmake",
                                      "include/plexcore.h",
                                      "share/plexwright/Pixenc.ini",
                                      "share/metainfo/org.plexwright.plexwright.metainfo.xml",
                                      "share/mime/packages/plexwright.xml",
                                      "share/bash-completion/completions/plexmux",
                                      "share/bash-completion/completions/plexwright-cli",
                                      "man/man1/plexmux.1.gz",
                                      "man/man1/plexwright-cli-generate.1.gz",
                                      "man/man1/plexwright-cli-check.1.gz",
                                      "share/doc/plexwright/copyright",
                                      "share/doc/plexwright/changelog.gz"};
  // The desktop program is optional in a build; its help, icons, menu entry and page are expected
  // only along with it.
  if (built.count("plexwright"))
    shipped.insert(shipped.end(),
                   {"share/plexwright/help/index.html", "share/applications/plexwright.desktop",
                    "share/icons/hicolor/16x16/apps/plexwright.png",
                    "share/icons/hicolor/256x256/apps/plexwright.png", "man/man1/plexwright.1.gz"});
  for (const std::string &path : shipped) EXPECT_NE(files.find(path), std::string::npos) << path;
  // Nothing from the tests, benchmarks or the build tree.
  for (const char *stray : {"gtest", "benchmark", "_tests", "/tests/"})
    EXPECT_EQ(files.find(stray), std::string::npos) << stray;

  // Asked for several fields, dpkg-deb prints each with its name in front, which is why the check
  // below includes "Package: ".
  const std::string control =
      plextest::runCommand("dpkg-deb -f " + shellQuoted(deb) + " Package Version Depends").output;
  EXPECT_NE(control.find("Package: plexwright"), std::string::npos) << control;
  // dpkg-shlibdeps names the libraries the programs link.
  for (const char *library : {"libc6", "libavcodec", "libqt6widgets6", "libstdc++6"})
    EXPECT_NE(control.find(library), std::string::npos) << library << " in\n" << control;
  // A C host builds from the unpacked tree with what plexcore.pc says, when it is relocatable (a /usr
  // package names /usr, checked by scripts/check-package.sh on an installed one).
  const std::string root = out.path + "/root";
  // Extracts the files without running maintainer scripts or touching the package database, so no
  // root rights are needed.
  ASSERT_EQ(plextest::runCommand("dpkg-deb -x " + shellQuoted(deb) + " " + shellQuoted(root)).status, 0);
  // The library directory depends on the platform, so the .pc file is searched for. tr removes the
  // newline from dirname, which would otherwise become part of the quoted path.
  const std::string pcDir = plextest::runCommand("dirname \"$(find " + shellQuoted(root) +
                                                 " -name plexcore.pc | head -1)\" | tr -d '\\n'")
                                .output;
  const std::string pc = plextest::runCommand("cat " + shellQuoted(pcDir + "/plexcore.pc")).output;
  // pkg-config replaces ${pcfiledir} with the directory holding the .pc file, so only such a
  // prefix makes the flags point into the unpacked tree. With a fixed prefix the build is left
  // out.
  if (pc.rfind("prefix=${pcfiledir}", 0) == 0) {
    const std::string host = out.path + "/c_host";
    // The pkg-config substitution stays unquoted so that the shell splits its output into separate
    // flags. "-x none" returns the compiler to judging files by their suffix, so a library named
    // after it is not read as source.
    plextest::CommandResult build = plextest::runCommand(
        std::string(PLEXWRIGHT_HOST_COMPILE) + " -o " + shellQuoted(host) + " " +
        shellQuoted(kSource + "/tests/core/c_api_test.c") +
        " -x none $(PKG_CONFIG_PATH=" + shellQuoted(pcDir) + " pkg-config --cflags --libs plexcore) 2>&1");
    ASSERT_EQ(build.status, 0) << build.output << pc;
    // The unpacked libraries are outside the loader's usual directories, so the program finds them
    // at run time through the libdir that the same .pc file reports.
    plextest::CommandResult run =
        plextest::runCommand("LD_LIBRARY_PATH=$(PKG_CONFIG_PATH=" + shellQuoted(pcDir) +
                             " pkg-config --variable=libdir plexcore) " + shellQuoted(host) + " 2>/dev/null");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("C host: "), std::string::npos) << run.output;
  }

  // The ldconfig trigger makes dpkg refresh the loader's cache after installation, so that
  // programs find the newly installed shared libraries.
  const std::string triggers = plextest::runCommand("dpkg-deb -I " + shellQuoted(deb) + " triggers").output;
  EXPECT_NE(triggers.find("ldconfig"), std::string::npos) << triggers;
}

}  // namespace
