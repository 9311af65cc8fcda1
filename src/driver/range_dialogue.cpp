#include "driver/range_dialogue.h"

#include <cstdio>
#include <optional>
#include <string>

#include "driver/range_choice.h"
#include "driver/range_text.h"

namespace tabrix {
namespace {

// A range name comes from the file: its control bytes are never sent to the terminal.
void listRanges(const RangeTable& ranges, Dialogue& dialogue, const CharsetTable* charset) {
  dialogue.show("\n\rThe valid ranges are:\n\r");
  for (int i = 0; i < ranges.count; ++i) dialogue.show(rangeLine(ranges, i, charset) + "\n\r");
}

}  // namespace

bool chooseRange(RangeTable& ranges, Dialogue& dialogue, Reporter& reporter,
                 const CharsetTable* charset) {
  listRanges(ranges, dialogue, charset);
  char prompt[64];
  std::snprintf(prompt, sizeof prompt, "\n\rEnter the range to read (%c-%c)", 'A',
                'A' + ranges.count - 1);
  int index;
  do {
    dialogue.show(prompt);
    int key = dialogue.readKey();
    if (key < 0) {
      reporter.fail("\nInput ended before a range was chosen\n");
      return false;
    }
    if (key >= 'a' && key <= 'z') key = key - 'a' + 'A';
    index = key - 'A';
  } while (index < 0 || index >= ranges.count);
  ranges.chosen = index;

  if (index == 1) {
    dialogue.show("\n\n\rEnter the range: ");
    std::optional<std::string> typed = dialogue.readWord(false);
    if (!typed) {
      reporter.fail("\nInput ended before a range was typed\n");
      return false;
    }
    parseRangeText(*typed, ranges.slots[1]);
  }
  dialogue.show("\n\rReading the file ...");
  dialogue.flush();
  return true;
}

}  // namespace tabrix
