// The data page as the settings window shows it (its "dataLocation" page is the embedded
// management page view): the data-location report, saves through the host's settings form,
// clearing records with undo against a real store, the read-only switch of a leave, the leave
// guard, the countdown, and pictures in both themes and languages.

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/history/service/history_clear.h"
#include "core/host/host_core.h"
#include "core/model/tables/clip_table.h"
#include "core/store/store_connection.h"
#include "core/util/path.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "tests/ui/settings/settings_window_test_support.h"
#include "ui/app/settings_data_page_view.h"
#include "ui/app/window_hosts/core_settings_host.h"
#include "ui/management/management_data_state.h"

namespace qm {
namespace {

using uikit::Context;

class DataPageTest : public settings_test::SettingsWindowFixture {
protected:
    DataPageTest() {
        auto opened = open_store_connection(host_.core.layout->database);
        EXPECT_TRUE(opened.has_value());
        if (opened)
            host_.core.store = std::make_shared<Guarded<StoreConnection>>(std::move(*opened));
        // The built-in default is the test's data root; no older edition anywhere.
        auto state = host_.core.state->lock();
        state->data_location.default_root = host_.core.layout->root;
        state->data_location.documents_folder = host_.folder.path() / "Documents";
    }

    // Opens the settings window on its data page, the real one, and waits for the first load.
    void open_data_page(UiLanguageCode language = UiLanguageCode::English, bool dark = false) {
        set_language(language);
        slot_.window.reset();
        app_.reset();
        app_.emplace();
        env_ = SettingsWindowEnvironment{core_settings_host(host_.core),
                                         management_settings_data_pages(host_.core)};
        const std::optional<std::string> error =
            open_or_focus_settings_window(slot_, *app_, env_, tokens_, dark, "dataLocation");
        ASSERT_FALSE(error.has_value()) << *error;
        draw();
        ASSERT_NE(data_view(), nullptr) << "the settings window made no data page";
        ASSERT_TRUE(wait_until([&] { return !page().loading; }));
        draw();
    }

