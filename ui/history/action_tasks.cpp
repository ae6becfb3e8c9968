/*
 * Runs an action's body in the background, or waits for a LAN reply, and brings either outcome
 * back to the view through one shared path. Both spawn functions move what they are given into a
 * detached coroutine, which suspends until it has an ActionResult. It then reaches the window and
 * view through update_history_view and ends in apply_action_result. The view can change during the
 * suspension, so the launch's stamp is compared with the current one only at that last step.
 */
#include "ui/history/action_tasks.h"

#include <exception>
#include <memory>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "core/clipboard/write/item_payloads.h"
#include "core/config/ui_language/process_ui_language.h"
#include "ui/history/clipboard_preview.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Context;
using uikit::Window;

// The count a notice shows: the rows removed as the reply counts them for duplicates (none when
// the reply has no count), else the launch's.
std::uint64_t notice_count(const ActionNotice& notice, const Json& reply) {
    if (notice.kind != ActionNoticeKind::Duplicates)
        return notice.count;
    // A reply that is not an object gives end() here, so the next line returns 0 without reading a
    // value. For Duplicates, a reply of {"count": 3} gives 3 whatever the launch's count was.
    const auto count = reply.is_object() ? reply.find("count") : reply.end();
    return count != reply.end() && count->is_number_unsigned() ? count->get<std::uint64_t>() : 0;
}

// The body's outcome; whatever escapes it is its failure.
ActionResult run_body(ActionBody& body) {
    // Exceptions become values here because the waiting coroutine handles failure only as an
    // ActionResult; the text of what() can end up as the window's error line.
    try {
        return body();
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    } catch (...) {
        return std::unexpected(std::string(kOperationFailedMessage));
    }
}

void apply_on_view(const ActionLaunch& launch, ActionResult result, App& app) {
    // The step captures by reference and moves the result out, which relies on update_history_view
    // running it at most once and before returning.
    update_history_view(launch.view, launch.window, app,
                        [&](ClipboardPreview& view, Window& window, Context<ClipboardPreview>& cx) {
                            apply_action_result(view, launch, std::move(result), window, cx);
                        });
}

// The parameters are taken by value so that the coroutine frame owns them; the spawning call has
// returned long before the body ends.
uikit::Task<void> history_action_task(ActionBody body, ActionLaunch launch, uikit::AsyncApp cx) {
    auto job = [body = std::move(body)]() mutable { return run_body(body); };
    uikit::BackgroundTask<ActionResult> pending = cx.app().background().spawn(std::move(job));
    ActionResult result = co_await pending;
    apply_on_view(launch, std::move(result), cx.app());
}

// Awaits a LAN reply inside a UI task: the reply settles on any thread, the task resumes on the
// UI thread with the outcome (none when the reply closed empty).
class LanReplyAwaiter {
public:
    LanReplyAwaiter(LanShareReply reply, uikit::Poster poster)
        : reply_(std::move(reply)), state_(std::make_shared<State>()) {
        state_->poster = std::move(poster);
    }

    // Suspends even if the reply is already there, so there is one way to resume: through the
    // poster.
    bool await_ready() const noexcept { return false; }
    template <uikit::detail::TaskPromiseType P>
    void await_suspend(std::coroutine_handle<P> handle) {
        {
            // The waiter and its wait number are stored before reply_ is called, because the
            // callback may run inside that call and needs both. The lock's scope ends first, since
            // the callback locks the same mutex and std::mutex is not recursive.
            std::lock_guard lock(state_->mutex);
            state_->waiter = handle.promise().core();
            state_->wait = handle.promise().core()->begin_wait();
        }
        // The reply may settle right here; the task still resumes on a later turn, through
        // the poster, like any other settling.
        reply_([state = state_](std::optional<LanShareOutcome> outcome) {
            std::weak_ptr<uikit::detail::TaskCore> waiter;
            std::uint64_t wait = 0;
            {
                std::lock_guard lock(state->mutex);
                // The outcome is stored before the resume is posted, so await_resume finds it.
                state->outcome = std::move(outcome);
                waiter = state->waiter;
                wait = state->wait;
            }
            // Posted after the lock is released. The closure holds the task only weakly, so a task
            // that ended meanwhile is neither kept alive nor resumed.
            state->poster.post([waiter, wait](App&) {
                if (auto core = waiter.lock())
                    uikit::detail::resume_task(core, wait);
            });
        });
    }
    std::optional<LanShareOutcome> await_resume() {
        std::lock_guard lock(state_->mutex);
        return std::move(state_->outcome);
    }

private:
    // Shared between the awaiter and the reply's callback, so a callback that comes after the
    // awaiter is gone still has a valid mutex and poster.
    struct State {
        std::mutex mutex;
        std::optional<LanShareOutcome> outcome;
        std::weak_ptr<uikit::detail::TaskCore> waiter;
        std::uint64_t wait = 0;
        uikit::Poster poster;
    };
    LanShareReply reply_;
    std::shared_ptr<State> state_;
};

