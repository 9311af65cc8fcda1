// Sheets whose cell records are shuffled (column by column, reversed, at random) against
// the same records put into row order by a stable sort, so that records of one cell keep
// their order: converted from a file, from a pipe and from memory, each listing must be
// the row-order file's, byte for byte, and every fault report must be shown once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "failing_source.h"
#include "fed_pipe.h"
#include "memory_run.h"
#include "run_tool.h"
#include "same_text.h"
#include "sheet_builder.h"

namespace tabrix {
namespace {

using fixture::SheetBuilder;

// One cell record, with the address it is sorted by.
struct Record {
  int16_t row, col;
  std::string bytes;
};

uint64_t mix(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  return x ^ (x >> 33);
}

template <typename Build>
std::string recordOf(Build build) {
  SheetBuilder b;
  build(b);
  return b.str();
}

// The records of one cell: every type and format, long labels, formulas whose value is
// reported (denormal), zeroed without a report (not a number, above 1e99) or followed by
// their string, cells written twice, records longer than their layout, cells outside
// the sheet.
void addCell(std::vector<Record>& out, int16_t row, int16_t col) {
  uint64_t h = mix(static_cast<uint64_t>(row) << 16 | static_cast<uint16_t>(col));
  uint8_t format = static_cast<uint8_t>((h >> 20) % 5 | 0x10 * ((h >> 24) % 8));
  double x = static_cast<double>(static_cast<int64_t>(h >> 32) % 2000000) / 64.0;
  auto add = [&](auto build) { out.push_back({row, col, recordOf(build)}); };
  switch (h % 16) {
    case 0: add([&](SheetBuilder& b) { b.label(col, row, "'left"); }); break;
    case 1: add([&](SheetBuilder& b) { b.label(col, row, "\"right"); }); break;
    case 2: add([&](SheetBuilder& b) { b.label(col, row, "^mid"); }); break;
    case 3: add([&](SheetBuilder& b) { b.label(col, row, "\\-="); }); break;
    case 4:  // runs on over the columns to its right, cut at 240 characters
      add([&](SheetBuilder& b) { b.label(col, row, "'" + std::string(250, static_cast<char>('a' + row % 26))); });
      break;
    case 5: add([&](SheetBuilder& b) { b.blank(col, row); }); break;
    case 6: add([&](SheetBuilder& b) { b.integer(col, row, static_cast<int16_t>(h >> 40), format); }); break;
    case 7: add([&](SheetBuilder& b) { b.number(col, row, x, format); }); break;
    case 8: add([&](SheetBuilder& b) { b.number(col, row, 30000.0 + x / 1e6, 0x72); }); break;
    case 9: add([&](SheetBuilder& b) { b.formula(col, row, x, format); }); break;
    case 10: add([&](SheetBuilder& b) { b.formulaBits(col, row, 0x000000000000ABCDull); }); break;
    case 11: {
      // Not a number, 1e100, -0, the infinities, +0, the cap itself and the next value
      // above it.
      constexpr uint64_t kBits[] = {0x7FF8000000000000ull, 0x54B249AD2594C37Dull,
                                    0x8000000000000000ull, 0x7FF0000000000000ull,
                                    0xFFF0000000000000ull, 0,
                                    0x547D42AEA2879F2Eull, 0x547D42AEA2879F2Full};
      uint64_t bits = kBits[(h >> 8) % std::size(kBits)];
      add([&](SheetBuilder& b) { b.formulaBits(col, row, bits, 0x02); });
      break;
    }
    case 12:  // a formula and its string result
      add([&](SheetBuilder& b) { b.formula(col, row, 0.0, 0x71); });
      add([&](SheetBuilder& b) { b.string(col, row, "text" + std::to_string(col)); });
      break;
    case 13:  // the same cell twice: the later record is the one shown
      add([&](SheetBuilder& b) { b.label(col, row, "'first text, long"); });
      add([&](SheetBuilder& b) { b.number(col, row, x, 0x01); });
      break;
    case 14: {  // more bytes than the layout holds, skipped
      std::string number = recordOf([&](SheetBuilder& b) { b.number(col, row, x, 0x02); });
      std::string data = number.substr(4) + std::string(300 + h % 200, '\xEE');
      add([&](SheetBuilder& b) { b.raw(14, SheetBuilder::Bytes(data.begin(), data.end())); });
      break;
    }
    default:  // outside the sheet: left out, however it is stored
      add([&](SheetBuilder& b) { b.label(300, row, "'far"); });
      add([&](SheetBuilder& b) { b.label(col, -1 - row, "'above"); });
      break;
  }
}

std::vector<Record> cellsInRowOrder(int rows, int cols, int repeats) {
  std::vector<Record> records;
  for (int16_t r = 0; r < rows; ++r)
    for (int16_t c = 0; c < cols; ++c)
      for (int i = 0; i < repeats; ++i) addCell(records, r, c);
  return records;
}

std::string sheetOf(const std::vector<Record>& records, int cols) {
  SheetBuilder b;
  b.bof().window1(7);
  for (int16_t c = 0; c < cols; c += 3) b.colw1(c, static_cast<uint8_t>(c % 5 == 0 ? 0 : 4 + c % 13));
  b.name("PART", 1, 2, 5, 40);
  std::string bytes = b.str();
  for (const Record& r : records) bytes += r.bytes;
  return bytes + SheetBuilder().name("LATE", 0, 0, 1, 1).eof().str();
}

std::vector<Record> stableRowOrder(std::vector<Record> records) {
  std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
    return a.row != b.row ? a.row < b.row : a.col < b.col;
  });
  return records;
}

