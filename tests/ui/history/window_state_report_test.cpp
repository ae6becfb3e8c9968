// The window state report: its keys in order with nulls for what is missing, the design
// preview's and a live window's values, the render statistics, the row bounds of a laid-out
// list and the copy toast's state object.
#include "ui/history/window_state_report.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/commands/service/window_state/window_state_commands.h"
#include "core/host/host_services.h"
#include "core/host/service/ui_language_service.h"
#include "core/runtime/service/host_event_bridge.h"
#include "core/surface/copy_toast/toast_state.h"
#include "tests/ui/history/history_window_test_support.h"
#include "ui/history/clipboard_preview.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Context;
using uikit::Window;

std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items())
        keys.push_back(item.key());
    return keys;
}

const std::vector<std::string> kReportKeys = {
    "mode",
    "theme",
    "language",
    "searchPlaceholder",
    "categoryLabels",
    "category",
    "query",
    "total",
    "returnedRows",
    "viewRenderCount",
    "rowsBuilt",
    "uniqueRowsBuilt",
    "firstViewRenderMs",
    "lastQueryMs",
    "width",
    "height",
    "scaleFactor",
    "noFocus",
    "snapshot",
    "listViewport",
    "rowBounds",
    "nativeHostStarted",
    "isolated",
    "productionHostStarted",
    "keyboard",
    "windowState",
    "input",
    "error",
    "selectedIds",
    "focusedId",
    "notice",
    "systemDragRunning",
    "emptyListText",
    "listAppearance",
    "processFilters",
    "menuLease",
    "editor",
    "settings",
    "contentResources",
    "toast",
    "categoryEditorOpen",
    "categoryMenuSelected",
    "fifoPreviewOpen",
    "fifoPreview",
    "controls",
    "contextMenu",
    "favorites",
};

class WindowStateReportTest : public history_test::HistoryWindowTest {
protected:
    Json report() {
        return with_window(
            [](ClipboardPreview& view, Window& window, Context<ClipboardPreview>& cx) {
                return build_window_state_report(view, window, cx.app());
            });
    }
    template <class F>
    void with_list(F&& fn) {
        with_window([&](ClipboardPreview& view, Window&, Context<ClipboardPreview>& cx) {
            view.list->update(cx.app(),
                              [&](HistoryListView& list, Context<HistoryListView>&) { fn(list); });
        });
    }
};

TEST_F(WindowStateReportTest, DesignPreviewWritesEveryKeyInOrderWithNullsForWhatIsMissing) {
    open_preview();
    const Json r = report();
    EXPECT_EQ(keys_of(r), kReportKeys);
    EXPECT_EQ(r["mode"], "fixture");
    EXPECT_EQ(r["theme"], "light");
    EXPECT_EQ(r["language"], "en");
    EXPECT_EQ(r["searchPlaceholder"], "Search");
    EXPECT_FALSE(r["categoryLabels"].empty());
    EXPECT_EQ(r["returnedRows"], list().rows().size());
    EXPECT_GT(r["returnedRows"].get<std::uint64_t>(), 0u);
    EXPECT_EQ(r["width"], 420.0);
    EXPECT_EQ(r["height"], 640.0);
    EXPECT_EQ(r["snapshot"], false);
    EXPECT_EQ(keys_of(r["listViewport"]), (std::vector<std::string>{"x", "y", "width", "height"}));
    EXPECT_GT(r["listViewport"]["height"].get<double>(), 0.0);
    EXPECT_GE(r["rowBounds"].size(), 1u);
    EXPECT_LE(r["rowBounds"].size(), 7u);
    EXPECT_EQ(r["nativeHostStarted"], false);
    EXPECT_EQ(r["isolated"], true);
    EXPECT_EQ(r["productionHostStarted"], false);
    EXPECT_EQ(r["systemDragRunning"], false);
    for (const char* key : {"keyboard", "windowState", "error", "notice", "emptyListText",
                            "menuLease", "editor", "settings", "toast", "categoryMenuSelected"}) {
        EXPECT_TRUE(r[key].is_null()) << key;
    }
    EXPECT_TRUE(r["input"].is_object());
    // The controls a desktop test clicks, as screen rectangles.
    ASSERT_TRUE(r["controls"].contains("search-input")) << r["controls"].dump();
    EXPECT_EQ(keys_of(r["controls"]["search-input"]),
              (std::vector<std::string>{"x", "y", "width", "height"}));
    EXPECT_GT(r["controls"]["search-input"]["width"].get<double>(), 0);
    // Every row is a control by its item id; no menu is open.
    const std::string first_row = "history-row-" + list().rows().front().item.id;
    EXPECT_TRUE(r["controls"].contains(first_row)) << r["controls"].dump();
    EXPECT_EQ(r["contextMenu"],
              (Json{{"shown", false}, {"controls", Json::object()}, {"selected", nullptr}}));
    EXPECT_EQ(r["favorites"], nullptr);  // no favorites page in the design preview
    EXPECT_EQ(r["selectedIds"], Json::array());
    EXPECT_EQ(keys_of(r["listAppearance"]), (std::vector<std::string>{"slot", "density", "scope"}));
    EXPECT_EQ(r["listAppearance"]["scope"],
              "clipboard list; favorites use their existing header layout");
    EXPECT_EQ(keys_of(r["processFilters"]),
              (std::vector<std::string>{"loaded", "initialized", "activeId", "spec", "presetCount",
                                        "editorOpen", "loadPending", "scope"}));
    EXPECT_EQ(keys_of(r["contentResources"]),
              (std::vector<std::string>{"loaded", "pending", "retainedBytes"}));
}

