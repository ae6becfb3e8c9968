/*
 * A history list view is loaded, paged, navigated, dragged and drawn here. Page loads, row hashing
 * and content builds run as background jobs, and short coroutines bring their results back to the
 * view through weak handles, so a closed view simply ends the chain. Each reload raises the list's
 * request generation, and page results, row presses and drags are checked against it before they
 * touch the rows. Changes to the rows also raise a row version and a content epoch, which tell the
 * lazy id index and the content prefetch that their last result is out of date. Selection is kept
 * by row id, while navigation and drawing work with positions.
 */
#include "ui/history/history_list_view.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <unordered_set>
#include <utility>
#include <variant>

#include "core/clipboard/write/item_payloads.h"
#include "core/config/ui_language/process_ui_language.h"
#include "ui/content/content_resources_builder.h"
#include "ui/content_drag/drag_routing.h"
#include "ui/history/category_tabs.h"
#include "ui/history/filter_panel.h"
#include "ui/history/list_settings_dialog.h"
#include "ui/history/row_bodies.h"
#include "ui/lists/process_presets.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/scrollable_list.h"
#include "uikit/canvas.h"
#include "uikit/div.h"
#include "uikit/keymap.h"
#include "uikit/text_element.h"
#include "uikit/window.h"

namespace qm {

namespace {

using uikit::px;

// Marks that the list's key bindings are installed in an App.
struct HistoryListKeymapInstalled {};

// The hover-action and row-click refusals of a list without a window behind it.
class UnavailableHistoryActions final : public HistoryListActions {
public:
    // Each override answers with the same refusal, so the view can call its actions without a null
    // check and show the returned text like any other action error.
    Expected<void, std::string> run_row_action(HoverActionKind, const HistoryRowRef&) override {
        return refuse();
    }
    Expected<void, std::string> run_row_click(const std::string&, int, std::int32_t) override {
        return refuse();
    }
    Expected<void, std::string> run_entry_action(const HistoryRowRef&, bool,
                                                 const RowEntryRequest&) override {
        return refuse();
    }
    Expected<void, std::string> open_row_menu(const HistoryRowRef&, uikit::Point) override {
        return refuse();
    }
    Expected<void, std::string> open_list_area_menu(uikit::Point) override { return refuse(); }

private:
    // The text is built at each call, so it follows the process language of that moment.
    static Expected<void, std::string> refuse() {
        return std::unexpected(std::string(process_ui_text(
            "此窗口不提供历史记录操作。", "History actions are not available in this window.")));
    }
};

class UnavailableSettingsForms final : public ListSettingsForms {
public:
    Expected<uikit::AnyElement, std::string> render_form(const std::string&,
                                                         const std::vector<std::string>&,
                                                         const EffectiveTheme&, uikit::Window&,
                                                         uikit::App&) override {
        return std::unexpected(std::string(process_ui_text(
            "此窗口不提供设置表单，请在设置窗口中修改。",
            "Settings forms are not available in this window; change them in the settings "
            "window.")));
    }
    Expected<void, std::string> open_settings(const std::string&) override {
        return std::unexpected(std::string(
            process_ui_text("此窗口无法打开设置窗口。", "This window cannot open the settings.")));
    }
};

// The error text of a job that threw instead of answering.
std::string failure_text(const std::exception_ptr& error) {
    // Rethrowing is the way to look inside an exception_ptr. The pointer must not be null, which
    // holds for the callers here because they pass std::current_exception() from inside a catch
    // block. Something thrown that is not a std::exception has no text of its own and gets the
    // general message.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return std::string(kOperationFailedMessage);
    }
}

// The device pixels of a theme file icon drawn 16 px wide.
int file_icon_pixels(float scale) {
    // The result is 16 times the window scale, rounded to the nearest pixel: 1.25 gives 20, 1.5
    // gives 24, and 1.1 gives 17.6, hence 18. A scale that is not finite, or one that leaves less
    // than one pixel, falls back to 16, so the cast to int never sees a NaN or an infinity.
    const float side = 16 * scale;
    return std::isfinite(side) && side >= 1 ? static_cast<int>(std::lround(side)) : 16;
}

// The background jobs are made here, outside the coroutines that await them (the GCC 12 rule
// of uikit/task.h): each lambda owns plain copies, never captures of a coroutine frame.
using PageResult = Expected<HistoryPage, std::string>;

// A loaded page and its rows' signatures, hashed on the background thread: the reconcile and
// the page append then only compare them (hashing 1,000 rows takes milliseconds).
struct SignedPage {
    // When this holds an error, the signatures stay empty. With a page, they are made from its
    // rows in the same order, so index i of one belongs to index i of the other.
    PageResult page;
    std::vector<RowSignature> signatures;
};

// The page is moved into the result first and hashed there, so the rows are read from out and no
// longer from the moved-from parameter.
SignedPage signed_page(PageResult page) {
    SignedPage out{std::move(page), {}};
    if (out.page)
        out.signatures = history_row_signatures(out.page->rows);
    return out;
}

// The arguments are taken by value and moved into the job, so the job shares ownership of the
// source and keeps working if the view goes away while it runs.
uikit::BackgroundTask<SignedPage> spawn_window_load(uikit::App& app,
                                                    std::shared_ptr<HistoryListSource> source,
                                                    HistoryQuery query, std::string search_text,
                                                    std::uint64_t take) {
    return app.background().spawn([source = std::move(source), query = std::move(query),
                                   search_text = std::move(search_text), take]() -> SignedPage {
        // A throwing source is turned into an error page. The awaiting coroutine then handles a
        // refused load and a thrown one in the same way, and no exception has to cross from the
        // background thread.
        try {
            return signed_page(load_history_window(*source, query, search_text, take));
        } catch (...) {
            return SignedPage{std::unexpected(failure_text(std::current_exception())), {}};
        }
    });
}

// The counterpart of the window load for one further page: it starts at skip and asks for a fixed
// kNextPageRows, whereas a reload chooses how many rows it takes.
uikit::BackgroundTask<SignedPage> spawn_page_load(uikit::App& app,
                                                  std::shared_ptr<HistoryListSource> source,
                                                  HistoryQuery query, std::string search_text,
                                                  std::uint64_t skip) {
    return app.background().spawn([source = std::move(source), query = std::move(query),
                                   search_text = std::move(search_text), skip]() -> SignedPage {
        try {
            return signed_page(source->load_page(query, search_text, skip, kNextPageRows));
        } catch (...) {
            return SignedPage{std::unexpected(failure_text(std::current_exception())), {}};
        }
    });
}

// An empty optional means that the build threw. It is still handed back to the view, because the
// cache must hear about every build it gave out a job for.
uikit::BackgroundTask<std::optional<ContentResources>> spawn_content_build(
    uikit::App& app, RowContentBuildJob job, std::optional<PreviewThumbnail> thumbnail) {
    return app.background().spawn(
        [job = std::move(job),
         thumbnail = std::move(thumbnail)]() -> std::optional<ContentResources> {
            try {
                ContentResources resources = build_row_content_resources(job);
                // The row's own resources come first and the thumbnail is added to them
                // afterwards, under the shared byte budget.
                if (thumbnail)
                    add_thumbnail_resource(resources, *thumbnail, kContentByteBudget);
                return resources;
            } catch (...) {
                return std::nullopt;  // stored as failed, so that the build's slot is freed
            }
        });
}

}  // namespace

std::shared_ptr<HistoryListActions> unavailable_history_actions() {
    return std::make_shared<UnavailableHistoryActions>();
}

std::shared_ptr<ListSettingsForms> unavailable_settings_forms() {
    return std::make_shared<UnavailableSettingsForms>();
}

// The two texts separate an empty history from a search or filter that hides everything. An empty
// search text with narrowed false gives the first; a search text or an active filter gives the
// second.
std::string_view history_empty_text(std::string_view search_text, bool narrowed) {
    return search_text.empty() && !narrowed
               ? process_ui_text("暂无剪贴板记录", "No clipboard history")
               : process_ui_text("没有匹配的项目", "No matching items");
}

