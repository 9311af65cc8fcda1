#include "driver/range_text.h"

#include "driver/range_grammar.h"

namespace tabrix {

void parseRangeText(std::string_view text, RangeEntry& entry) {
  RangeTokens tokens = tokenizeRange(text);
  if (!tokens.end || tokens.startWithoutColumn) return;
  entry.endCol = tokens.end->column;
  entry.endRow = tokens.end->row();
  if (tokens.start) {
    entry.startCol = tokens.start->column;
    entry.startRow = tokens.start->row();
  }
}

}  // namespace tabrix