TEST_F(WindowStateReportTest, ProcessFilterSpecFollowsTheActivePreset) {
    open_preview();
    with_list([](HistoryListView& list) {
        list.config.process_presets = {ProcessPreset{"p1", "Editors", {"code.exe"}},
                                       ProcessPreset{"p2", "Browsers", {"firefox"}}};
        list.active_process_preset_id.reset();
    });
    EXPECT_TRUE(report()["processFilters"]["spec"].is_null());  // no active id
    EXPECT_EQ(report()["processFilters"]["presetCount"], 2);
    with_list([](HistoryListView& list) { list.active_process_preset_id = "missing"; });
    EXPECT_TRUE(report()["processFilters"]["spec"].is_null());
    EXPECT_EQ(report()["processFilters"]["activeId"], "missing");
    with_list([](HistoryListView& list) { list.active_process_preset_id = "p2"; });
    EXPECT_EQ(report()["processFilters"]["spec"], Json({{"includeExeNames", {"firefox"}}}));
}

TEST_F(WindowStateReportTest, ErrorSelectionAndLanguageAreReported) {
    open_preview(true);
    with_window([](ClipboardPreview& view, Window&, Context<ClipboardPreview>&) {
        view.error_message = "The store is locked.";
    });
    with_list([](HistoryListView& list) {
        list.list.selection.selected_ids = {"b", "a"};
        list.notice_text = "Copied";
    });
    set_process_resolved_ui_language(UiLanguageCode::Chinese);
    const Json r = report();
    EXPECT_EQ(r["language"], "zh-CN");
    EXPECT_EQ(r["searchPlaceholder"], "搜索");
    EXPECT_EQ(r["theme"], "dark");
    EXPECT_EQ(r["error"], "The store is locked.");
    EXPECT_EQ(r["selectedIds"], Json({"b", "a"}));
    EXPECT_EQ(r["notice"], "Copied");
}

TEST_F(WindowStateReportTest, DesignPreviewCountsRendersAndRowsBuilt) {
    open_preview();
    const std::uint64_t renders = report()["viewRenderCount"].get<std::uint64_t>();
    EXPECT_GT(renders, 0u);
    EXPECT_TRUE(report()["firstViewRenderMs"].is_number_float());
    with_window([](ClipboardPreview& view, Window&, Context<ClipboardPreview>&) {
        view.render_stats = make_preview_render_stats(true, view.start_instant);
        count_view_render(*view.render_stats);
        count_row_built(*view.render_stats, "a");
        count_row_built(*view.render_stats, "a");
        count_row_built(*view.render_stats, "b");
    });
    const Json r = report();
    EXPECT_EQ(r["viewRenderCount"], 1);
    EXPECT_EQ(r["rowsBuilt"], 3);
    EXPECT_EQ(r["uniqueRowsBuilt"], 2);
    EXPECT_GE(r["firstViewRenderMs"].get<double>(), 0.0);
}

