#include "ui/history/window_state_report.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "core/config/ui_language/process_ui_language.h"
#include "core/surface/copy_toast/copy_toast_context.h"
#include "ui/history/clipboard_preview.h"
#include "ui/history/host_chrome.h"
#include "ui/lists/list_appearance.h"
#include "ui/lists/process_presets.h"
#include "ui/widgets/element_report.h"
#include "ui/widgets/search_input.h"

namespace qm {
namespace {

// At most this many row-bounds entries.
constexpr std::size_t kReportedRows = 7;

Json number(double value) {
    return std::isfinite(value) ? Json(value) : Json(nullptr);
}

Json optional_number(const std::optional<double>& value) {
    return value ? number(*value) : Json(nullptr);
}

template <class T>
Json optional_value(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

Json bounds_object(const std::optional<uikit::Bounds>& bounds) {
    const uikit::Bounds b = bounds.value_or(uikit::Bounds{});
    Json object = Json::object();
    object["x"] = number(b.origin.x);
    object["y"] = number(b.origin.y);
    object["width"] = number(b.size.width);
    object["height"] = number(b.size.height);
    return object;
}

Json keyboard_object(const ClipboardPreview& view, uikit::Window& window) {
    const HistoryWindowOperations& host = *view.live->operations;
    const HostChromeState chrome = host.chrome_state(window);
    const WindowHandle handle = host.history_window_handle().value_or(0);
    Json keyboard = Json::object();
    keyboard["hostHwnd"] = static_cast<std::int64_t>(handle);
    keyboard["visible"] = chrome.shown;
    keyboard["hasFakeFocus"] = chrome.has_fake_focus;
    keyboard["noFocusSessionActive"] = chrome.no_focus_session_active;
    keyboard["keyboardEngaged"] =
        chrome.has_fake_focus || (chrome.pointer_entered && !chrome.pinned);
    return keyboard;
}

// The controls a desktop test clicks: the fixed controls, the wanted ones and, for the popup
// window of the list's menu, its entries by their menu ids.
Json controls_object(uikit::Window& window, const std::function<bool(std::string_view)>& wanted) {
    static constexpr std::array<std::string_view, 15> kControls = {"category-more",
                                                                   "more-add-process",
                                                                   "more-customize-tabs",
                                                                   "history-add",
                                                                   "history-add-submit",
                                                                   "search-input",
                                                                   "history-list",
                                                                   "history-add-cancel",
                                                                   "history-edit",
                                                                   "settings",
                                                                   "category-bar",
                                                                   "history-empty",
                                                                   "pin",
                                                                   "tooltip",
                                                                   "history-path-missing"};
    return element_controls(window, [&](std::string_view id) {
        return wanted(id) || std::ranges::find(kControls, id) != kControls.end() ||
               id.starts_with("process-tab-") || id.starts_with("more-process-");
    });
}

// The list menu's popup.
Json context_menu_object(const ClipboardPreview& view, uikit::App& app) {
    const bool shown = view.menu_popup && view.menu_popup->shown(app);
    Json menu = menu_popup_controls(shown, shown ? view.menu_popup->window() : std::nullopt, app);
    // The entry the keyboard selected, null while none is.
    const std::optional<std::string> selected =
        shown ? view.menu_popup->selected(app) : std::nullopt;
    menu["selected"] = selected ? Json(*selected) : Json(nullptr);
    return menu;
}

// The favorites page: its state, its controls ("favorite-..." ids, rows by index) and the
// entries of its open menu; null without a page.
Json favorites_object(const ClipboardPreview& view, uikit::Window& window, uikit::App& app) {
    std::optional<FavoritesPageReport> page = view.favorites->favorites_report(app);
    if (!page)
        return nullptr;
    Json favorites = std::move(page->state);
    favorites["controls"] = controls_object(window, [](std::string_view id) {
        return id.starts_with("favorite-") &&
               (id.find('.') == std::string_view::npos || id.starts_with("favorite-row.") ||
                id.starts_with("favorite-folder."));
    });
    favorites["menu"] = menu_popup_controls(page->menu_window.has_value(), page->menu_window, app);
    return favorites;
}

Json process_filters_object(const ClipboardPreview& view, const HistoryListView* list) {
    static const std::vector<ProcessPreset> kNone;
    const std::vector<ProcessPreset>& presets = list ? list->config.process_presets : kNone;
    const std::optional<std::string> active =
        list ? list->active_process_preset_id : std::optional<std::string>();
    Json params = nullptr;
    if (!presets.empty() && active) {
        const auto found = std::ranges::find(presets, *active, &ProcessPreset::id);
        if (found != presets.end())
            params = build_process_filter_params(*found);
    }
    Json filters = Json::object();
    filters["loaded"] = view.extras.presets_loaded;
    filters["initialized"] = view.extras.presets_initialized;
    filters["activeId"] = optional_value(active);
    filters["spec"] = std::move(params);
    filters["presetCount"] = static_cast<std::uint64_t>(presets.size());
    filters["editorOpen"] = view.modal_open;
    filters["loadPending"] = view.extras.overlay_refresh_pending;
    filters["scope"] = "shared core snapshot; old Web origins import when opened";
    return filters;
}

Json content_resources_object(const HistoryListView* list) {
    Json resources = Json::object();
    resources["loaded"] =
        static_cast<std::uint64_t>(list ? list->content_cache.entries().size() : 0);
    resources["pending"] =
        static_cast<std::uint64_t>(list ? list->content_cache.in_flight().size() : 0);
    resources["retainedBytes"] = list ? list->content_cache.entry_bytes() : std::uint64_t{0};
    return resources;
}

}  // namespace

std::shared_ptr<PreviewRenderStats> make_preview_render_stats(
    bool preview, std::chrono::steady_clock::time_point start_instant) {
    auto stats = std::make_shared<PreviewRenderStats>();
    stats->counting = preview;
    stats->start_instant = start_instant;
    return stats;
}

void count_view_render(PreviewRenderStats& stats) {
    std::lock_guard lock(stats.mutex);
    if (!stats.counting)
        return;
    ++stats.view_render_count;
    if (!stats.first_view_render_ms) {
        const auto elapsed = std::chrono::steady_clock::now() - stats.start_instant;
        stats.first_view_render_ms = std::chrono::duration<double, std::milli>(elapsed).count();
    }
}

void count_row_built(PreviewRenderStats& stats, const std::string& item_id) {
    std::lock_guard lock(stats.mutex);
    if (!stats.counting)
        return;
    ++stats.rows_built;
    stats.built_item_ids.insert(item_id);
}

Json collect_row_bounds(const uikit::ListState& list_state, std::size_t row_count) {
    Json entries = Json::array();
    const std::size_t end = std::min(row_count, kReportedRows);
    for (std::size_t i = 0; i < end; ++i) {
        const std::optional<uikit::Bounds> bounds = list_state.laid_out_item_bounds(i);
        if (!bounds)
            continue;
        Json entry = Json::object();
        entry["index"] = static_cast<std::uint64_t>(i);
        entry["x"] = number(bounds->origin.x);
        entry["y"] = number(bounds->origin.y);
        entry["width"] = number(bounds->size.width);
        entry["height"] = number(bounds->size.height);
        entries.push_back(std::move(entry));
    }
    return entries;
}

Json copy_toast_state_json(const CopyToastState& toast) {
    Json object = Json::object();
    object["cards"] = static_cast<std::uint64_t>(toast.cards.size());
    object["hovered"] = toast.hovered;
    object["paused"] = std::ranges::any_of(toast.cards, &CopyToastCardState::paused);
    object["menuLease"] = optional_value(toast.menu_lease);
    object["busyCards"] =
        static_cast<std::uint64_t>(std::ranges::count_if(toast.cards, &CopyToastCardState::busy));
    object["errorCards"] = static_cast<std::uint64_t>(std::ranges::count_if(
        toast.cards, [](const CopyToastCardState& card) { return card.error.has_value(); }));
    object["sourceHwnd"] = toast.source_window;
    object["reportedHeight"] =
        toast.reported_height ? number(*toast.reported_height) : Json(nullptr);
    return object;
}

std::optional<CopyToastState> host_copy_toast_state(const std::optional<ShownCopyToast>& shown) {
    if (!shown)
        return std::nullopt;
    CopyToastState toast;
    toast.cards.emplace_back();
    toast.hovered = shown->hovered;
    if (shown->window_height)
        toast.reported_height = static_cast<float>(*shown->window_height);
    return toast;
}

Json build_window_state_report(const ClipboardPreview& view, uikit::Window& window,
                               uikit::App& app) {
    const bool live = !view.preview_mode();
    // The host is read before the statistics lock is taken.
    const Json keyboard = live ? keyboard_object(view, window) : Json(nullptr);
    const bool isolated = live ? view.live->operations->isolated_instance() : true;
    const std::optional<CopyToastState> toast =
        live ? host_copy_toast_state(view.live->operations->shown_copy_toast()) : std::nullopt;

    const HistoryListView* list = view.list ? &view.list->read(app) : nullptr;
    PreviewRenderStats none;
    PreviewRenderStats& stats = view.render_stats ? *view.render_stats : none;
    std::lock_guard lock(stats.mutex);

    const std::size_t rows = list ? list->rows().size() : 0;
    const bool chinese = process_ui_is_chinese();
    const uikit::Size size = window.viewport_size();

    Json report = Json::object();
    report["mode"] = live ? "live" : "fixture";
    report["theme"] = view.dark ? "dark" : "light";
    report["language"] = chinese ? "zh-CN" : "en";
    report["searchPlaceholder"] = process_ui_is_chinese() ? "搜索" : "Search";
    Json labels = Json::array();
    if (list) {
        for (const CategoryTab& tab : list->config.category_tabs)
            labels.push_back(tab.label);
    }
    report["categoryLabels"] = std::move(labels);
    report["category"] = list ? list->active_category_id : std::string();
    report["query"] = view.query_text;
    report["total"] = list ? list->list.page.total : std::uint64_t{0};
    report["returnedRows"] = static_cast<std::uint64_t>(rows);
    report["viewRenderCount"] = stats.view_render_count;
    report["rowsBuilt"] = stats.rows_built;
    report["uniqueRowsBuilt"] = static_cast<std::uint64_t>(stats.built_item_ids.size());
    report["firstViewRenderMs"] = optional_number(stats.first_view_render_ms);
    report["lastQueryMs"] = list && list->list.applied_generation != 0
                                ? number(list->list.last_load_ms)
                                : Json(nullptr);
    report["width"] = number(size.width);
    report["height"] = number(size.height);
    report["scaleFactor"] = number(window.scale_factor());
    report["noFocus"] = !live && view.start_no_focus;
    report["snapshot"] = view.start_snapshot;
    report["listViewport"] =
        bounds_object(list ? list->list.list_state.viewport_bounds() : std::nullopt);
    report["rowBounds"] = list ? collect_row_bounds(list->list.list_state, rows) : Json::array();
    report["nativeHostStarted"] = live;
    report["isolated"] = isolated;
    report["productionHostStarted"] = live && !isolated;
    report["keyboard"] = keyboard;
    report["windowState"] = live ? view.host_state_json : Json(nullptr);
    report["input"] =
        view.search_input ? search_input_state_report(view.search_input->read(app)) : Json(nullptr);
    report["error"] = optional_value(view.error_message);
    Json selected = Json::array();
    if (list) {
        // The focused row alone is no multi-selection.
        const HistorySelectionState& selection = list->list.selection;
        const bool focus_only = selection.selected_ids.size() == 1 &&
                                selection.selected_ids.front() == selection.focus_id;
        if (!focus_only) {
            for (const std::string& id : selection.selected_ids)
                selected.push_back(id);
        }
    }
    report["selectedIds"] = std::move(selected);
    report["focusedId"] = list && !list->list.selection.focus_id.empty()
                              ? Json(list->list.selection.focus_id)
                              : Json(nullptr);
    report["notice"] = list ? optional_value(list->notice_text) : Json(nullptr);
    // A drag of rows handed to the desktop, while the desktop's drag loop runs.
    report["systemDragRunning"] = window.system_drag_running();
    report["emptyListText"] =
        list && rows == 0
            ? Json(std::string(history_empty_text(list->search_text, list->list_narrowed())))
            : Json(nullptr);
    const Json& settings = list ? list->config.user_settings : view.ui_preferences;
    Json appearance = Json::object();
    appearance["slot"] = appearance_slot_name(read_list_appearance(settings).slot);
    appearance["density"] = read_list_appearance(settings).relaxed ? "relaxed" : "compact";
    appearance["scope"] = "clipboard list; favorites use their existing header layout";
    report["listAppearance"] = std::move(appearance);
    report["processFilters"] = process_filters_object(view, list);
    // The open list menu's input-route lease; the probe snapshots of the editor window and of
    // the settings window while they are open.
    report["menuLease"] = view.menu_targets ? Json(view.menu_lease) : Json(nullptr);
    std::optional<Json> editor = view.windows.get<ItemEditorOpener>()->editor_report(app);
    report["editor"] = editor ? std::move(*editor) : Json(nullptr);
    std::optional<Json> settings_window = view.windows.get<SettingsOpener>()->settings_report(app);
    report["settings"] = settings_window ? std::move(*settings_window) : Json(nullptr);
    report["contentResources"] = content_resources_object(list);
    report["toast"] = toast ? copy_toast_state_json(*toast) : Json(nullptr);
    std::set<std::string, std::less<>> row_controls;
    if (list) {
        for (const HistoryRow& row : list->rows())
            row_controls.insert("history-row-" + row.item.id);
    }
    // The editors over the list: whether one is open, and their controls ("tab-..." of the
    // category editor, "pf-..." of the process filter editor) among the window's.
    report["categoryEditorOpen"] = view.category_editor_open;
    // The entry of the popover of further categories the keyboard selected, null while none is
    // (or the popover is closed).
    report["categoryMenuSelected"] = list && list->category_menu_open
                                         ? optional_value(list->category_menu_selected)
                                         : Json(nullptr);
    // The sequential-paste preview over the list: whether the window holds one, and its controls
    // ("fifo-..." ids: rows by index, Retry, Start, Cancel) among the window's.
    report["fifoPreviewOpen"] = view.sequential_paste_panel != nullptr;
    report["fifoPreview"] =
        view.sequential_paste_panel ? view.sequential_paste_panel->sequential_paste_preview_report(window, app) : Json(nullptr);
    report["controls"] = controls_object(window, [&](std::string_view id) {
        return row_controls.contains(id) || (view.category_editor_open && id.starts_with("tab-")) ||
               (view.modal_open && id.starts_with("pf-")) ||
               (view.sequential_paste_panel && id.starts_with("fifo-")) || id.starts_with("list-settings");
    });
    report["contextMenu"] = context_menu_object(view, app);
    report["favorites"] = favorites_object(view, window, app);
    return report;
}

}  // namespace qm
