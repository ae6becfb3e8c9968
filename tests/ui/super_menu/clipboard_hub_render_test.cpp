// The clipboard hub as drawn offscreen: the card's place and size, the list and its rows, the
// preview of text, image, file-list and HTML items, an empty history, in the light and the dark
// theme and in both languages. The frames are also written to the test root as PNG files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/host/host_handle.h"
#include "core/util/image/rgba_image.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/test_root.h"
#include "tests/ui/super_menu/clipboard_hub_test_host.h"
#include "ui/theme/theme_colors.h"

namespace qm {
namespace {

using test::ClipboardHubHost;
using test::hub_clip;
using test::hub_text_clip;

struct Look {
    bool dark;
    UiLanguageCode language;
    std::string name;
};

const Look kLooks[] = {
    {false, UiLanguageCode::English, "light-en"},
    {true, UiLanguageCode::English, "dark-en"},
    {false, UiLanguageCode::Chinese, "light-zh"},
    {true, UiLanguageCode::Chinese, "dark-zh"},
};

// A 60 x 40 picture, red on its left half and blue on its right.
std::string two_colour_png() {
    RgbaImage image{60, 40, {}};
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            image.pixels +=
                x < 30 ? std::string("\xff\x00\x00\xff", 4) : std::string("\x00\x00\xff\xff", 4);
        }
    }
    return png_from_rgba(image).value_or("");
}

void save_frame(ClipboardHubHost& hub, const std::string& name) {
    const std::filesystem::path folder =
        std::filesystem::path(test::test_root()) / "super_menu_renders";
    std::filesystem::create_directories(folder);
    (void)hub.native().render_to_image().save_png((folder / (name + ".png")).string());
}

void fill_history(ClipboardHubHost& hub) {
    const std::filesystem::path images = hub.t.host.layout->root / "Image";
    std::filesystem::create_directories(images);
    std::ofstream(images / "shot.png", std::ios::binary) << two_colour_png();
    ClipRecord image = hub_clip("img", ClipKind::ImageClipItem, 1);
    image.image_path = (images / "shot.png").string();
    image.title = "shot.png";
    ClipRecord files = hub_clip("files", ClipKind::FileClipItem, 2);
    files.file_paths = {"/home/me/report.pdf", "/home/me/notes.txt"};
    ClipRecord html = hub_clip("html", ClipKind::HtmlClipItem, 3);
    html.body_text = "Bold words from a page";
    html.html_data = "<b>Bold</b> words from a page";
    hub.t.insert_clip(image);
    hub.t.insert_clip(files);
    hub.t.insert_clip(html);
    hub.t.insert_clip(hub_text_clip("text", "Meeting at 10:00, room 4", 4));
}

std::string text_of(const std::vector<uikit::InspectedElement>& drawn, ClipboardHubHost& hub,
                    std::string_view suffix) {
    const auto found = hub.element(drawn, suffix);
    return found && found->text ? *found->text : std::string("<none>");
}

void select(ClipboardHubHost& hub, std::size_t index) {
    hub.on_view([&](SuperMenuView& v, uikit::Context<SuperMenuView>& cx) {
        v.core.hub_selection = index;
        select_clipboard_hub_entry(v, cx);
    });
    ASSERT_TRUE(hub.wait_for_preview());
}

