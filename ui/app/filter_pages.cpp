/*
 * Puts the category-tab editor and the process filter editor over another set of window pages, and
 * ties category saves to the quit. Opening an editor closes the one before it, loads a kept failed
 * save if there is one, and connects a relay that brings the editor's events back here. Events
 * arrive deferred, so each handler compares the editor's id with the open one before acting on it.
 * While an editor is not open, its calls go to `inner`. The category save state is shared by the
 * editors, the recovery of failed saves and the quit writer.
 */
#include "ui/app/filter_pages.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/filters/failed_category_saves.h"
#include "ui/filters/filter_tabs_editor.h"
#include "ui/history/window_extras.h"
#include "ui/process_filters/process_filter_editor.h"
#include "uikit/task.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Context;
using uikit::Entity;
using uikit::Window;

// Holds the subscription to an open editor's events (a subscription needs an entity of its own).
struct EditorEventRelay {
    // The subscription is owned here, so dropping the relay entity along with the editor's record
    // ends the delivery of events.
    std::optional<uikit::Subscription> subscription;
};

// A relay that hands each `Event` of `editor` to `handle(event, app)` after the editor's own
// update has finished, so that the handler may close the editor.
template <class Event, class Editor, class Handle>
Entity<EditorEventRelay> relay_editor_events(App& app, const Entity<Editor>& editor,
                                             Handle handle) {
    // The relay is made empty and subscribed in a separate update, since subscribing needs the
    // context of an entity that exists.
    Entity<EditorEventRelay> relay =
        app.make<EditorEventRelay>([](Context<EditorEventRelay>&) { return EditorEventRelay{}; });
    relay.update(app, [&](EditorEventRelay& r, Context<EditorEventRelay>& cx) {
        r.subscription = cx.template subscribe<Event>(
            editor, [handle](EditorEventRelay&, const Entity<Editor>&, const Event& event,
                             Context<EditorEventRelay>& rcx) {
                // The event is captured by copy because the reference is only good during this
                // callback, while the handler runs later. By then the editor may have been closed
                // or replaced, which handlers have to check.
                rcx.app().defer([handle, event](App& a) { handle(event, a); });
            });
    });
    return relay;
}

// The open category editor as the quit sees it.
class QuitCategoryEditorAdapter final : public QuitCategoryEditor {
public:
    // Keeps a plain reference to the app, which must outlive the adapter, but only a weak handle
    // to the editor. The quit may therefore hold the adapter after the editor has closed.
    QuitCategoryEditorAdapter(App& app, uikit::WeakEntity<FilterTabsEditor> editor)
        : app_(app), editor_(std::move(editor)) {}

    bool name_composing() const override {
        const auto editor = editor_.upgrade();
        // An editor that is gone counts as not composing. The `qm::` is needed because this member
        // hides the free function of the same name.
        return editor && qm::name_composing(editor->read(app_), app_);
    }
    void set_exit_lock(bool locked) override {
        (void)editor_.update(app_, [&](FilterTabsEditor& editor, Context<FilterTabsEditor>& cx) {
            // The lock is applied inside an entity update because `set_locked` needs the editor's
            // context. Once the editor is gone there is nothing to lock, and the result is dropped
            // on purpose.
            set_locked(editor, locked, cx);
        });
    }

private:
    App& app_;
    uikit::WeakEntity<FilterTabsEditor> editor_;
};

// The kept failed save the history window loads into a new editor: of those made for the
// current data root, the one with the highest write id.
std::optional<std::uint64_t> newest_failed_save_of_root(CategorySaveState& state,
                                                        const HostCore& host) {
    // With kept writes 3 and 5 for the current root and 9 for another, the result is 5: 9 is
    // skipped before the ids are compared. It stays empty if no kept save matches the root.
    std::optional<std::uint64_t> newest;
    for (const FailedCategorySaveSummary& kept : list_failed_category_saves(state)) {
        if (!is_current_data_root(host, kept.data_root_text))
            continue;
        if (!newest || kept.write_id > *newest)
            newest = kept.write_id;
    }
    return newest;
}