uikit::Task<void> lan_share_wait_task(LanShareReply reply, ActionLaunch launch,
                                      uikit::AsyncApp cx) {
    LanReplyAwaiter awaiting(std::move(reply), cx.app().poster());
    std::optional<LanShareOutcome> outcome = co_await awaiting;
    // Only an absent outcome means the wait was interrupted; one that is present is passed on as
    // it is.
    ActionResult result =
        outcome ? std::move(*outcome) : ActionResult(std::unexpected(lan_send_interrupted_text()));
    apply_on_view(launch, std::move(result), cx.app());
}

}  // namespace

ActionStamp current_action_stamp(const ClipboardPreview& view, const App& app) {
    ActionStamp stamp;
    // Without a list the generation stays 0, so two stamps taken without one agree on that field.
    if (view.list)
        stamp.query_generation = view.list->read(app).query_generation;
    stamp.action_seq = view.action_seq;
    stamp.error = view.error_message;
    return stamp;
}

std::string format_action_notice_text(ActionNoticeKind kind, std::uint64_t count) {
    const bool chinese = process_ui_is_chinese();
    // Zero has wording of its own only for Duplicates; Favorites with 0 takes the plural, "Added 0
    // items to favorites".
    switch (kind) {
        case ActionNoticeKind::Favorites:
            if (count == 1)
                return chinese ? "已收藏" : "Added to favorites";
            return chinese ? fmt::format("已收藏 {} 项", count)
                           : fmt::format("Added {} items to favorites", count);
        case ActionNoticeKind::LanSendQueue:
            if (count == 1)
                return chinese ? "已加入局域网发送队列" : "Added to LAN send queue";
            return chinese ? fmt::format("已将 {} 项加入局域网发送队列", count)
                           : fmt::format("Added {} items to LAN send queue", count);
        case ActionNoticeKind::Duplicates:
            if (count == 0)
                return chinese ? "没有找到重复项。" : "No duplicates found.";
            if (count == 1)
                return chinese ? "已删除 1 个重复项。" : "Removed 1 duplicate.";
            return chinese ? fmt::format("已删除 {} 个重复项。", count)
                           : fmt::format("Removed {} duplicates.", count);
        case ActionNoticeKind::GifCopy:
            return chinese ? "已复制为GIF。" : "Copied as GIF.";
        case ActionNoticeKind::None:
            break;
    }
    return {};
}

std::string lan_send_interrupted_text() {
    return std::string(
        process_ui_text("发送等待已中断。", "Waiting for the send was interrupted."));
}

void apply_action_result(ClipboardPreview& view, const ActionLaunch& launch, ActionResult result,
                         Window& window, Context<ClipboardPreview>& cx) {
    if (view.quit.quitting || view.favorites_mode)
        return;
    // For example, an action launched at sequence 4 is dropped, even as a failure, once another
    // launch has raised the sequence to 5.
    if (current_action_stamp(view, cx.app()) != launch.stamp)
        return;  // another query, a newer action or another error came in between
    if (!result) {
        view.error_message = std::move(result.error());
    } else {
        // The stamps matched, so the error cleared here equals the one the view held at launch,
        // not one that appeared later.
        view.error_message.reset();
        if (launch.notice.kind != ActionNoticeKind::None && view.list) {
            std::string text =
                format_action_notice_text(launch.notice.kind, notice_count(launch.notice, *result));
            view.list->update(cx.app(), [&](HistoryListView& list, Context<HistoryListView>& lcx) {
                list.show_view_notice(std::move(text), window, lcx);
            });
        }
        // Depends on the launch alone: an action without a notice, or a view without a list, still
        // gets this call.
        if (launch.reload_after_success)
            reload_history_list(view, window, cx);
    }
    cx.notify();
}

void spawn_history_action_task(App& app, ActionBody body, ActionLaunch launch) {
    // The lambda is not itself the coroutine: it moves its captures into the coroutine's
    // parameters, so they survive the lambda. That move is why it is mutable.
    app.spawn([body = std::move(body), launch = std::move(launch)](uikit::AsyncApp& cx) mutable {
           return history_action_task(std::move(body), std::move(launch), cx);
       })
        .detach();
}

void spawn_lan_share_wait_task(App& app, LanShareReply reply, std::uint64_t count,
                               ActionLaunch launch) {
    // Overrides the notice and reload flag the caller set; only the launch's stamp, view and
    // window are used as given.
    launch.notice = ActionNotice{ActionNoticeKind::LanSendQueue, count};
    launch.reload_after_success = false;
    app.spawn([reply = std::move(reply), launch = std::move(launch)](uikit::AsyncApp& cx) mutable {
           return lan_share_wait_task(std::move(reply), std::move(launch), cx);
       })
        .detach();
}

// The window is updated first because the step needs both its Window and the view's context. Both
// update results are discarded, so a caller cannot tell whether the step ran.
void update_history_view(const uikit::WeakEntity<ClipboardPreview>& view,
                         uikit::AnyWindowHandle window, App& app, HistoryViewStep step) {
    (void)window.update(app, [&](Window& w, App& wapp) {
        (void)view.update(
            wapp, [&](ClipboardPreview& v, Context<ClipboardPreview>& cx) { step(v, w, cx); });
    });
}

}  // namespace qm