TEST_F(WindowStateReportTest, LiveWindowReportsTheHostAndCountsNothing) {
    open_live();
    const HostCore host = live_->host;
    with_window([](ClipboardPreview& view, Window&, Context<ClipboardPreview>&) {
        if (view.render_stats) {
            count_view_render(*view.render_stats);
            count_row_built(*view.render_stats, "a");
        }
    });
    live_->with_state([](HostState& state) {
        state.input_routing.history_window_visible = true;
        state.input_routing.clipboard_pinned = true;
        state.input_routing.clipboard_pointer_inside = true;
        state.input_routing.fake_focus = false;
    });
    {
        auto toast = live_->host.services->copy_toast->state->lock();
        toast->visible = true;
        toast->hovered = true;
    }
    Json r = report();
    EXPECT_EQ(keys_of(r), kReportKeys);
    EXPECT_EQ(r["mode"], "live");
    EXPECT_EQ(r["nativeHostStarted"], true);
    EXPECT_EQ(r["isolated"], false);
    EXPECT_EQ(r["productionHostStarted"], true);
    EXPECT_EQ(r["noFocus"], false);
    EXPECT_EQ(r["viewRenderCount"], 0);
    EXPECT_EQ(r["rowsBuilt"], 0);
    EXPECT_EQ(r["uniqueRowsBuilt"], 0);
    EXPECT_TRUE(r["firstViewRenderMs"].is_null());
    EXPECT_EQ(r["windowState"], view().host_state_json);
    EXPECT_EQ(keys_of(r["keyboard"]),
              (std::vector<std::string>{"hostHwnd", "visible", "hasFakeFocus",
                                        "noFocusSessionActive", "keyboardEngaged"}));
    EXPECT_EQ(r["keyboard"]["hostHwnd"],
              static_cast<std::int64_t>(history_window_handle(host).value_or(0)));
    EXPECT_EQ(r["keyboard"]["visible"], true);
    // Pinned: the pointer alone does not engage the keyboard; the fake focus does.
    EXPECT_EQ(r["keyboard"]["keyboardEngaged"], false);
    live_->with_state([](HostState& state) { state.input_routing.fake_focus = true; });
    EXPECT_EQ(report()["keyboard"]["keyboardEngaged"], true);
    live_->with_state([](HostState& state) {
        state.input_routing.fake_focus = false;
        state.input_routing.clipboard_pinned = false;
    });
    EXPECT_EQ(report()["keyboard"]["keyboardEngaged"], true);

    EXPECT_EQ(r["toast"]["cards"], 1);
    EXPECT_EQ(r["toast"]["hovered"], true);
    live_->host.services->copy_toast->state->lock()->visible = false;
    EXPECT_TRUE(report()["toast"].is_null());
}

TEST(CopyToastStateTest, CountsItsCardsAndWritesAnInfiniteHeightAsNull) {
    CopyToastState toast;
    toast.cards = {{.paused = false, .busy = true, .error = std::nullopt},
                   {.paused = true, .busy = true, .error = "Paste failed"},
                   {.paused = false, .busy = false, .error = std::nullopt}};
    toast.hovered = true;
    toast.menu_lease = 9;
    toast.source_window = -5;
    toast.reported_height = std::numeric_limits<float>::infinity();
    const Json object = copy_toast_state_json(toast);
    EXPECT_EQ(keys_of(object),
              (std::vector<std::string>{"cards", "hovered", "paused", "menuLease", "busyCards",
                                        "errorCards", "sourceHwnd", "reportedHeight"}));
    EXPECT_EQ(object["cards"], 3);
    EXPECT_EQ(object["paused"], true);
    EXPECT_EQ(object["menuLease"], 9);
    EXPECT_EQ(object["busyCards"], 2);
    EXPECT_EQ(object["errorCards"], 1);
    EXPECT_EQ(object["sourceHwnd"], -5);
    EXPECT_TRUE(object["reportedHeight"].is_null());

    const Json empty = copy_toast_state_json(CopyToastState{});
    EXPECT_EQ(empty["paused"], false);
    EXPECT_TRUE(empty["menuLease"].is_null());
    EXPECT_TRUE(empty["reportedHeight"].is_null());
}

class RowBoundsTest : public history_test::HistoryListWindowTest {};

TEST_F(RowBoundsTest, AtMostSevenLaidOutRowsInIndexOrder) {
    open_list(std::make_shared<history_test::GeneratedHistorySource>(100), {420, 1600});
    const uikit::ListState& state = view().list.list_state;
    const Json all = collect_row_bounds(state, view().rows().size());
    ASSERT_EQ(all.size(), 7u);
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i]["index"], i);
        EXPECT_EQ(keys_of(all[i]),
                  (std::vector<std::string>{"index", "x", "y", "width", "height"}));
        EXPECT_GT(all[i]["height"].get<double>(), 0.0);
    }
    EXPECT_EQ(collect_row_bounds(state, 3).size(), 3u);

    // Scrolled so that none of the first seven rows is laid out.
    with_view([](HistoryListView& list, Window&, Context<HistoryListView>&) {
        list.list.list_state.scroll_to_reveal_item(90);
    });
    draw();
    draw();
    EXPECT_EQ(collect_row_bounds(view().list.list_state, view().rows().size()), Json::array());
}

}  // namespace
}  // namespace qm