// The state, sender and app handle are taken by value because the coroutine suspends at the drain.
// References to the caller's locals could dangle by the time it resumes.
uikit::Task<void> flush_category_saves(std::shared_ptr<CategorySaveState> state,
                                       LeaveReplySender sender, uikit::AsyncApp cx) {
    const CategorySavesDrained drained = co_await drain_category_saves(cx.app(), std::move(state));
    if (!drained.answered)
        co_return;  // dropping the sender unanswered: the barrier is unavailable
    // Kept failures are sent as the error text, which lets the quit tell a finished drain with
    // failures from one that ended without an answer.
    if (drained.failures)
        sender.send(std::unexpected(*drained.failures));
    else
        sender.send({});
}

// Must be owned by a `shared_ptr`: the event handlers take their weak pointer from
// `weak_from_this`, which is empty for any other owner. `filter_history_pages` takes care of this.
class FilterPages final : public ForwardingWindowPages,
                          public std::enable_shared_from_this<FilterPages> {
public:
    // The quit writer is built from the member `save_state_`, because the parameter has already
    // been moved from. This relies on `save_state_` being declared before `quit_writer_`, as
    // members are initialized in order of declaration.
    FilterPages(std::shared_ptr<HistoryWindowPages> inner, App& app,
                std::shared_ptr<CategorySaveState> save_state)
        : ForwardingWindowPages(std::move(inner)),
          save_state_(std::move(save_state)),
          quit_writer_(register_quit_writer(app, QuitWriterKind::CategorySaves,
                                            category_saves_quit_writer(save_state_))) {}

    // --- The category-tab editor

    Expected<OpenedCategoryEditor, std::string> open_category_tab_editor(
        const CategoryEditorRequest& request, Window& window, App& app) override {
        // An editor still open is dropped without its `on_end` being called. With none open, the
        // close goes on to `inner`, so an editor of its own can close first.
        close_category_editor(app);
        Entity<FilterTabsEditor> editor =
            new_filter_tabs_editor(app, request.host, request.tokens, request.dark, save_state_);
        OpenedCategoryEditor opened;
        // Recovery runs before the relay subscribes and before the editor is shown. Its message
        // goes back to the window in `opened`.
        if (const auto kept = newest_failed_save_of_root(*save_state_, request.host)) {
            editor.update(app, [&](FilterTabsEditor& e, Context<FilterTabsEditor>& cx) {
                opened.message = recover_failed_save_into_editor(e, *kept, cx);
            });
        }
        // A weak pointer keeps the handler from holding the pages alive through the relay that the
        // pages themselves own, which would be a cycle.
        std::weak_ptr<FilterPages> weak = weak_from_this();
        // After the editor's own update: the editor goes, then the window hears.
        Entity<EditorEventRelay> relay = relay_editor_events<FilterTabsEditorEvent>(
            app, editor, [weak, id = editor.id()](const FilterTabsEditorEvent& event, App& a) {
                // Every event other than Saved is reported as Cancelled, and both end the editor.
                const CategoryEditorOutcome outcome = event == FilterTabsEditorEvent::Saved
                                                          ? CategoryEditorOutcome::Saved
                                                          : CategoryEditorOutcome::Cancelled;
                if (auto pages = weak.lock())
                    pages->end_category_editor(id, outcome, a);
            });
        // Has to be set before `focus_category_editor`, which reads `category_` without testing
        // it.
        category_ = OpenCategoryEditor{editor, relay, request.on_end};
        opened.quit_view = std::make_shared<QuitCategoryEditorAdapter>(app, editor.downgrade());
        focus_category_editor(window, app);
        return opened;
    }

    std::optional<uikit::AnyElement> render_category_editor(const EffectiveTheme& theme,
                                                            Window& window, App& app) override {
        if (!category_)
            return inner().render_category_editor(theme, window, app);
        return uikit::AnyElement(uikit::AnyView(category_->editor));
    }

    void category_editor_theme_changed(bool dark, Window& window, App& app) override {
        // Without an open editor the change is passed to `inner`; with one open, only this editor
        // gets it.
        if (!category_) {
            inner().category_editor_theme_changed(dark, window, app);
            return;
        }
        category_->editor.update(app, [&](FilterTabsEditor& e, Context<FilterTabsEditor>& cx) {
            apply_editor_theme(e, dark, cx);
        });
    }

    void close_category_editor(App& app) override {
        if (!category_) {
            inner().close_category_editor(app);
            return;
        }
        // Drops the editor and its relay together and does not call `on_end`: the window hears an
        // outcome only through `end_category_editor`.
        category_.reset();
    }

    // --- The process filter editor

    Expected<std::optional<std::string>, std::string> open_process_filter_editor(
        const ProcessFilterEditorRequest& request, Window& window, App& app) override {
        // Dismisses the open process filter editor, if there is one, before the new one takes its
        // place in `process_`.
        close_process_filter_editor(app);
        ProcessFilterEditorOptions options;
        options.presets = request.presets;
        options.enabled_id = request.enabled_id;
        options.writer = request.writer;
        options.host = request.host;
        options.tokens = request.tokens;
        options.dark = request.dark;
        // The registry is looked up from the app, not made per editor, so a new editor can find
        // failed writes left by an earlier one.
        options.registry = process_preset_write_registry(app);
        Entity<ProcessFilterEditor> editor = new_process_filter_editor(std::move(options), app);
        std::optional<std::string> message;
        editor.update(app, [&](ProcessFilterEditor& e, Context<ProcessFilterEditor>& cx) {
            if (const auto kept = newest_failed_process_preset_write(e)) {
                // Only a failed recovery gives a message. After a successful one, or with no kept
                // write, the window gets an empty optional.
                if (auto recovered = recover_process_preset_save_into_editor(e, *kept, cx);
                    !recovered)
                    message = std::move(recovered.error());
            }
        });
        std::weak_ptr<FilterPages> weak = weak_from_this();
        Entity<EditorEventRelay> relay = relay_editor_events<ProcessFilterEditorEvent>(
            app, editor, [weak, id = editor.id()](const ProcessFilterEditorEvent& event, App& a) {
                if (auto pages = weak.lock())
                    pages->process_filter_event(id, event, a);
            });
        process_ = OpenProcessFilterEditor{editor, relay, request.on_event};
        // The name input is optional. Without it the editor still opens, but the focus stays where
        // it was.
        if (const auto& input = editor.read(app).name_input)
            input->read(app).focus_handle.focus(window);
        return message;
    }

    std::optional<uikit::AnyElement> render_process_filter_editor(const EffectiveTheme& theme,
                                                                  Window& window,
                                                                  App& app) override {
        if (!process_)
            return inner().render_process_filter_editor(theme, window, app);
        return uikit::AnyElement(uikit::AnyView(process_->editor));
    }

    bool escape_process_filter_editor(App& app) override {
        if (!process_)
            return inner().escape_process_filter_editor(app);
        process_->editor.update(app, [](ProcessFilterEditor& e, Context<ProcessFilterEditor>& cx) {
            // Qualified because the member function of the same name would otherwise be found
            // first.
            qm::escape_process_filter_editor(e, cx);
        });
        // True whenever an editor is open, whatever the editor does with the key, so the window
        // can treat Escape as used.
        return true;
    }

    void set_process_filter_icon(std::string_view exe_name,
                                 std::shared_ptr<const uikit::Image> icon, bool recolor,
                                 App& app) override {
        if (!process_) {
            inner().set_process_filter_icon(exe_name, std::move(icon), recolor, app);
            return;
        }
        process_->editor.update(app, [&](ProcessFilterEditor& e, Context<ProcessFilterEditor>& cx) {
            // The name is copied into a string because the `string_view` is only borrowed from the
            // caller.
            qm::set_process_filter_icon(e, std::string(exe_name),
                                        ProcessFilterIcon{std::move(icon), recolor}, cx);
        });
    }

    void process_filter_editor_theme_changed(bool dark, Window& window, App& app) override {
        if (!process_) {
            inner().process_filter_editor_theme_changed(dark, window, app);
            return;
        }
        process_->editor.update(app, [&](ProcessFilterEditor& e, Context<ProcessFilterEditor>& cx) {
            // The empty optional stands in the place of new tokens: this call carries only the
            // dark flag.
            apply_process_filter_theme(e, std::nullopt, dark, cx);
        });
    }

    void close_process_filter_editor(App& app) override {
        if (!process_) {
            inner().close_process_filter_editor(app);
            return;
        }
        // A closed editor keeps what was typed with its running or failed write.
        Entity<ProcessFilterEditor> editor = process_->editor;
        // The record goes before the dismissal, so an event the dismissal may cause finds no open
        // editor and is not reported to the window. The local handle above keeps the editor alive
        // for the update.
        process_.reset();
        editor.update(app, [](ProcessFilterEditor& e, Context<ProcessFilterEditor>& cx) {
            // An editor that has closed itself is not dismissed again.
            if (!e.closed)
                dismiss_process_filter_editor(e, cx);
        });
    }

private:
    struct OpenProcessFilterEditor {
        Entity<ProcessFilterEditor> editor;
        Entity<EditorEventRelay> relay;
        // May be empty, and is tested before it is called.
        std::function<void(const ProcessFilterEditorOutcome&, App&)> on_event;
    };

    void process_filter_event(uikit::EntityId editor_id, const ProcessFilterEditorEvent& event,
                              App& app) {
        // Events are deferred, so this one may belong to an editor closed or replaced since. If
        // editor 7 sent it and editor 8 is now open, it is ignored.
        if (!process_ || process_->editor.id() != editor_id)
            return;
        ProcessFilterEditorOutcome outcome;
        using Kind = ProcessFilterEditorEvent::Kind;
        using OutcomeKind = ProcessFilterEditorOutcome::Kind;
        // Copied before the switch because Finished and Dismissed clear `process_`, and the
        // callback with it.
        auto on_event = process_->on_event;
        switch (event.kind) {
            case Kind::Saved:
                // Saved leaves the editor open, and it is the one outcome that carries the presets
                // and the enabled id.
                outcome.kind = OutcomeKind::Saved;
                outcome.presets = event.presets;
                outcome.enabled_id = event.enabled_id;
                break;
            case Kind::Finished:
                outcome.kind = OutcomeKind::Finished;
                // Finished goes through the full close, which also dismisses the editor if it is
                // not closed yet.
                close_process_filter_editor(app);
                break;
            case Kind::Dismissed:
                outcome.kind = OutcomeKind::Dismissed;
                // Here the editor has reported its own dismissal, so dropping the record is
                // enough.
                process_.reset();
                break;
        }
        if (on_event)
            on_event(outcome, app);
    }

    struct OpenCategoryEditor {
        Entity<FilterTabsEditor> editor;
        Entity<EditorEventRelay> relay;
        std::function<void(CategoryEditorOutcome, App&)> on_end;
    };

    void end_category_editor(uikit::EntityId editor_id, CategoryEditorOutcome outcome, App& app) {
        if (!category_ || category_->editor.id() != editor_id)
            return;  // dropped meanwhile, or another editor opened since
        // Moved out before the reset destroys it. Since `category_` is already empty when the
        // callback runs, the window may open a new editor from inside it.
        auto on_end = std::move(category_->on_end);
        category_.reset();
        if (on_end)
            on_end(outcome, app);
    }

    // The keys go to the editor: its first row's name field takes the focus.
    void focus_category_editor(Window& window, App& app) {
        const FilterTabsEditor& editor = category_->editor.read(app);
        if (editor.rows.empty())
            return;
        // Reading `front()` is valid only because an editor without rows has returned above.
        editor.rows.front().name_input.read(app).focus_handle.focus(window);
    }

    std::shared_ptr<CategorySaveState> save_state_;
    QuitWriterRegistration quit_writer_;
    std::optional<OpenCategoryEditor> category_;
    std::optional<OpenProcessFilterEditor> process_;
};

}  // namespace

QuitWriter category_saves_quit_writer(std::shared_ptr<CategorySaveState> save_state) {
    QuitWriter writer;
    writer.name = "category saves";
    writer.flush = [save_state](App& app) {
        LeaveReply reply = make_leave_reply(app);
        // The lambda is mutable so that it can move the sender into the coroutine, which from then
        // on is the one to answer or drop it.
        app.spawn([save_state, sender = std::move(reply.sender)](uikit::AsyncApp& cx) mutable {
               return flush_category_saves(save_state, std::move(sender), cx);
           })
            .detach();
        return std::move(reply.receiver);
    };
    // The same call sets and lifts the lock, so a quit that is given up can let saves through
    // again with `false`.
    writer.set_exit_lock = [save_state](bool locked) {
        set_category_save_exit_pending(*save_state, locked);
    };
    return writer;
}

std::shared_ptr<HistoryWindowPages> filter_history_pages(
    std::shared_ptr<HistoryWindowPages> inner, App& app,
    std::shared_ptr<CategorySaveState> save_state) {
    return std::make_shared<FilterPages>(std::move(inner), app, std::move(save_state));
}

}  // namespace qm
