// The bundled example: the committed worksheet is what its program writes, and its
// listing is the one the README shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "memory_run.h"
#include "run_tool.h"

namespace tabrix {
namespace {

using fixture::readFile;

TEST(Example, WorksheetIsWhatItsProgramWrites) {
  fixture::TempDir dir;
  std::string made = (dir / "made.wk1").string();
  ASSERT_EQ(std::system((std::string(TABRIX_MAKE_EXAMPLE) + " " + made).c_str()), 0);
  EXPECT_EQ(readFile(made), readFile(TABRIX_EXAMPLES "/example.wk1"))
      << "run make_example examples/example.wk1 and commit the file";
}

TEST(Example, ListingMatchesTheCommittedTextAndTheReadme) {
  fixture::TempDir dir;
  auto run = fixture::runTool(dir.path(), {TABRIX_EXAMPLES "/example.wk1"}, "a");
  ASSERT_EQ(run.status, 0);
  ASSERT_TRUE(run.output);
  std::string expected = readFile(TABRIX_EXAMPLES "/example.txt");
  EXPECT_EQ(*run.output, expected);
  EXPECT_NE(readFile(TABRIX_EXAMPLES "/../README.md").find(expected), std::string::npos)
      << "the README shows another listing of the example";
}

TEST(Example, CsvMatchesTheCommittedTextAndTheReadme) {
  std::string sheet = readFile(TABRIX_EXAMPLES "/example.wk1");
  Options options;
  options.format = OutputFormat::kCsv;
  auto run = fixture::runInMemory(sheet, options, "a");
  ASSERT_EQ(run.status, 0);
  ASSERT_TRUE(run.output);
  std::string expected = readFile(TABRIX_EXAMPLES "/example.csv");
  EXPECT_EQ(*run.output, expected);
  EXPECT_NE(readFile(TABRIX_EXAMPLES "/../README.md").find(expected), std::string::npos)
      << "the README shows another CSV of the example";

  // The real tool, scripted and through the dialogue: the same records, and the dialogue
  // shows exactly what it shows for the listing.
  fixture::TempDir dir;
  auto scripted = fixture::runTool(
      dir.path(), {"-f", "csv", "-r", "A", "-o", "-", TABRIX_EXAMPLES "/example.wk1"}, "");
  EXPECT_EQ(scripted.status, 0);
  EXPECT_EQ(scripted.console, expected);
  EXPECT_EQ(scripted.errors, "");
  auto dialogue =
      fixture::runTool(dir.path(), {"--format=csv", TABRIX_EXAMPLES "/example.wk1"}, "a");
  EXPECT_EQ(dialogue.status, 0);
  EXPECT_EQ(dialogue.output, expected);
  auto listing = fixture::runTool(dir.path(), {TABRIX_EXAMPLES "/example.wk1"}, "a");
  EXPECT_EQ(dialogue.console, listing.console);
}

TEST(Example, NamedRangesOfTheExample) {
  fixture::TempDir dir;
  auto run = fixture::runTool(dir.path(), {TABRIX_EXAMPLES "/example.wk1"}, "d");
  ASSERT_EQ(run.status, 0);
  // PRICES is B3..E8: the window starts at B, so the clock text that begins one character
  // left of B loses its first digit.
  EXPECT_EQ(*run.output,
            "    $12.50      400        12.5%1.23e+04\n"
            "    ($3.75)     -25  1234567.50     3.14\n"
            "             123.25         0.3   1.2E+08\n"
            " 04-Jul-87   04-Jul      Jul-87 07/04/87\n"
            "6:00:00 PM 12:01 PM    18:00:00    06:00\n"
            "     41.25 in stock                07/04\n");
}

}  // namespace
}  // namespace tabrix