// Picks the row an edit should open on, preferring one the user can already see. The order is: the
// focused row if visible, the first visible selected row, then the focused row or the first
// selected one wherever it is, which is scrolled into view. Example: rows 40 to 49 are shown, the
// focus is on row 10 and rows 10 and 45 are selected; row 45 is returned and nothing scrolls. With
// neither a focus nor a selection among the loaded rows, there is no target.
std::optional<std::string> HistoryListView::take_edit_target() {
    const std::span<const std::string> ids = row_index().ids;
    const uikit::ListRange shown = list.list_state.visible_range_now();
    // The visible range is half-open, so a row at shown.end counts as hidden. The extra test
    // against ids.size() covers a list state whose range reaches past the rows now loaded.
    const auto showing = [&](std::optional<std::size_t> at) {
        return at && *at >= shown.start && *at < shown.end && *at < ids.size();
    };
    const std::optional<std::size_t> focus = find_focus_index(ids, list.selection.focus_id);
    if (showing(focus))
        return ids[*focus];
    for (const std::string& id : list.selection.selected_ids) {
        if (showing(find_focus_index(ids, id)))
            return id;
    }
    // Nothing suitable is on screen from here on, so a target found below has to be scrolled to.
    // Only the front of the selection is tried, after the focus.
    std::optional<std::size_t> target = focus;
    if (!target && !list.selection.selected_ids.empty())
        target = find_focus_index(ids, list.selection.selected_ids.front());
    if (!target)
        return std::nullopt;
    list.list_state.scroll_to_reveal_item(*target);
    return ids[*target];
}

// The active category does not count as narrowing: an empty category without a search still says
// that there is no history. A process preset or a non-zero usage or time filter does count.
bool HistoryListView::list_narrowed() const {
    return active_process_preset_id.has_value() || filter.usage_filter != 0 ||
           filter.create_time_filter != 0;
}

void install_history_list_keymap(uikit::App& app) {
    // The marker is a global of the App, so a second list in the same App adds no second set of
    // bindings. It is set before the work starts.
    if (app.has_global<HistoryListKeymapInstalled>())
        return;
    app.set_global(HistoryListKeymapInstalled{});
    namespace a = clip_preview;
    // The actions are registered by type before the bindings that carry them are added to the
    // keymap.
    app.actions()
        .add_all<a::First, a::Previous, a::Next, a::Last, a::RangeFirst, a::RangePrevious,
                 a::RangeNext, a::RangeLast>();
    // The shifted keys are left out while the search input is in the key context, because Shift
    // with Home, End or an arrow selects text in a field. The plain keys carry no such exception.
    const std::string range_context = std::string(kHistoryListKeyContext) + " && !ClipSearchInput";
    const auto bind = [&](std::string_view keys, const uikit::Action& action,
                          std::string_view context) {
        // A key string or context that does not parse stops the program with the binding's name
        // and the parser's message. The strings are fixed in this function, so such a failure is a
        // programming error and not a user's input.
        auto binding = uikit::KeyBinding::make(keys, action, context);
        if (!binding)
            uikit::detail::fail_fast("history list binding \"" + std::string(keys) +
                                     "\": " + binding.error());
        return std::move(*binding);
    };
    std::vector<uikit::KeyBinding> bindings;
    bindings.push_back(bind("home", a::First{}, kHistoryListKeyContext));
    bindings.push_back(bind("up", a::Previous{}, kHistoryListKeyContext));
    bindings.push_back(bind("down", a::Next{}, kHistoryListKeyContext));
    bindings.push_back(bind("end", a::Last{}, kHistoryListKeyContext));
    bindings.push_back(bind("shift-home", a::RangeFirst{}, range_context));
    bindings.push_back(bind("shift-up", a::RangePrevious{}, range_context));
    bindings.push_back(bind("shift-down", a::RangeNext{}, range_context));
    bindings.push_back(bind("shift-end", a::RangeLast{}, range_context));
    app.keymap().add_bindings(std::move(bindings));
}

// ----- construction and state

HistoryListView::HistoryListView(HistoryListConfig config_in, uikit::Context<HistoryListView>& cx)
    : config(std::move(config_in)),
      theme(resolve_effective_theme(config.tokens, config.theme)),
      active_category_id(config.active_category_id),
      active_process_preset_id(std::nullopt),
      content_cache(holder_registry(cx.app())),
      scroll_cell(std::make_shared<OverlayScrollbarState>()),
      focus_handle(cx.app()) {
    // A missing host object is replaced by one that refuses. The handlers below can therefore call
    // config.actions unconditionally, and the user gets a message where nothing could be done.
    if (!config.actions)
        config.actions = unavailable_history_actions();
    if (!config.settings_forms)
        config.settings_forms = unavailable_settings_forms();
    install_history_list_keymap(cx.app());
    // The row listeners are made once and kept in the view; each row drawn later gets a pointer to
    // the same set instead of new closures.
    row_handlers.click = cx.listener(&HistoryListView::on_row_click);
    row_handlers.menu = cx.listener(&HistoryListView::on_row_menu);
    // Without a drag host, the press handler stays unset and render() adds no drag listeners, so
    // no row drag can begin.
    if (config.drag_host)
        row_handlers.press = cx.listener(&HistoryListView::on_row_press);
    row_handlers.action = cx.listener(&HistoryListView::on_row_action);
    row_handlers.entry = cx.listener(&HistoryListView::on_row_entry);
    hover_pointer_ = cx.listener(&HistoryListView::on_row_hover_pointer);
}

// Reloads and further pages both build their query from these inputs, so a field that changes
// which rows are asked for belongs here and not in one of the callers.
HistoryQueryInputs HistoryListView::query_inputs() const {
    return HistoryQueryInputs{active_category_id, config.category_tabs, filter,
                              config.process_presets, active_process_preset_id};
}

// True while the filter panel, the list settings or the category menu is open over the rows. Keys,
// clicks, menus, row actions, hover and drags all test it, so a new overlay that should hold the
// rows still has to be added here.
bool HistoryListView::navigation_blocked() const {
    return filter_panel != nullptr || list_settings != nullptr || category_menu_open;
}

// The bindings are cleared even without an owner, so rows bind afresh at their next render in
// either case.
void HistoryListView::cancel_list_hover() {
    if (hover_owner_)
        hover_owner_->registry().cancel_owner_hover(*hover_owner_);
    clear_hover_bindings(hover_bindings);
}

void HistoryListView::set_hover_owner(std::optional<HoverOwner> owner) {
    const auto key = [](const std::optional<HoverOwner>& o) {
        return o ? std::optional(o->key()) : std::nullopt;
    };
    // The same owner in the same registry is kept, so setting it again does not cancel a preview
    // on screen. When the keys match and the new owner is present, the old one is present too,
    // which makes the dereference of hover_owner_ valid. Two empty owners also match and change
    // nothing.
    if (key(owner) == key(hover_owner_) &&
        (!owner || &owner->registry() == &hover_owner_->registry()))
        return;
    // The cancel has to come before the assignment, because it goes through the registry of the
    // old owner. Afterwards that owner would no longer be reachable from here.
    cancel_list_hover();
    hover_owner_ = std::move(owner);
    // A suppression set earlier carries over to the new owner; otherwise changing the owner would
    // silently switch the previews back on.
    if (hover_owner_ && hover_suppressed)
        (void)hover_owner_->registry().set_hover_owner_suppressed(*hover_owner_, true);
}

std::optional<std::string> HistoryListView::set_hover_suppressed(bool suppressed) {
    // The flag is stored even when no owner exists yet, and set_hover_owner() applies it once one
    // arrives. The returned text is the registry's refusal; an empty optional means that there was
    // none.
    hover_suppressed = suppressed;
    if (!hover_owner_)
        return std::nullopt;
    auto done = hover_owner_->registry().set_hover_owner_suppressed(*hover_owner_, suppressed);
    if (!done)
        return std::move(done.error());
    return std::nullopt;
}

// A pointer event over a bound row: applied while nothing of the list is open over the rows
// and the row is still the one its binding was made for; otherwise the binding retires (its
// ticket is cancelled) and the row binds again at its next render.
void HistoryListView::on_row_hover_pointer(HoverBinding& binding, std::uint64_t generation,
                                           const HoverPointerEvent& event, uikit::Window& window,
                                           uikit::Context<HistoryListView>& cx) {
    // The row may have been bound before one of these states began, so they are tested again at
    // the event and not only when the binding is made.
    if (!hover_owner_ || navigation_blocked() || hover_suppressed || quitting ||
        native_drag_started) {
        retire_hover_binding(binding);
        return;
    }
    const auto error = handle_hover_pointer(binding, generation, event, *hover_owner_, theme.dark,
                                            double(window.scale_factor()));
    if (error)
        show_view_notice(*error, window, cx);
}

