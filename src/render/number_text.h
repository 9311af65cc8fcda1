// The fast way to the texts of printf's number conversions: std::to_chars where its
// digits are the ones printf would print, so that a caller can fall back to snprintf for
// everything else and get the same text either way.
#pragma once

#include <cstddef>

namespace tabrix {

// Writes the text of printf's "%*.*f" (conversion 'f'), "%*.*e" ('e') or "%*.*G" ('G')
// of x with this field width and precision into out, without a NUL, and returns its
// length. Expects what printf gets from the renderers: a width of 0 or more, a precision
// of 0 or more (at least 1 for 'G'), the default rounding mode. Returns -1, having
// written nothing, when it cannot give printf's text: a value that is not finite, a text
// longer than room, a conversion it does not know.
int fastNumberText(char conversion, char* out, size_t room, int width, int precision, double x);

}  // namespace tabrix
