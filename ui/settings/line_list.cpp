#include "ui/settings/line_list.h"

#include <utility>

#include "core/util/text.h"
#include "uikit/div.h"
#include "uikit/style.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::px;

constexpr std::string_view kLineListSeparator = "---";

// The drag preview's box.
constexpr float kLineDragRadius = 5;
constexpr float kLineDragPaddingY = 6;
constexpr float kLineDragPaddingX = 10;
constexpr float kLineDragTextSize = 12;

}  // namespace

std::vector<std::string> line_list_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t feed = text.find('\n', start);
        const std::size_t end = feed == std::string_view::npos ? text.size() : feed;
        std::string_view line = text.substr(start, end - start);
        if (feed != std::string_view::npos && !line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.emplace_back(line);
        if (feed == std::string_view::npos) {
            break;
        }
        start = feed + 1;
    }
    return lines;
}

std::string line_list_row_label(std::string_view text, std::uint8_t language) {
    if (trim_unicode(text) == kLineListSeparator) {
        return language == 2 ? "Separator" : "分隔线";
    }
    return std::string(text);
}

uikit::AnyElement render_settings_line_drag(const SettingsLineDrag& drag) {
    return uikit::AnyElement(
        uikit::div()
            .rounded(kLineDragRadius)
            .py(px(kLineDragPaddingY))
            .px_(px(kLineDragPaddingX))
            .shadow({uikit::BoxShadow{uikit::Rgba{0, 0, 0, 0.1f}, {0, 4}, 6, -1},
                     uikit::BoxShadow{uikit::Rgba{0, 0, 0, 0.1f}, {0, 2}, 4, -2}})
            .bg(drag.background)
            .text_size(px(kLineDragTextSize))
            .text_color(drag.text)
            .child(uikit::text(drag.label)));
}

}  // namespace qm
