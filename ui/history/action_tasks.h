#pragma once
// The action tasks of the history window: a task on the UI thread that starts an action's body
// on the background executor (or, for the LAN share, waits on the LAN service's reply), and
// applies the result only while the view still holds the action's stamp: a failure's text
// becomes the window's error line; a success clears it, shows the action's notice and reloads
// the list when the action says so. A result that is no longer wanted changes nothing and
// redraws nothing. Nothing keeps a handle to a task, and nothing cancels one: a body runs to
// its end even when the window is gone.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ui/history/action_bodies.h"
#include "ui/history/history_window_operations.h"
#include "uikit/app.h"
#include "uikit/task.h"
#include "uikit/window.h"

namespace qm {

class ClipboardPreview;

// What the view held when an action started: the list's query generation, the action
// sequence after the launcher raised it, and the error text (equal when both are absent or both
// hold the same bytes). A reload that only refreshes the same rows (as the action's own change
// makes the host announce) leaves the stamp; another query, a newer action or another error
// makes the result stale.
struct ActionStamp {
    std::uint64_t query_generation = 0;
    std::uint64_t action_seq = 0;
    std::optional<std::string> error;

    bool operator==(const ActionStamp&) const = default;
};
// The view's stamp now (the action sequence as it stands).
ActionStamp current_action_stamp(const ClipboardPreview& view, const uikit::App& app);

// The notice an action shows after a success. The count of Duplicates is the number of rows the
// action's reply says it removed ("count"), not the launch's.
enum class ActionNoticeKind : std::uint8_t {
    Favorites = 0,
    LanSendQueue = 1,
    None = 2,
    Duplicates = 3,
    GifCopy = 4,
};
struct ActionNotice {
    ActionNoticeKind kind = ActionNoticeKind::None;
    std::uint64_t count = 0;

    bool operator==(const ActionNotice&) const = default;
};

// The notice text in the UI language: singular for a count of exactly 1, else plural with the
// count in decimal digits ("Added 3 items to favorites" / "已收藏 3 项", "Added to LAN send
// queue" / "已加入局域网发送队列", "Removed 2 duplicates." / "已删除 2 个重复项。", and for none
// "No duplicates found." / "没有找到重复项。", ...). Kind None has no text (empty).
std::string format_action_notice_text(ActionNoticeKind kind, std::uint64_t count);

// The text of a LAN reply that closed without an answer.
std::string lan_send_interrupted_text();

// What every action task is started with besides its body.
struct ActionLaunch {
    ActionNotice notice;
    ActionStamp stamp;
    bool reload_after_success = false;
    uikit::WeakEntity<ClipboardPreview> view;
    uikit::AnyWindowHandle window;
};

// Applies a result inside an update of the view: dropped (no redraw) while the window exits or
// shows the favorites page, or when the view's stamp is no longer the launch's; otherwise a
// failure's text becomes the error, a success clears it, shows the notice and reloads the list
// when the launch says so; then the view is redrawn.
void apply_action_result(ClipboardPreview& view, const ActionLaunch& launch, ActionResult result,
                         uikit::Window& window, uikit::Context<ClipboardPreview>& cx);

// A body with everything it needs moved into it; run once on the background executor.
using ActionBody = std::move_only_function<ActionResult()>;

// Starts a task that runs `body` on the background executor and applies its result; detached.
void spawn_history_action_task(uikit::App& app, ActionBody body, ActionLaunch launch);
// Starts a task that waits on the LAN service's reply and applies it with the LAN send queue
// notice for `count` and no reload; a reply that closes empty is the failure
// lan_send_interrupted_text(). Detached.
void spawn_lan_share_wait_task(uikit::App& app, LanShareReply reply, std::uint64_t count,
                               ActionLaunch launch);

// Runs `step` inside an update of the window and then of the view; nothing when either is gone.
using HistoryViewStep = std::move_only_function<void(ClipboardPreview&, uikit::Window&,
                                                     uikit::Context<ClipboardPreview>&)>;
void update_history_view(const uikit::WeakEntity<ClipboardPreview>& view,
                         uikit::AnyWindowHandle window, uikit::App& app, HistoryViewStep step);

}  // namespace qm
