#pragma once
// Shared pieces of the offscreen tests of the editor's pages: the built-in design tokens, a
// stepped clock, the folder for the pictures they write, and lookups in a window's inspection.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "assets/embedded_assets.h"
#include "tests/support/test_root.h"
#include "ui/preview/design_tokens.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm::pages_test {

inline DesignTokens pages_tokens() {
    auto tokens = load_design_tokens(assets::design_tokens_document());
    EXPECT_TRUE(tokens.has_value()) << tokens.error();
    return tokens.value_or(DesignTokens{});
}

// The folder of the pages' pictures under the test root.
inline std::filesystem::path pages_picture_dir() {
    std::filesystem::path dir = std::filesystem::path(test::test_root()) / "editor-pages";
    std::filesystem::create_directories(dir);
    return dir;
}

// A clock that moves only when the test says so.
class PagesClock {
public:
    explicit PagesClock(uikit::App& app) : now_(std::chrono::steady_clock::now()) {
        app.set_clock([this] { return now_; });
    }
    void advance(std::chrono::milliseconds by) { now_ += by; }
    uikit::Instant now() const { return now_; }

private:
    uikit::Instant now_;
};

// The first inspected element whose global id ends with `suffix` (the last path segments).
inline std::optional<uikit::InspectedElement> find_element(
    const std::vector<uikit::InspectedElement>& elements, std::string_view suffix) {
    for (const auto& element : elements) {
        const std::string& id = element.id;
        if (id == suffix || (id.size() > suffix.size() && id.ends_with(suffix) &&
                             id[id.size() - suffix.size() - 1] == '/')) {
            return element;
        }
    }
    return std::nullopt;
}

// Every text drawn in the window, in paint order.
inline std::vector<std::string> drawn_texts(const std::vector<uikit::InspectedElement>& elements) {
    std::vector<std::string> texts;
    for (const auto& element : elements) {
        if (element.text) {
            texts.push_back(*element.text);
        }
    }
    return texts;
}

}  // namespace qm::pages_test
