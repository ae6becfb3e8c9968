/*
 * Connects the process filter editor to the window that shows it, through a page that holds at
 * most one open editor. Opening closes the previous editor, builds a new one, recovers the newest
 * failed write into it and relays its events to the request's callback as outcomes. Calls for
 * Escape, icons and theme go to the open editor and do nothing without one. Events carry the id of
 * their editor, so those of a replaced or closed editor are dropped. A second page, for processes
 * without the editor, refuses to open.
 */
#include "ui/process_filters/process_filter_editor_page.h"

#include <optional>
#include <string>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/process_filters/process_filter_editor.h"
#include "ui/widgets/deferred_event_relay.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Context;
using uikit::Entity;
using uikit::Window;

// Must be owned by a `shared_ptr`, because opening an editor takes a weak pointer to the page; the
// factory at the end of the file sees to that.
class LiveProcessFilterEditorPage final
    : public ProcessFilterEditorPage,
      public std::enable_shared_from_this<LiveProcessFilterEditorPage> {
public:
    LiveProcessFilterEditorPage(std::shared_ptr<const ProcessFilterHost> host,
                                ProcessPresetRegistrySource registry)
        : host_(std::move(host)), registry_(std::move(registry)) {}

    Expected<std::optional<std::string>, std::string> open_process_filter_editor(
        const ProcessFilterEditorRequest& request, Window& window, App& app) override {
        // The old editor goes first, so its recovery draft is stored before the new editor looks
        // for a failed write to recover.
        close_process_filter_editor(app);
        ProcessFilterEditorOptions options;
        options.presets = request.presets;
        options.enabled_id = request.enabled_id;
        options.writer = request.writer;
        options.host = host_;
        options.tokens = request.tokens;
        options.dark = request.dark;
        // Without a registry source the option stays null, and the new editor falls back to the
        // App's shared registry.
        if (registry_)
            options.registry = registry_(app);
        Entity<ProcessFilterEditor> editor = new_process_filter_editor(std::move(options), app);
        // A failed recovery does not stop the opening: the editor is shown anyway and the text is
        // returned as the message. An empty optional means there is nothing to report.
        std::optional<std::string> message;
        editor.update(app, [&](ProcessFilterEditor& e, Context<ProcessFilterEditor>& cx) {
            if (const auto kept = newest_failed_process_preset_write(e)) {
                if (auto recovered = recover_process_preset_save_into_editor(e, *kept, cx);
                    !recovered)
                    message = std::move(recovered.error());
            }
        });
        // The page owns the relay through `open_`, so a strong pointer in the relay's callback
        // would form a cycle and keep both alive.
        std::weak_ptr<LiveProcessFilterEditorPage> weak = weak_from_this();
        Entity<DeferredEventRelay> relay = relay_events_deferred<ProcessFilterEditorEvent>(
            app, editor, [weak, id = editor.id()](const ProcessFilterEditorEvent& event, App& a) {
                if (auto page = weak.lock())
                    page->editor_event(id, event, a);
            });
        open_ = OpenEditor{editor, relay, request.on_event};
        if (const auto& input = editor.read(app).name_input)
            input->read(app).focus_handle.focus(window);
        return message;
    }

    std::optional<uikit::AnyElement> render_process_filter_editor(const EffectiveTheme&, Window&,
                                                                  App&) override {
        if (!open_)
            return std::nullopt;
        return uikit::AnyElement(uikit::AnyView(open_->editor));
    }

    // Returns true whenever an editor is held, even if the key only cancelled a rename, so the
    // caller knows that Escape was used here.
    bool escape_process_filter_editor(App& app) override {
        if (!open_)
            return false;
        open_->editor.update(app, [](ProcessFilterEditor& e, Context<ProcessFilterEditor>& cx) {
            // The `qm::` is needed because the member function of the same name hides the free
            // one.
            qm::escape_process_filter_editor(e, cx);
        });
        return true;
    }

    void set_process_filter_icon(std::string_view exe_name,
                                 std::shared_ptr<const uikit::Image> icon, bool recolor,
                                 App& app) override {
        if (!open_)
            return;
        open_->editor.update(app, [&](ProcessFilterEditor& e, Context<ProcessFilterEditor>& cx) {
            qm::set_process_filter_icon(e, std::string(exe_name),
                                        ProcessFilterIcon{std::move(icon), recolor}, cx);
        });
    }

    void process_filter_editor_theme_changed(bool dark, Window&, App& app) override {
        if (!open_)
            return;
        open_->editor.update(app, [&](ProcessFilterEditor& e, Context<ProcessFilterEditor>& cx) {
            // No tokens are passed, so the editor keeps those it was opened with and just switches
            // between their dark and light themes.
            apply_process_filter_theme(e, std::nullopt, dark, cx);
        });
    }

    void close_process_filter_editor(App& app) override {
        if (!open_)
            return;
        // A closed editor keeps what was typed with its running or failed write.
        Entity<ProcessFilterEditor> editor = open_->editor;
        // `open_` is cleared before the dismissal, so the Dismissed event it emits finds no open
        // editor and is not reported to the owner. The local handle keeps the editor alive until
        // the update is done.
        open_.reset();
        editor.update(app, [](ProcessFilterEditor& e, Context<ProcessFilterEditor>& cx) {
            if (!e.closed)
                dismiss_process_filter_editor(e, cx);
        });
    }

private:
    // Holding the relay next to the editor keeps events flowing for as long as the editor is open,
    // and both are released together.
    struct OpenEditor {
        Entity<ProcessFilterEditor> editor;
        Entity<DeferredEventRelay> relay;
        std::function<void(const ProcessFilterEditorOutcome&, App&)> on_event;
    };

    void editor_event(uikit::EntityId editor_id, const ProcessFilterEditorEvent& event, App& app) {
        // If editor A is replaced by editor B while an event of A is still on its way, the ids
        // differ and B's callback is not called for it.
        if (!open_ || open_->editor.id() != editor_id)
            return;
        ProcessFilterEditorOutcome outcome;
        using Kind = ProcessFilterEditorEvent::Kind;
        using OutcomeKind = ProcessFilterEditorOutcome::Kind;
        // Copied now because Finished and Dismissed clear `open_`, and the callback with it,
        // before the call below.
        auto on_event = open_->on_event;
        switch (event.kind) {
            case Kind::Saved:
                outcome.kind = OutcomeKind::Saved;
                outcome.presets = event.presets;
                outcome.enabled_id = event.enabled_id;
                break;
            case Kind::Finished:
                outcome.kind = OutcomeKind::Finished;
                // The editor may still be open at this point, and closing it emits Dismissed. That
                // event is dropped because `open_` is already empty, so the owner hears Finished
                // alone.
                close_process_filter_editor(app);
                break;
            case Kind::Dismissed:
                outcome.kind = OutcomeKind::Dismissed;
                // The editor closed itself before it emitted this, so letting go of it is enough.
                open_.reset();
                break;
        }
        // Called last, when `open_` is up to date, so the callback may open a new editor at once.
        if (on_event)
            on_event(outcome, app);
    }

    std::shared_ptr<const ProcessFilterHost> host_;
    ProcessPresetRegistrySource registry_;
    std::optional<OpenEditor> open_;
};

