// The kept failed category saves: lookup, list and summary, the settings window's replacement,
// the data root text, and real write failures of the category list (a read-only and a full
// configuration folder) on a host with a data root of its own: the draft is kept, no file of
// the batch changes, and the kept save goes through once the folder takes writes again.

#include "ui/filters/failed_category_saves.h"
#include "ui/app/window_hosts/core_category_tabs_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/config/data_layout.h"
#include "core/host/host_core.h"
#include "core/util/atomic_file.h"
#include "tests/core/config/service/settings_test_host.h"
#include "tests/support/scoped_mount.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/temp_folder.h"
#include "tests/uikit/ui_reply_await.h"
#include "ui/filters/category_save_worker.h"
#include "uikit/app.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using test::ScopedProcessLanguage;

// A writer that counts its calls and answers `result`.
CategorySaveWriter counting_category_writer(std::shared_ptr<std::vector<std::string>> calls,
                                            CategorySaveResult result = {}) {
    // The call list is shared, so the test still sees calls made through a copy of the writer. The
    // text is recorded before the answer is given, so a writer set to fail counts its calls too.
    return [calls = std::move(calls), result](std::string_view save_text) {
        calls->emplace_back(save_text);
        return result;
    };
}

// Builds a kept save whose texts carry its write id, so an expected "draft3" or "error7" shows
// which save was found. The fields are filled by position: save text, draft, data root, error,
// write id, writer, session key. Without a writer the save can be looked up and listed but not
// written.
FailedCategorySave kept_category_save(std::uint64_t key, std::uint64_t write_id, std::string root,
                                      CategorySaveWriter writer = nullptr) {
    return FailedCategorySave{"save" + std::to_string(write_id),
                              "draft" + std::to_string(write_id),
                              std::move(root),
                              "error" + std::to_string(write_id),
                              write_id,
                              std::move(writer),
                              key};
}

// Members are destroyed in reverse order, so the save state goes before the app, and the process
// language is put back last. The language is English unless a test changes it.
class FailedCategorySaves : public ::testing::Test {
protected:
    // Waits for the outcome of a submitted save. A completion that closes without one is recorded
    // as a failure and turned into the error "closed", so callers can go on and inspect a normal
    // result.
    CategorySaveResult outcome(CategorySaveCompletion completion) {
        auto answer = test::await_ui_reply(app, std::move(completion));
        EXPECT_TRUE(answer.has_value()) << "the completion closed without an outcome";
        return answer.value_or(std::unexpected(std::string("closed")));
    }

    ScopedProcessLanguage language{UiLanguageCode::English};
    uikit::App app;
    std::shared_ptr<CategorySaveState> state = CategorySaveState::create();
};

