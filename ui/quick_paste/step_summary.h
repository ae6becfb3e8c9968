#pragma once
// Two pieces of the overlay's detail preview: the compact list of a launcher item's steps (a
// header, one line per step with its icon, name and detail, the statistics label) and a decoded
// picture scaled down to fit a box, never enlarged, with rounded corners. UI thread only.

#include <map>
#include <string>

#include "ui/content/content_image.h"
#include "ui/content/content_model.h"
#include "ui/preview/design_tokens.h"
#include "ui/preview/theme_tokens.h"
#include "uikit/div.h"
#include "uikit/geometry.h"

namespace qm {

// The step icons of a loaded detail, by icon reference (ordered byte-wise).
using StepIconImages = std::map<std::string, ContentImage, std::less<>>;

// Appends the step list of `steps` to `parent`: icons from `icons` by exact reference, else the
// tokens' "list" icon tinted with the palette's text colour.
void render_step_summary_list(uikit::Div& parent, const StepPresentation& steps,
                              const StepIconImages& icons, const DesignTokens& tokens,
                              const ThemeTokens& palette, bool chinese);

// The size a picture of w x h is shown at in a box of max_width x max_height: scaled by
// min(W / w, H / h, 1); 0 x 0 for a size or box that is not usable.
uikit::Size fitted_preview_image_size(float width, float height, float max_width,
                                      float max_height);

// Appends the picture at its fitted size, corners rounded by 4.
void preview_image_element(uikit::Div& parent, const ContentImage& image, float max_width,
                           float max_height);

}  // namespace qm