// Returns the ids by position and the positions by id, rebuilt on demand. The rebuild runs when
// the row version moved or when the sizes differ. Both containers are cleared and refilled in
// place, so spans and references into them must not be kept across a change of the rows.
const HistoryListView::RowIndex& HistoryListView::row_index() const {
    const auto& rows = list.page.rows;
    if (row_index_.version != rows_version_ || row_index_.ids.size() != rows.size()) {
        row_index_.ids.clear();
        row_index_.positions.clear();
        row_index_.ids.reserve(rows.size());
        row_index_.positions.reserve(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            row_index_.ids.push_back(rows[i].item.id);
            // For a repeated id, try_emplace keeps the first position. With ids a, b, a, the ids
            // list has three entries while a maps to 0.
            row_index_.positions.try_emplace(rows[i].item.id, i);
        }
        row_index_.version = rows_version_;
    }
    return row_index_;
}

// A listener holds the position and id of the moment its row was drawn. Both must still agree:
// after a reload, the same position can hold another clip, and acting on the position alone would
// hit the wrong one.
bool HistoryListView::row_is_current(std::size_t index, const std::string& id) const {
    return index < list.page.rows.size() && list.page.rows[index].item.id == id;
}

// Raises both counters together: the row version makes row_index() rebuild, and the content epoch
// lets the next prefetch pass run although the same range may still be visible.
void HistoryListView::rows_changed() {
    ++rows_version_;
    ++content_epoch_;
}

// ----- reloads and paging

void HistoryListView::reload_history_list(uikit::Window& window,
                                          uikit::Context<HistoryListView>& cx) {
    // A reload the user caused waits for the full collapse time, so quick typing in the search
    // field ends in one load instead of one per letter.
    start_reload(kReloadCollapse, window, cx);
}

void HistoryListView::reload_history_list_for_change(uikit::Window& window,
                                                     uikit::Context<HistoryListView>& cx) {
    // The wait is computed from the previous start time before start_reload() overwrites it. Taken
    // afterwards, every change would look as if it followed a reload at once.
    start_reload(change_reload_collapse(list.loading, last_reload_started_, cx.app().now()), window,
                 cx);
}

std::chrono::milliseconds change_reload_collapse(bool loading,
                                                 std::optional<uikit::Instant> last_started,
                                                 uikit::Instant now) {
    // The first change after a quiet time loads without delay, and those that follow closely are
    // gathered. If the last reload started at time 0, a change at exactly kReloadCollapse, with
    // nothing loading, waits 0; a change at half that time, or during a load, waits
    // kReloadCollapse. No earlier start counts as quiet.
    const bool quiet = !loading && (!last_started || now - *last_started >= kReloadCollapse);
    return quiet ? std::chrono::milliseconds(0) : kReloadCollapse;
}

// Starts a new request and makes everything under way for the old one stale. The rows on screen
// stay until the answer is applied, so the list does not flash empty between two loads.
void HistoryListView::start_reload(std::chrono::milliseconds collapse, uikit::Window& window,
                                   uikit::Context<HistoryListView>& cx) {
    last_reload_started_ = cx.app().now();
    reset_list_scroll_state(*scroll_cell);
    cancel_list_hover();
    // From this point, a page result or row press carrying the old number is refused. The page
    // slot is freed here as well, because a page result that arrives stale leaves page_loading_
    // untouched.
    ++list.request_generation;
    page_task_ = {};
    page_loading_ = false;

    HistoryQuery query = build_history_query(query_inputs());
    // query_generation counts changes of what is asked, not reloads: asking again with the same
    // query and text leaves it alone. The comparison is with the last request, whether or not that
    // request was ever answered.
    if (!requested_query_ || requested_query_->first != query ||
        requested_query_->second != search_text) {
        ++query_generation;
        requested_query_.emplace(query, search_text);
    }
    // The search text is part of what the rows answer: a changed text is another request, so
    // the list starts from its first row, focused and in view, instead of keeping a focus that
    // the old text had moved far down the new rows.
    const bool same_query = list.applied_query.has_value() && *list.applied_query == query &&
                            list.applied_search_text == search_text;
    const bool live = config.source->is_live();
    std::uint64_t take = live ? kLiveReloadRows : kFixtureReloadRows;
    // A live reload of the same query asks for at least as many rows as are loaded. If paging has
    // brought the list to 600 rows and kLiveReloadRows is less, take becomes 600, so a user far
    // down the list does not lose the rows being looked at. A different query starts again with
    // the plain first load.
    if (same_query && live)
        take = std::max<std::uint64_t>(take, list.page.rows.size());
    list.loading = true;

    // The lambda is an ordinary function that calls the coroutine, and it passes its captures as
    // by-value parameters. The coroutine frame thus owns its data, and the lambda may be destroyed
    // while the load is still waiting.
    reload_task_ =
        cx.spawn([handle = window.handle(), source = config.source, query = std::move(query),
                  text = search_text, generation = list.request_generation, same_query, take,
                  collapse](uikit::WeakEntity<HistoryListView> self, uikit::AsyncApp& app) mutable {
            return history_reload_task(std::move(self), handle, std::move(source), std::move(query),
                                       std::move(text), generation, same_query, take, collapse,
                                       app);
        });
    cx.notify();
}

uikit::Task<void> HistoryListView::history_reload_task(
    uikit::WeakEntity<HistoryListView> view, uikit::AnyWindowHandle window,
    std::shared_ptr<HistoryListSource> source, HistoryQuery query, std::string search_text,
    std::uint64_t generation, bool same_query, std::uint64_t take,
    std::chrono::milliseconds collapse, uikit::AsyncApp cx) {
    // With a collapse of zero, the timer is skipped altogether, so the first change after a pause
    // does not wait even one turn of it.
    if (collapse.count() > 0)
        co_await cx.app().foreground().timer(collapse);
    // The clock is read after the wait, so load_start marks the load itself and leaves the
    // collapse time out.
    const auto load_start = cx.app().now();
    // The query and the text are passed as copies because both are needed again for the outcome
    // below.
    SignedPage loaded = co_await spawn_window_load(cx.app(), source, query, search_text, take);
    // The view may have been released during the load; its rows then have nowhere to go.
    if (!view.upgrade())
        co_return;
    HistoryReloadOutcome outcome{
        std::move(query), std::move(loaded.page),       generation, load_start,
        same_query,       std::move(loaded.signatures), search_text};
    (void)window.update(cx.app(), [&](uikit::Window& w, uikit::App& app) {
        (void)view.update(app, [&](HistoryListView& self, uikit::Context<HistoryListView>& vcx) {
            self.apply_reload_outcome(std::move(outcome), w, vcx);
        });
    });
}

void HistoryListView::apply_reload_outcome(HistoryReloadOutcome outcome, uikit::Window& window,
                                           uikit::Context<HistoryListView>& cx) {
    // The flag is copied out first, since outcome is moved into the reconcile and must not be read
    // after that.
    const bool same_query = outcome.same_query;
    const ReconcileContentKeys keys{resolved_list_layout(config.user_settings),
                                    std::string(row_content_appearance_key(theme))};
    // The reconcile does the merging and reports what it did. The layout and appearance keys
    // describe the look that the rows have now, and the scroll state and window go along so that
    // the position can be handled in the same step.
    const ReconcileReport report = reconcile_history_rows(list, std::move(outcome), content_cache,
                                                          scroll_cell.get(), keys, &window);
    // A stale answer changes nothing and asks for no redraw; the newer request will bring its own.
    if (report.action == ReconcileAction::Stale)
        return;
    // A failed load does not count as new rows, so the id index and the prefetch key stay valid.
    // The redraw at the end still happens.
    if (report.action != ReconcileAction::Failed) {
        rows_changed();
        if (!same_query)
            ++scroll_owner_token;  // new content: the bar starts clear
    }
    cx.notify();
}