TEST_F(FailedCategorySaves, LookupByWriteIdAndListInSessionOrder) {
    auto calls = std::make_shared<std::vector<std::string>>();
    // Session 5 is added before session 2 and has the lower write id. The expected list starts
    // with session 2, so neither insertion order nor write id can explain the order.
    state->failed.emplace(5, kept_category_save(5, 3, "/a", counting_category_writer(calls)));
    state->failed.emplace(2, kept_category_save(2, 7, "/b"));

    // The lookup goes by write id, 3, although the map is keyed by session, 5.
    auto found = get_failed_category_save(*state, 3);
    ASSERT_TRUE(found.has_value()) << found.error();
    EXPECT_EQ(found->session_key, 5u);
    EXPECT_EQ(found->draft_text, "draft3");
    EXPECT_EQ(found->data_root_text, "/a");
    ASSERT_TRUE(found->writer);
    // The result is a copy of the kept save, but its writer still leads to the same call list. A
    // retry made from the copy therefore writes to the original target.
    EXPECT_TRUE(found->writer("through the copy").has_value());
    EXPECT_EQ(*calls, std::vector<std::string>{"through the copy"});  // the same writer

    const std::vector<FailedCategorySaveSummary> expected{
        {"save7", "draft7", "/b", "error7", 7},
        {"save3", "draft3", "/a", "error3", 3},
    };
    EXPECT_EQ(list_failed_category_saves(*state), expected);
    // The message has one line per kept save in the same session order, each with its write id.
    // With nothing kept there is no message at all, rather than an empty one.
    EXPECT_EQ(category_save_failure_message(*state),
              std::optional<std::string>(
                  "Category save failed #7: error7\nCategory save failed #3: error3"));

    // Two reasons to refuse a lookup: an unknown write id, and a save whose session has another
    // write under way. Restoring a draft during that write could bring back text that is about to
    // be replaced.
    const struct {
        UiLanguageCode code;
        std::uint64_t write_id;
        bool saving;
        std::string_view text;
    } refusals[] = {
        {UiLanguageCode::English, 4, false, "No failed category save with this ID."},
        {UiLanguageCode::Chinese, 4, false, "没有该失败分类保存。"},
        {UiLanguageCode::English, 3, true,
         "Categories are still saving. Wait before restoring the draft."},
        {UiLanguageCode::Chinese, 3, true, "分类仍在保存，请完成后再恢复草稿。"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.text);
        ScopedProcessLanguage in_language(r.code);
        // Cleared on each pass so that a busy session from one case does not leak into the next.
        // Session 5 is the one that holds write id 3.
        state->in_flight.clear();
        if (r.saving)
            state->in_flight.insert(5);
        auto refused = get_failed_category_save(*state, r.write_id);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), r.text);
    }
    EXPECT_EQ(state->failed.size(), 2u);  // lookups change nothing
    state->failed.clear();
    EXPECT_EQ(category_save_failure_message(*state), std::nullopt);
    EXPECT_TRUE(list_failed_category_saves(*state).empty());
}

TEST_F(FailedCategorySaves, DataRootTextIsUtf8AndComparedByteForByte) {
    test::SettingsTestHost host;
    // A Linux folder name may hold bytes that are not UTF-8. The data root text shows the byte
    // 0xff as U+FFFD, so it is a label for comparison and not a path to open.
    const fs::path odd = host.folder.path() /
                         "r\xff"
                         "oot";
    // Only the layout is swapped; the folder itself is not created, as the text is derived from
    // the path.
    host.core.layout = std::make_shared<const DataLayout>(make_data_layout(odd));
    const std::string text = read_data_root_text(*core_category_tabs_host(host.core));
    EXPECT_EQ(text, (host.folder.path() / "r\uFFFD"
                                          "oot")
                        .string());
    // The current root is converted to the same text before comparing, so a text read earlier
    // matches. No path rules apply: a trailing slash makes it a different root.
    EXPECT_TRUE(is_current_data_root(*core_category_tabs_host(host.core), text));
    EXPECT_FALSE(is_current_data_root(*core_category_tabs_host(host.core),
                                      odd.string()));  // the raw bytes are not it
    EXPECT_FALSE(is_current_data_root(*core_category_tabs_host(host.core), text + "/"));
    EXPECT_FALSE(is_current_data_root(*core_category_tabs_host(host.core), ""));
}

