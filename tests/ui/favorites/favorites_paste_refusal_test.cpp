// The favorites page over a host that refuses the paste of a favorite: the page shows the host's
// text on its notice line, is idle again with its rows as they were, and the next paste reaches
// the host. The host answers the paste target with one of its own and the paste as the test
// says, recording each paste; every other call goes to the shipped host over the test store.
#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/ui/favorites/favorites_view_fixture.h"
#include "ui/favorites/favorites_host.h"

namespace qm::favorites_view_test {
namespace {

// Wraps a host and forwards to it everything but the paste and its target. The interface's methods
// are const, so what a paste records sits in mutable members behind a mutex.
class PasteRefusingFavoritesHost final : public qm::FavoritesHost {
public:
    // The inner host must not be null: the forwarding methods dereference it without a check.
    explicit PasteRefusingFavoritesHost(std::shared_ptr<const qm::FavoritesHost> inner)
        : inner_(std::move(inner)) {}

    // The refusal stays in force for every later paste until this is called again; std::nullopt
    // makes pastes succeed.
    void refuse(std::optional<std::string> text) {
        std::lock_guard lock(mutex_);
        refusal_ = std::move(text);
    }
    // The ids of the pastes asked for, in order.
    std::vector<std::string> pasted_ids() const {
        // The list is copied under the lock, so the caller can compare it without holding the
        // mutex while another paste may append.
        std::lock_guard lock(mutex_);
        return pasted_ids_;
    }

    Expected<ClipboardPasteSession, std::string> resolve_clipboard_paste_target(
        const std::optional<SurfaceRequestEnvelope>&) const override {
        // Succeeds with a default session, so that a missing target cannot end the paste before it
        // reaches paste_favor_item_to_target, where the refusal is given.
        return ClipboardPasteSession{};
    }
    Expected<Json, std::string> paste_favor_item_to_target(
        const Json& request, const ClipboardPasteSession&) const override {
        // One lock covers the record and the refusal, so a paste is judged by the text in force
        // when it was recorded.
        std::lock_guard lock(mutex_);
        // Recorded before the refusal is looked at, so refused pastes are in the list too. A
        // request without an id adds an empty string.
        pasted_ids_.push_back(request.value("id", ""));
        if (refusal_)
            return std::unexpected(*refusal_);
        // The inner host is not asked, so an accepted paste ends here with a plain success answer.
        return Json{{"ok", true}};
    }

    // The reference comes from the inner host, which inner_ keeps alive for as long as this
    // wrapper exists.
    const FavoritesContext& favorites() const override { return inner_->favorites(); }
    Json clip_config() const override { return inner_->clip_config(); }
    std::filesystem::path data_root() const override { return inner_->data_root(); }
    std::optional<WindowHandle> history_window() const override {
        return inner_->history_window();
    }
    std::string history_window_key() const override { return inner_->history_window_key(); }
    bool clipboard_no_focus_session() const override {
        return inner_->clipboard_no_focus_session();
    }
    std::string current_clipboard_route() const override {
        return inner_->current_clipboard_route();
    }
    Json handle_host_command(const Json& request) const override {
        return inner_->handle_host_command(request);
    }
    Json handle_window_state_command(WindowStateStore& window_states, std::string_view command,
                                     bool value, std::string_view surface) const override {
        return inner_->handle_window_state_command(window_states, command, value, surface);
    }
    Json confirm_history_window_session(
        const std::optional<std::string>& token,
        const std::optional<std::string>& session) const override {
        return inner_->confirm_history_window_session(token, session);
    }
    void hide_history_window() const override { inner_->hide_history_window(); }
    void discard_history_surface_requests() const override {
        inner_->discard_history_surface_requests();
    }
    NativeResult request_focus(uikit::Window& history_window) const override {
        return inner_->request_focus(history_window);
    }
    bool is_native_drop_request_current(const DropRoute& route) const override {
        return inner_->is_native_drop_request_current(route);
    }
    Expected<ClipboardSessionSnapshot, std::string> snapshot_clipboard_session(
        const std::optional<SurfaceRequest>& request) const override {
        return inner_->snapshot_clipboard_session(request);
    }
    bool set_input_route_owner(std::uint64_t token, std::string_view surface) const override {
        return inner_->set_input_route_owner(token, surface);
    }
    bool set_route_owner_window(std::uint64_t owner_id, WindowHandle window) const override {
        return inner_->set_route_owner_window(owner_id, window);
    }
    bool release_input_route_lease(std::uint64_t token) const override {
        return inner_->release_input_route_lease(token);
    }
    bool input_route_owned_by(std::uint64_t token) const override {
        return inner_->input_route_owned_by(token);
    }
    std::optional<ScreenPoint> cursor_position() const override {
        return inner_->cursor_position();
    }
    Expected<void, std::string> open_context_menu_popup(
        ContextMenuSlot& slot, WindowHandle owner, std::uint64_t route_id, std::int32_t x,
        std::int32_t y, std::vector<ContextMenuLine> lines, ContextMenuPalette palette, bool dark,
        ContextMenuChoice on_choose, uikit::App& app) const override {
        // The lines and the callback arrive by value and are moved on, which spares a second copy
        // of each.
        return inner_->open_context_menu_popup(slot, owner, route_id, x, y, std::move(lines),
                                               palette, dark, std::move(on_choose), app);
    }
    void register_drag_page(uikit::Window& window, std::string_view surface,
                            uikit::App& app) const override {
        inner_->register_drag_page(window, surface, app);
    }
    void set_window_drag_route(const ContentDrag& drag, const FavoriteDropTarget& target,
                               uikit::Bounds element_bounds, uikit::Window& window) const override {
        inner_->set_window_drag_route(drag, target, std::move(element_bounds), window);
    }
    Expected<Json, std::string> copy_favor_item_to_clipboard(
        const Json& request, const ClipboardSessionSnapshot& snapshot) const override {
        return inner_->copy_favor_item_to_clipboard(request, snapshot);
    }
    Expected<Json, std::string> open_path_request(
        const Json& request, const ClipboardSessionSnapshot& snapshot) const override {
        return inner_->open_path_request(request, snapshot);
    }
    Expected<Json, std::string> open_uri_request(
        const Json& request, const ClipboardSessionSnapshot& snapshot) const override {
        return inner_->open_uri_request(request, snapshot);
    }
    Expected<Json, std::string> add_favorite_text(const FavoriteTextEntry& entry) const override {
        return inner_->add_favorite_text(entry);
    }
    Expected<Json, std::string> commit_collected_draft(const CollectedDraft& draft) const override {
        return inner_->commit_collected_draft(draft);
    }
    Expected<std::string, std::string> favorite_image_bytes(std::string_view id) const override {
        return inner_->favorite_image_bytes(id);
    }
    const ShellContext& shell() const override { return inner_->shell(); }
    Opener opener() const override { return inner_->opener(); }

private:
    std::shared_ptr<const qm::FavoritesHost> inner_;
    // Guards refusal_ and pasted_ids_; inner_ is set once in the constructor and needs no lock.
    mutable std::mutex mutex_;
    std::optional<std::string> refusal_;
    mutable std::vector<std::string> pasted_ids_;
};

// Puts the refusing host between the page and the shipped host, and keeps a typed pointer to it so
// that a test can change its answer while the page is open.
class FavoritesPasteRefusal : public FavoritesView {
protected:
    // Called by the base fixture with the host it would otherwise use. Until then refusing_ is
    // null, so a test has to open the page before it touches refusing_.
    std::shared_ptr<const qm::FavoritesHost> page_host(
        std::shared_ptr<const qm::FavoritesHost> shipped) override {
        refusing_ = std::make_shared<PasteRefusingFavoritesHost>(std::move(shipped));
        return refusing_;
    }

