/*
 * Keeps the settings window's search in step with its query, its page scope and the forms it
 * holds. A background preload reads the page documents through the host; back on the window they
 * feed the search index, the document cache and the forms already open. A query or scope change
 * then recomputes the matches, which decide the fields each form shows. Changes are held back
 * while the search box is composing or the data page or a form is busy: a query text or a plain
 * refresh is parked in `search_refresh` and run once nothing holds it. A load generation and the
 * UI language, both taken at the start of a load, decide whether its results still count.
 */
#include "ui/settings/settings_window_search.h"

#include <algorithm>
#include <set>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/operation_error.h"
#include "core/util/text.h"
#include "ui/settings/settings_field_install.h"
#include "ui/settings/settings_window_leave.h"

namespace qm {

namespace {

using uikit::App;
using uikit::Context;

// One page the preload reads: its config id and its page-list label.
struct SchemaLoadPage {
    std::string config_id;
    std::string label;
};

// Pages whose fields must not turn up as results. A loaded "textAction" document still reaches the
// cache and its form, but applying it drops the page's index entry instead of filling it.
bool never_indexed_page(std::string_view config_id) {
    return config_id == "textAction" || config_id == "mobileSync";
}

bool search_box_composing(const SettingsWindow& window, const App& app) {
    return window.search_input.read(app).composing();
}

// Something holds input that a change of the shown results would tear away.
bool search_results_held(const SettingsWindow& window, const App& app) {
    // The silent test, for refreshes the user did not ask for directly; can_change_search_results
    // is its counterpart that also tells the user why a change is refused.
    return search_box_composing(window, app) ||
           settings_data_page_busy(window.data_page.get(), app) ||
           any_settings_form_busy(window, app);
}

// The horizontal offset is kept; just the vertical one returns to 0, so that a new result list
// starts at its first row.
void scroll_results_to_top(SettingsWindow& window) {
    window.content_scroll.set_offset(uikit::Point{window.content_scroll.offset().x, 0});
}

void set_search_box_text(SettingsWindow& window, std::string_view text, App& app) {
    window.search_input.update(
        app, [&](widgets::SearchInput& input, Context<widgets::SearchInput>& icx) {
            set_input_text(input, text, icx);
        });
}

// The page list can differ between the start of a preload and its end, so results are checked
// against the current one before they are used.
bool search_page_listed(const SettingsWindow& window, std::string_view config_id) {
    return std::ranges::any_of(window.categories,
                               [&](const SettingsCategory& page) { return page.id == config_id; });
}

// The pages a preload reads, in page order: never "mobileSync", and "textAction" only while
// its own page is shown without a search (its fields are never results: its document only
// fills the form of its own page).
std::vector<SchemaLoadPage> schema_preload_pages(const SettingsWindow& window) {
    // With "textAction" active and an empty query the page is read; with the same page active and
    // the query "font" it is skipped, since its fields could not be results.
    const bool text_actions_shown =
        !settings_searching(window) && window.active_category == "textAction";
    std::vector<SchemaLoadPage> pages;
    for (const SettingsCategory& page : window.categories) {
        if (page.id == "mobileSync" || (page.id == "textAction" && !text_actions_shown))
            continue;
        // Id and label are copied, so the background job needs no access to the window, which
        // belongs to the UI side.
        pages.push_back(SchemaLoadPage{page.id, page.label});
    }
    return pages;
}

// The background body: the core's form of each page, one after the other.
std::vector<SettingsSchemaLoadResult> load_settings_schemas(
    const SettingsHost& host, const std::vector<SchemaLoadPage>& pages) {
    // One result per page, in the order of `pages`. A failed read is stored as that page's error
    // and does not stop the pages after it.
    std::vector<SettingsSchemaLoadResult> results;
    results.reserve(pages.size());
    for (const SchemaLoadPage& page : pages) {
        Json request = Json::object();
        request["configId"] = page.config_id;
        results.push_back(SettingsSchemaLoadResult{
            page.config_id, page.label, with_error_text(host.read_settings_form(request))});
    }
    return results;
}

// The parameters are taken by value because the coroutine outlives the call that starts it:
// references to the caller's locals would dangle after the first suspension. The window is held
// weakly, so a running preload does not keep it alive.
uikit::Task<void> run_settings_schema_preload(uikit::WeakEntity<SettingsWindow> weak,
                                              uikit::AnyWindowHandle handle,
                                              std::shared_ptr<const SettingsHost> host,
                                              std::vector<SchemaLoadPage> pages,
                                              std::uint64_t generation, std::uint8_t language,
                                              uikit::AsyncApp cx) {
    // A named job, not a lambda inside the co_await (the GCC 12 rule of uikit/task.h).
    auto job = [host = std::move(host), pages = std::move(pages)] {
        return load_settings_schemas(*host, pages);
    };
    auto pending = cx.app().background().spawn(std::move(job));
    // The reads happen off the UI side; what follows touches the window through its handle and the
    // weak entity. If either is gone by then, the results are simply dropped.
    std::vector<SettingsSchemaLoadResult> results = co_await pending;
    (void)handle.update(cx.app(), [&](uikit::Window& w, App& app) {
        (void)weak.update(app, [&](SettingsWindow& window, Context<SettingsWindow>& wcx) {
            // The generation and language from the start of the load are passed on, not the
            // current ones, so that the receiver can tell an outdated result.
            apply_settings_schema_load(window, generation, language, std::move(results), w, wcx);
        });
    });
}

// A preloaded document reaches a form the window already holds: a loaded form takes the
// document's texts (its values stay what the user sees), an empty one that is not being left
// takes the whole document.
void deliver_preloaded_schema(const uikit::Entity<SettingsForm>& form, const std::string& config_id,
                              const Json& document, uikit::Window& w, App& app) {
    form.update(app, [&](SettingsForm& f, Context<SettingsForm>& fcx) {
        if (f.loaded) {
            // A document without a "fields" array leaves a loaded form as it is, including its
            // recorded language, because there are no texts to merge.
            const auto fields = document.find("fields");
            if (fields == document.end() || !fields->is_array())
                return;
            merge_field_presentation(f.fields, *fields);
            f.language = current_form_language();
            refresh_image_field_placeholders(f, w, fcx);
            fcx.notify();
        } else if (!f.locked) {
            // Installing replaces the form's contents, so it is limited to a form that is neither
            // loaded nor locked; a locked, unloaded form takes nothing from the preload.
            install_settings_form_reply(f, config_id, document, w, fcx);
        }
    });
}

}  // namespace

// Starts a preload of the pages listed now and replaces one that is still running. It returns at
// once; the index, the cache and the forms change later, in apply_settings_schema_load.
void start_settings_schema_load(SettingsWindow& window, uikit::Window& w,
                                Context<SettingsWindow>& cx) {
    if (window.closing)
        return;
    // Each start takes a new number. If load 4 is running and this call makes it 5, a result that
    // still arrives with 4 no longer matches and is ignored.
    const std::uint64_t generation = ++window.load_generation;
    const std::uint8_t language = current_form_language();
    window.schema_loading = true;
    std::vector<SchemaLoadPage> pages = schema_preload_pages(window);
    // Storing the new task drops the one still running.
    window.schema_load_task = cx.spawn(
        [handle = w.handle(), host = window.environment.host, pages = std::move(pages), generation,
         language](uikit::WeakEntity<SettingsWindow> weak, uikit::AsyncApp& acx) mutable {
            return run_settings_schema_preload(std::move(weak), handle, std::move(host),
                                               std::move(pages), generation, language, acx);
        });
    cx.notify();
}

// Takes in the results of one preload, page by page, and then recomputes the matches. Results of
// an older generation or of another UI language are dropped whole, before any state changes, so
// that texts of two languages do not mix in the index.
void apply_settings_schema_load(SettingsWindow& window, std::uint64_t generation,
                                std::uint8_t language,
                                std::vector<SettingsSchemaLoadResult> results, uikit::Window& w,
                                Context<SettingsWindow>& cx) {
    if (window.closing || generation != window.load_generation ||
        language != current_form_language())
        return;
    window.schema_loading = false;
    // Complete means the load has run, not that every page succeeded: failed pages are in
    // `schema_errors`, and a later query does not start another load because of them.
    window.schema_complete = true;
    window.schema_errors.clear();
    for (SettingsSchemaLoadResult& result : results) {
        if (!search_page_listed(window, result.config_id)) {
            // The page left the list while the load ran; without this its old fields would still
            // be found by a search.
            drop_settings_search_index(window.search_index, result.config_id);
            continue;
        }
        // A failed page records its error and skips the rest, so the index entry, cached document
        // and form contents it had before stay in use.
        if (!result.document) {
            window.schema_errors[result.config_id] = std::move(result.document.error());
            continue;
        }
        const Json& document = *result.document;
        if (never_indexed_page(result.config_id))
            drop_settings_search_index(window.search_index, result.config_id);
        else
            index_settings_form_for_search(window.search_index, result.config_id, result.label,
                                           document);
        if (const auto form = window.forms.find(result.config_id); form != window.forms.end())
            deliver_preloaded_schema(form->second, result.config_id, document, w, cx.app());
        // The move comes last because `document` refers into `result`: the index and the form must
        // have read it before the cache takes it over.
        window.schema_cache.insert_or_assign(result.config_id, std::move(*result.document));
    }
    if (!window.leaving())
        refresh_search_matches(window, w, cx);
    // Needed even when the refresh above is put off, since the loading flag and the errors have
    // changed.
    cx.notify();
}

// Gives cached documents to forms that have no content yet. Loaded forms keep their values and
// locked ones are left alone; a form without a cached document stays empty.
void fill_unloaded_settings_forms(SettingsWindow& window, uikit::Window& w, App& app) {
    for (auto& [config_id, form] : window.forms) {
        const auto cached = window.schema_cache.find(config_id);
        if (cached == window.schema_cache.end())
            continue;
        form.update(app, [&](SettingsForm& f, Context<SettingsForm>& fcx) {
            if (!f.loaded && !f.locked)
                install_settings_form_reply(f, config_id, cached->second, w, fcx);
        });
    }
}

// Makes the read documents count as outdated: the forms held are marked for a full refresh and the
// cache is emptied. The search index is kept, so a running search still has matches until the new
// load replaces them.
void invalidate_settings_schemas(SettingsWindow& window, uikit::Window& w,
                                 Context<SettingsWindow>& cx) {
    for (const auto& [config_id, form] : window.forms) {
        form.update(cx.app(), [](SettingsForm& f, Context<SettingsForm>& fcx) {
            f.refresh_all = true;
            fcx.notify();
        });
    }
    window.schema_cache.clear();
    window.schema_complete = false;
    // A new load starts at once just when one was already running or a search needs it. Otherwise
    // `schema_complete` being false makes the next non-blank query start it.
    if (window.schema_loading || settings_searching(window)) {
        start_settings_schema_load(window, w, cx);
        return;
    }
    // Nothing restarts: a preload still on its way must not fill the emptied cache.
    ++window.load_generation;
    window.schema_load_task = {};
}

// Returns true without touching the window when nothing is in the way. On a refusal it sets
// `message` and repaints, so callers need not report anything, but they must decide themselves
// whether to park the change.
bool can_change_search_results(SettingsWindow& window, uikit::Window& /*w*/,
                               Context<SettingsWindow>& cx) {
    const App& app = cx.app();
    const SettingsDataPage* page = window.data_page.get();
    const bool data_page_busy =
        page != nullptr && (page->path_input_composing(app) || page->data_operation_running());
    if (!search_box_composing(window, app) && !data_page_busy &&
        !any_settings_form_busy(window, app))
        return true;
    // The data page's own reason comes first, then the general text for a data operation, then the
    // composing text, which also serves when a form is what holds the change.
    std::optional<std::string> refusal;
    if (data_page_busy)
        refusal = data_page_leave_guard(*page, app);
    if (refusal)
        window.message = std::move(refusal);
    else if (data_page_busy)
        window.message = std::string(process_ui_text(
            "请等待数据操作完成，再切换搜索结果。",
            "Wait for the data operation to finish before changing search results."));
    else
        window.message =
            std::string(process_ui_text("请先完成输入法组合，再切换搜索结果。",
                                        "Finish composing text before changing search results."));
    cx.notify();
    return false;
}

// Applies a new query text, or parks it when the results may not change now. A text that differs
// from the current query also drops the page scope and scrolls to the top.
void set_settings_search_query(SettingsWindow& window, std::string text, uikit::Window& w,
                               Context<SettingsWindow>& cx) {
    if (window.leaving() || window.closing)
        return;
    cancel_system_reveal(window);
    if (!can_change_search_results(window, w, cx)) {
        // The newest text replaces one parked earlier: after "fo" and then "font" during a busy
        // form, only "font" is applied by run_deferred_search_refresh.
        window.search_refresh = DeferredSearchRefresh{SearchRefreshKind::Query, std::move(text)};
        return;
    }
    // An accepted change makes a parked one obsolete; left in place, the older text would later
    // overwrite this one.
    window.search_refresh = {};
    // The same text again keeps the scope and the scroll position, but still recomputes the
    // matches, as the index or the page list may have changed since.
    if (text == window.query) {
        window.message.reset();
        refresh_search_matches(window, w, cx);
        return;
    }
    window.query = std::move(text);
    window.scope.reset();
    window.message.reset();
    scroll_results_to_top(window);
    // The first real query starts the load if none has completed or is running. Until it ends the
    // matches come from what the index already holds, and apply_settings_schema_load refreshes
    // them afterwards.
    if (settings_searching(window) && !window.schema_complete && !window.schema_loading)
        start_settings_schema_load(window, w, cx);
    refresh_search_matches(window, w, cx);
}

void clear_settings_search(SettingsWindow& window, uikit::Window& w, Context<SettingsWindow>& cx) {
    if (window.leaving() || window.closing)
        return;
    cancel_system_reveal(window);
    App& app = cx.app();
    if (!can_change_search_results(window, w, cx)) {
        // A composition in the box itself is left untouched: emptying the box would tear it away.
        // Nothing is parked in this case, so the user has to clear again afterwards.
        if (search_box_composing(window, app))
            return;
        // The box empties now; the query goes once nothing composes or is busy any more.
        window.search_refresh = DeferredSearchRefresh{SearchRefreshKind::Query, std::string()};
        set_search_box_text(window, "", app);
        return;
    }
    window.search_refresh = {};
    // The query is emptied before the box, so the window's state already agrees with the empty
    // text when the box changes.
    if (!window.query.empty()) {
        window.query.clear();
        window.scope.reset();
    }
    set_search_box_text(window, "", app);
    window.message.reset();
    scroll_results_to_top(window);
    refresh_search_matches(window, w, cx);
    w.focus(window.search_input.read(app).focus_handle);
}

// Limits the results to one page while searching, and otherwise opens that page. A refused
// narrowing is not parked: the user sees the message and has to choose the page again.
void narrow_search_to_page(SettingsWindow& window, const std::string& page_id, uikit::Window& w,
                           Context<SettingsWindow>& cx) {
    // The data page is not edited among the results: its row always leads to the page.
    if (page_id == "dataLocation" || !settings_searching(window)) {
        select_settings_page(window, page_id, w, cx);
        return;
    }
    if (window.leaving() || window.closing || !can_change_search_results(window, w, cx))
        return;
    cancel_system_reveal(window);
    set_settings_search_scope(window, page_id);
    scroll_results_to_top(window);
    refresh_search_matches(window, w, cx);
}

// Lifts the page scope and keeps the query, so the matches of all pages show again.
void show_all_search_results(SettingsWindow& window, uikit::Window& w,
                             Context<SettingsWindow>& cx) {
    if (window.leaving() || window.closing || !can_change_search_results(window, w, cx))
        return;
    window.scope.reset();
    scroll_results_to_top(window);
    refresh_search_matches(window, w, cx);
}

// A scope has meaning only during a search: an empty id, or any id without a search, becomes no
// scope. It changes the field alone; the caller scrolls and refreshes.
void set_settings_search_scope(SettingsWindow& window, std::optional<std::string> page_id) {
    if (page_id && (page_id->empty() || !settings_searching(window)))
        page_id.reset();
    if (page_id != window.scope)
        window.scope = std::move(page_id);
}

// The forms on screen, in display order. During a search they follow the matches within the scope;
// otherwise they are the active page's form, joined by "homeGlobal" on the "global" page.
std::vector<uikit::Entity<SettingsForm>> visible_settings_forms(const SettingsWindow& window) {
    std::vector<uikit::Entity<SettingsForm>> shown;
    if (settings_searching(window)) {
        for (const SearchMatch& match : window.matches) {
            if (!scope_includes_config(window.scope, match.config_id))
                continue;
            // A match without a held form is passed over; refresh_search_matches, for one, creates
            // none for "dataLocation".
            if (const auto form = window.forms.find(match.config_id); form != window.forms.end())
                shown.push_back(form->second);
        }
        return shown;
    }
    if (window.active_category == "dataLocation")
        return shown;
    shown.push_back(window.current_form);
    if (window.active_category == "global") {
        if (const auto system = window.forms.find("homeGlobal"); system != window.forms.end())
            shown.push_back(system->second);
    }
    return shown;
}

// A query of blanks counts as no search: "  " is stored as the query, yet the forms show all their
// fields and no load starts for it.
bool settings_searching(const SettingsWindow& window) {
    return !is_blank(window.query);
}

// Recomputes the matches from index, page list and query, and sets each held form's visible fields
// to suit. It may be called at any time: when the results are held it parks itself and leaves
// matches and forms as they were.
void refresh_search_matches(SettingsWindow& window, uikit::Window& w, Context<SettingsWindow>& cx) {
    if (window.leaving() || window.closing)
        return;
    App& app = cx.app();
    if (search_results_held(window, app)) {
        // A waiting query text is kept: applying it recomputes the matches anyway.
        if (window.search_refresh.kind == SearchRefreshKind::None)
            window.search_refresh = DeferredSearchRefresh{SearchRefreshKind::Plain, {}};
        return;
    }
    std::vector<SearchMatch> matches =
        match_settings_search(window.search_index, window.categories, window.query);
    const bool searching = settings_searching(window);
    if (searching) {
        for (const SearchMatch& match : matches) {
            // Matched pages need a form before the loop below, which gives each held form its
            // keys; a form created after it would miss them.
            if (match.config_id != "dataLocation")
                (void)form_for_config(window, match.config_id, w, cx);
        }
    } else {
        ensure_home_global_form(window, w, cx);
    }
    for (const auto& [config_id, form] : window.forms) {
        // While searching a form shows its matched fields only (none without a match); without
        // a search it shows them all.
        std::optional<std::set<std::string>> keys;
        // No value shows all fields, an empty set shows none. If a query matches two fields of
        // "global" and nothing else, that form gets those two keys and every other held form gets
        // the empty set.
        if (searching) {
            const auto match = std::ranges::find(matches, config_id, &SearchMatch::config_id);
            keys = match != matches.end() ? match->field_keys : std::set<std::string>();
        }
        form.update(app, [&](SettingsForm& f, Context<SettingsForm>& fcx) {
            // Notified only on a change: the window re-runs this refresh whenever a form it
            // holds notifies.
            if (f.visible_keys == keys)
                return;
            f.visible_keys = std::move(keys);
            fcx.notify();
        });
    }
    // Stored only now because the loop above still looks up keys in the local list.
    window.matches = std::move(matches);
    cx.notify();
}

// Runs what was parked once nothing holds the results; until then the parked change stays where it
// is, so calling this repeatedly does no harm.
void run_deferred_search_refresh(SettingsWindow& window, uikit::Window& w,
                                 Context<SettingsWindow>& cx) {
    if (window.search_refresh.kind == SearchRefreshKind::None || window.leaving() ||
        window.closing || search_results_held(window, cx.app()))
        return;
    // Taken out before it runs: a plain refresh does not clear the parked entry itself, so it
    // would otherwise run again on each later call. A parked query goes through the normal query
    // path, including its scope reset and its load.
    DeferredSearchRefresh waiting = std::exchange(window.search_refresh, {});
    if (waiting.kind == SearchRefreshKind::Plain)
        refresh_search_matches(window, w, cx);
    else
        set_settings_search_query(window, std::move(waiting.text), w, cx);
}

}  // namespace qm