void HistoryListView::load_next_history_page(uikit::Window& window,
                                             uikit::Context<HistoryListView>& cx) {
    // A page may only extend rows that answer the latest request: next_skip counts within that
    // answer, and while a reload is open it belongs to the old one. page_loading_ keeps repeated
    // scroll events from asking for the same page twice.
    if (list.loading || list.applied_generation != list.request_generation || page_loading_ ||
        !list.page.has_more)
        return;
    page_loading_ = true;
    page_task_ =
        cx.spawn([handle = window.handle(), source = config.source,
                  query = build_history_query(query_inputs()), text = search_text,
                  skip = list.page.next_skip, generation = list.request_generation](
                     uikit::WeakEntity<HistoryListView> self, uikit::AsyncApp& app) mutable {
            return run_history_page_task(std::move(self), handle, std::move(source),
                                         std::move(query), std::move(text), skip, generation, app);
        });
}

// The paging counterpart of history_reload_task(), without a wait. The generation it was started
// with travels along unchanged, so that apply_page_result() can tell whether a reload began in the
// meantime.
uikit::Task<void> HistoryListView::run_history_page_task(
    uikit::WeakEntity<HistoryListView> view, uikit::AnyWindowHandle window,
    std::shared_ptr<HistoryListSource> source, HistoryQuery query, std::string search_text,
    std::uint64_t skip, std::uint64_t generation, uikit::AsyncApp cx) {
    SignedPage loaded = co_await spawn_page_load(cx.app(), source, query, search_text, skip);
    if (!view.upgrade())
        co_return;
    (void)window.update(cx.app(), [&](uikit::Window& w, uikit::App& app) {
        (void)view.update(app, [&](HistoryListView& self, uikit::Context<HistoryListView>& vcx) {
            self.apply_page_result(generation, std::move(loaded.page), std::move(loaded.signatures),
                                   w, vcx);
        });
    });
}

// The next page's result: dropped unseen (the page slot included) once a reload owns the list;
// a failure keeps the rows and the paging, so the same page is asked again at the end; rows
// already loaded are skipped, and the paging fields follow the page even when it added nothing.
void HistoryListView::apply_page_result(std::uint64_t generation,
                                        Expected<HistoryPage, std::string> result,
                                        std::vector<RowSignature> signatures,
                                        uikit::Window& /*window*/,
                                        uikit::Context<HistoryListView>& cx) {
    if (generation != list.request_generation)
        return;  // a reload started since: its rows must not mix with this page
    // The slot is freed for failures as well as successes, but after the generation test: a stale
    // result must not free a slot that a page of the newer request may hold.
    page_loading_ = false;
    if (!result) {
        list.load_error = std::move(result.error());  // has_more stays: the next scroll retries
        cx.notify();
        return;
    }
    // Rows already loaded (a page that overlaps after clips arrived) are not added twice.
    (void)row_index();
    // The count before the append is the position where the new rows begin, for the signature test
    // and for the splice. row_index() was called just above because the loop extends that index
    // and relies on its being current.
    const std::size_t before = list.page.rows.size();
    // The signatures stay in step with the rows when they were and the page brought its own,
    // so that the next reload hashes only its own rows; otherwise the reconcile recomputes them.
    const bool signed_rows =
        list.row_signatures.size() == before && signatures.size() == result->rows.size();
    for (std::size_t i = 0; i < result->rows.size(); ++i) {
        HistoryRow& row = result->rows[i];
        // The position stored is the current row count, which is where the row lands two lines
        // further down. A false second means the id is known and the row is skipped. The id has to
        // be copied into ids before the row is moved away.
        if (row_index_.positions.try_emplace(row.item.id, list.page.rows.size()).second) {
            row_index_.ids.push_back(row.item.id);
            list.page.rows.push_back(std::move(row));
            if (signed_rows)
                list.row_signatures.push_back(std::move(signatures[i]));
        }
    }
    // Counts what was really added: a page of 20 rows of which 3 were already loaded gives 17.
    const std::size_t appended = list.page.rows.size() - before;
    // The paging fields come from the page and not from the number of rows added. A page made up
    // entirely of known rows thus still moves next_skip forward, and the next request does not
    // fetch it again.
    list.page.total = result->total;
    list.page.next_skip = result->next_skip;
    list.page.has_more = result->has_more;
    list.page.take += result->take;
    // A wheel glide aimed at the old end stops: the rows shown keep their place and heights.
    if (scroll_cell)
        invalidate_list_measurement(*scroll_cell);
    if (appended > 0) {
        // The empty range {before, before} replaces nothing and inserts at the end. With 50 rows
        // loaded and 17 added, this is an insertion of 17 items at 50, so the state of the first
        // 50 items is kept.
        list.list_state.splice({before, before}, appended);
        // The version moves because the rows changed, and the index takes the new number at once
        // since the loop has already extended it. Without that, the next call would rebuild the
        // whole index for nothing.
        ++rows_version_;
        row_index_.version = rows_version_;  // kept up to date above
        ++content_epoch_;
    }
    cx.notify();
}

void HistoryListView::set_search_text(std::string text, uikit::Window& window,
                                      uikit::Context<HistoryListView>& cx) {
    // The text is stored before the reload, which reads it from the view to build the request and
    // to compare it with the text the rows answer.
    search_text = std::move(text);
    reload_history_list(window, cx);
}

void HistoryListView::apply_user_settings(Json settings, uikit::Window& /*window*/,
                                          uikit::Context<HistoryListView>& cx) {
    // Settings change how rows look, not which rows are loaded, so there is no reload. The new
    // epoch lets the prefetch look at the visible rows again, as the layout may now need other
    // contents.
    config.user_settings = std::move(settings);
    ++content_epoch_;
    cx.notify();
}

void HistoryListView::on_list_scroll(const uikit::ListScrollEvent& event, uikit::Window& window,
                                     uikit::Context<HistoryListView>& cx) {
    cancel_list_hover();
    const std::size_t end = event.visible_range.end;
    // The next page is asked for while kNextPageLead rows are still ahead. With a lead of 10 and
    // 100 rows loaded, that begins when the visible range ends at 90. Calling this on every scroll
    // event is harmless, because the load itself refuses while one is under way or nothing is
    // left.
    if (end + kNextPageLead >= list.page.rows.size())
        load_next_history_page(window, cx);
    window.refresh();
}

// ----- keyboard

void HistoryListView::move_history_selection(NavStep step, bool extend, uikit::Window& window,
                                             uikit::Context<HistoryListView>& cx) {
    // While an input method is composing text, the arrows belong to its candidate list, so the
    // rows must not move.
    if (navigation_blocked() || composing || quitting || step == NavStep::None)
        return;
    const RowIndex& index = row_index();
    const std::span<const std::string> ids = index.ids;
    // The selection is stored by id and turned into positions just for this step, so a reload that
    // moved the rows in between does not send the step off from the wrong place. A focused id that
    // is no longer loaded becomes an empty focus.
    const HistorySelection before{find_focus_index(ids, list.selection.focus_id),
                                  list.selection.range_anchor, list.selection.selected_ids};
    const NavOutcome outcome = compute_nav_step(ids, before, step, extend);
    // An empty outcome means that the key has no effect here; the focus and the drawing are left
    // alone.
    if (std::holds_alternative<std::monostate>(outcome))
        return;
    if (const auto* change = std::get_if<NavSwitchCategory>(&outcome)) {
        const auto next =
            next_category_index(config.category_tabs, active_category_id, change->forward);
        if (!next)
            return;
        // The new category has to be set before the reload, which reads it from the view. The
        // query then differs from the applied one, so the list starts again from its first row.
        active_category_id = config.category_tabs[*next].id;
        reload_history_list(window, cx);
    } else {
        const NavSelect& select = std::get<NavSelect>(outcome);
        const HistorySelection& after = select.selection;
        // The focus is written back as an id after a bounds test. An outcome without a focus
        // leaves the old focus id in place, while the selected ids and the anchor are always taken
        // over.
        if (after.focus && *after.focus < ids.size())
            list.selection.focus_id = ids[*after.focus];
        list.selection.selected_ids = after.selected_ids;
        list.selection.range_anchor = after.range_anchor;
        if (after.focus) {
            // Not every step wants the list to scroll, so the outcome decides about it separately
            // from the focus.
            if (select.reveal)
                list.list_state.scroll_to_reveal_item(*after.focus);
            // Ask for the next page before the focus reaches the last loaded row, so that the
            // rows below are there when it gets there.
            if (*after.focus + kNextPageLead >= ids.size())
                load_next_history_page(window, cx);
        }
    }
    // The list takes the keyboard focus after a step, so that the keys that follow reach its own
    // handlers.
    focus_handle.focus(window);
    cx.notify();
}

