// The history window's category and process filter editors in the real program on a private X
// server: a category added, named and saved in the category editor shows in the window's bar at
// once; a preset saved in the process filter editor shows as a process tab; and a quit while a
// category save has failed is refused with the failure, keeping the editor and its draft, until
// the save is retried and goes through.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_window_fixture.h"
#include "tests/e2e/program_process.h"
#include "tests/support/scoped_mount.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

class LiveFilterPages : public test::LiveWindow {
protected:
    // Starts the program with two copies and shows the history window over the xterm.
    void open_history() {
        Json last;
        ASSERT_TRUE(start_in_background(last));
        for (const char* text : {"alpha", "beta"}) {
            copy_text(text);
            ASSERT_TRUE(wait_for_first_item(text)) << dump_json_compact(items());
        }
        press(test::kHistoryHotkey);
        ASSERT_TRUE(wait_for_report(
            [&](const Json& r) {
                return shown(r) && mapped(window_of(r)) && r.value("total", 0) == 2 &&
                       r.at("controls").contains("history-list");
            },
            &last))
            << last.dump(2);
    }


    // Opens an item of the category bar's "…" menu (clicked open again when a click landed
    // while the window was still laying out).
    void choose_from_category_menu(std::string_view item) {
        bool opened = false;
        Json last;
        for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
            ASSERT_TRUE(click_history_control("category-more"));
            opened = test::poll_until(
                [&] {
                    const auto current = report();
                    if (current)
                        last = *current;
                    return current && current->at("controls").contains(item);
                },
                std::chrono::seconds(3));
        }
        ASSERT_TRUE(opened) << last.dump(2);
        ASSERT_TRUE(click_history_control(item));
    }

    // The category editor's name field shown lowest (the row added last).
    static std::optional<std::string> last_name_field(const Json& report) {
        std::optional<std::string> found;
        double lowest = -1;
        for (const auto& [id, bounds] : report.at("controls").items()) {
            if (!id.starts_with("tab-name-"))
                continue;
            if (bounds.value("y", 0.0) > lowest) {
                lowest = bounds.value("y", 0.0);
                found = id;
            }
        }
        return found;
    }

    // Whether the report shows the category editor open with the control.
    static bool editor_shows(const Json& report, std::string_view control) {
        return report.value("categoryEditorOpen", false) &&
               report.at("controls").contains(std::string(control));
    }
    static bool has_label(const Json& report, std::string_view label) {
        const Json& labels = report.at("categoryLabels");
        return std::any_of(labels.begin(), labels.end(),
                           [&](const Json& l) { return l.get<std::string>() == label; });
    }

    // Opens the category editor, adds a category and types its name into it; the report seen.
    Json add_named_category(std::string_view name) {
        Json last;
        choose_from_category_menu("more-customize-tabs");
        EXPECT_TRUE(
            wait_for_report([](const Json& r) { return editor_shows(r, "tab-add"); }, &last))
            << last.dump(2);
        screenshot("category-editor");
        const std::size_t rows_before = std::ranges::count_if(
            last.at("controls").items(),
            [](const auto& entry) { return entry.key().starts_with("tab-name-"); });
        EXPECT_TRUE(click_history_control("tab-add"));
        EXPECT_TRUE(wait_for_report(
            [&](const Json& r) {
                return static_cast<std::size_t>(
                           std::ranges::count_if(r.at("controls").items(), [](const auto& entry) {
                               return entry.key().starts_with("tab-name-");
                           })) == rows_before + 1;
            },
            &last))
            << last.dump(2);
        const std::optional<std::string> field = last_name_field(last);
        EXPECT_TRUE(field.has_value());
        if (field) {
            EXPECT_TRUE(click_history_control(*field));
            type(name);
        }
        screenshot("category-named");
        return last;
    }

    fs::path clip_filter_file() const {
        return folder_ / "data" / "Configs" / "ClipFilterConfig.json";
    }
};