TEST_F(FailedCategorySaves, ReplacementOnlyOfItsOwnSessionAndDataRoot) {
    test::SettingsTestHost host;
    const std::string root = read_data_root_text(*core_category_tabs_host(host.core));
    auto calls = std::make_shared<std::vector<std::string>>();
    // Session 4 holds write 6 for this host's data root, and session 8 holds write 9 for another
    // one. Both writers share one call list, so a write through either would show.
    state->failed.emplace(4, kept_category_save(4, 6, root, counting_category_writer(calls)));
    state->failed.emplace(
        8, kept_category_save(8, 9, "/another/root", counting_category_writer(calls)));
    // Set to the highest id in use, so that the next accepted save has to get 10.
    state->next_write_id = 9;

    // Session 5 asking for write 6 fails because session 4 owns it. Session 8 owns write 9 but its
    // data root differs from the host's. Write 1 does not exist, which is a different refusal from
    // the two mismatches.
    const struct {
        UiLanguageCode code;
        std::uint64_t key;
        std::uint64_t write_id;
        std::string_view text;
    } refusals[] = {
        {UiLanguageCode::English, 5, 6,
         "The failed category save belongs to another settings session. Replacement was not "
         "accepted."},
        {UiLanguageCode::Chinese, 5, 6, "失败分类保存属于另一设置会话，未提交替换。"},
        {UiLanguageCode::English, 8, 9,
         "The failed category save belongs to another data root. Replacement was not "
         "accepted."},
        {UiLanguageCode::Chinese, 8, 9, "失败分类保存属于另一数据目录，未提交替换。"},
        {UiLanguageCode::English, 4, 1, "No failed category save with this ID."},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.text);
        ScopedProcessLanguage in_language(r.code);
        // The flag true with a write id names the kept save to replace; a fresh replacement passes
        // false and 0.
        auto refused = submit_category_replacement(app, *state, r.key, true, r.write_id,
                                                   core_category_tabs_host(host.core), "[]");
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), r.text);
    }
    // A refusal comes before any work: no writer ran and no write id was used up.
    EXPECT_TRUE(calls->empty());
    EXPECT_EQ(state->next_write_id, 9u);

    // Its own session and data root: written through the kept save's writer, which settles it.
    const std::string text = R"([{"id":"r","displayName":"Restored","type":"text","itemType":2}])";
    auto accepted = submit_category_replacement(app, *state, 4, true, 6,
                                                core_category_tabs_host(host.core), text);
    ASSERT_TRUE(accepted.has_value()) << accepted.error();
    EXPECT_EQ(accepted->write_id, 10u);
    // The completion must be awaited first, as the call list and the kept saves are settled by
    // then.
    EXPECT_TRUE(outcome(std::move(accepted->completion)).has_value());
    EXPECT_EQ(*calls, std::vector<std::string>{text});
    // The kept saves are read under the state's mutex now that a save has been submitted. Success
    // removed session 4's entry and left session 8's alone.
    std::lock_guard lock(state->mutex);
    EXPECT_EQ(state->failed.count(4), 0u);
    EXPECT_EQ(state->failed.count(8), 1u);
    // The kept writer merely records the text, so a file here would mean that the host's own
    // writer had been used instead.
    EXPECT_FALSE(fs::exists(host.config_file("ClipFilterConfig.json")));  // not the host's writer
}

TEST_F(FailedCategorySaves, ANewReplacementIsWrittenToTheHost) {
    test::SettingsTestHost host;
    // Events queued while the host was set up are taken out first, so the one found at the end
    // comes from this save.
    host.take_events();
    const std::string text =
        R"([{"id":"n1","displayName":"New","type":"image","itemType":4,"starType":0}])";
    // With no kept save to replace there is no kept writer either, so the write goes to the host
    // passed in.
    auto accepted = submit_category_replacement(app, *state, 12, false, 0,
                                                core_category_tabs_host(host.core), text);
    ASSERT_TRUE(accepted.has_value()) << accepted.error();
    EXPECT_TRUE(outcome(std::move(accepted->completion)).has_value());

    const Json file = test::read_json_file(host.config_file("ClipFilterConfig.json"));
    ASSERT_TRUE(file.contains("FilterItems")) << file.dump();
    ASSERT_EQ(file["FilterItems"].size(), 1u);
    EXPECT_EQ(file["FilterItems"][0]["id"], "n1");
    EXPECT_EQ(file["FilterItems"][0]["displayName"], "New");
    {
        // The saved list must reach the host's memory as well as its file. The block releases the
        // host's lock before the events are taken.
        auto host_state = host.core.state->lock();
        ASSERT_EQ(host_state->clip_filter_items.size(), 1u);
        EXPECT_EQ(host_state->clip_filter_items[0].type, "image");
    }
    const auto events = host.take_event_names();
    EXPECT_NE(std::find(events.begin(), events.end(), "clipConfigChanged"), events.end());
}

// ----- Real write failures

// Every file of a folder with its bytes.
std::map<std::string, std::string> category_config_files(const fs::path& folder) {
    // Keyed by name and holding the full bytes, so comparing two of these maps finds added,
    // missing and changed files alike, a leftover temporary file included.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.emplace(entry.path().filename().string(), test::read_test_file(entry.path()));
    return files;
}