// ----- notices and row handlers

void HistoryListView::show_view_notice(std::string text, uikit::Window& /*window*/,
                                       uikit::Context<HistoryListView>& cx) {
    // The new text replaces the old one at once, and its timer takes the old timer's place in
    // notice_task_.
    notice_text = std::move(text);
    notice_task_ = cx.spawn([](uikit::WeakEntity<HistoryListView> self, uikit::AsyncApp& app) {
        return notice_task(std::move(self), app);
    });
    cx.notify();
}

uikit::Task<void> HistoryListView::notice_task(uikit::WeakEntity<HistoryListView> view,
                                               uikit::AsyncApp cx) {
    // After the wait the view may be gone; the update's result is ignored, since there is then no
    // notice left to clear.
    co_await cx.app().foreground().timer(kNoticeDuration);
    (void)view.update(cx.app(), [](HistoryListView& self, uikit::Context<HistoryListView>& vcx) {
        self.notice_text.reset();
        vcx.notify();
    });
}

void HistoryListView::show_action_error(Expected<void, std::string> result,
                                        uikit::Context<HistoryListView>& cx) {
    // A refused action shares the error line with failed loads. A successful one does not clear
    // that line, so a load error stays visible after an unrelated click.
    if (!result) {
        list.load_error = std::move(result.error());
        cx.notify();
    }
}

void HistoryListView::on_row_click(std::size_t index, const std::string& id, int click_count,
                                   uikit::Window& window, uikit::Context<HistoryListView>& cx) {
    // The release that ended a drag of rows is no click; nor is a press while the rows are
    // being dragged into another program.
    if (std::exchange(release_ended_drag_, false) || native_drag_started)
        return;
    // A click acts on the row: its preview goes first.
    cancel_list_hover();
    if (navigation_blocked() || quitting || !row_is_current(index, id))
        return;  // the row vanished in a reload since it was drawn
    // The row was just found at this position, so the index is within the ids. A click replaces
    // the whole selection with this row, whatever was selected before.
    const std::span<const std::string> ids = row_index().ids;
    const HistorySelection selected = select_single_row(ids, index);
    list.selection.focus_id = id;
    list.selection.range_anchor = selected.range_anchor;
    list.selection.selected_ids = selected.selected_ids;
    focus_handle.focus(window);
    cx.notify();
    // The selection is updated before the action runs, so the host already sees the clicked row as
    // focused and selected. The click count and the execute mode go along for the host to decide
    // what the click does.
    show_action_error(config.actions->run_row_click(id, click_count, execute_mode_), cx);
}

void HistoryListView::hand_off_row_drag(const uikit::MouseMoveEvent& event, uikit::Window& window,
                                        uikit::Context<HistoryListView>& cx) {
    // A handover needs a drag begun by this list that is still live, and it happens once: after a
    // successful start, further moves outside the window end here.
    if (!row_drag_ || drag_finish_state(*row_drag_) != DragFinish::Live || native_drag_started)
        return;
    uikit::App& app = cx.app();
    // The App's active drag may be of another kind, for which payload() gives null, or may come
    // from another gesture. The gesture id ties it to the drag this list remembers.
    const ContentDrag* active =
        app.has_active_drag() ? app.active_drag()->payload<ContentDrag>() : nullptr;
    if (active == nullptr || active->gesture_id != row_drag_->gesture_id)
        return;
    const uikit::Size viewport = window.viewport_size();
    const uikit::Point p = event.position;
    // The window covers its left and top edges but not its right and bottom ones: in a viewport
    // 400 wide, x = 399 is still inside and x = 400 is outside. Inside, the drag stays with the
    // program's own drop targets.
    if (p.x >= 0 && p.y >= 0 && p.x < viewport.width && p.y < viewport.height)
        return;
    if (!native_interactions_attached)
        return;
    cancel_list_hover();
    const ContentDrag payload = clone_drag_payload(*row_drag_);
    Expected<SystemDragStart, std::string> started = start_native_item_drag(window, payload, app);
    // Three results are possible: the system drag started, it did not start but gave no error, or
    // it failed. In the second case the flag stays false, so a later move outside the window tries
    // again.
    if (started) {
        if (*started == SystemDragStart::Started)
            native_drag_started = true;
    } else if (started.error() != kSystemItemDragsUnavailableText) {
        // A desktop without drags to other programs keeps the drag inside: no notice for that.
        show_view_notice(std::move(started.error()), window, cx);
    }
    cx.notify();
}

// Hands out the end of a drag once. While the drag is live, or when there is none, the answer is
// empty; otherwise the remembered drag is cleared, and the next call finds nothing.
std::optional<DragFinish> HistoryListView::take_ended_row_drag() {
    if (!row_drag_)
        return std::nullopt;
    const DragFinish how = drag_finish_state(*row_drag_);
    if (how == DragFinish::Live)
        return std::nullopt;
    row_drag_.reset();
    native_drag_started = false;
    return how;
}

// The counterpart of take_ended_row_drag(): it returns a copy of a running drag and changes
// nothing, so it can be called as often as needed.
std::optional<ContentDrag> HistoryListView::live_row_drag() const {
    if (!row_drag_ || drag_finish_state(*row_drag_) != DragFinish::Live)
        return std::nullopt;
    return row_drag_;
}

void HistoryListView::on_row_press(const HistoryRowRef& row, const uikit::MouseDownEvent& event,
                                   uikit::Window& /*window*/,
                                   uikit::Context<HistoryListView>& /*cx*/) {
    // The generation is compared as well as the position and id, because the row may have been
    // drawn before a reload was started that is still waiting for its rows.
    if (navigation_blocked() || quitting || !row_is_current(row.index, row.id) ||
        row.generation != list.request_generation)
        return;
    // Nothing is dragged yet. The tracker remembers the press, and the window's move listener
    // turns it into a drag when the pointer has gone far enough.
    row_drag_tracker_.press(event, HistoryDragPress{row.index, row.id, row.generation});
}

void HistoryListView::start_row_drag(const HistoryDragStart& start, uikit::Window& window,
                                     uikit::Context<HistoryListView>& cx) {
    const HistoryDragPress& press = start.press;
    // The rows may have changed under the press (a reload): such a press drags nothing.
    if (!config.drag_host || navigation_blocked() || quitting ||
        press.generation != list.request_generation || !row_is_current(press.index, press.id)) {
        // The tracker is told to forget the press; otherwise it would go on as if dragging, and
        // later moves and the release would be treated as part of a drag that never began.
        row_drag_tracker_.cancel();
        return;
    }
    // A drag acts on the row like a click would on its hover: the preview goes first.
    cancel_list_hover();
    // The ids to drag come from the loaded order, the selection and the pressed row together, so
    // the pressed row takes part in the decision even when it is not selected.
    const RowIndex& index = row_index();
    std::vector<std::string> ids =
        history_drag_ids(index.ids, list.selection.selected_ids, press.id);
    // These pointers lead into list.page.rows and serve just to make the label below; nothing may
    // change the rows while they are in use. An id that is not loaded adds nothing to the label.
    std::vector<const HistoryRow*> dragged;
    for (const std::string& id : ids)
        if (const auto found = index.positions.find(id); found != index.positions.end())
            dragged.push_back(&list.page.rows[found->second]);
    std::string label =
        history_drag_label(dragged, process_resolved_ui_language() == UiLanguageCode::Chinese);
    // The label is made before this point because ids is moved here. The view's address, as a
    // plain number, and the request generation go into the drag to say where its rows came from.
    ContentDrag drag =
        build_history_content_drag(std::move(ids), std::move(label),
                                   reinterpret_cast<std::uintptr_t>(this), list.request_generation);
    uikit::App& app = cx.app();
    // The preview sits beside the pointer, where it hides none of the row under it.
    app.active_drag() = uikit::AnyDrag(
        drag, window.handle().window_id(),
        [drag](uikit::Window& w, uikit::App&) { return render_drag_preview(drag, w); },
        uikit::Point{12, 12});
    // The drag is installed as the App's active drag first and then announced to the routing
    // between windows. The copy in row_drag_ is what the later calls use to ask whether it is
    // still live.
    begin_routed_drag(drag, window, app);
    row_drag_ = drag;
    // A new gesture: an earlier drag handed to the desktop is over (its button was released),
    // even when the window has not yet seen its end.
    native_drag_started = false;
    // The favorites drag revision the drop sends is read now; a failed read is the window's
    // notice, and the drag goes on with the empty revision.
    drag_revision_task_ = config.drag_host->refresh_drag_revision(
        app, drag,
        [self = cx.weak_entity(), handle = window.handle()](std::string text, uikit::App& a) {
            (void)handle.update(a, [&](uikit::Window& w, uikit::App& owner) {
                (void)self.update(owner,
                                  [&](HistoryListView& v, uikit::Context<HistoryListView>& vcx) {
                                      v.show_view_notice(std::move(text), w, vcx);
                                  });
            });
        },
        config.drag_revision_reader ? config.drag_revision_reader
                                    : DragRevisionReader(read_drag_revision_text));
    window.refresh();
    cx.notify();
}