TEST(ClipboardHubRender, ItemsInEveryLook) {
    for (const Look& look : kLooks) {
        SCOPED_TRACE(look.name);
        const test::ScopedProcessLanguage language(look.language);
        const bool zh = look.language == UiLanguageCode::Chinese;
        ClipboardHubHost hub(look.dark);
        fill_history(hub);
        hub.open_clipboard_hub();
        const ThemeTokens& theme =
            look.dark ? hub.read().tokens.themes.dark : hub.read().tokens.themes.light;

        // Text item (the newest) selected.
        auto drawn = hub.inspect();
        const auto card = hub.element(drawn, "super-clipboard-hub");
        ASSERT_TRUE(card);
        // 800 x 720: 776 x 530, its left (400 - 420) clamped to 12, its top the bar bottom
        // (120) + 16; the list 0.4 of the width.
        EXPECT_EQ(card->bounds, (uikit::Bounds{{12, 136}, {776, 530}}));
        const auto list = hub.element(drawn, "super-clipboard-list");
        ASSERT_TRUE(list);
        EXPECT_FLOAT_EQ(list->bounds.size.width, 776 * 0.4f);
        const auto row0 = hub.element(drawn, "super-clip.0");
        const auto row1 = hub.element(drawn, "super-clip.1");
        ASSERT_TRUE(row0 && row1);
        EXPECT_EQ(row0->text, "1  Meeting at 10:00, room 4");
        EXPECT_EQ(row0->background, theme_color_rgba(theme.selected));
        EXPECT_EQ(row1->background, theme_color_rgba(theme.surface));
        EXPECT_GE(row0->bounds.size.height, 32);
        EXPECT_EQ(text_of(drawn, hub, "super-clipboard-preview"), "Meeting at 10:00, room 4");
        const std::string hint = zh ? "悬停 / ↑↓ 预览 · 单击或 Enter 粘贴并关闭 · Esc 关闭"
                                    : "Hover / ↑↓ preview · Click or Enter pastes and closes · "
                                      "Esc closes";
        bool hint_drawn = false;
        for (const auto& e : drawn) {
            hint_drawn = hint_drawn || (e.text && e.text->find(hint) != std::string::npos);
        }
        EXPECT_TRUE(hint_drawn);
        EXPECT_TRUE(hub.element(drawn, "super-clip-simulate"));
        EXPECT_FALSE(hub.element(drawn, "super-clip-open"));
        save_frame(hub, "clipboard-hub-text-" + look.name);

        // HTML item: its body text.
        select(hub, 1);
        drawn = hub.inspect();
        EXPECT_EQ(text_of(drawn, hub, "super-clipboard-preview"), "Bold words from a page");
        save_frame(hub, "clipboard-hub-html-" + look.name);

        // File list: one line per path; "open" offered, no typing.
        select(hub, 2);
        drawn = hub.inspect();
        EXPECT_EQ(text_of(drawn, hub, "super-clipboard-preview"),
                  "/home/me/report.pdf\n/home/me/notes.txt");
        EXPECT_TRUE(hub.element(drawn, "super-clip-open"));
        EXPECT_FALSE(hub.element(drawn, "super-clip-simulate"));
        save_frame(hub, "clipboard-hub-files-" + look.name);

        // Image: the picture alone, red then blue inside the pane.
        select(hub, 3);
        drawn = hub.inspect();
        const auto pane = hub.element(drawn, "super-clipboard-preview");
        ASSERT_TRUE(pane);
        EXPECT_FALSE(pane->text);
        const uikit::RgbaImage frame = hub.native().render_to_image();
        int first_red = -1;
        int first_blue = -1;
        const float scale = hub.native().scale_factor();
        for (int y = int(pane->bounds.origin.y * scale);
             y < int((pane->bounds.origin.y + pane->bounds.size.height) * scale); y += 2) {
            for (int x = int(pane->bounds.origin.x * scale);
                 x < int((pane->bounds.origin.x + pane->bounds.size.width) * scale); ++x) {
                const uikit::Rgba c = frame.color_at(x, y);
                if (first_red < 0 && c == uikit::Rgba{1, 0, 0, 1}) {
                    first_red = x;
                }
                if (first_blue < 0 && c == uikit::Rgba{0, 0, 1, 1}) {
                    first_blue = x;
                }
            }
        }
        EXPECT_GE(first_red, 0);
        EXPECT_GT(first_blue, first_red);
        save_frame(hub, "clipboard-hub-image-" + look.name);
    }
}

TEST(ClipboardHubRender, EmptyHistoryInEveryLook) {
    for (const Look& look : kLooks) {
        SCOPED_TRACE(look.name);
        const test::ScopedProcessLanguage language(look.language);
        const bool zh = look.language == UiLanguageCode::Chinese;
        ClipboardHubHost hub(look.dark);
        hub.open_clipboard_hub();
        const auto drawn = hub.inspect();
        EXPECT_EQ(text_of(drawn, hub, "super-clipboard-list"),
                  zh ? "暂无剪贴板条目" : "Clipboard is empty");
        EXPECT_EQ(text_of(drawn, hub, "super-clipboard-preview"),
                  zh ? "选择左侧条目预览" : "Select an item to preview");
        EXPECT_FALSE(hub.element(drawn, "super-clip.0"));
        save_frame(hub, "clipboard-hub-empty-" + look.name);
    }
}

// A small overlay: the card shrinks to the window and keeps its 12 px margin.
TEST(ClipboardHubRender, SmallWindowKeepsTheMargin) {
    const test::ScopedProcessLanguage language(UiLanguageCode::English);
    ClipboardHubHost hub(false, 600, 400);
    hub.open_clipboard_hub();
    const auto card = hub.element(hub.inspect(), "super-clipboard-hub");
    ASSERT_TRUE(card);
    // w = 576, h = 376; left clamped into [12, 12]; top 136 clamped into [12, 12].
    EXPECT_EQ(card->bounds, (uikit::Bounds{{12, 12}, {576, 376}}));
}

}  // namespace
}  // namespace qm
