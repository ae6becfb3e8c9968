/*
 * Keeps at most one category editor open per page and turns its closing event into an outcome for
 * the window. Opening drops the previous editor, builds a new one, loads a kept failed save if
 * there is one, subscribes to the editor's events and then moves the focus. The events arrive
 * deferred, and the page drops the editor before it calls on_end. The quit gets a weak view of the
 * same editor, so it cannot keep a dropped one alive. A second page type refuses to open and
 * inherits the empty defaults.
 */
#include "ui/filters/category_editor_page.h"

#include <optional>
#include <string>
#include <utility>

#include <spdlog/spdlog.h>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/filters/failed_category_saves.h"
#include "ui/filters/filter_tabs_editor.h"
#include "ui/widgets/deferred_event_relay.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Context;
using uikit::Entity;
using uikit::Window;

// The open category editor as the quit sees it.
class QuitCategoryEditorAdapter final : public QuitCategoryEditor {
public:
    // The app is held by reference and must outlive this adapter; the editor may go first, and the
    // methods then have nothing to act on.
    QuitCategoryEditorAdapter(App& app, uikit::WeakEntity<FilterTabsEditor> editor)
        : app_(app), editor_(std::move(editor)) {}

    bool name_composing() const override {
        const auto editor = editor_.upgrade();
        // A dropped editor answers false. The qm:: prefix is needed because this member's name
        // hides the free function.
        return editor && qm::name_composing(editor->read(app_), app_);
    }
    void set_exit_lock(bool locked) override {
        (void)editor_.update(app_, [&](FilterTabsEditor& editor, Context<FilterTabsEditor>& cx) {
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
                                                        const CategoryTabsHost& host) {
    // Write ids grow with each accepted save, so the highest is the latest. With ids 4, 9 and 7,
    // where 9 belongs to another data root, the result is 7.
    std::optional<std::uint64_t> newest;
    for (const FailedCategorySaveSummary& kept : list_failed_category_saves(state)) {
        if (!is_current_data_root(host, kept.data_root_text))
            continue;
        if (!newest || kept.write_id > *newest)
            newest = kept.write_id;
    }
    return newest;
}

// Has to be owned by a shared_ptr: weak_from_this() would otherwise be empty and the editor's
// outcome would be lost.
class LiveCategoryEditorPage final : public CategoryEditorPage,
                                     public std::enable_shared_from_this<LiveCategoryEditorPage> {
public:
    LiveCategoryEditorPage(std::shared_ptr<const CategoryTabsHost> host,
                           std::shared_ptr<CategorySaveState> save_state)
        : host_(std::move(host)), save_state_(std::move(save_state)) {}

    Expected<OpenedCategoryEditor, std::string> open_category_tab_editor(
        const CategoryEditorRequest& request, Window& window, App& app) override {
        // The previous editor goes without its on_end being called, so a request replaced by a
        // second one gets no outcome.
        close_category_editor(app);
        Entity<FilterTabsEditor> editor =
            new_filter_tabs_editor(app, host_, request.tokens, request.dark, save_state_);
        OpenedCategoryEditor opened;
        // A message from the recovery does not stop the opening: it travels in opened.message
        // beside the new editor.
        if (const auto kept = newest_failed_save_of_root(*save_state_, *host_)) {
            editor.update(app, [&](FilterTabsEditor& e, Context<FilterTabsEditor>& cx) {
                opened.message = recover_failed_save_into_editor(e, *kept, cx);
            });
        }
        // The callback holds the page weakly because the page owns the relay; a strong pointer
        // could keep both alive for good.
        std::weak_ptr<LiveCategoryEditorPage> weak = weak_from_this();
        // After the editor's own update: the editor goes, then the window hears.
        Entity<DeferredEventRelay> relay = relay_events_deferred<FilterTabsEditorEvent>(
            app, editor, [weak, id = editor.id()](const FilterTabsEditorEvent& event, App& a) {
                const CategoryEditorOutcome outcome = event == FilterTabsEditorEvent::Saved
                                                          ? CategoryEditorOutcome::Saved
                                                          : CategoryEditorOutcome::Cancelled;
                if (auto page = weak.lock())
                    page->end_category_editor(id, outcome, a);
            });
        // Must be set before focus_editor, which reads open_. Storing the relay here ties its
        // lifetime to the open editor's.
        open_ = OpenEditor{editor, relay, request.on_end};
        opened.quit_view = std::make_shared<QuitCategoryEditorAdapter>(app, editor.downgrade());
        focus_editor(window, app);
        return opened;
    }

    std::optional<uikit::AnyElement> render_category_editor(const EffectiveTheme&, Window&,
                                                            App&) override {
        if (!open_)
            return std::nullopt;
        return uikit::AnyElement(uikit::AnyView(open_->editor));
    }

    void category_editor_theme_changed(bool dark, Window&, App& app) override {
        if (!open_)
            return;
        open_->editor.update(app, [&](FilterTabsEditor& e, Context<FilterTabsEditor>& cx) {
            apply_editor_theme(e, dark, cx);
        });
    }

    void close_category_editor(App&) override { open_.reset(); }

private:
    struct OpenEditor {
        Entity<FilterTabsEditor> editor;
        Entity<DeferredEventRelay> relay;
        std::function<void(CategoryEditorOutcome, App&)> on_end;
    };

    void end_category_editor(uikit::EntityId editor_id, CategoryEditorOutcome outcome, App& app) {
        if (!open_ || open_->editor.id() != editor_id)
            return;  // dropped meanwhile, or another editor opened since
        // Moved out first because reset() destroys the stored callback. With open_ already empty,
        // on_end may open another editor without this method dropping it afterwards.
        auto on_end = std::move(open_->on_end);
        open_.reset();
        if (on_end)
            on_end(outcome, app);
    }

    // The keys go to the editor: its first row's name field takes the focus.
    void focus_editor(Window& window, App& app) {
        // An editor without rows leaves the focus where it was.
        const FilterTabsEditor& editor = open_->editor.read(app);
        if (editor.rows.empty())
            return;
        editor.rows.front().name_input.read(app).focus_handle.focus(window);
    }

    std::shared_ptr<const CategoryTabsHost> host_;
    std::shared_ptr<CategorySaveState> save_state_;
    std::optional<OpenEditor> open_;
};

class UnavailableCategoryEditorPage final : public CategoryEditorPage {
public:
    Expected<OpenedCategoryEditor, std::string> open_category_tab_editor(
        const CategoryEditorRequest&, Window&, App&) override {
        // Once in the log (the process's log is spdlog's default logger), so that the control
        // is never a silent dead end.
        spdlog::warn("History window: {}",
                     "The category editor is not available in the design preview.");
        return std::unexpected(
            process_ui_string("分类编辑器在设计预览中不可用。",
                              "The category editor is not available in the design preview."));
    }
};

}  // namespace

// These defaults suit a page on which no editor is ever open: there is nothing to draw, recolour
// or drop.
std::optional<uikit::AnyElement> CategoryEditorPage::render_category_editor(const EffectiveTheme&,
                                                                            Window&, App&) {
    return std::nullopt;
}
void CategoryEditorPage::category_editor_theme_changed(bool, Window&, App&) {}
void CategoryEditorPage::close_category_editor(App&) {}

std::shared_ptr<CategoryEditorPage> unavailable_category_editor_page() {
    return std::make_shared<UnavailableCategoryEditorPage>();
}

// Opening an editor dereferences both pointers, so neither may be null.
std::shared_ptr<CategoryEditorPage> live_category_editor_page(
    std::shared_ptr<const CategoryTabsHost> host, std::shared_ptr<CategorySaveState> save_state) {
    return std::make_shared<LiveCategoryEditorPage>(std::move(host), std::move(save_state));
}

}  // namespace qm
