// The previous TABRIX.QVW survives every run that does not finish: the output is written to
// a temporary file beside it and renamed over it only when complete. Each case starts with
// an old file in place and looks at the whole directory afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <string>

#include "child_process.h"
#include "run_tool.h"
#include "sheet_builder.h"

namespace tabrix {
namespace {

using fixture::Child;
using fixture::ChildOptions;
using fixture::listDir;
using fixture::readFile;
using fixture::TempDir;
using fixture::writeFile;

constexpr std::string_view kKeyPrompt = "Enter the range to read (A-B)";
const std::string kOld = "the previous listing\n\x01\xff no trailing line feed";

// Forty rows of text: several hundred bytes of output.
std::string tallSheet() {
  fixture::SheetBuilder s;
  s.bof().window1(9);
  for (int16_t row = 0; row < 40; ++row) s.label(0, row, "'row text");
  return s.eof().str();
}

mode_t modeOf(const std::filesystem::path& p) {
  struct stat st{};
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  return st.st_mode & 0777;
}

TEST(OutputSafety, OldFileSurvivesARunThatDoesNotFinish) {
  enum Ending { kCloseInput, kSignal, kKey };
  struct Case {
    const char* what;
    Ending ending;
    int signal;
    std::optional<rlim_t> sizeLimit;
    bool ignoreSigxfsz;
    int status;
  } cases[] = {
      {"end of input at the key prompt", kCloseInput, 0, {}, false, 1},
      {"SIGTERM at the key prompt", kSignal, SIGTERM, {}, false, 128 + SIGTERM},
      {"SIGINT at the key prompt", kSignal, SIGINT, {}, false, 128 + SIGINT},
      {"SIGHUP at the key prompt", kSignal, SIGHUP, {}, false, 128 + SIGHUP},
      {"file size limit, SIGXFSZ ignored", kKey, 0, 100, true, 255},
      // The tool ignores SIGXFSZ itself: the limit is a failed write, not a killed process.
      {"file size limit, SIGXFSZ default", kKey, 0, 100, false, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeFile(dir / "sheet.wk1", tallSheet());
    writeFile(dir / "TABRIX.QVW", kOld);
    ChildOptions o;
    o.args = {"sheet.wk1"};
    o.fileSizeLimit = c.sizeLimit;
    o.ignoreSigxfsz = c.ignoreSigxfsz;
    Child child = Child::onPipes(dir.path(), o);
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.waitFor(kKeyPrompt)) << child.seen();
    // At the prompt the new output is being written beside the old file: without a name
    // where the file system allows it, else under a temporary one.
    ASSERT_EQ(listDir(dir.path()).size(), fixture::hasUnnamedFiles(dir.path()) ? 2u : 3u);
    switch (c.ending) {
      case kCloseInput: child.closeInput(); break;
      case kSignal: ::kill(child.pid(), c.signal); break;
      case kKey: child.send("A"); break;
    }
    EXPECT_EQ(child.finish(), c.status) << child.seen();
    EXPECT_EQ(readFile(dir / "TABRIX.QVW"), kOld);
    std::vector<std::string> expected{"TABRIX.QVW", "sheet.wk1"};
    EXPECT_EQ(listDir(dir.path()), expected);
    if (c.status == 255) {  // no message: the dialogue ends with the progress text
      std::string tail = "\n\rReading the file ...";
      EXPECT_EQ(child.seen().substr(child.seen().size() - tail.size()), tail) << child.seen();
    }
  }
}

// A finished run replaces the old file in one step and leaves nothing else; the new file has
// the mode that creating or truncating it would have given.
TEST(OutputSafety, FinishedRunReplacesTheFile) {
  struct Case {
    std::optional<mode_t> oldMode;
    mode_t umask;
    mode_t mode;
  } cases[] = {
      {{}, 022, 0644},
      {{}, 027, 0640},
      {0600, 022, 0600},  // an existing file keeps its mode
      {0664, 077, 0664},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "old mode " << (c.oldMode ? int(*c.oldMode) : -1)
                                    << ", umask " << int(c.umask));
    TempDir dir;
    writeFile(dir / "sheet.wk1", tallSheet());
    if (c.oldMode) {
      writeFile(dir / "TABRIX.QVW", kOld);
      ::chmod((dir / "TABRIX.QVW").c_str(), *c.oldMode);
    }
    ChildOptions o;
    o.args = {"sheet.wk1"};
    o.umask = c.umask;
    Child child = Child::onPipes(dir.path(), o);
    ASSERT_TRUE(child.started());
    child.send("A");
    child.closeInput();
    EXPECT_EQ(child.finish(), 0) << child.seen();
    std::string expected;
    for (int i = 0; i < 40; ++i) expected += "row text\n";
    EXPECT_EQ(readFile(dir / "TABRIX.QVW"), expected);
    EXPECT_EQ(modeOf(dir / "TABRIX.QVW"), c.mode);
    std::vector<std::string> names{"TABRIX.QVW", "sheet.wk1"};
    EXPECT_EQ(listDir(dir.path()), names);
  }
}

// Where a plain create of TABRIX.QVW would fail, the run fails as it would: message, status
// 1, the directory as it was. Run as an ordinary user, since root may write anything.
TEST(OutputSafety, OutputThatCannotBeCreated) {
  struct Case {
    const char* what;
    mode_t dirMode;
    std::optional<mode_t> oldMode;  // an old TABRIX.QVW with this mode
    bool oldIsDirectory;
  } cases[] = {
      {"directory not writable", 0555, {}, false},
      {"directory not writable, old file present", 0555, 0666, false},
      {"old file read-only", 0777, 0444, false},
      {"old name is a directory", 0777, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeFile(dir / "sheet.wk1", tallSheet());
    ::chmod((dir / "sheet.wk1").c_str(), 0644);
    if (c.oldMode) {
      writeFile(dir / "TABRIX.QVW", kOld);
      ::chmod((dir / "TABRIX.QVW").c_str(), *c.oldMode);
    }
    if (c.oldIsDirectory) std::filesystem::create_directory(dir / "TABRIX.QVW");
    std::vector<std::string> before = listDir(dir.path());
    ::chmod(dir.path().c_str(), c.dirMode);
    ChildOptions o;
    o.args = {"sheet.wk1"};
    o.asNobody = true;
    Child child = Child::onPipes(dir.path(), o);
    ASSERT_TRUE(child.started());
    child.closeInput();
    EXPECT_EQ(child.finish(), 1) << child.seen();
    EXPECT_EQ(child.seen(),
              "TABRIX, A Worksheet Import Program - by Pelandor\n\r"
              "Failed to open output file: TABRIX.QVW\n");
    ::chmod(dir.path().c_str(), 0700);
    EXPECT_EQ(listDir(dir.path()), before);
    if (c.oldMode) {
      EXPECT_EQ(readFile(dir / "TABRIX.QVW"), kOld);
    }
  }
}

}  // namespace
}  // namespace tabrix