// The window-level listeners of the list's page, registered every frame: the page takes part
// in the routing registry; a row press becomes a drag on a move past the threshold; a move out
// of the window during the drag goes to the registered window under the pointer; releases go to
// the window under the pointer, and a release that ended a drag is no click.
uikit::AnyElement HistoryListView::render_drag_listeners(uikit::Context<HistoryListView>& cx) {
    using namespace uikit;
    auto weak = cx.weak_entity();
    std::shared_ptr<const HistoryWindowOperations> host = config.drag_host;
    const auto on_view = [](const WeakEntity<HistoryListView>& view, App& app, auto&& fn) {
        (void)view.update(app,
                          [&](HistoryListView& v, Context<HistoryListView>& vcx) { fn(v, vcx); });
    };
    // The canvas draws nothing. It is there for its paint step, which has the window at hand and
    // runs again with every frame, as the window's mouse listeners have to be registered anew each
    // time.
    return canvas(
               [](Bounds, Window&, App&) {},
               [weak, host, on_view](Bounds, Window& window, App& app) {
                   host->register_drag_page(window, app);
                   window.on_mouse_event<MouseDownEvent>(
                       [weak, on_view](const MouseDownEvent& event, DispatchPhase phase, Window&,
                                       App& a) {
                           // The capture phase comes before the rows' own handlers. A mark left by
                           // an earlier drag whose release produced no row click is therefore gone
                           // before this press can turn into one, and the click is not swallowed.
                           if (phase != DispatchPhase::Capture || event.button != MouseButton::Left)
                               return;
                           on_view(weak, a, [](HistoryListView& v, Context<HistoryListView>&) {
                               v.release_ended_drag_ = false;
                           });
                       });
                   // Ahead of the forwarding listener, which stops the release.
                   window.on_mouse_event<MouseUpEvent>([weak, on_view](const MouseUpEvent& event,
                                                                       DispatchPhase phase, Window&,
                                                                       App& a) {
                       if (phase != DispatchPhase::Capture || event.button != MouseButton::Left)
                           return;
                       on_view(weak, a, [](HistoryListView& v, Context<HistoryListView>&) {
                           // release() answers whether a drag was under way. The mark is kept for
                           // on_row_click(), which may follow from the same release and uses it
                           // up.
                           v.release_ended_drag_ = v.row_drag_tracker_.release();
                       });
                   });
                   window.on_mouse_event<MouseUpEvent>(forward_drag_mouse_up);
                   window.on_mouse_event<MouseMoveEvent>(
                       [weak, on_view](const MouseMoveEvent& event, DispatchPhase phase, Window& w,
                                       App& a) {
                           if (phase != DispatchPhase::Capture)
                               return;
                           bool dragging = false;
                           on_view(weak, a, [&](HistoryListView& v, Context<HistoryListView>& vcx) {
                               // An armed press is one that has not become a drag yet. The tracker
                               // returns a start on the move that crosses its threshold, and the
                               // drag begins within that same event.
                               if (v.row_drag_tracker_.armed()) {
                                   if (auto start = v.row_drag_tracker_.move(event))
                                       v.start_row_drag(*start, w, vcx);
                               }
                               // Read after start_row_drag(), which may have cancelled the press.
                               // A refused drag thus ends here and is not passed on to other
                               // windows.
                               dragging = v.row_drag_tracker_.dragging();
                           });
                           // Another window of the program under the pointer takes precedence. The
                           // handover to the desktop is tried only when no such target was found.
                           if (!dragging || refresh_drag_target_window(event, w, a))
                               return;
                           on_view(weak, a, [&](HistoryListView& v, Context<HistoryListView>& vcx) {
                               v.hand_off_row_drag(event, w, vcx);
                           });
                       });
               })
        .absolute()
        .top(px(0))
        .left(px(0))
        .size_full();
}

void HistoryListView::on_row_menu(const HistoryRowRef& row, uikit::Point position,
                                  uikit::Window& /*window*/, uikit::Context<HistoryListView>& cx) {
    if (navigation_blocked() || quitting)
        return;
    show_action_error(config.actions->open_row_menu(row, position), cx);
}

void HistoryListView::on_list_area_menu(uikit::Point position,
                                        uikit::Context<HistoryListView>& cx) {
    if (navigation_blocked() || quitting)
        return;
    show_action_error(config.actions->open_list_area_menu(position), cx);
}

void HistoryListView::on_row_action(const HistoryRowRef& row, HoverActionKind kind,
                                    uikit::Window& /*window*/,
                                    uikit::Context<HistoryListView>& cx) {
    // Tested before the other conditions and without a message: outside a live source, a hover
    // action has nothing to act on.
    if (!config.source->is_live())
        return;  // the design preview runs no history action
    // The row is looked up by id and not by position, so an action still runs when a reload has
    // moved its row. The entry handler below is stricter and needs the position to match too.
    if (navigation_blocked() || quitting || !row_index().positions.contains(row.id))
        return;
    show_action_error(config.actions->run_row_action(kind, row), cx);
}

void HistoryListView::on_row_entry(const HistoryRowRef& row, bool file_row,
                                   const RowEntryRequest& entry, uikit::Window& /*window*/,
                                   uikit::Context<HistoryListView>& cx) {
    if (navigation_blocked() || quitting || !row_is_current(row.index, row.id))
        return;
    show_action_error(config.actions->run_entry_action(row, file_row, entry), cx);
}

// ----- row contents

void HistoryListView::prefetch_row_contents(uikit::Window& window,
                                            uikit::Context<HistoryListView>& cx) {
    // While the rows on screen do not answer the latest request, building their contents would be
    // wasted, as they may be replaced in a moment.
    if (list.loading || quitting || list.applied_generation != list.request_generation)
        return;
    const uikit::ListRange visible = list.list_state.visible_range();
    const std::uint8_t layout_flag = resolved_list_layout(config.user_settings);
    const std::string appearance_key(row_content_appearance_key(theme));
    // This key stands for everything that decides what needs building. render() schedules a pass
    // with each redraw, and an equal key ends it before any row model is made.
    const PrefetchKey key{visible, content_epoch_, layout_flag, appearance_key};
    if (last_prefetch_ == key)
        return;
    last_prefetch_ = key;

    const auto& rows = list.page.rows;
    std::size_t candidates = 0;
    // Rows are counted when they have content to build, whether or not the cache already holds it,
    // so one pass looks at no more than kMaxPrefetchRows of them. Plain rows are passed over for
    // free.
    for (std::size_t ix = visible.start;
         ix < std::min(visible.end, rows.size()) && candidates < kMaxPrefetchRows; ++ix) {
        const HistoryRow& row = rows[ix];
        ItemContentModel model = build_item_content_model(row.item, layout_flag, row.preview_text,
                                                          row.item.highlight_hit_ranges);
        if (!row_content_needs_build(row, model))
            continue;
        ++candidates;
        // The cache decides whether a build is due and hands out a job for it. A row it refuses
        // now gets another chance later: a finished build raises the content epoch, which makes
        // the next pass run.
        auto job = request_row_content_build(content_cache, list.applied_generation, row.item.id,
                                             model, layout_flag, appearance_key);
        if (!job)
            continue;  // cached, being built, or the cache refuses for now
        // The build is detached because it does not belong to this pass: several may run at once,
        // and scrolling on must not stop one whose slot in the cache is already taken.
        cx.spawn([handle = window.handle(), job = std::move(*job), thumbnail = row.thumbnail](
                     uikit::WeakEntity<HistoryListView> self, uikit::AsyncApp& app) mutable {
              return content_build_task(std::move(self), handle, std::move(job),
                                        std::move(thumbnail), app);
          }).detach();
    }
    sync_row_image_holders(content_cache, window);
}