// Overrides nothing: the base class versions below are its whole behaviour.
class UnavailableProcessFilterEditorPage final : public ProcessFilterEditorPage {};

}  // namespace

// The base page reports an error only here, where the user asked for the editor. The other
// operations do nothing, so an owner can call them without knowing which page it has.
Expected<std::optional<std::string>, std::string>
ProcessFilterEditorPage::open_process_filter_editor(const ProcessFilterEditorRequest&, Window&,
                                                    App&) {
    return std::unexpected(process_ui_string("进程筛选编辑器在此进程中不可用。",
                                             "The process filter editor is not available in this "
                                             "process."));
}
std::optional<uikit::AnyElement> ProcessFilterEditorPage::render_process_filter_editor(
    const EffectiveTheme&, Window&, App&) {
    return std::nullopt;
}
// False leaves the key to the caller.
bool ProcessFilterEditorPage::escape_process_filter_editor(App&) {
    return false;
}
void ProcessFilterEditorPage::set_process_filter_icon(std::string_view,
                                                      std::shared_ptr<const uikit::Image>, bool,
                                                      App&) {}
void ProcessFilterEditorPage::process_filter_editor_theme_changed(bool, Window&, App&) {}
void ProcessFilterEditorPage::close_process_filter_editor(App&) {}

std::shared_ptr<ProcessFilterEditorPage> unavailable_process_filter_editor_page() {
    return std::make_shared<UnavailableProcessFilterEditorPage>();
}

// `registry` may be empty; it is called anew at each opening, not once here.
std::shared_ptr<ProcessFilterEditorPage> live_process_filter_editor_page(
    std::shared_ptr<const ProcessFilterHost> host, ProcessPresetRegistrySource registry) {
    return std::make_shared<LiveProcessFilterEditorPage>(std::move(host), std::move(registry));
}

}  // namespace qm