// A category list with one long name, so that its file needs more than the room a full folder
// has left.
std::string category_list_text(std::string_view id, std::string_view name) {
    // The 6000 dots follow the given name, so a test can't compare displayName with the short
    // name; the tests below recognise the list by its id.
    Json items = Json::array();
    items.push_back(Json{{"id", id},
                         {"displayName", std::string(name) + std::string(6000, '.')},
                         {"type", "text"},
                         {"itemType", 2},
                         {"starType", 0},
                         {"icon", ""}});
    return dump_json_compact(items);
}

// Returns a copy made under the host's lock. The lock is a temporary that lives until the return
// value is built, so the caller holds no lock afterwards.
std::vector<ClipFilterItemDto> host_category_items(const HostCore& host) {
    return host.state->lock()->clip_filter_items;
}

// Takes the queued event names from the host to search them, so a test calls it once for each step
// it wants to check.
bool category_event_queued(test::SettingsTestHost& host, std::string_view name) {
    const auto events = host.take_event_names();
    return std::find(events.begin(), events.end(), name) != events.end();
}

TEST_F(FailedCategorySaves, TheWriterOfNewSavesHoldsItsOwnHandleOfTheHost) {
    test::SettingsTestHost host;
    // A weak pointer watches the host state without keeping it alive, so whatever keeps it alive
    // after the reset is the writer.
    const std::weak_ptr<Guarded<HostState>> host_state = host.core.state;
    const CategorySaveWriter writer = filter_items_writer(core_category_tabs_host(host.core));
    host.core.state.reset();  // the window let its handle go while the save was queued
    // This has to stop the test: with the state gone, the write and the lookups below would have
    // nothing to work on.
    ASSERT_FALSE(host_state.expired());
    EXPECT_TRUE(writer(category_list_text("kept", "Kept")).has_value());
    const Json file = test::read_json_file(host.config_file("ClipFilterConfig.json"));
    ASSERT_EQ(file["FilterItems"].size(), 1u);
    EXPECT_EQ(file["FilterItems"][0]["id"], "kept");
    // The first lock turns the weak pointer into an owning one, and the second takes the guard of
    // the state.
    EXPECT_EQ(host_state.lock()->lock()->clip_filter_items.at(0).id, "kept");
}

enum class CategoryFolderFailure { ReadOnly, Full };

// Combines the fixture's app and save state with the kind of folder failure as the test's
// parameter.
class CategorySaveFailures : public FailedCategorySaves,
                             public ::testing::WithParamInterface<CategoryFolderFailure> {};