void HistoryListView::apply_clips_changed(std::span<const std::string> changed_ids,
                                          uikit::Window& window,
                                          uikit::Context<HistoryListView>& cx) {
    // The set holds views into changed_ids, so it is valid during this call and no longer.
    // Contents of other clips are kept; those of changed ones must go, since their key is the id
    // and would still match after the edit.
    const std::unordered_set<std::string_view> changed(changed_ids.begin(), changed_ids.end());
    (void)retain_row_content_if(
        content_cache, content_cache.owner(),
        [&](const RowContentEntry& entry) { return !changed.contains(entry.key); });
    sync_row_image_holders(content_cache, window);
    ++content_epoch_;
    reload_history_list_for_change(window, cx);
}

uikit::Task<void> HistoryListView::content_build_task(uikit::WeakEntity<HistoryListView> view,
                                                      uikit::AnyWindowHandle window,
                                                      RowContentBuildJob job,
                                                      std::optional<PreviewThumbnail> thumbnail,
                                                      uikit::AsyncApp cx) {
    // The job is copied into the build because it is needed afterwards to find the cache slot and
    // to check that the row still matches.
    std::optional<ContentResources> built =
        co_await spawn_content_build(cx.app(), job, std::move(thumbnail));
    (void)view.update(cx.app(), [&](HistoryListView& self, uikit::Context<HistoryListView>& vcx) {
        // The view is entered first and the window inside it, so the result can be stored even
        // when the window has closed. In that case it is stored without the image step, which
        // needs a window.
        const auto synced = window.update(cx.app(), [&](uikit::Window& w, uikit::App&) {
            self.apply_built_content(job, std::move(built), &w, vcx);
        });
        if (!synced)
            self.apply_built_content(job, std::move(built), nullptr, vcx);
    });
}

void HistoryListView::apply_built_content(const RowContentBuildJob& job,
                                          std::optional<ContentResources> resources,
                                          uikit::Window* window,
                                          uikit::Context<HistoryListView>& cx) {
    // The row must still show what the build was for: same row, same model, same look.
    bool matches = false;
    // A failed build skips the comparison and is stored below with empty resources and matches
    // false.
    if (resources) {
        const RowIndex& index = row_index();
        const auto found = index.positions.find(job.key);
        if (found != index.positions.end() &&
            job.layout_flag == resolved_list_layout(config.user_settings) &&
            job.appearance_key == row_content_appearance_key(theme)) {
            const HistoryRow& row = list.page.rows[found->second];
            // The model is built again from the row as it is now and compared with the one the job
            // was made from. The id alone would not do, because a clip can change its content
            // during the build and keep its id.
            const ItemContentModel model = build_item_content_model(
                row.item, job.layout_flag, row.preview_text, row.item.highlight_hit_ranges);
            matches = row_content_equals(model, job.content);
        }
        // The theme's file icons are added here and not in the background job, at the scale the
        // window has now, and just for a result that will be shown.
        if (matches)
            add_theme_file_icons(*resources, job.content, file_icon_pixels(scale));
    }
    // The store happens in all cases, with a match or without, because this is what closes the
    // build in the cache.
    store_built_row_content(content_cache, job,
                            resources ? std::move(*resources) : ContentResources{}, matches);
    if (window != nullptr)
        sync_row_image_holders(content_cache, *window);
    // The epoch is raised so that the next pass looks at the visible rows again, which picks up
    // rows that were refused while this build was running.
    ++content_epoch_;
    cx.notify();
}

// ----- render

uikit::AnyElement HistoryListView::render_row(std::size_t index, uikit::Window& window,
                                              uikit::Context<HistoryListView>& /*cx*/) {
    const auto& rows = list.page.rows;
    // The list may ask for a position that the rows no longer have; an empty element is returned
    // rather than reading past the end.
    if (index >= rows.size())
        return uikit::div();
    // The context gathers what a row needs from the view. The appearance, execute mode, width and
    // time were read once in render(), so the rows of one frame agree with each other.
    HistoryRowContext context;
    context.theme = &theme;
    context.appearance = appearance_;
    context.row_appearance = row_appearance_;
    context.selection = &list.selection;
    context.rows = rows;
    context.execute_mode = execute_mode_;
    context.live_host = config.source->is_live();
    context.window_width = list_width_;
    context.scale = scale;
    context.now = now_;
    context.content_cache = &content_cache;
    // Two generations are passed on purpose. Contents belong to the load whose rows are applied,
    // while a press is checked against the latest request, which may be newer during a reload.
    context.content_owner = list.applied_generation;
    context.process_icons = &process_icons;
    context.handlers = &row_handlers;
    context.hover_off = hover_suppressed;
    context.list_generation = list.request_generation;
    // The row previews itself while the list runs on the live host with a hover owner; the
    // binding lives as long as the row's content, its list load and its index stay.
    if (hover_owner_ && config.source->is_live()) {
        const ClipboardItemDto& item = rows[index].item;
        // Image previews are on unless the setting is the boolean false.
        bool image_previews = true;
        if (config.user_settings.is_object()) {
            const auto found = config.user_settings.find("clipListImageHoverPreviewEnabled");
            if (found != config.user_settings.end() && found->is_boolean())
                image_previews = found->get<bool>();
        }
        // The key joins the row id, its position, the applied generation and the owner's epoch.
        // When one of them changes, the old binding no longer fits and the row gets a new one.
        context.hover_binding = bind_hover_target(
            hover_bindings,
            HoverBindingKey{"history-row-" + item.id, index,
                            static_cast<std::uintptr_t>(list.applied_generation),
                            static_cast<std::uintptr_t>(hover_owner_->key().epoch)},
            build_hover_content(HoverOwnerKind::history, hover_row_fields(item)), image_previews);
        context.hover_pointer = hover_pointer_;
    }
    (void)window;
    if (config.on_row_built)
        config.on_row_built(rows[index].item.id);
    return render_history_row(rows[index], index, context);
}

uikit::AnyElement HistoryListView::render_tab_bar(uikit::Window& window,
                                                  uikit::Context<HistoryListView>& cx) {
    using namespace uikit;
    const LayoutTokens& layout = theme.tokens.layout;
    Div bar = div();
    bar.id("history-tabs")
        .flex_none()
        .flex()
        .flex_row()
        .items_center()
        .overflow_hidden()
        .w_full()
        .h(px(layout.category_height))
        .gap(px(layout.category_gap))
        .px_(px(layout.content_padding_x))
        .mt(px(layout.content_padding_y))
        .mb(px(layout.category_margin_bottom));
    // The tab builder takes the positions of the tabs to draw. This bar draws them all, so three
    // tabs give 0, 1, 2; the process tabs below are handled in the same way.
    std::vector<std::size_t> indices(config.category_tabs.size());
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = i;
    for (AnyElement& tab : category_tab_items(*this, indices, std::nullopt, theme, window, cx))
        bar.child(std::move(tab));
    if (!config.process_presets.empty()) {
        const std::vector<ProcessTab> tabs =
            build_process_tabs(config.process_presets, active_process_preset_id);
        std::vector<std::size_t> process_indices(tabs.size());
        for (std::size_t i = 0; i < process_indices.size(); ++i)
            process_indices[i] = i;
        for (AnyElement& tab : process_tab_items(tabs, process_indices, theme, theme.dark,
                                                 process_preset_selector(cx)))
            bar.child(std::move(tab));
    }
    return bar;
}