// Runs the tool on `bytes` read from a pipe on its descriptor 3.
fixture::ToolRun runFromPipe(const std::string& bytes, const std::string& keys) {
  fixture::TempDir dir;
  return fixture::runTool(dir.path(), {"/dev/fd/3"}, keys, {}, [&bytes] {
    fixture::FedPipe pipe = fixture::feedPipe(bytes);
    if (pipe.fd < 0) ::_exit(123);
    ::dup2(pipe.fd, 3);
    ::close(pipe.fd);
  });
}

// The cells named by the fault reports of a console text, sorted.
std::vector<std::string> reports(const std::string& console) {
  std::vector<std::string> cells;
  for (size_t at = console.find("Denormal: Cell "); at != std::string::npos;
       at = console.find("Denormal: Cell ", at + 1))
    cells.push_back(console.substr(at, console.find('\n', at) - at));
  std::sort(cells.begin(), cells.end());
  return cells;
}

TEST(OutOfOrderDiff, ShuffledSheetsListAsTheirRecordsInRowOrder) {
  struct Case {
    const char* what;
    int rows, cols;
    int repeats;  // records of each cell, one after the other
    const char* key;
  } cases[] = {
      {"a few cells", 6, 5, 1, "A"},
      {"more than one read buffer, a named range", 90, 40, 1, "C"},
      {"more than the blocks of the second reading", 600, 256, 1, "A"},
      {"one row of more records than are merged row by row", 1, 256, 300, "A"},
  };
  const char* orders[] = {"column by column", "reversed", "random",
                          "column by column, cut by cells of other columns",
                          "column by column, other records between",
                          "column by column, then at random"};
  // A record that no reading acts on: between two cell records it breaks their run.
  const std::string filler =
      recordOf([](SheetBuilder& b) { b.raw(0x64, SheetBuilder::Bytes{1, 2, 3}); });
  for (const Case& c : cases) {
    std::vector<Record> rowOrder = cellsInRowOrder(c.rows, c.cols, c.repeats);
    for (const char* order : orders) {
      SCOPED_TRACE(std::string(c.what) + ", " + order);
      std::vector<Record> shuffled = rowOrder;
      if (order != orders[1] && order != orders[2]) {
        std::stable_sort(shuffled.begin(), shuffled.end(),
                         [](const Record& a, const Record& b) { return a.col < b.col; });
      }
      const size_t n = shuffled.size();
      if (order == orders[1]) {
        std::reverse(shuffled.begin(), shuffled.end());
      } else if (order == orders[2]) {
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(c.rows));
      } else if (order == orders[3]) {
        for (size_t i = 0; i < n; i += 37) std::swap(shuffled[i], shuffled[i * 7919 % n]);
      } else if (order == orders[4]) {
        for (size_t i = 0; i < n; i += 45) shuffled[i].bytes += filler;
      } else if (order == orders[5]) {
        std::shuffle(shuffled.begin() + n / 2, shuffled.end(), std::mt19937(c.cols));
      }
      std::string sheet = sheetOf(shuffled, c.cols);
      std::string sorted = sheetOf(stableRowOrder(shuffled), c.cols);
      fixture::SheetRun expected = fixture::runOnSheet(sorted, c.key);
      ASSERT_EQ(expected.status, 0);
      ASSERT_TRUE(expected.output);
      ASSERT_FALSE(reports(expected.console).empty());

      fixture::SheetRun fromFile = fixture::runOnSheet(sheet, c.key);
      fixture::ToolRun fromPipe = runFromPipe(sheet, c.key);
      fixture::MemoryRun inMemory = fixture::runInMemory(sheet, c.key);
      for (const fixture::ToolRun* run : {static_cast<fixture::ToolRun*>(&fromFile), &fromPipe}) {
        EXPECT_EQ(run->status, 0);
        ASSERT_TRUE(run->output);
        EXPECT_PRED_FORMAT2(fixture::SameText, *run->output, *expected.output);
        EXPECT_EQ(reports(run->console), reports(expected.console));
        EXPECT_EQ(run->errors, "");
      }
      EXPECT_EQ(inMemory.status, 0);
      ASSERT_TRUE(inMemory.output);
      EXPECT_PRED_FORMAT2(fixture::SameText, *inMemory.output, *expected.output);
      EXPECT_EQ(reports(inMemory.shown), reports(expected.console));
    }
  }
}

class UnreadableFiles : public FileSystem {
 public:
  explicit UnreadableFiles(const std::string& sheet) : sheet_(sheet) {}
  std::unique_ptr<ByteSource> openWorksheet(const std::string&) override {
    return std::make_unique<fixture::UnreadableAgainSource>(std::span<const uint8_t>(
        reinterpret_cast<const uint8_t*>(sheet_.data()), sheet_.size()));
  }
  std::unique_ptr<OutputFile> createOutput(const std::string&) override {
    return std::make_unique<Watched>(committed);
  }
  bool committed = false;

 private:
  struct Watched : StringOutput {
    explicit Watched(bool& flag) : flag_(flag) {}
    bool commit() override { return flag_ = true; }
    bool& flag_;
  };
  std::string sheet_;
};

TEST(OutOfOrderDiff, ARecordThatCannotBeReadAgainFailsTheRun) {
  std::string sheet = SheetBuilder().bof().label(1, 0, "'b").label(0, 0, "'a").eof().str();
  UnreadableFiles files(sheet);
  fixture::ScriptedConsole console("A");
  int status = runImport(std::vector<std::string>{"sheet.wk1"}, console, files);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(console.failed, "Failed to read worksheet file: sheet.wk1: " +
                                std::string(std::strerror(EIO)) + "\n");
  EXPECT_FALSE(files.committed);
}

}  // namespace
}  // namespace tabrix