// Runs one save through its whole life: a good old list, a failed write, a kept draft, then a
// retry that succeeds. Both failures share the checks and differ in how the folder is blocked and
// in how the retry is made.
TEST_P(CategorySaveFailures, KeepTheDraftAndEveryFileAndGoThroughAfterwards) {
    QM_REQUIRE_MOUNTS();
    const bool read_only = GetParam() == CategoryFolderFailure::ReadOnly;
    test::SettingsTestHost host;
    const fs::path configs = host.configs();

    // The mount comes before any worker thread, which then sees it.
    std::optional<test::FullFolder> full;
    // The limited folder is mounted while it still has room, since the old list must be written
    // into it before it is filled. It is declared after the host and so is destroyed before the
    // host's folder.
    if (!read_only) {
        full.emplace(configs);
        ASSERT_EQ(full->error(), "");
    }
    // Writes the old list directly, without the save state. It gives the failed save a file that
    // must survive unchanged.
    ASSERT_TRUE(
        write_filter_items(*core_category_tabs_host(host.core), category_list_text("old", "Old"))
            .has_value());
    std::optional<test::ReadOnlyFolder> locked;
    // The folder is blocked only now, after the old list is in place; a read-only folder would
    // have refused that first write.
    if (read_only) {
        locked.emplace(configs);
        ASSERT_EQ(locked->error(), "");
    } else {
        ASSERT_TRUE(full->fill());
    }
    const auto files_before = category_config_files(configs);
    // Makes sure the later comparison covers the category file and does not just match two
    // listings without it.
    ASSERT_TRUE(files_before.contains("ClipFilterConfig.json"));
    const std::vector<ClipFilterItemDto> categories_before = host_category_items(host.core);
    // Drops the change event of the old list, which would otherwise look like one sent by the
    // failed save.
    host.take_events();

    const std::string save_text = category_list_text("new", "New");
    // The draft differs from the save text by the blanks around the name, so mixing up the two in
    // the kept save would show.
    const std::string draft_text = category_list_text("new", " New ");
    // A new save: session 3, with false and 0 because it settles no earlier one. The writer and
    // the data root text are taken from the host at this point and kept with the save if it fails.
    auto accepted = submit_category_save(
        app, *state, 3, false, 0, filter_items_writer(core_category_tabs_host(host.core)),
        CategorySaveRequest{save_text, draft_text,
                            read_data_root_text(*core_category_tabs_host(host.core))});
    ASSERT_TRUE(accepted.has_value()) << accepted.error();
    const CategorySaveResult failed = outcome(std::move(accepted->completion));
    ASSERT_FALSE(failed.has_value());
    // The system's own reason has to reach the user: a read-only file system in one case, no space
    // left on the device in the other.
    EXPECT_NE(failed.error().find(os_error_text(read_only ? EROFS : ENOSPC)), std::string::npos)
        << failed.error();

    // The draft is kept; nothing of the batch was written, nothing half written, no temporary
    // file left; the host still holds the old list and told nobody of a change.
    auto kept_save = get_failed_category_save(*state, accepted->write_id);
    // The save is found by the write id given when it was accepted, so a failed save keeps its
    // number.
    ASSERT_TRUE(kept_save.has_value()) << kept_save.error();
    EXPECT_EQ(kept_save->draft_text, draft_text);
    EXPECT_EQ(kept_save->save_text, save_text);
    EXPECT_EQ(kept_save->error, failed.error());
    EXPECT_EQ(category_config_files(configs), files_before);
    EXPECT_EQ(host_category_items(host.core), categories_before);
    EXPECT_FALSE(category_event_queued(host, "clipConfigChanged"));

    // The folder takes writes again: the kept save goes through and is settled.
    if (read_only)
        locked->make_writable();
    else
        full->make_room();
    // Covers both ways to settle a kept save. The read-only case sends the kept texts again
    // through the kept writer, as a plain retry does. The full case submits a replacement, which
    // also has to pass the session and data root checks. Both name the kept write id, so success
    // can remove the entry.
    Expected<AcceptedCategorySave, std::string> retried =
        read_only
            ? submit_category_save(app, *state, kept_save->session_key, true, kept_save->write_id,
                                   kept_save->writer,
                                   CategorySaveRequest{kept_save->save_text, kept_save->draft_text,
                                                       kept_save->data_root_text})
            : submit_category_replacement(app, *state, kept_save->session_key, true,
                                          kept_save->write_id, core_category_tabs_host(host.core),
                                          save_text);
    ASSERT_TRUE(retried.has_value()) << retried.error();
    const CategorySaveResult saved = outcome(std::move(retried->completion));
    EXPECT_TRUE(saved.has_value()) << saved.error();
    // Success must clear the kept save, or the user would go on seeing a failure that is already
    // settled.
    EXPECT_TRUE(list_failed_category_saves(*state).empty());
    const Json file = test::read_json_file(configs / "ClipFilterConfig.json");
    ASSERT_EQ(file["FilterItems"].size(), 1u);
    EXPECT_EQ(file["FilterItems"][0]["id"], "new");
    const auto categories_after = host_category_items(host.core);
    ASSERT_EQ(categories_after.size(), 1u);
    EXPECT_EQ(categories_after[0].id, "new");
    // The change is announced after the retry and not after the failure, so listeners hear of a
    // list that is really stored.
    EXPECT_TRUE(category_event_queued(host, "clipConfigChanged"));
}

// The name function gives the two cases readable test names in place of the index numbers that
// GoogleTest uses by default. Such names must be unique and hold no blanks or dashes.
INSTANTIATE_TEST_SUITE_P(Folders, CategorySaveFailures,
                         ::testing::Values(CategoryFolderFailure::ReadOnly,
                                           CategoryFolderFailure::Full),
                         [](const auto& folder_param) {
                             return folder_param.param == CategoryFolderFailure::ReadOnly
                                        ? "ReadOnly"
                                        : "Full";
                         });

}  // namespace
}  // namespace qm
