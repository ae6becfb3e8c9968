#include "ui/widgets/text_measure.h"

#include <string>

#include "uikit/text_system.h"

namespace qm::widgets {

float measure_text_width(uikit::Window& window, std::string_view text, std::string_view family,
                         float font_size) {
    uikit::TextRun run;
    run.len = text.size();
    run.font =
        uikit::Font{std::string(family), uikit::FontWeight::Normal, uikit::FontStyle::Normal};
    return window.text_system().shape_line(text, font_size, {&run, 1}).width();
}

}  // namespace qm::widgets
