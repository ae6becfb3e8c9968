// The quick-paste overlay speaks one language at a time: every text it lays out in each of its
// states (rows of text, files and a colour with the active row's actions, the keyboard and the
// mouse hints, the sequential-paste banner, the empty list, a failed action, the detail preview
// of a text, of files, loading and failed) is in the UI language, in English and in Chinese,
// and after a live switch the open overlay redraws in the new one. Its window title, which the
// X server shows, is checked as its function makes it.

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/one_language.h"
#include "tests/ui/quick_paste/overlay_render_test_support.h"
#include "ui/native/native_host.h"
#include "ui/quick_paste/detail_preview_render.h"
#include "ui/quick_paste/overlay_render.h"

namespace qm::quick_paste_one_language {
namespace {

using namespace overlay_render_test;

// The rows' texts and paths: the user's, shown as they are.
const std::vector<std::string> kContent = {
    "alpha note", "beta note", "/home/user/report.pdf", "report.pdf", "/home/user/photo.png",
    "photo.png",  "#3e7cf0",   "full text of alpha"};

uikit::Task<void> unfinished_load() {
    co_return;
}

// A picture's file name for a state: its words joined by dashes.
std::string picture_name(std::string_view where) {
    std::string name = "one-language-";
    for (const char c : where)
        name += (std::isalnum(static_cast<unsigned char>(c)) != 0) ? c : '-';
    return name + ".png";
}

class OneLanguageQuickPaste : public OverlayWindowFixture,
                              public ::testing::WithParamInterface<UiLanguageCode> {
protected:
    void SetUp() override {
        open_overlay({900, 640});
        with_overlay([this](QuickPasteOverlay& overlay) {
            overlay.overlay_hwnd = host_window_handle(window());
        });
    }
    static Json rows() {
        return Json::array({text_row("a", "alpha note"), text_row("b", "beta note", true),
                            file_row("f", {"/home/user/report.pdf", "/home/user/photo.png"}, 2),
                            text_row("c", "#3e7cf0")});
    }
    static Json with_preview(Json state) {
        state["previewWidthPx"] = 360;
        return state;
    }
    void expect_drawn(test::DrawnTexts& drawn, std::string_view where) {
        settle();
        drawn.expect_one_language(std::string("quick paste: ") + std::string(where), kContent);
        // The English pictures, to look at for cut or overlapping texts (144 dpi under
        // QT_SCALE_FACTOR=1.5).
        if (!process_ui_is_chinese())
            save(image(), picture_name(where));
    }
    void set_detail(std::optional<DetailPreview> detail, std::optional<std::string> error = {},
                    bool loading = false) {
        with_overlay([&](QuickPasteOverlay& overlay) {
            overlay.detail_preview = std::move(detail);
            overlay.detail_preview_error = std::move(error);
            overlay.preview_task.reset();
            if (loading)
                overlay.preview_task.emplace(unfinished_load());
        });
    }

    ScopedOverlayLanguage language_{GetParam()};
};

TEST_P(OneLanguageQuickPaste, EveryStateOfTheOverlayIsInTheUiLanguage) {
    test::DrawnTexts drawn;
    show(overlay_state(rows(), 0));
    expect_drawn(drawn, "rows with the first one's actions and the keyboard hint");
    show(overlay_state(rows(), 2));
    expect_drawn(drawn, "the files row active");
    Json mouse = overlay_state(rows(), 1);
    mouse["overlayHint"] = "滚轮切换 · 松开后退键粘贴 · 右键 / Esc 取消";
    mouse["hoverCancel"] = true;
    show(mouse);
    expect_drawn(drawn, "the mouse hint over a cancelling pointer");
    Json sequential_paste = overlay_state(rows(), 0);
    sequential_paste["fifoArmed"] = true;
    sequential_paste["fifoRemainingCount"] = 2;
    sequential_paste["fifoTotalCount"] = 4;
    show(sequential_paste);
    expect_drawn(drawn, "sequential paste armed");
    show(overlay_state(Json::array()));
    expect_drawn(drawn, "empty list");
    show(overlay_state(rows(), 0));
    with_overlay([](QuickPasteOverlay& overlay) {
        overlay.last_action_error = std::string(process_ui_text(
            "找不到可接收输入的目标窗口。", "No window to receive the input was found."));
    });
    expect_drawn(drawn, "a failed action");
    with_overlay([](QuickPasteOverlay& overlay) { overlay.last_action_error.reset(); });

    // The detail preview.
    show(with_preview(overlay_state(rows(), 0)));
    DetailPreview text;
    text.preview_text = "full text of alpha";
    text.has_body_text = true;
    set_detail(text);
    expect_drawn(drawn, "text preview");
    show(with_preview(overlay_state(rows(), 2)));
    DetailPreview files;
    files.file_paths = {"/home/user/report.pdf", "/home/user/photo.png"};
    set_detail(files);
    expect_drawn(drawn, "file preview");
    set_detail(std::nullopt, std::nullopt, true);
    expect_drawn(drawn, "preview loading");
    set_detail(std::nullopt, std::string(process_ui_text("找不到该条目。", "Item not found.")));
    expect_drawn(drawn, "preview failed");
}

TEST_P(OneLanguageQuickPaste, AnOpenOverlayFollowsALiveSwitch) {
    test::DrawnTexts drawn;
    show(overlay_state(rows(), 0));
    expect_drawn(drawn, "rows before the switch");
    // As the settings change stores it: the setting and its resolution.
    (void)store_process_ui_language(
        GetParam() == UiLanguageCode::English ? UiLanguageCode::Chinese : UiLanguageCode::English,
        nullptr);
    with_overlay([](QuickPasteOverlay&) {});
    expect_drawn(drawn, "rows after the switch");
    show(overlay_state(Json::array()));
    expect_drawn(drawn, "empty list after the switch");
}

TEST_P(OneLanguageQuickPaste, TheWindowTitleIsInTheUiLanguage) {
    const std::string title = quick_paste_window_title(process_ui_is_chinese());
    if (GetParam() == UiLanguageCode::English)
        EXPECT_FALSE(test::has_cjk(title)) << title;
    else
        EXPECT_TRUE(title.ends_with("便捷粘贴")) << title;
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, OneLanguageQuickPaste,
                         ::testing::Values(UiLanguageCode::English, UiLanguageCode::Chinese),
                         [](const ::testing::TestParamInfo<UiLanguageCode>& p) {
                             return p.param == UiLanguageCode::English ? "English" : "Chinese";
                         });

}  // namespace
}  // namespace qm::quick_paste_one_language