uikit::AnyElement HistoryListView::render_list_area(uikit::Window& window,
                                                    uikit::Context<HistoryListView>& cx) {
    using namespace uikit;
    const ThemeTokens& palette = theme.palette();
    // The lines of the area draw at the rows' text size, not the window's larger default.
    const float line_size = theme.tokens.typography.font_size;
    Div area = div();
    // The zero minimum height allows the area to become smaller than its rows. Without it, a flex
    // item keeps the height of its content, and the list would push past the window instead of
    // scrolling.
    area.id("history-list-area")
        .flex_1()
        .min_h(px(0))
        .w_full()
        .relative()
        .flex()
        .flex_col()
        .pt(px(theme.tokens.layout.list_padding_top))
        .pb(px(theme.tokens.layout.list_padding_bottom))
        // A press on a row stops at the row; what arrives here was outside every row.
        .on_mouse_down(MouseButton::Right, [self = cx.weak_entity()](const MouseDownEvent& event,
                                                                     Window&, App& app) {
            (void)self.update(app, [&](HistoryListView& view, Context<HistoryListView>& vcx) {
                view.on_list_area_menu(event.position, vcx);
            });
        });
    if (list.page.rows.empty()) {
        area.child(div()
                       .id("history-empty")
                       .flex_1()
                       .p(px(16))
                       .text_size(px(line_size))
                       .text_color(theme_color_hsla(palette.text_muted))
                       .child(text(std::string(history_empty_text(search_text, list_narrowed())))));
    } else {
        // The handler is set again at each render and holds the view weakly: the list state is
        // owned by the view, so a strong handle here would keep the view alive through itself.
        list.list_state.set_scroll_handler(
            [self = cx.weak_entity()](const ListScrollEvent& event, Window& w, App& app) {
                (void)self.update(app, [&](HistoryListView& view, Context<HistoryListView>& vcx) {
                    view.on_list_scroll(event, w, vcx);
                });
            });
        // The token tells the scrollbar whose content it shows. It changes when another query's
        // rows arrive, while the scroll state stays the same shared object.
        ScrollableListBar bar{
            scroll_cell, element_id("history-scrollbar"), scroll_owner_token,
            ScrollbarAppearance{theme_color_hsla(palette.text), theme.tokens.scrollbar, false},
            [](Window& w, App&) { w.refresh(); }};
        area.child(scrollable_list(element_id("history-list"), list.list_state,
                                   cx.listener([](HistoryListView& view, std::size_t ix, Window& w,
                                                  Context<HistoryListView>& vcx) {
                                       return view.render_row(ix, w, vcx);
                                   }),
                                   std::move(bar))
                       .flex_1()
                       .min_h(px(0))
                       .w_full());
    }
    // The error stands below the rows and does not replace them, so what was loaded before a
    // failure remains usable.
    if (list.load_error) {
        area.child(div()
                       .id("history-load-error")
                       .flex_none()
                       .px_(px(theme.tokens.layout.content_padding_x))
                       .py(px(4))
                       .text_size(px(line_size))
                       .text_color(theme_color_hsla(palette.error))
                       .child(text(*list.load_error)));
    }
    // With draws_notice off, the text still sits in notice_text until its timer ends; it is just
    // not drawn by the list.
    if (notice_text && config.draws_notice) {
        area.child(div()
                       .id("history-notice")
                       .flex_none()
                       .px_(px(theme.tokens.layout.content_padding_x))
                       .py(px(4))
                       .text_size(px(line_size))
                       .text_color(theme_color_hsla(palette.text_muted))
                       .child(text(*notice_text)));
    }
    (void)window;
    return area;
}

uikit::AnyElement HistoryListView::render(uikit::Window& window,
                                          uikit::Context<HistoryListView>& cx) {
    using namespace uikit;
    // The settings are read again at every render, which is why apply_user_settings() needs to do
    // no more than store them and ask for a redraw.
    appearance_ = read_list_appearance(config.user_settings);
    row_appearance_ = resolve_row_appearance(appearance_);
    execute_mode_ = read_execute_mode(config.user_settings);
    scale = window.scale_factor();
    list_width_ = window.viewport_size().width;
    now_ = now_utc();
    // A preview that failed tells the list once, as its other transient notices.
    if (hover_owner_) {
        // Taking the notice removes it from the registry, so the redraw that show_view_notice()
        // asks for does not show it again.
        if (auto notice = hover_owner_->registry().take_hover_notice(*hover_owner_))
            show_view_notice(std::move(notice->message), window, cx);
    }

    // The prefetch waits for the next frame because the visible range is known only after the list
    // has been laid out. The flag keeps several renders before that frame from scheduling several
    // passes, and it is cleared before the pass so that a later render can schedule again.
    if (!prefetch_scheduled_) {
        prefetch_scheduled_ = true;
        window.on_next_frame([self = cx.weak_entity()](Window& w, App& app) {
            (void)self.update(app, [&](HistoryListView& view, Context<HistoryListView>& vcx) {
                view.prefetch_scheduled_ = false;
                view.prefetch_row_contents(w, vcx);
            });
        });
    }

    // Makes one handler per direction. The action argument is generic because its value is not
    // used; the type it is bound to below already says which key was meant.
    const auto step = [](NavStep nav, bool extend) {
        return [nav, extend](HistoryListView& view, const auto&, Window& w,
                             Context<HistoryListView>& vcx) {
            view.move_history_selection(nav, extend, w, vcx);
        };
    };
    Div root = div();
    // The key context must be the one the bindings were made for, and the focus handle ties it to
    // this element. If either is missing, the Home, End and arrow bindings do not reach the list.
    root.id("history-list-view")
        .key_context(kHistoryListKeyContext)
        .track_focus(focus_handle)
        .size_full()
        .relative()
        .flex()
        .flex_col()
        .bg(theme_color_hsla(theme.palette().background))
        .text_color(theme_color_hsla(theme.palette().text))
        .on_action<clip_preview::First>(cx.listener(step(NavStep::Home, false)))
        .on_action<clip_preview::Previous>(cx.listener(step(NavStep::Up, false)))
        .on_action<clip_preview::Next>(cx.listener(step(NavStep::Down, false)))
        .on_action<clip_preview::Last>(cx.listener(step(NavStep::End, false)))
        .on_action<clip_preview::RangeFirst>(cx.listener(step(NavStep::Home, true)))
        .on_action<clip_preview::RangePrevious>(cx.listener(step(NavStep::Up, true)))
        .on_action<clip_preview::RangeNext>(cx.listener(step(NavStep::Down, true)))
        .on_action<clip_preview::RangeLast>(cx.listener(step(NavStep::End, true)))
        .on_key_down(cx.listener([](HistoryListView& view, const KeyDownEvent& event, Window& w,
                                    Context<HistoryListView>& vcx) {
            // Only the list's own focus: a text input inside the list's panels keeps its
            // arrows and spaces.
            if (!view.focus_handle.is_focused(w))
                return;
            const Modifiers& mods = event.keystroke.modifiers;
            // Shift is missing from this test because it has a meaning here: it is passed on as
            // the wish to extend the selection. Other modifiers leave the key to whoever else
            // handles it.
            if (mods.control || mods.alt || mods.platform || mods.function)
                return;
            const std::string& key = event.keystroke.key;
            // These three keys have no binding in the keymap and are read directly. Space is
            // recognised by its key name or by the character it types.
            const NavStep nav = key == "left"                                       ? NavStep::Left
                                : key == "right"                                    ? NavStep::Right
                                : key == "space" || event.keystroke.key_char == " " ? NavStep::Space
                                                                                    : NavStep::None;
            if (nav == NavStep::None)
                return;
            view.move_history_selection(nav, mods.shift, w, vcx);
            // The key is used up here even when the step had no effect; otherwise an enclosing
            // element that also handles these keys could take the same step a second time.
            w.stop_propagation();
        }));
    if (config.render_toolbar)
        root.child(config.render_toolbar(*this, window, cx));
    else
        root.child(render_tab_bar(window, cx));
    root.child(render_list_area(window, cx));
    if (filter_panel) {
        const std::shared_ptr<FilterPanelState> panel = filter_panel;  // the panel may close it
        root.child(render_filter_panel(*this, *panel, window, cx));
    }
    if (auto dialog = render_list_settings_dialog(*this, window, cx))
        root.child(std::move(*dialog));
    // The listeners use the drag host without testing it, so they may be added only when there is
    // one.
    if (config.drag_host)
        root.child(render_drag_listeners(cx));
    return root;
}

}  // namespace qm
