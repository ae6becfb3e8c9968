/*
 * Registers a quit writer that takes the state store from the favorites view when the quit flushes
 * it, then saves the store on a background task. The view is reached through a weak handle, and
 * the outcome of the save comes back through a leave reply.
 */
#include "ui/app/favorites_quit_writers.h"

#include <string>
#include <utility>

#include <spdlog/spdlog.h>

#include "ui/favorites/favorites_view_state_file.h"
#include "ui/history/quit_gate.h"

namespace qm {
namespace {

using uikit::App;

// The quit waits for one last save of what the page shows then.
QuitWriter favorites_state_quit_writer(uikit::WeakEntity<NativeFavoritesView> weak) {
    QuitWriter writer;
    writer.name = "favorites view state";
    writer.flush = [weak = std::move(weak)](App& app) -> LeaveReplyReceiver {
        std::shared_ptr<FavoritesViewStateStore> store;
        (void)weak.update(app,
                          [&](NativeFavoritesView& view, uikit::Context<NativeFavoritesView>&) {
                              store = favorites_view_state_for_exit(view);
                          });
        // Without a store there is nothing to write, so the quit gets its success at once and no
        // task is started.
        if (!store)
            return answered_leave_reply(app, LeaveOutcome{});
        LeaveReply reply = make_leave_reply(app);
        auto sender = std::make_shared<LeaveReplySender>(std::move(reply.sender));
        (void)app.background().spawn([store, sender]() {
            Expected<bool, std::string> saved = save_favorites_view_state(*store);
            if (!saved) {
                spdlog::warn("could not save favorites view state on exit: {}", saved.error());
                sender->send(std::unexpected(saved.error()));
            } else {
                sender->send(LeaveOutcome{});
            }
        });
        return std::move(reply.receiver);
    };
    return writer;
}

}  // namespace

std::shared_ptr<void> register_favorites_page_quit_writer(
    uikit::WeakEntity<NativeFavoritesView> view, uikit::App& app) {
    // A `shared_ptr<void>` still destroys the `QuitWriterRegistration` properly, because the
    // deleter is fixed when the pointer is made.
    return std::make_shared<QuitWriterRegistration>(register_quit_writer(
        app, QuitWriterKind::FavoritesViewState, favorites_state_quit_writer(std::move(view))));
}

}  // namespace qm