    ManagementSettingsDataPage* data_view() {
        return dynamic_cast<ManagementSettingsDataPage*>(window().data_page.get());
    }
    const ManagementPage& page() { return app_->read(data_view()->page()); }
    template <class F>
    void with_page(F&& fn) {
        app_->update(data_view()->page(), std::forward<F>(fn));
        draw();
    }
    void add_clip(std::string id, bool pinned = false) {
        ClipRecord record = test::test_clip(std::move(id), ClipKind::TextClipItem);
        record.body_text = "text";
        record.is_top = pinned;
        auto inserted = insert_clip_item_row(*host_.core.store->lock(), record, true);
        ASSERT_TRUE(inserted.has_value());
    }
    std::size_t stored_clips() {
        auto all = select_all_clip_items(*host_.core.store->lock());
        return all ? all->size() : 0;
    }
    // Scrolls the settings content until the element is above the window's status bar, then
    // clicks it.
    void click_shown(std::string_view id) {
        for (int turn = 0; turn < 30; ++turn) {
            const auto found = element(id);
            ASSERT_TRUE(found.has_value()) << "no element " << id;
            const float bottom = found->bounds.origin.y + found->bounds.size.height;
            if (found->bounds.origin.y >= 50 && bottom <= 540)
                break;
            const auto content = element("settings-content");
            ASSERT_TRUE(content.has_value());
            const float step = bottom > 540 ? -80.0f : 80.0f;
            dispatch(uikit::ScrollWheelEvent{
                content->bounds.center(),
                uikit::ScrollDelta{uikit::ScrollDelta::Kind::Pixels, uikit::Point{0, step}},
                {}});
        }
        click(id);
    }
    std::string notice_text() { return page().notice ? page().notice->text : std::string(); }
    // What the clear area says of the last clear step ("" when nothing).
    std::string outcome_text() {
        return page().data.clear_outcome ? page().data.clear_outcome->text : std::string();
    }
};

TEST_F(DataPageTest, ShowsTheReportAndOpensOnlyFoldersItKnows) {
    open_data_page();
    EXPECT_TRUE(page().embedded);
    EXPECT_TRUE(shows_text("Built-in default"));
    EXPECT_TRUE(shows_text("Current: " + path_utf8_text(host_.core.layout->root)));
    EXPECT_TRUE(shows_text("No legacy database detected."));
    EXPECT_TRUE(element("pick-data").has_value());
    EXPECT_TRUE(element("open-dataRoot").has_value());
    EXPECT_TRUE(element("open-logFolder").has_value());
    EXPECT_FALSE(element("confirm-clear-box").has_value());
    EXPECT_FALSE(element("pending-clear-banner").has_value());

    // An open of a path that does not exist reports the opener's reason as the error notice.
    with_page([](ManagementPage& p, Context<ManagementPage>& cx) {
        open_location(p, "/nonexistent/folder", false, cx);
    });
    ASSERT_TRUE(wait_until([&] { return !notice_text().empty(); }));
    EXPECT_EQ(page().notice->tone, NoticeTone::Error);

    // A result that comes back after a reload is dropped.
    with_page([](ManagementPage& p, Context<ManagementPage>& cx) {
        p.notice.reset();
        open_location(p, "/nonexistent/other", false, cx);
        refresh_data_location(p, cx);
    });
    ASSERT_TRUE(
        wait_until([&] { return !page().loading && app_->background().jobs_in_flight() == 0; }));
    draw();
    EXPECT_FALSE(page().notice.has_value() && !page().notice->text.empty());
}

TEST_F(DataPageTest, SavesGoThroughTheHostsFormAndShowItsMessages) {
    open_data_page();
    // The default already: a blank field is "unchanged".
    with_page([](ManagementPage& p, Context<ManagementPage>& cx) {
        p.data.path_input->update(cx.app(),
                                  [](widgets::SearchInput& in, Context<widgets::SearchInput>& icx) {
                                      widgets::set_input_text(in, "   ", icx);
                                  });
    });
    ASSERT_NO_FATAL_FAILURE(click("save-data"));
    EXPECT_TRUE(page().data.saving);
    EXPECT_TRUE(data_view()->data_operation_running());
    ASSERT_TRUE(wait_until([&] { return !page().data.saving; }));
    draw();
    EXPECT_EQ(notice_text(), "Data location unchanged.");

    // A new folder without native dialogs is never confirmed: cancelled, nothing moved.
    const auto target = host_.folder.path() / "elsewhere";
    with_page([&](ManagementPage& p, Context<ManagementPage>& cx) {
        p.data.path_input->update(
            cx.app(), [&](widgets::SearchInput& in, Context<widgets::SearchInput>& icx) {
                widgets::set_input_text(in, target.string(), icx);
            });
    });
    ASSERT_NO_FATAL_FAILURE(click("save-data"));
    ASSERT_TRUE(wait_until([&] { return !page().data.saving; }));
    draw();
    EXPECT_EQ(notice_text(), "Data location change canceled.");
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_FALSE(data_view()->messages().has_value());

    // A refused folder: error notice, location_error, and the settings window's leave sees it.
    with_page([](ManagementPage& p, Context<ManagementPage>& cx) {
        save_data_location(p, Json{{"dataFolder", "relative/dir"}}, cx);
    });
    ASSERT_TRUE(wait_until([&] { return !page().data.saving; }));
    EXPECT_EQ(notice_text(), "数据文件夹必须是有效的绝对路径。");
    EXPECT_EQ(page().notice->tone, NoticeTone::Error);
    EXPECT_EQ(data_view()->messages(), "数据文件夹必须是有效的绝对路径。");
}

TEST_F(DataPageTest, TheSettingsWindowStaysWhileThePageShowsAMessageOrComposes) {
    open_data_page();
    with_page([](ManagementPage& p, Context<ManagementPage>& cx) {
        save_data_location(p, Json{{"dataFolder", "relative/dir"}}, cx);
    });
    ASSERT_TRUE(wait_until([&] { return !page().data.saving; }));
    draw();
    // A page switch fails with the data page's own message as the window's message.
    ASSERT_NO_FATAL_FAILURE(click("page-clip"));
    ASSERT_TRUE(wait_until([&] { return window().message.has_value(); }));
    EXPECT_EQ(window().active_category, "dataLocation");
    EXPECT_EQ(window().message, "数据文件夹必须是有效的绝对路径。");

    // A successful save clears it, and the switch goes through.
    with_page([](ManagementPage& p, Context<ManagementPage>& cx) {
        save_data_location(p, Json{{"dataFolder", ""}}, cx);
    });
    ASSERT_TRUE(wait_until([&] { return !page().data.saving; }));
    EXPECT_FALSE(data_view()->messages().has_value());
    ASSERT_NO_FATAL_FAILURE(click("page-clip"));
    ASSERT_TRUE(wait_until([&] { return window().active_category == "clip"; }));
    // The data page is kept for the window's life.
    EXPECT_NE(data_view(), nullptr);
}

TEST_F(DataPageTest, RestoreDefaultConfirmsFirstAndCancelCloses) {
    open_data_page();
    ASSERT_NO_FATAL_FAILURE(click_shown("reset-data"));
    EXPECT_TRUE(page().data.confirm_reset);
    EXPECT_TRUE(shows_text("Restore the built-in data location?"));
    ASSERT_NO_FATAL_FAILURE(click_shown("cancel-reset"));
    EXPECT_FALSE(page().data.confirm_reset);
    ASSERT_NO_FATAL_FAILURE(click_shown("reset-data"));
    ASSERT_NO_FATAL_FAILURE(click_shown("confirm-reset"));
    EXPECT_FALSE(page().data.confirm_reset);  // every save closes it
    ASSERT_TRUE(wait_until([&] { return !page().data.saving; }));
    EXPECT_EQ(notice_text(), "Data location unchanged.");
}

TEST_F(DataPageTest, ClearIsConfirmedPendingAndUndoneThenAnEmptyHistoryHasNothingToClear) {
    add_clip("a");
    add_clip("b");
    add_clip("pinned", true);
    open_data_page();

    // Unpinned: confirmation box, then the pending clear with its banner.
    ASSERT_NO_FATAL_FAILURE(click_shown("clear:true"));
    EXPECT_EQ(page().data.confirm_clear, ClearChoice::Unpinned);
    EXPECT_TRUE(shows_text("Hide all unpinned records now"));
    ASSERT_NO_FATAL_FAILURE(click_shown("confirm-clear"));
    ASSERT_TRUE(wait_until([&] { return !page().data.clearing; }));
    draw();
    ASSERT_FALSE(page().pending_clear.is_null()) << notice_text();
    EXPECT_EQ(page().pending_clear["itemCount"], 2);
    EXPECT_EQ(page().data.confirm_clear, ClearChoice::None);
    EXPECT_TRUE(shows_text("Pending clear: 2 · 5s"));
    // While one is pending the clear buttons do nothing.
    ASSERT_NO_FATAL_FAILURE(click_shown("clear:false"));
    EXPECT_EQ(page().data.confirm_clear, ClearChoice::None);

    ASSERT_NO_FATAL_FAILURE(click_shown("undo-clear"));
    ASSERT_TRUE(wait_until([&] { return !page().data.clearing; }));
    draw();
    draw();
    EXPECT_TRUE(page().pending_clear.is_null());
    EXPECT_EQ(outcome_text(), "Clear undone: 2 records restored.");
    EXPECT_TRUE(shows_text("Clear undone: 2 records restored."));
    EXPECT_FALSE(element("pending-clear-banner").has_value());
    EXPECT_EQ(stored_clips(), 3u);
    // The page's notice line above is left alone: a line appearing there would move the page.
    EXPECT_EQ(notice_text(), "");

    // Clear all, committed by the host once the undo window has passed: the records are gone
    // and an undo then fails with the host's text, shown twice.
    ASSERT_NO_FATAL_FAILURE(click_shown("clear:false"));
    ASSERT_NO_FATAL_FAILURE(click_shown("confirm-clear"));
    ASSERT_TRUE(wait_until([&] { return !page().data.clearing; }));
    ASSERT_FALSE(page().pending_clear.is_null());
    EXPECT_EQ(page().pending_clear["itemCount"], 3);
    host_.core.state->lock()->pending_history_clear->deadline = std::chrono::steady_clock::now();
    commit_deferred_clear(host_.core);
    EXPECT_EQ(stored_clips(), 0u);
    ASSERT_NO_FATAL_FAILURE(click_shown("undo-clear"));
    ASSERT_TRUE(wait_until([&] { return !page().data.clearing; }));
    ASSERT_TRUE(page().data.clear_outcome.has_value());
    EXPECT_TRUE(page().data.clear_outcome->error);
    EXPECT_FALSE(outcome_text().empty());
    EXPECT_EQ(page().data.clear_error, outcome_text());
    EXPECT_EQ(data_view()->messages(), page().data.clear_error);

    // Nothing left to clear: no pending clear, the notice says so.
    with_page([](ManagementPage& p, Context<ManagementPage>&) { p.pending_clear = Json(); });
    ASSERT_NO_FATAL_FAILURE(click_shown("clear:false"));
    ASSERT_NO_FATAL_FAILURE(click_shown("confirm-clear"));
    ASSERT_TRUE(wait_until([&] { return !page().data.clearing; }));
    EXPECT_TRUE(page().pending_clear.is_null());
    EXPECT_EQ(outcome_text(), "No records to clear.");
    EXPECT_FALSE(page().data.clear_error.has_value());
}

// The countdown is the host's own undo time: a system clock set forward (the report's wall-clock
// expiry already past) still shows the seconds left and Undo still brings the records back; once
// the host has carried the clear out, Undo says the records are gone and the banner goes.
TEST_F(DataPageTest, TheBannerCountsTheHostsUndoTimeAndALateUndoSaysTheRecordsAreGone) {
    add_clip("a");
    add_clip("b");
    open_data_page();
    ASSERT_NO_FATAL_FAILURE(click_shown("clear:false"));
    ASSERT_NO_FATAL_FAILURE(click_shown("confirm-clear"));
    ASSERT_TRUE(wait_until([&] { return !page().data.clearing; }));
    ASSERT_FALSE(page().pending_clear.is_null()) << outcome_text();
    with_page([](ManagementPage& p, Context<ManagementPage>&) {
        p.pending_clear["expiresAtUnixMs"] = 0;
    });
    EXPECT_TRUE(shows_text("Pending clear: 2 · 5s"));
    ASSERT_NO_FATAL_FAILURE(click_shown("undo-clear"));
    ASSERT_TRUE(wait_until([&] { return !page().data.clearing; }));
    draw();
    EXPECT_EQ(outcome_text(), "Clear undone: 2 records restored.");
    EXPECT_EQ(stored_clips(), 2u);

    // Carried out before the Undo reached the host.
    ASSERT_NO_FATAL_FAILURE(click_shown("clear:false"));
    ASSERT_NO_FATAL_FAILURE(click_shown("confirm-clear"));
    ASSERT_TRUE(wait_until([&] { return !page().data.clearing; }));
    ASSERT_FALSE(page().pending_clear.is_null());
    host_.core.state->lock()->pending_history_clear->deadline = std::chrono::steady_clock::now();
    commit_deferred_clear(host_.core);
    draw();
    EXPECT_TRUE(shows_text("Pending clear: 2 · 0s"));
    ASSERT_NO_FATAL_FAILURE(click_shown("undo-clear"));
    ASSERT_TRUE(wait_until([&] { return !page().data.clearing; }));
    draw();
    draw();
    const std::string late =
        "Too late to undo: the clear was carried out and 2 records were deleted for good.";
    EXPECT_EQ(outcome_text(), late);
    EXPECT_TRUE(shows_text(late));
    EXPECT_FALSE(element("pending-clear-banner").has_value());
    EXPECT_EQ(stored_clips(), 0u);
}

// The seconds shown for what is left of the undo time: whole seconds rounded up, never below 0.
TEST_F(DataPageTest, TheUndoTimeLeftIsShownInWholeSecondsRoundedUp) {
    using std::chrono::milliseconds;
    for (const auto& [left, seconds] : {std::pair{milliseconds(5000), 5},
                                        {milliseconds(4001), 5},
                                        {milliseconds(4000), 4},
                                        {milliseconds(1), 1},
                                        {milliseconds(0), 0},
                                        {milliseconds(-30), 0}})
        EXPECT_EQ(undo_seconds_left(left), seconds) << left.count();
}

// The clear area scrolls into view when the page's own clear step opens something in it, and
// keeps the height it grew to, so that the buttons above stay where they are when a
// confirmation closes or a pending clear ends.
TEST_F(DataPageTest, TheClearAreaShowsInViewAndKeepsItsHeight) {
    add_clip("a");
    open_data_page();
    ASSERT_NO_FATAL_FAILURE(click_shown("clear:false"));
    draw();
    draw();
    const auto box = element("confirm-clear-box");
    const auto content = element("settings-content");
    ASSERT_TRUE(box && content);
    EXPECT_GE(box->bounds.top(), content->bounds.top());
    EXPECT_LE(box->bounds.bottom(), content->bounds.bottom() + 0.5f);
    const float area = element("clear-area")->bounds.size.height;
    const float buttons = element("clear:false")->bounds.top();

    // Cancel is in view: clicked where it is, without scrolling.
    ASSERT_NO_FATAL_FAILURE(click("cancel-clear"));
    draw();
    EXPECT_FALSE(element("confirm-clear-box").has_value());
    ASSERT_TRUE(element("clear-area").has_value());
    EXPECT_EQ(element("clear-area")->bounds.size.height, area)
        << "kept " << page().data.clear_area_height;
    EXPECT_EQ(element("clear:false")->bounds.top(), buttons)
        << "content " << element("settings-content")->bounds.top() << " "
        << element("settings-content")->bounds.bottom();

    // Another page and back: the area starts empty again.
    with_page([](ManagementPage& p, Context<ManagementPage>&) { reset_data_page_transients(p); });
    draw();
    EXPECT_FALSE(element("clear-area").has_value());
}

TEST_F(DataPageTest, TheUndoSaysHowManyRecordsCameBack) {
    const struct {
        Json report;
        UiLanguageCode language;
        const char* want;
    } cases[] = {
        {Json{{"clearId", "c"}, {"itemCount", 10}}, UiLanguageCode::English,
         "Clear undone: 10 records restored."},
        {Json{{"clearId", "c"}, {"itemCount", 1}}, UiLanguageCode::English,
         "Clear undone: 1 record restored."},
        {Json{{"clearId", "c"}, {"itemCount", 3}}, UiLanguageCode::Chinese,
         "已撤销清空，恢复了 3 条记录。"},
        {Json{{"clearId", "c"}}, UiLanguageCode::English, "Clear canceled."},
        {Json{{"itemCount", -2}}, UiLanguageCode::English, "Clear canceled."},
        {Json{{"itemCount", "3"}}, UiLanguageCode::Chinese, "已撤销清空。"},
        {Json(), UiLanguageCode::English, "Clear canceled."},
    };
    for (const auto& c : cases) {
        set_language(c.language);
        EXPECT_EQ(clear_undone_text(c.report), c.want) << c.report.dump();
    }
    set_language(UiLanguageCode::English);
}

TEST_F(DataPageTest, ALeaveMakesThePageReadOnlyAndItsButtonsDoNothing) {
    add_clip("a");
    open_data_page();
    data_view()->set_leave(true, *app_);
    draw();
    EXPECT_TRUE(page().read_only);
    EXPECT_TRUE(app_->read(*page().data.path_input).edit.read_only);
    ASSERT_NO_FATAL_FAILURE(click("clear:false"));
    ASSERT_NO_FATAL_FAILURE(click("reset-data"));
    ASSERT_NO_FATAL_FAILURE(click("save-data"));
    EXPECT_EQ(page().data.confirm_clear, ClearChoice::None);
    EXPECT_FALSE(page().data.confirm_reset);
    EXPECT_FALSE(page().data.saving);
    with_page([](ManagementPage& p, Context<ManagementPage>& cx) {
        p.data.confirm_clear = ClearChoice::All;
        run_clear_action(p, false, cx);
        open_location(p, "/nonexistent", false, cx);
    });
    EXPECT_FALSE(page().data.clearing);
    EXPECT_EQ(app_->background().jobs_in_flight(), 0u);
    data_view()->set_leave(false, *app_);
    EXPECT_FALSE(page().read_only);
    EXPECT_FALSE(app_->read(*page().data.path_input).edit.read_only);
}

TEST_F(DataPageTest, TheLeaveGuardNamesAnOpenFolderChoice) {
    open_data_page();
    EXPECT_EQ(data_page_leave_block_reason(page(), *app_), std::nullopt);
    with_page([](ManagementPage& p, Context<ManagementPage>&) { p.data.choosing = true; });
    EXPECT_EQ(data_page_leave_block_reason(page(), *app_),
              "Finish choosing the data folder before leaving.");
    EXPECT_TRUE(data_view()->folder_choice_open());
    EXPECT_TRUE(settings_data_page_busy(data_view(), *app_));
    // A browse while one is open starts nothing.
    with_page([](ManagementPage& p, Context<ManagementPage>& cx) { browse_data_folder(p, cx); });
    EXPECT_EQ(app_->background().jobs_in_flight(), 0u);
}

TEST_F(DataPageTest, ACancelledFolderChoiceLeavesTheFieldAlone) {
    open_data_page();
    with_page([](ManagementPage& p, Context<ManagementPage>& cx) {
        p.data.path_input->update(cx.app(),
                                  [](widgets::SearchInput& in, Context<widgets::SearchInput>& icx) {
                                      widgets::set_input_text(in, "/typed/folder", icx);
                                  });
    });
    ASSERT_NO_FATAL_FAILURE(click("pick-data"));
    ASSERT_TRUE(wait_until([&] { return !page().data.choosing; }));
    EXPECT_EQ(app_->read(*page().data.path_input).text(), "/typed/folder");
    EXPECT_EQ(page().data.path_edit_generation, 0u);
    EXPECT_FALSE(page().notice.has_value() && !page().notice->text.empty());
}

TEST_F(DataPageTest, PicturesInBothThemesAndLanguages) {
    add_clip("a");
    for (const bool dark : {false, true}) {
        for (const UiLanguageCode language : {UiLanguageCode::Chinese, UiLanguageCode::English}) {
            const std::string name = std::string("data-page-") + (dark ? "dark" : "light") + "-" +
                                     (language == UiLanguageCode::Chinese ? "zh" : "en");
            ASSERT_NO_FATAL_FAILURE(open_data_page(language, dark));
            save_picture(name);
            ASSERT_NO_FATAL_FAILURE(click("reset-data"));
            ASSERT_NO_FATAL_FAILURE(click_shown("clear:false"));
            save_picture(name + "-confirmations");
            with_page([](ManagementPage& p, Context<ManagementPage>&) {
                p.pending_clear = Json{{"clearId", "c"},
                                       {"mode", "all"},
                                       {"itemCount", 12},
                                       {"delayMs", 5000},
                                       {"expiresAtUnixMs", 0}};
                p.data.confirm_clear = ClearChoice::None;
                p.notice = ManagementNotice{NoticeTone::Error, "数据文件夹必须是有效的绝对路径。"};
            });
            EXPECT_TRUE(element("pending-clear-banner").has_value());
            save_picture(name + "-pending");
        }
    }
}

}  // namespace
}  // namespace qm