    // Starts the paste through the page's own function. The outcome is to be read after settle(),
    // which the test calls next.
    void paste(const std::string& id) {
        with_view([&](View& v, Window& w, Context<View>& cx) {
            paste_favorite(v, id, FavoritesPasteRequest{}, w, cx);
        });
    }
    // Copies the ids in the order of the view's rows, so comparing two results shows a removed,
    // added or moved row.
    std::vector<std::string> listed_ids() {
        std::vector<std::string> ids;
        for (const auto& row : view().list.rows)
            ids.push_back(row.id);
        return ids;
    }

    // Shared with the page's side, so the recorded pastes can still be read whatever the page does
    // with its own pointer.
    std::shared_ptr<PasteRefusingFavoritesHost> refusing_;
};

TEST_F(FavoritesPasteRefusal, TheRefusalIsShownAndTheNextPasteReachesTheHost) {
    open_page();
    const std::vector<std::string> rows = listed_ids();
    // Without the favorite in the list the later comparison of rows would prove nothing about it,
    // so the test stops here.
    ASSERT_NE(std::ranges::find(rows, loose_), rows.end());

    refusing_->refuse("The paste target is gone.");
    paste(loose_);
    ASSERT_TRUE(settle());
    // An ASSERT, because a notice means little unless the paste really reached the host, and did
    // so once.
    ASSERT_EQ(refusing_->pasted_ids(), std::vector<std::string>{loose_});
    EXPECT_EQ(view().notice, std::string("The paste target is gone."));
    // The view's state and the text drawn from it are checked separately: a notice that is set but
    // not rendered would fail here.
    EXPECT_EQ(texts_within("favorite-notice"), "The paste target is gone.");
    // Idle again, nothing reloaded away or removed.
    EXPECT_FALSE(view().busy);
    EXPECT_EQ(listed_ids(), rows);
    // The list could still show a row that the store has lost, so the store is asked as well.
    EXPECT_TRUE(stored(loose_));

    // Lifts the refusal on the same open page; a page still busy from the first paste would not
    // get the second one through.
    refusing_->refuse(std::nullopt);
    paste(loose_);
    ASSERT_TRUE(settle());
    // The record is never cleared, so it holds the refused paste and then the accepted one, both
    // with the same id.
    EXPECT_EQ(refusing_->pasted_ids(), (std::vector<std::string>{loose_, loose_}));
    // The accepted paste has to take the old refusal off the page, both from the state and from
    // the rendered elements.
    EXPECT_FALSE(view().notice.has_value());
    EXPECT_FALSE(element("favorite-notice").has_value());
}

}  // namespace
}  // namespace qm::favorites_view_test
