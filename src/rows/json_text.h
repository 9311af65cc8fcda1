// Texts and numbers as JSON writes them. Every text becomes valid UTF-8: with a character
// set each byte from 0x80 on is its character in the set; without one each such byte is
// the character of the same number (U+0080 to U+00FF), so that every byte can be
// recovered. Control characters, the quote and the backslash are escaped.
#pragma once

#include <string>
#include <string_view>

#include "platform/charset.h"

namespace tabrix {

// Appends `bytes` as a JSON string, quotes included.
void appendJsonString(std::string& out, std::string_view bytes, const CharsetTable* charset);

// Appends the shortest text that reads back to `value` (JSON's number grammar), or null
// for a value JSON has no number for (not a number, an infinity).
void appendJsonNumber(std::string& out, double value);

}  // namespace tabrix
