#include "render/render.h"

namespace tabrix {

void renderNumber(RowImage&, uint8_t, int, double) {}
void renderDateTime(RowImage&, uint8_t, int, double) {}

}  // namespace tabrix
