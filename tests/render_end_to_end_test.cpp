// Numbers, dates and times in their display formats, through the real binary: the rows
// of TABRIX.QVW byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "run_tool.h"
#include "sheet_builder.h"

namespace tabrix {
namespace {

using fixture::runOnSheet;
using fixture::SheetBuilder;

std::string blanks(size_t n) { return std::string(n, ' '); }

TEST(RenderEndToEnd, NumbersInTheirFormats) {
  std::string sheet = SheetBuilder()
                          .bof()
                          .window1(9)
                          .colw1(6, 12)
                          // row 1: one number in each format
                          .number(0, 0, 3.14159, 0x02)
                          .number(1, 0, 12.5, 0x22)
                          .number(2, 0, 0.125, 0x31)
                          .integer(3, 0, 400)  // format 0xFF: fixed, no decimals
                          .number(4, 0, 123456789, 0xFF)
                          .number(5, 0, -12.5, 0x22)
                          .number(6, 0, 1234567.5, 0x42)
                          .number(7, 0, 12345, 0x12)
                          // row 2: a format-5 cell keeps the overflow of column A, and
                          // the cell after it still shows
                          .label(0, 1, "'overflowing")
                          .number(1, 1, 3.5, 0x50)
                          .integer(2, 1, 42)
                          // row 3: general cut and tidied, a negative too wide for the
                          // cut, and what cannot be shown
                          .number(0, 2, 12.345678, 0x71)
                          .number(1, 2, -123456789, 0x71)
                          .number(2, 2, 0.5, 0xFF)
                          .integer(3, 2, -25, 0x60)
                          .formula(4, 2, 1.5, 0x01)
                          .eof()
                          .str();
  auto run = runOnSheet(sheet, "A");
  ASSERT_EQ(run.status, 0) << run.console;
  ASSERT_TRUE(run.output);
  std::string expected;
  expected += "    3.14   $12.50     12.5%     400   1.2E+08 ($12.50) 1234567.50 1.23e+04\n";
  expected += "overflowing" + blanks(7) + "      42\n";
  expected += "12.34567  -1.2E+08     0.5" + blanks(10) + "     1.5\n";
  EXPECT_EQ(*run.output, expected);
}

TEST(RenderEndToEnd, DatesAndTimes) {
  std::string sheet = SheetBuilder()
                          .bof()
                          .window1(9)
                          .colw1(0, 10)
                          .number(0, 0, 186, 0x72)
                          .number(1, 0, 0.75, 0x78)
                          .number(2, 0, 721.0 / 1440, 0x7B)  // 12:01, not 12:00
                          .number(3, 0, 36526, 0x79)         // 2000: two characters over
                          .number(5, 0, -1, 0x72)
                          // row 2: wider than column A, so it starts at the row's start
                          .number(0, 1, 0.75, 0x77)
                          .integer(2, 1, 42)
                          .eof()
                          .str();
  auto run = runOnSheet(sheet, "A");
  ASSERT_EQ(run.status, 0) << run.console;
  ASSERT_TRUE(run.output);
  EXPECT_EQ(*run.output, "04-Jul-00 06:00 PM 12:01:00 01/01/2000" + blanks(8) + "********\n" +
                             "06:00:00 PM" + blanks(8) + "      42\n");
}

}  // namespace
}  // namespace tabrix
