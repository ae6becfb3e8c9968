// The process filter editor saving through the history list's writer into a real preset store
// whose folder really refuses the write: read-only (a read-only bind mount) and full (a small
// tmpfs filled up). The user's preset stays in the editor, nothing stored before is lost, the
// store's file is not touched and no temporary file is left; the retry goes through once the
// folder takes writes again, and the history list hears of the change.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/host/host_events.h"
#include "core/host/host_handle.h"
#include "core/search/service/process_filter_presets.h"
#include "core/store/store_connection.h"
#include "core/util/guarded.h"
#include "tests/support/blank_host.h"
#include "tests/support/host_state_access.h"
#include "tests/support/scoped_mount.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/process_filters/process_filter_test_support.h"
#include "ui/lists/process_presets.h"

namespace qm {
namespace {

using process_filter_test::EditorFixture;
using EventKind = ProcessFilterEditorEvent::Kind;

std::string file_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in a folder, without the filler of a full folder.
std::set<std::string> folder_names(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != ".filler")
            names.insert(name);
    }
    return names;
}

class PresetStoreSave : public EditorFixture {
protected:
    std::filesystem::path data() const { return root_.path() / "data"; }
    std::filesystem::path database() const { return data() / "userdata.db"; }

    // Opens the store in the data folder, stores `kStoredPresets` and binds the editor's writer
    // to the store as the history list does (its write queue and baseline revision).
    void open_store() {
        std::filesystem::create_directories(data());
        auto opened = open_store_connection(database());
        ASSERT_TRUE(opened.has_value());
        host_ = test::blank_host_core(0);
        host_.store = std::make_shared<Guarded<StoreConnection>>(std::move(*opened));
        const Json state = get_process_filter_presets(host_, Json()).value();
        Json presets = Json::array();
        for (const ProcessPreset& preset : stored_)
            presets.push_back(Json{{"id", preset.id},
                                   {"displayName", preset.display_name},
                                   {"includeExeNames", preset.include_exe_names}});
        auto saved = save_process_filter_presets(
            host_, Json{{"expectedRevision", state.at("revision")}, {"presets", presets}});
        ASSERT_TRUE(saved.has_value()) << saved.error().message;
        baseline_.revision = saved->at("revision").get<std::string>();
        (void)test::take_host_events(host_);
        writer_fn_ = [this](const std::vector<ProcessPreset>& list) {
            const SaveProcessFilterPresets store =
                [this](const Json& request) -> Expected<Json, std::string> {
                auto reply = save_process_filter_presets(host_, request);
                if (!reply)
                    return std::unexpected(reply.error().message);
                return *reply;
            };
            return save_process_presets(queue_, baseline_, store, list);
        };
    }

    std::vector<ProcessPreset> stored_presets() {
        const Json state = get_process_filter_presets(host_, Json()).value();
        return parse_process_preset_snapshot(state).value().presets;
    }
    bool heard_presets_changed() {
        for (const HostEvent& event : test::take_host_events(host_)) {
            if (event.name == "processFilterPresetsChanged")
                return true;
        }
        return false;
    }

    // Adds "Work" (code) through the editor against a folder that refuses the write; checks
    // what must hold after the failure.
    void add_against_refusing_folder() {
        const std::string before = file_bytes(database());
        const std::set<std::string> names = folder_names(data());
        open(stored_);
        wait_catalogue();
        click("pf-source.0");
        type_name("Work");
        click("pf-add");
        wait_saved();

        EXPECT_TRUE(events().empty());
        ASSERT_TRUE(editor().failed_write_id.has_value());
        EXPECT_TRUE(texts_in("pf-status").starts_with("Save failed: ")) << texts_in("pf-status");
        EXPECT_GT(texts_in("pf-status").size(), std::string("Save failed: ").size());
        EXPECT_EQ(texts_in("pf-add"), "Retry save");
        EXPECT_EQ(editor().presets, stored_);
        EXPECT_EQ(editor().draft.name, "Work");
        EXPECT_EQ(editor().draft.selected_exe_names, std::vector<std::string>{"code"});
        EXPECT_EQ(file_bytes(database()), before);
        EXPECT_EQ(folder_names(data()), names);
        EXPECT_EQ(stored_presets(), stored_);
        EXPECT_FALSE(heard_presets_changed());
    }

    // The retry once the folder takes writes again.
    void retry_succeeds() {
        click("pf-add");
        wait_saved();
        EXPECT_EQ(event_kinds(), (std::vector<EventKind>{EventKind::Saved, EventKind::Finished}));
        const std::vector<ProcessPreset> now = stored_presets();
        ASSERT_EQ(now.size(), stored_.size() + 1);
        EXPECT_EQ(std::vector<ProcessPreset>(now.begin(), now.begin() + 2), stored_);
        EXPECT_EQ(now.back().display_name, "Work");
        EXPECT_EQ(now.back().include_exe_names, std::vector<std::string>{"code"});
        EXPECT_EQ(editor().presets, now);
        EXPECT_TRUE(snapshot_process_preset_writes(*registry_).empty());
        EXPECT_TRUE(heard_presets_changed());
        EXPECT_FALSE(shown("pf-status"));
    }

    test::TempFolder root_;
    ProcessPresetWriteQueue queue_;
    ProcessPresetBaseline baseline_;
    const std::vector<ProcessPreset> stored_ = {{"p1", "Editors", {"code.exe", "foreground"}},
                                                {"p2", "", {"chrome"}}};
};

TEST_F(PresetStoreSave, AReadOnlyFolderFailsTheSaveAndTheRetryGoesThroughAfterwards) {
    QM_REQUIRE_MOUNTS();
    open_store();
    // Mounted before the App exists: its background threads see the read-only folder.
    test::ReadOnlyFolder read_only(data());
    ASSERT_TRUE(read_only.error().empty()) << read_only.error();
    add_against_refusing_folder();
    read_only.make_writable();
    retry_succeeds();
}

TEST_F(PresetStoreSave, AFullFolderFailsTheSaveAndTheRetryGoesThroughAfterMakingRoom) {
    QM_REQUIRE_MOUNTS();
    test::FullFolder full(data(), 2 * 1024 * 1024);
    ASSERT_TRUE(full.error().empty()) << full.error();
    open_store();
    ASSERT_TRUE(full.fill());
    add_against_refusing_folder();
    full.make_room();
    retry_succeeds();
}

}  // namespace
}  // namespace qm
