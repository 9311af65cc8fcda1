// Numeric values as text in a cell's display format, written at the row image's writing
// position.
#pragma once

#include <cstdint>
#include <string_view>

#include "rows/row_image.h"

namespace tabrix {

// Writes x as the format byte says, in a column of width w (0..255).
void renderNumber(RowImage& row, uint8_t format, int w, double x);
// The calendar dates and clock times of the special sub-codes 2..4 and 7..14.
void renderDateTime(RowImage& row, uint8_t format, int w, double x);

}  // namespace tabrix
