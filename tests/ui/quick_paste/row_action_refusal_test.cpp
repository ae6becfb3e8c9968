// The overlay over a host that refuses the row action a click starts: the refusal's text goes to
// an error toast under the overlay's title in the UI language, the overlay keeps the text and
// frees the action bar, and the next click reaches the host again. A real host refuses only on
// its own terms; this one refuses on demand and records what the overlay asked.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/content/image_holders.h"
#include "ui/quick_paste/overlay_row_action_run.h"
#include "ui/quick_paste/quick_paste_host.h"
#include "ui/quick_paste/quick_paste_overlay.h"
#include "ui/quick_paste/shortcut_row_actions.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm::test {
namespace {

struct ShownToast {
    std::string message;
    std::string kind;
    std::string title;
};

// Shows the state it is given and answers every row action with `row_action_answer`; the reads
// the overlay makes on the side (details, pictures, placement) are refused, and the window steps
// do nothing.
class RefusingQuickPasteHost final : public QuickPasteHost {
public:
    Json shown_state;
    bool chinese = false;
    Json row_action_answer = Json{{"ok", false}, {"error", "the target window is gone"}};
    mutable std::vector<Json> row_actions;
    mutable std::vector<ShownToast> toasts;

    Json state() const override { return shown_state; }
    bool ui_language_is_chinese() const override { return chinese; }
    OperationResult<Json> item_detail(const Json&) const override {
        return std::unexpected(OperationError{.message = "no detail here"});
    }
    Expected<QuickPasteImageBytes, std::string> item_image(std::string_view) const override {
        return std::unexpected(std::string("no picture here"));
    }
    Json overlay_request(const Json&) const override { return Json{{"ok", false}}; }
    Json row_action(const Json& request,
                    const std::shared_ptr<const std::atomic<bool>>&) const override {
        row_actions.push_back(request);
        return row_action_answer;
    }
    void show_toast(std::string_view message, std::string_view kind, std::string_view title,
                    std::int32_t) const override {
        toasts.push_back({std::string(message), std::string(kind), std::string(title)});
    }
    std::optional<OverlayThemeUpdate> read_user_theme(OverlayThemeState&, bool,
                                                      bool) const override {
        return std::nullopt;
    }
    uikit::WindowOptions window_options() const override { return {}; }
    Expected<void, std::string> present(QuickPasteOverlayPresenter&, uikit::Window&, const Json&,
                                        bool) const override {
        return {};
    }
    void follow(QuickPasteOverlayPresenter&, uikit::Window&, const Json&) const override {}
    void post_hide(uikit::Window&) const override {}
};

// A visible session of one link row, which offers an open action on key 1.
Json link_row_state() {
    Json row{{"id", "c0"},
             {"kind", "TextClipItem"},
             {"displayText", "see https://x.test/"},
             {"contentRevision", Json::array({0, 1})}};
    return Json{{"visible", true},          {"activeIndex", 0},     {"items", Json::array({row})},
                {"stateRevision", 4},       {"sessionRevision", 3}, {"shortcut1Action", "auto"},
                {"shortcut2Action", "auto"}};
}

class QuickPasteRowActionRefusal : public ::testing::Test {
protected:
    void SetUp() override {
        host->shown_state = link_row_state();
        uikit::WindowOptions options;
        options.bounds = uikit::Bounds{{0, 0}, {400, 300}};
        options.show = false;
        options.focus = false;
        options.titlebar = false;
        auto opened =
            app.open_window<QuickPasteOverlay>(options, [this](uikit::Window&, uikit::App& owner) {
                return owner.make<QuickPasteOverlay>([&](uikit::Context<QuickPasteOverlay>&) {
                    return QuickPasteOverlay(host, DesignTokens{}, "", holder_registry(owner));
                });
            });
        ASSERT_TRUE(opened.has_value());
        window = *opened;
        (void)window.update(app, [&](QuickPasteOverlay& overlay, uikit::Window& w, auto&) {
            overlay.apply_quick_paste_state(host->shown_state, w);
        });
    }

    const QuickPasteOverlay& overlay() { return window.root_view(app)->read(app); }

    // Clicks the first action the active row offers, as a button drawn now would capture it.
    void click_first_action() {
        const Json& state = overlay().applied_state;
        const auto actions = resolve_shortcut_row_actions(state["items"][0], state);
        ASSERT_FALSE(actions.empty());
        auto captured = window.update(
            app, [&](QuickPasteOverlay& o, uikit::Window&, uikit::Context<QuickPasteOverlay>& cx) {
                return capture_row_action_click(o, cx.weak_entity(), actions[0]);
            });
        ASSERT_TRUE(captured.has_value());
        (void)window.any().update(app, [&](uikit::Window& w, uikit::App& a) {
            handle_row_action_click(*captured, w, a);
        });
        ASSERT_TRUE(overlay().pending_row_action.has_value());
    }

    // Waits for the answer of the action in flight to be applied.
    bool answered() {
        return app.foreground().run_until([this] { return !overlay().pending_row_action; },
                                          std::chrono::seconds(10)) &&
               app.foreground().run_until_idle();
    }

    std::shared_ptr<RefusingQuickPasteHost> host = std::make_shared<RefusingQuickPasteHost>();
    uikit::App app;
    uikit::WindowHandle<QuickPasteOverlay> window;
};

TEST_F(QuickPasteRowActionRefusal, TheHostsTextIsToastedAndTheNextClickReachesTheHostAgain) {
    click_first_action();
    ASSERT_TRUE(answered());
    ASSERT_EQ(host->row_actions.size(), 1u);
    EXPECT_EQ(host->row_actions[0]["itemId"], "c0");
    EXPECT_EQ(host->row_actions[0]["shortcut"], 1);

    ASSERT_EQ(host->toasts.size(), 1u);
    EXPECT_EQ(host->toasts[0].message, "the target window is gone");
    EXPECT_EQ(host->toasts[0].kind, "error");
    EXPECT_EQ(host->toasts[0].title, "Quick paste");
    EXPECT_EQ(overlay().last_action_error, std::string("the target window is gone"));

    // The refusal left nothing in flight: the bar takes the next click, which the host answers.
    host->row_action_answer = Json{{"ok", true}};
    click_first_action();
    ASSERT_TRUE(answered());
    EXPECT_EQ(host->row_actions.size(), 2u);
    EXPECT_EQ(host->toasts.size(), 1u);
    EXPECT_FALSE(overlay().last_action_error.has_value());
}

TEST_F(QuickPasteRowActionRefusal, ARefusalWithoutTextIsToastedInTheUiLanguage) {
    host->row_action_answer = Json{{"ok", false}};
    click_first_action();
    ASSERT_TRUE(answered());
    host->chinese = true;
    click_first_action();
    ASSERT_TRUE(answered());

    ASSERT_EQ(host->toasts.size(), 2u);
    EXPECT_EQ(host->toasts[0].message, "Action failed");
    EXPECT_EQ(host->toasts[0].title, "Quick paste");
    EXPECT_EQ(host->toasts[1].message, "操作失败");
    EXPECT_EQ(host->toasts[1].title, "便捷粘贴");
    EXPECT_EQ(overlay().last_action_error, std::string("操作失败"));
    EXPECT_EQ(host->row_actions.size(), 2u);
}

}  // namespace
}  // namespace qm::test
