#pragma once
// Key-downs delivered to a benchmark's window as the platform delivers them.

#include <cstdlib>
#include <string>
#include <string_view>

#include "uikit/app.h"
#include "uikit/keystroke.h"
#include "uikit/window.h"

namespace qm::bench {

// One key-down of `stroke` (not a repeat) in `window`.
inline void key_down(uikit::App& app, const uikit::AnyWindowHandle& window,
                     const uikit::Keystroke& stroke) {
    (void)window.update(app, [&](uikit::Window& w, uikit::App& a) {
        w.dispatch_input(uikit::KeyDownEvent{stroke, false}, a);
    });
}

// `text` typed as one key whose key and character are both `text`.
inline void type_key(uikit::App& app, const uikit::AnyWindowHandle& window, std::string_view text) {
    uikit::Keystroke stroke;
    stroke.key = std::string(text);
    stroke.key_char = std::string(text);
    key_down(app, window, stroke);
}

// The keystroke written as `keystroke` ("ctrl-b"); one that does not parse ends the benchmark.
inline void press_key(uikit::App& app, const uikit::AnyWindowHandle& window,
                      std::string_view keystroke) {
    const auto parsed = uikit::parse_keystroke(keystroke);
    if (!parsed)
        std::abort();
    key_down(app, window, *parsed);
}

}  // namespace qm::bench
