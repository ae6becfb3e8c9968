// The visual rich editor on a real X server (scripts/with-xvfb): an HTML item opened in the
// editor window shows its Visual page; a click puts the caret into the document canvas, xdotool
// types a word there, Shift+Left selects it, Ctrl+B makes it bold and Ctrl+S saves: the item's
// stored HTML then holds the typed word in bold. Nothing sleeps: every wait processes events
// until its condition holds.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/x11_witness.h"
#include "tests/ui/editor/editor_desktop_test_support.h"
#include "tests/ui/widgets/widgets_test_support.h"
#include "ui/editor/editor_window.h"
#include "ui/editor/editor_windows.h"
#include "ui/html_document/html_scanner.h"
#include "ui/native/native_tasks.h"
#include "uikit/app.h"

namespace qm {
namespace {

using uikit::Context;
using uikit::Window;

class RichEditorDesktopTest : public editor_test::EditorDesktopFixture {
protected:
    void SetUp() override {
        ClipRecord record = test::test_clip("h1", ClipKind::HtmlClipItem);
        record.html_data = "<p>start</p>";
        record.body_text = "start";
        host_.insert(record);
        EditorDesktopFixture::SetUp();
    }

    // The centre of element `id` in the X window's device pixels, once it is drawn.
    std::optional<std::pair<int, int>> centre_of(std::string_view id) {
        std::optional<std::pair<int, int>> at;
        (void)wait_for([&] {
            (void)editors_->windows().back().update(app_, [&](EditorWindow&, Window& w,
                                                              Context<EditorWindow>&) {
                const auto found = widgets_test::find_inspected(w.inspect(), id);
                if (found) {
                    const uikit::Point p = found->bounds.center();
                    const float scale = w.scale_factor();
                    at = std::pair{static_cast<int>(p.x * scale), static_cast<int>(p.y * scale)};
                }
            });
            return at.has_value();
        });
        return at;
    }
    bool click(std::uint32_t window, std::string_view id) {
        const auto at = centre_of(id);
        if (!at)
            return false;
        return test::command_succeeds("xdotool mousemove --window " + std::to_string(window) + " " +
                                      std::to_string(at->first) + " " + std::to_string(at->second) +
                                      " click 1");
    }
};

TEST_F(RichEditorDesktopTest, TypedWordMadeBoldIsSavedInTheHtml) {
    ASSERT_EQ(editors_->open(EditorItemKey{false, "h1"}, tokens_, false), std::nullopt);
    const std::uint32_t id = loaded_window();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(click(id, "editor-rich-tab"));
    ASSERT_TRUE(click(id, "rich-document"));
    ASSERT_TRUE(test::command_succeeds("xdotool key --delay 30 ctrl+End"));
    ASSERT_TRUE(test::command_succeeds("xdotool type --delay 30 -- ' bold'"));
    ASSERT_TRUE(test::command_succeeds(
        "xdotool key --delay 30 shift+Left shift+Left shift+Left shift+Left ctrl+b ctrl+s"));
    ASSERT_TRUE(wait_for([&] {
        const std::optional<std::string> html = host_.read("h1").html_data;
        return html && html->find("bold") != std::string::npos && *html != "<p>start</p>";
    })) << host_.read("h1").html_data.value_or("(none)");

    const HtmlEditDocument saved = make_html_document(*host_.read("h1").html_data);
    bool bold_word = false;
    bool plain_start = false;
    for (const HtmlTextRun& run : saved.runs) {
        bold_word = bold_word || (run.text == "bold" && run.style.bold);
        plain_start = plain_start || (run.text.starts_with("start") && !run.style.bold);
    }
    EXPECT_TRUE(bold_word) << saved.source;
    EXPECT_TRUE(plain_start) << saved.source;
}

}  // namespace
}  // namespace qm
