#pragma once
// The small icons of item bodies (a file glyph, the step list's "list" glyph): the design
// tokens' icon map names an embedded SVG file for each icon name; the element draws it tinted.
// The parsed sources are kept once per file for the whole app, so that the UI kit's raster
// cache (keyed by the source's id) serves every frame.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "ui/preview/design_tokens.h"
#include "uikit/app.h"
#include "uikit/color.h"
#include "uikit/element.h"
#include "uikit/svg.h"

namespace qm {

// The app-wide cache of the embedded icon sources (an App global), by file name. A file that
// is not embedded or does not parse is remembered as absent.
class ContentIconSources {
public:
    // The source of the embedded file `file`, parsed on first use.
    std::optional<uikit::SvgSource> source(std::string_view file);

private:
    std::map<std::string, std::optional<uikit::SvgSource>, std::less<>> sources_;
};

// The source of the embedded icon file `file` from the app's cache (made on first use).
std::optional<uikit::SvgSource> content_icon_source(uikit::App& app, std::string_view file);

// The embedded SVG file `file` as a `size` x `size` px element that does not shrink, drawn in
// `color` (nothing drawn in its box when the file is not embedded).
uikit::AnyElement embedded_icon_element(std::string file, uikit::Rgba color, float size);

// The icon named `name` in the tokens' icon map as a `size` x `size` px SVG element that does
// not shrink, drawn in `color`; nothing when the map lacks the name. An icon file that is not
// embedded draws nothing in its box.
std::optional<uikit::AnyElement> token_icon(const DesignTokens& tokens, std::string_view name,
                                            uikit::Rgba color, float size);

}  // namespace qm
