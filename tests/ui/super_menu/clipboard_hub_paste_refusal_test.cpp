// The clipboard hub over a window host that refuses the paste of a history item: the hub shows
// the host's text in its status line, stays open on the same rows and takes the next paste,
// which the host then carries out and which closes the menu. The host passes every other call
// on to the shipped one over a test host; only the paste refuses on demand, and the pastes are
// recorded.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/favorites/service/favorite_menu_adding.h"
#include "core/host/host_core.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/ui/super_menu/clipboard_hub_test_host.h"
#include "ui/super_menu/super_menu_view.h"
#include "ui/super_menu/super_menu_window_host.h"

namespace qm {
namespace {

class PasteRefusingWindowHost final : public SuperMenuWindowHost {
public:
    explicit PasteRefusingWindowHost(std::shared_ptr<const SuperMenuWindowHost> inner)
        : inner_(std::move(inner)) {}

    void refuse(std::optional<std::string> text) {
        std::lock_guard lock(mutex_);
        refusal_ = std::move(text);
    }
    std::vector<std::string> pasted_ids() const {
        std::lock_guard lock(mutex_);
        return pasted_ids_;
    }

    Expected<Json, std::string> paste_item(std::string_view id,
                                           const MenuSession& session) const override {
        {
            std::lock_guard lock(mutex_);
            pasted_ids_.emplace_back(id);
            if (refusal_)
                return std::unexpected(*refusal_);
        }
        return inner_->paste_item(id, session);
    }

    const SuperMenuOpeningHost& menu_opening() const override { return inner_->menu_opening(); }
    const SuperMenuNodeLoader& menu_nodes() const override { return inner_->menu_nodes(); }
    const ShellContext& shell() const override { return inner_->shell(); }
    bool session_current(const SuperMenuSessionRef& session) const override {
        return inner_->session_current(session);
    }
    void register_menu_window(WindowHandle handle) const override {
        inner_->register_menu_window(handle);
    }
    std::optional<SuperMenuRect> menu_rect() const override { return inner_->menu_rect(); }
    std::optional<WindowHandle> history_window() const override { return inner_->history_window(); }
    void follow_presentation(SuperMenuPresenter& view, uikit::Window& window) const override {
        inner_->follow_presentation(view, window);
    }
    void close_presentation(SuperMenuPresenter& view, uikit::Window& window) const override {
        inner_->close_presentation(view, window);
    }
    void apply_queued_key(SuperMenuWindow& window, const QueuedMenuKey& key) const override {
        inner_->apply_queued_key(window, key);
    }
    bool handle_key(SuperMenuWindow& window, std::string_view name, bool down,
                    bool repeat) const override {
        return inner_->handle_key(window, name, down, repeat);
    }
    void invoke_item(SuperMenuWindow& window, const Json& node) const override {
        inner_->invoke_item(window, node);
    }
    void activate_selection(SuperMenuWindow& window) const override {
        inner_->activate_selection(window);
    }
    void run_hub_action(SuperMenuWindow& window, std::string_view action) const override {
        inner_->run_hub_action(window, action);
    }
    bool set_value_locally(SuperMenuWindow& window, const Json& node, double value) const override {
        return inner_->set_value_locally(window, node, value);
    }
    void commit_value(SuperMenuWindow& window, const Json& node) const override {
        inner_->commit_value(window, node);
    }
    Expected<Json, std::string> search_items(const Json& request) const override {
        return inner_->search_items(request);
    }
    Expected<Json, std::string> item_detail(const std::string& id) const override {
        return inner_->item_detail(id);
    }
    Expected<SuperMenuItemPicture, std::string> item_image(const std::string& id) const override {
        return inner_->item_image(id);
    }
    Expected<Json, std::string> delete_item(const std::string& id) const override {
        return inner_->delete_item(id);
    }
    Expected<Json, std::string> type_item(std::string_view id,
                                          const MenuSession& session) const override {
        return inner_->type_item(id, session);
    }
    FileMenuPathsDocument custom_dirs_document() const override {
        return inner_->custom_dirs_document();
    }

private:
    std::shared_ptr<const SuperMenuWindowHost> inner_;
    mutable std::mutex mutex_;
    std::optional<std::string> refusal_;
    mutable std::vector<std::string> pasted_ids_;
};

class ClipboardHubPasteRefusal : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 2; ++i) {
            hub.t.insert_clip(
                test::hub_text_clip("c" + std::to_string(i), "text " + std::to_string(i), i));
        }
        hub.open_clipboard_hub();
        ASSERT_EQ(hub.read().core.clipboard_hub_rows.size(), 2u);
    }

    void press_paste() {
        hub.on_view([&](SuperMenuView& v, uikit::Context<SuperMenuView>&) {
            v.host->run_hub_action(v, "paste");
        });
    }

    test::ScopedProcessLanguage language{UiLanguageCode::English};
    std::shared_ptr<PasteRefusingWindowHost> refusing;
    test::ClipboardHubHost hub{false, 800, 720, [this](auto inner) {
                                   refusing =
                                       std::make_shared<PasteRefusingWindowHost>(std::move(inner));
                                   return std::shared_ptr<const SuperMenuWindowHost>(refusing);
                               }};
};

TEST_F(ClipboardHubPasteRefusal, TheRefusalIsShownTheMenuStaysAndTheNextPasteGoesThrough) {
    const std::optional<std::string> clipboard_before = hub.t.clipboard_text();
    refusing->refuse("The paste target is gone.");
    press_paste();
    ASSERT_TRUE(hub.wait_for_action());

    ASSERT_EQ(refusing->pasted_ids(), std::vector<std::string>{"c1"});
    EXPECT_EQ(hub.read().core.message, "The paste target is gone.");
    // What the menu's status line draws.
    EXPECT_EQ(super_menu_status(hub.read()), "The paste target is gone.");
    // Nothing was pasted and nothing was lost: the menu shows the same rows, idle.
    EXPECT_TRUE(hub.read().core.session);
    EXPECT_FALSE(hub.read().core.busy);
    EXPECT_TRUE(hub.t.host.services->super_menu->lock()->super_menu_open);
    EXPECT_EQ(hub.read().core.clipboard_hub_rows.size(), 2u);
    EXPECT_EQ(hub.t.clipboard_text(), clipboard_before);
    EXPECT_TRUE(hub.t.desktop.sent_input().empty());

    // The user pastes again and the host now takes it: the item is pasted, the menu closes.
    refusing->refuse(std::nullopt);
    press_paste();
    ASSERT_TRUE(hub.wait_until([&] { return !hub.read().core.session; }));
    EXPECT_EQ(refusing->pasted_ids(), (std::vector<std::string>{"c1", "c1"}));
    EXPECT_EQ(hub.t.clipboard_text(), "text 1");
    EXPECT_FALSE(hub.t.desktop.sent_input().empty());
    EXPECT_FALSE(hub.t.host.services->super_menu->lock()->super_menu_open);
}

}  // namespace
}  // namespace qm
