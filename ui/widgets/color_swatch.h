#pragma once
// The swatch that shows one colour: a bordered box with the transparency checkerboard under the
// colour, so a translucent colour shows the cells through it.

#include "uikit/color.h"
#include "uikit/div.h"

namespace qm::widgets {

// A swatch `width` x `height` px, neither growing nor shrinking, 1 px border in `border`, corner
// radius `radius`, clipped; inside, the checkerboard of `cell_size` cells and over it the colour,
// both with radius max(radius - 1, 0).
uikit::Div color_swatch(uikit::Hsla color, uikit::Hsla border, float width, float height,
                        float radius, float cell_size);

}  // namespace qm::widgets