TEST_F(LiveFilterPages, ACategorySavedInTheEditorShowsInTheBarWithoutARestart) {
    ASSERT_NO_FATAL_FAILURE(open_history());
    Json last;
    ASSERT_TRUE(
        wait_for_report([](const Json& r) { return !r.at("categoryLabels").empty(); }, &last));
    ASSERT_FALSE(has_label(last, "Snippets"));
    add_named_category("Snippets");
    press("Return");  // Enter in a name field saves
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) {
            return !r.value("categoryEditorOpen", true) && has_label(r, "Snippets");
        },
        &last))
        << last.dump(2);
    EXPECT_EQ(last.value("notice", ""), "Category tabs saved");
    screenshot("category-saved");
    EXPECT_NE(test::file_content(clip_filter_file()).find("Snippets"), std::string::npos);

    // The keys are the window's again: typing reaches the search field.
    ASSERT_TRUE(click_history_control("search-input"));
    type("be");
    EXPECT_TRUE(wait_for_report([](const Json& r) { return r.value("query", "") == "be"; }, &last))
        << last.dump(2);
}

TEST_F(LiveFilterPages, APresetSavedInTheProcessFilterEditorShowsAsAProcessTab) {
    ASSERT_NO_FATAL_FAILURE(open_history());
    choose_from_category_menu("more-add-process");
    Json last;
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) {
            return r.at("processFilters").value("editorOpen", false) &&
                   r.at("controls").contains("pf-foreground") &&
                   !r.at("controls").contains("pf-catalog-loading");
        },
        &last))
        << last.dump(2);
    screenshot("process-editor");
    // Keys typed now go to the editor's name field, not the search.
    type("Front");
    ASSERT_TRUE(click_history_control("pf-foreground"));
    ASSERT_TRUE(click_history_control("pf-add"));
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) {
            const Json& filters = r.at("processFilters");
            return filters.value("presetCount", 0) == 1 && !filters.value("editorOpen", true) &&
                   filters.at("activeId").is_string();
        },
        &last))
        << last.dump(2);
    EXPECT_EQ(last.value("query", ""), "");
    screenshot("process-tab");
    const Json stored = host_->ok("clip.processFilterPresets.get");
    ASSERT_EQ(stored.at("presets").size(), 1u) << stored.dump(2);
    EXPECT_EQ(stored.at("presets")[0].value("displayName", ""), "Front");
}

TEST_F(LiveFilterPages, AQuitWhileACategorySaveFailedIsRefusedAndKeepsTheDraft) {
    // The program runs in this thread's mount namespace, where its Configs folder is made
    // read-only while it runs: the category write fails for real (EROFS).
    QM_REQUIRE_MOUNTS();
    ASSERT_NO_FATAL_FAILURE(open_history());
    const fs::path configs = clip_filter_file().parent_path();
    const auto folder_bytes = [&] {
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& entry : fs::directory_iterator(configs))
            files.emplace_back(entry.path().filename().string(), test::file_content(entry.path()));
        std::ranges::sort(files);
        return files;
    };
    Json last;
    add_named_category("Drafts");
    const auto before = folder_bytes();
    auto read_only = std::make_unique<test::ReadOnlyFolder>(configs);
    ASSERT_EQ(read_only->error(), "");
    press("Return");
    // The failed save shows in the editor, which stays open with the typed name.
    ASSERT_TRUE(wait_for_report([](const Json& r) { return editor_shows(r, "tab-error"); }, &last))
        << last.dump(2);
    screenshot("category-save-failed");

    exit_from_tray();
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) {
            return r.at("error").is_string() && r.at("error").get<std::string>().find(
                                                    "Category save failed #") != std::string::npos;
        },
        &last))
        << last.dump(2);
    screenshot("quit-refused");
    EXPECT_NE(last.at("error").get<std::string>().find("Read-only file system"), std::string::npos)
        << last.at("error");
    EXPECT_FALSE(host_->process().exit_status(std::chrono::milliseconds(0)).has_value())
        << "the program quit with a failed category save";
    EXPECT_TRUE(last.value("categoryEditorOpen", false));
    EXPECT_FALSE(has_label(last, "Drafts"));
    // Nothing of the batch was written, half or whole, and no temporary file was left.
    EXPECT_EQ(folder_bytes(), before);

    // The folder can be written again: saving the kept draft goes through, and so does the quit.
    read_only.reset();
    ASSERT_TRUE(click_history_control("tab-save"));
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) {
            return !r.value("categoryEditorOpen", true) && has_label(r, "Drafts");
        },
        &last))
        << last.dump(2);
    exit_from_tray();
    EXPECT_EQ(host_->process().exit_code(), 0) << host_->process().err();
    EXPECT_NE(test::file_content(clip_filter_file()).find("Drafts"), std::string::npos);
}

}  // namespace
}  // namespace qm
