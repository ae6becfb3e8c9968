#pragma once
// Shared by the widget tests and the window tests above them: the built-in design tokens, and
// look-ups in a window's inspected elements.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "assets/embedded_assets.h"
#include "ui/preview/design_tokens.h"
#include "uikit/div.h"
#include "uikit/window.h"

namespace qm::widgets_test {

inline DesignTokens document_tokens() {
    auto tokens = load_design_tokens(assets::design_tokens_document());
    EXPECT_TRUE(tokens.has_value()) << tokens.error();
    return tokens.value_or(DesignTokens{});
}

// The element whose global id is `id` or ends with "/" + `id`.
inline std::optional<uikit::InspectedElement> find_inspected(
    const std::vector<uikit::InspectedElement>& elements, std::string_view id) {
    const std::string suffix = "/" + std::string(id);
    for (const auto& element : elements) {
        if (element.id == id ||
            (element.id.size() > suffix.size() && element.id.ends_with(suffix))) {
            return element;
        }
    }
    return std::nullopt;
}

// The root of a popup demo window: a light page holding the grey control at `anchor` that a
// popup opens from (ids "demo" and "anchor").
inline uikit::Div popup_demo_root(uikit::Bounds anchor) {
    uikit::Div root = uikit::div();
    root.id("demo").size_full().bg(uikit::rgb(0xF0F0F0));
    root.child(uikit::div()
                   .id("anchor")
                   .absolute()
                   .left(uikit::px(anchor.origin.x))
                   .top(uikit::px(anchor.origin.y))
                   .w(uikit::px(anchor.size.width))
                   .h(uikit::px(anchor.size.height))
                   .bg(uikit::rgb(0xDDDDDD)));
    return root;
}

}  // namespace qm::widgets_test
