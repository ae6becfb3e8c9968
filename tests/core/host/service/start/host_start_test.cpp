/*
 * Builds whole hosts with build_host_core on a temporary data folder and checks what the start
 * sequence loads, writes, starts and refuses. The HostStart fixture gathers the options: a
 * simulated desktop, fake services, and ProgrammedSteps in place of the outside start-up steps.
 * Tests prepare files and step functions before the build, because the sequence uses them while it
 * runs. Results are read from the host's state under its lock, from the files left behind and from
 * the log text. Some tests build a second host on the same folder to see what the first one left
 * for it.
 */
#include "core/host/service/start/host_start.h"
#include "core/commands/service/host_toast.h"
#include "core/history/sequential_paste/sequential_paste_session.h"
#include "core/host/host_core.h"
#include "core/surface/copy_toast/copy_toast_context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/sinks/ostream_sink.h>

#include "core/clipboard/capture/clipboard_monitor.h"
#include "core/config/service/clip_config_service.h"
#include "core/config/window_state_files.h"
#include "core/favorites/context/favorites_host_calls.h"
#include "core/favorites/service/host_favorites_calls.h"
#include "core/history/service/sequential_paste.h"
#include "core/host/host_events.h"
#include "core/host/host_favorites_context.h"
#include "core/host/process_mode.h"
#include "core/host/service/start/clipboard_capture_start.h"
#include "core/launcher/service/launcher_capture_services.h"
#include "core/model/tables/clip_table.h"
#include "core/search/filters/clip_filter_defaults.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "platform/sim/sim_desktop.h"
#include "tests/core/launcher/nrbf_stream_builder.h"
#include "tests/core/store/legacy_fixture.h"
#include "tests/support/fake_clipboard.h"
#include "tests/support/fake_hotkey_thread.h"
#include "tests/support/host_fakes.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Every regular file under the folder, as paths relative to it, sorted.
std::vector<std::string> files_under(const fs::path& folder) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            // Forward slashes on every platform, so the expected lists can be written as plain
            // text.
            files.push_back(fs::relative(entry.path(), folder).generic_string());
        }
    }
    // The directory iterator promises no order, so the list is sorted before it is compared.
    std::sort(files.begin(), files.end());
    return files;
}

Json read_json_file(const fs::path& path) {
    return Json::parse(test::read_test_file(path));
}

// What the installed start-up steps were called with, in call order.
struct StepLog {
    // Guards calls, so a step may report from a thread other than the test's.
    std::mutex mutex;
    std::vector<std::string> calls;
    void add(std::string call) {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
    }
    // Returns a copy, so a test can compare the list without holding the lock.
    std::vector<std::string> snapshot() {
        std::lock_guard lock(mutex);
        return calls;
    }
};

// The outside services' start-up steps as a test programs them: a step runs the test's function
// ("on_" + its name) when one is set, and is otherwise skipped as in a process without the
// service.
class ProgrammedSteps final : public FavoriteDragJournal,
                              public ClipboardMonitor,
                              public ExplorerTracking,
                              public LanStart,
                              public InputThreads,
                              public DesktopRegistration {
public:
    // Keeps the steps used where a test has set no function. Each override falls back to its own
    // group in here, so all six groups must be set.
    explicit ProgrammedSteps(HostStartServices skipped) : skipped_(std::move(skipped)) {}

    // The functions are looked up when a step runs, not when the steps are installed. A test may
    // therefore set them after options() has been called, as long as the build has not begun.
    std::function<std::optional<fs::path>(const fs::path& data_root)> on_find_journal;
    std::function<Expected<void, std::string>(StoreConnection&, const DataLayout&,
                                              const fs::path& journal, FavorSettings&)>
        on_recover_journal;
    std::function<std::shared_ptr<ClipboardMonitorHandle>(const ClipboardMonitorStart&)> on_spawn;
    std::function<void(const HostCore&)> on_install_capture_callbacks;
    std::function<std::shared_ptr<std::atomic<bool>>(SharedStore, ReopenHistoryHandles)>
        on_start_explorer_tracking;
    std::function<void(const DataLayout&)> on_load_identity;
    std::function<Expected<void, std::string>(const DataLayout&, std::string_view device)>
        on_load_state;
    std::function<Expected<std::shared_ptr<ClipboardSyncState>, std::string>(const DataLayout&,
                                                                             Guarded<LanState>&)>
        on_load_sync_state;
    std::function<void(const LanContext&)> on_start_outbox;
    std::function<std::shared_ptr<HotkeyThreadHandle>(const HostCore&,
                                                      std::function<void(std::int32_t)>)>
        on_start_hotkey_thread;
    std::function<void(bool on)> on_restore_win_v_takeover;
    std::function<void(bool launch)> on_sync_startup_registration;

    std::optional<fs::path> find_journal(const fs::path& data_root) const override {
        return on_find_journal ? on_find_journal(data_root)
                               : skipped_.favorite_drag_journal->find_journal(data_root);
    }
    Expected<void, std::string> recover_journal(StoreConnection& store, const DataLayout& layout,
                                                const fs::path& journal,
                                                FavorSettings& settings) const override {
        // Both branches pass the same references on, so a change the test's function makes to
        // settings reaches the caller.
        return on_recover_journal ? on_recover_journal(store, layout, journal, settings)
                                  : skipped_.favorite_drag_journal->recover_journal(
                                        store, layout, journal, settings);
    }
    std::shared_ptr<ClipboardMonitorHandle> spawn(
        const ClipboardMonitorStart& start) const override {
        return on_spawn ? on_spawn(start) : skipped_.clipboard_monitor->spawn(start);
    }
    void install_capture_callbacks(const HostCore& host) const override {
        if (on_install_capture_callbacks) {
            on_install_capture_callbacks(host);
        } else {
            skipped_.clipboard_monitor->install_capture_callbacks(host);
        }
    }
    std::shared_ptr<std::atomic<bool>> start(SharedStore store,
                                             ReopenHistoryHandles reopen) const override {
        return on_start_explorer_tracking ? on_start_explorer_tracking(store, reopen)
                                          : skipped_.explorer_tracking->start(store, reopen);
    }
    std::shared_ptr<const LanIdentityKeeper> load_identity(
        const DataLayout& layout) const override {
        if (!on_load_identity) {
            return skipped_.lan->load_identity(layout);
        }
        on_load_identity(layout);
        // The test's function only observes the call. The host still needs a keeper, so it gets
        // one around a default identity.
        return std::make_shared<const LanIdentityKeeper>(LocalLanIdentity{});
    }
    Expected<std::shared_ptr<Guarded<LanState>>, std::string> load_state(
        const DataLayout& layout, std::string_view device,
        std::shared_ptr<const LanIdentityKeeper> identity) const override {
        // The identity goes on only to the fallback; a test's function sees the layout and the
        // device name.
        if (!on_load_state) {
            return skipped_.lan->load_state(layout, device, std::move(identity));
        }
        // The test's function decides between success and failure alone. On success the host
        // receives a new default LAN state, so a test need not make one.
        if (auto loaded = on_load_state(layout, device); !loaded) {
            return std::unexpected(std::move(loaded.error()));
        }
        return std::make_shared<Guarded<LanState>>();
    }
    Expected<std::shared_ptr<ClipboardSyncState>, std::string> load_sync_state(
        const DataLayout& layout, Guarded<LanState>& lan) const override {
        return on_load_sync_state ? on_load_sync_state(layout, lan)
                                  : skipped_.lan->load_sync_state(layout, lan);
    }
    std::shared_ptr<LanOutboxThread> start_outbox(const LanContext& lan,
                                                  LanOutboxReceiver receiver) const override {
        // A recorded start makes no outbox thread: the receiver is dropped and the caller gets a
        // null handle.
        if (on_start_outbox) {
            on_start_outbox(lan);
            return nullptr;
        }
        return skipped_.lan->start_outbox(lan, std::move(receiver));
    }
    // This step and the hooks thread have no test function and go straight to the fallback.
    void start_identity_making(const LanContext& lan) const override {
        skipped_.lan->start_identity_making(lan);
    }
    void start_hooks_thread(const HostCore& host) const override {
        skipped_.input_threads->start_hooks_thread(host);
    }
    std::shared_ptr<HotkeyThreadHandle> start_hotkey_thread(
        const HostCore& host, std::function<void(std::int32_t)> on_hotkey) const override {
        // Only the chosen branch is evaluated, so on_hotkey is moved from once.
        return on_start_hotkey_thread
                   ? on_start_hotkey_thread(host, std::move(on_hotkey))
                   : skipped_.input_threads->start_hotkey_thread(host, std::move(on_hotkey));
    }
    void restore_win_v_takeover(bool on) const override {
        if (on_restore_win_v_takeover) {
            on_restore_win_v_takeover(on);
        } else {
            skipped_.desktop_registration->restore_win_v_takeover(on);
        }
    }
    void sync_startup_registration(bool launch) const override {
        if (on_sync_startup_registration) {
            on_sync_startup_registration(launch);
        } else {
            skipped_.desktop_registration->sync_startup_registration(launch);
        }
    }

private:
    HostStartServices skipped_;
};

// Makes `steps` every start-up step of the set.
void install_steps(HostStartServices& start, const std::shared_ptr<const ProgrammedSteps>& steps) {
    // One object fills all six slots, as it implements the interface of each. Every slot shares
    // its ownership, so the steps live as long as any copy of the set.
    start = HostStartServices{steps, steps, steps, steps, steps, steps};
}

// Holds what the hosts of one test have in common: the folder, the desktop, the fakes and the log.
// Each build makes a new host from them, so a later host finds the files an earlier one left.
class HostStart : public ::testing::Test {
protected:
    // sink() uses log_stream_, which is declared before log_ and so already exists when this
    // initialiser runs.
    HostStart() : log_(std::make_shared<spdlog::logger>("host", sink())) {
        log_->set_level(spdlog::level::debug);
        // Assigned in the body and not in the initialiser list: steps_ is declared before log_,
        // which the fallback services are given.
        steps_ = std::make_shared<ProgrammedSteps>(unavailable_start_services(log_));
    }

    const fs::path& root() const { return folder_.path(); }
    fs::path configs() const { return root() / "Configs"; }
    DataLayout layout() const { return make_data_layout(root()); }

    void write_config(std::string_view name, std::string_view text) {
        test::write_test_file(configs() / name, text);
    }

    // Each call makes a new options value, but the desktop, process mode and steps behind it are
    // the fixture's own. A step function set after this call therefore still takes effect in the
    // build.
    HostStartOptions options() {
        HostStartOptions options(log_);
        options.layout = layout();
        options.api_port = 28965;
        options.platform = desktop_.platform();
        options.process_mode = process_mode_;
        fakes_.install(options.services);
        install_steps(options.start, steps_);
        return options;
    }

    Expected<HostCore, std::string> build() { return build_host_core(options()); }

    // Returns a host in every case, because an EXPECT does not leave the function. After a failed
    // build the test is already marked as failed and goes on with a bare host instead of reading
    // an absent value.
    HostCore build_ok() {
        auto host = build();
        // The streamed message is evaluated only when the expectation fails, so error() is not
        // called on a result that holds a host.
        EXPECT_TRUE(host.has_value()) << host.error();
        if (!host) {
            return assemble_host_core(HostState{}, 0);
        }
        return std::move(*host);
    }

    // An unwanted success is recorded as a failure and gives an empty text, so the caller's own
    // checks can still run.
    std::string build_error() {
        auto host = build();
        EXPECT_FALSE(host.has_value());
        return host ? std::string() : host.error();
    }

    std::string log_text() const { return log_stream_->str(); }

    platform::SimDesktop desktop_;
    // Built from desktop_, so it must stay declared after it.
    std::shared_ptr<ProcessMode> process_mode_ =
        std::make_shared<ProcessMode>(desktop_.platform()->system);
    // Its functions are open to the tests; options() installs these fakes into the services of
    // every host.
    test::FakeServices fakes_;
    std::shared_ptr<ProgrammedSteps> steps_;

    const std::shared_ptr<spdlog::logger>& logger() const { return log_; }

private:
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink() {
        // The sink keeps a reference to the stream and does not own it, so log_stream_ must live
        // as long as anything logs through it.
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(*log_stream_);
        // Level and text without a time, so a test can search for a whole entry such as "warning
        // ClipConfig.json: ...".
        sink->set_pattern("%l %v");
        return sink;
    }

    test::TempFolder folder_;
    std::shared_ptr<std::ostringstream> log_stream_ = std::make_shared<std::ostringstream>();
    std::shared_ptr<spdlog::logger> log_;
};

TEST_F(HostStart, EmptyConfigsFolderBuildsWithEveryDefaultAndWritesNoConfiguration) {
    HostCore host = build_ok();

    auto state = host.state->lock();
    // The default record in its start-up normal form.
    ClipConfigDto expected_clip;
    EXPECT_TRUE(normalize_loaded_clip_config(expected_clip));
    EXPECT_EQ(state->clip_config, expected_clip);
    EXPECT_TRUE(state->clip_config.clip_monitor_on);
    EXPECT_EQ(state->quick_paste_config, QuickPasteConfig{});
    EXPECT_EQ(state->quick_paste_side_button, MouseSideButton::None);
    EXPECT_EQ(state->global_hotkeys, GlobalHotkeys{});
    EXPECT_EQ(state->global_config.app, GlobalAppConfig{});
    EXPECT_EQ(state->clip_filter_items.size(), default_clip_filter_items().size());
    EXPECT_TRUE(state->text_actions.empty());
    EXPECT_EQ(state->ui_preferences, UiPreferences{});
    // 420 by 760 is the size for a folder without saved window state, the same that
    // initial_history_window_size gives for no state at all.
    EXPECT_EQ(state->initial_history_window_width, 420);
    EXPECT_EQ(state->initial_history_window_height, 760);
    EXPECT_EQ(state->clipboard_normal_size, std::nullopt);
    EXPECT_EQ(*host.layout, layout());
    EXPECT_TRUE(state->history_changed);
    EXPECT_FALSE(host.process_mode->is_headless_mode());
    EXPECT_FALSE(state->input_routing.window_runtime_ready);
    ASSERT_TRUE(host.store);
    EXPECT_FALSE(host.store->lock()->is_legacy());
    ASSERT_TRUE(state->capture_settings.clip_monitor_on);
    EXPECT_TRUE(state->capture_settings.clip_monitor_on->load());
    EXPECT_EQ(state->reopen_history.history_limit->load(), 200u);
    EXPECT_EQ(host.api_port, 28965);

    // The store and the files the sequence rewrites: ClipConfig.json because the default record
    // is not in its start-up normal form, FileMenuConfig.json by the file menu's storage
    // migration. ClipFilterConfig.json and the other configuration files are not created.
    EXPECT_EQ(files_under(root()),
              (std::vector<std::string>{"Configs/ClipConfig.json", "Configs/FileMenuConfig.json",
                                        "userdata.db"}));
    const Json clip_file = read_json_file(configs() / "ClipConfig.json");
    // The switch is on in memory, as checked above, but the written file leaves it out.
    EXPECT_FALSE(clip_file.contains("clipMonitorOn"));
    EXPECT_EQ(clip_file["clipListAppearanceMigrated"], true);
    // These folders need their own check, since files_under lists regular files and would pass
    // over an empty folder.
    for (const char* folder :
         {"Configs", "logs", "Image/Temp", "LanShare/Temp", "LanShare/Outbox", "LanShare/Inbox"}) {
        EXPECT_TRUE(fs::is_directory(root() / folder)) << folder;
    }
    // The measured time differs on each run, so the searched text ends at the equals sign.
    EXPECT_NE(log_text().find("info Host storage and monitors initialized elapsed_ms="),
              std::string::npos);
    EXPECT_NE(log_text().find("info Host core initialized elapsed_ms="), std::string::npos);
}

TEST_F(HostStart, ConfigurationFilesThatDoNotFitStopTheStart) {
    // The expected messages are the Chinese ones, so the language is fixed before the first build.
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    const std::string clip_path = (configs() / "ClipConfig.json").string();
    struct Case {
        std::string file;
        std::string content;
        std::string message_start;
        // When true, message_start is the whole error. When false it is only the beginning, and
        // the reader's own reason must follow.
        bool exact;
    };
    // The columns in the two nesting cases follow from the limit of 128. The text before the first
    // repeated bracket is 14 characters long and opens one level, so the 128th bracket is level
    // 129, at column 14 + 128 = 142. In the second case 22 characters open three levels, so the
    // 126th bracket is the one refused, at column 22 + 126 = 148.
    const std::vector<Case> cases = {
        // A file that holds no record is the file's fault, not its first field's.
        {"ClipConfig.json", "42", "配置 " + clip_path + " 必须是对象，原内容未覆盖。", true},
        {"ClipConfig.json", "[1,2]", "配置 " + clip_path + " 必须是对象，原内容未覆盖。", true},
        {"ClipConfig.json", "{not json", "配置 " + clip_path + " JSON 无效，未使用默认值：", false},
        {"ClipFilterConfig.json", R"({"FilterItems": {}})",
         "ClipFilterConfig.FilterItems 必须是数组。", true},
        {"ClipFilterConfig.json", R"({"Other": 1})", "ClipFilterConfig.FilterItems 必须是数组。",
         true},
        {"ClipFilterConfig.json", R"({"FilterItems": [], "LinkCategoryAdded": 1})",
         "ClipFilterConfig.LinkCategoryAdded 必须是布尔值。", true},
        {"QuickPasteConfig.json", R"({"MouseWheelTrigger": "x3"})",
         "配置 MouseWheelTrigger 枚举值不兼容，未使用默认值。", true},
        {"GlobalConfig.json", "[]", "GlobalConfig 必须是对象。", true},
        {"GlobalConfig.json", R"({"HotkeyQuickPaste": 5})", "GlobalConfig 快捷键字段不兼容：",
         false},
        {"TextActionData.json", R"({"Actions": {}})", "TextActionData.Actions 必须是数组。", true},
        // Nesting past the reader's bound is invalid JSON, refused at the level past it (the
        // compatibility pass once copied such a value recursively until the stack ran out).
        {"ClipConfig.json",
         R"({"blackList": )" + std::string(70'000, '[') + std::string(70'000, ']') + "}",
         "配置 " + clip_path +
             " JSON 无效，未使用默认值：数组和对象的嵌套深度超过 128 层（第 1 行，第 142 列）",
         true},
        {"TextActionData.json", R"({"Actions": [{"Data": )" + std::string(70'000, '['),
         "配置 " + (configs() / "TextActionData.json").string() +
             " JSON 无效，未使用默认值：数组和对象的嵌套深度超过 128 层（第 1 行，第 148 列）",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + ": " + c.content);
        // Clears what the case before left, as its broken file would otherwise still be there and
        // could stop this build first.
        fs::remove_all(configs());
        write_config(c.file, c.content);
        const std::string error = build_error();
        if (c.exact) {
            EXPECT_EQ(error, c.message_start);
        } else {
            // With start position 0, rfind compares only at the beginning, so a result of 0 means
            // the error starts with the text.
            EXPECT_EQ(error.rfind(c.message_start, 0), 0u) << error;
            EXPECT_GT(error.size(), c.message_start.size()) << "the reader's reason follows";
        }
        // The log is never emptied between cases, so this also covers all earlier ones.
        EXPECT_EQ(log_text().find("Host core initialized"), std::string::npos);
    }
}

// The "toast" events a host queued, by their messages.
std::vector<std::string> toast_messages(const HostCore& host) {
    std::vector<std::string> messages;
    // Draining takes the events out of the host's queue, so a second call would return only toasts
    // queued since.
    for (const HostEvent& event : drain_host_events(*host.state->lock())) {
        if (event.name == "toast") {
            messages.push_back(event.payload.value("message", ""));
        }
    }
    return messages;
}

TEST_F(HostStart, ANumberOutOfRangeInAFileStartsWithItsDefaultAndSaysSo) {
    // Two numbers below their ranges and one number where a boolean belongs. The key maxItemSize
    // is understood although the warnings spell it MaxItemSize.
    const std::string bytes =
        R"({"maxItemSize": 0, "SplitLinesMaxCount": 3, "ignoreWhiteSpace": 1})";
    write_config("ClipConfig.json", bytes);
    write_config("QuickPasteConfig.json", R"({"ListLimit": 500})");
    HostCore host = build_ok();
    EXPECT_EQ(host.state->lock()->clip_config.max_item_size, 100);
    EXPECT_EQ(host.state->lock()->clip_config.split_lines_max_count, 500);
    // 500 lies above the upper bound of 50. It is replaced by the default 25, not cut down to 50.
    EXPECT_EQ(host.state->lock()->quick_paste_config.list_limit, 25);
    // Read in binary mode, so every byte compares as written. A start that had to replace a value
    // keeps the replacement in memory and leaves the user's text on disk.
    std::ifstream kept(configs() / "ClipConfig.json", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), bytes) << "the file is kept";
    // The toast joins the lines in this order: the value of the wrong type, then the two range
    // errors, then the next file.
    const std::string said[] = {
        "ClipConfig.json: ignoreWhiteSpace 1 cannot be read; false is used instead.",
        "ClipConfig.json: MaxItemSize 0 is outside 1..1000000; 100 is used instead.",
        "ClipConfig.json: SplitLinesMaxCount 3 is outside 10..5000; 500 is used instead.",
        "QuickPasteConfig.json: ListLimit 500 is outside 3..50; 25 is used instead.",
    };
    for (const std::string& line : said) {
        EXPECT_NE(log_text().find("warning " + line), std::string::npos) << log_text();
    }
    // One toast carries all four lines, so the user is told once for the whole start.
    EXPECT_EQ(toast_messages(host),
              std::vector<std::string>{said[0] + "\n" + said[1] + "\n" + said[2] + "\n" + said[3]});
}

TEST_F(HostStart, TheDefaultHistoryLimitInPlaceOfABadOneKeepsEveryClip) {
    {
        // The first host ends with this block; its rows stay in the database that the hosts below
        // open.
        HostCore first = build_ok();
        for (int i = 0; i < 140; ++i) {
            ClipRecord record;
            record.id = "clip-" + std::to_string(i);
            record.kind = ClipKind::TextClipItem;
            record.body_text = "text " + std::to_string(i);
            // Each clip gets a time one step after the one before and a hash of its own, so no two
            // rows are alike.
            record.create_time = Instant{1714550950 + i, 0};
            record.update_time = record.create_time;
            record.content_hash = "hash-" + record.id;
            ASSERT_TRUE(insert_clip_item_row(*first.store->lock(), record, true).has_value());
        }
    }
    // One number above the upper bound of 1000000 and one value that is no number; both lead to
    // the default.
    for (const char* limit : {"2000000", "\"many\""}) {
        write_config("ClipConfig.json", std::string(R"({"maxItemSize": )") + limit + "}");
        HostCore host = build_ok();
        // The default is 100, but 140 unpinned clips are stored, so the limit is raised to 140.
        EXPECT_EQ(host.state->lock()->clip_config.max_item_size, 140)
            << limit << ": the default 100 would trim 40 clips the user kept";
    }
}

TEST_F(HostStart, DataRootOfTheSiblingEditionIsRefused) {
    HostStartOptions start = options();
    // Nothing exists at this path, so the refusal has to come from the path itself and not from
    // what the folder holds.
    start.layout = make_data_layout(root() / "stowlark-lite" / "data");
    auto host = build_host_core(start);
    ASSERT_FALSE(host.has_value());
    EXPECT_EQ(host.error(), "The data folder of another backend cannot be used.");
    EXPECT_FALSE(fs::exists(root() / "stowlark-lite")) << "no folder is created first";
}

TEST_F(HostStart, FolderThatCannotBeCreatedStopsWithTheSystemError) {
    // A plain file at the path of the data root makes it impossible to create a folder there or
    // below.
    test::write_test_file(root() / "occupied", "a file where the root should be");
    HostStartOptions start = options();
    start.layout = make_data_layout(root() / "occupied");
    auto host = build_host_core(start);
    ASSERT_FALSE(host.has_value());
    // Only the prefix is fixed; the system supplies the rest, and its wording differs between
    // platforms.
    EXPECT_EQ(host.error().rfind("io: ", 0), 0u) << host.error();
}

TEST_F(HostStart, StoreThatCannotBeOpenedStopsWithItsError) {
    fs::create_directories(root() / "userdata.db");  // a folder where the database should be
    const std::string error = build_error();
    EXPECT_EQ(error.rfind("sqlite: ", 0), 0u) << error;
    // This entry belongs to a completed storage step, so its absence shows that the sequence
    // stopped at the store.
    EXPECT_EQ(log_text().find("Host storage and monitors initialized"), std::string::npos);
}

TEST_F(HostStart, QuickPasteSideButtonIsTakenFromTheMouseWheelTrigger) {
    struct Case {
        std::string trigger;  // the JSON value of MouseWheelTrigger
        MouseSideButton expected;
    };
    const std::vector<Case> cases = {
        {R"("x1")", MouseSideButton::X1}, {R"("X2")", MouseSideButton::X2},  // any letter case
        {"1", MouseSideButton::X1},  // the vocabulary number of "x1"
        {"2", MouseSideButton::X2},       {R"("none")", MouseSideButton::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trigger);
        // Replaces the file of the case before, while the root and its database stay the same; the
        // new host has to read the trigger again.
        write_config("QuickPasteConfig.json", R"({"MouseWheelTrigger": )" + c.trigger + "}");
        HostCore host = build_ok();
        auto state = host.state->lock();
        EXPECT_EQ(state->quick_paste_side_button, c.expected);
        EXPECT_EQ(parse_mouse_side_button(state->quick_paste_config.mouse_wheel_trigger),
                  c.expected)
            << "the record and the side button agree";
    }
}

TEST_F(HostStart, FileMenuSettingsAreTheMigratedOnesOfTheFileMenuLoad) {
    // An older file menu: FileMenuConfig.json without a storage version, its lists in the
    // earlier separate file.
    write_config("FileMenuConfig.json", R"({"Files": "/from-files", "ShowType": "dir"})");
    write_config("FileMenuCustomPaths.json",
                 R"({"lines": ["/a", "/b"], "openedFolders": ["/opened"]})");
    HostCore host = build_ok();
    {
        // The block releases the state lock before the second host is built and before this state
        // is locked again below.
        auto state = host.state->lock();
        const FileMenuSettings& settings = state->global_config.file_menu;
        // The lines of the separate file win over the Files text and are joined with a carriage
        // return and line feed: "/a" and "/b" give "/a\r\n/b".
        EXPECT_EQ(settings.files, "/a\r\n/b") << "not the pre-migration Files text";
        EXPECT_EQ(settings.opened_folders, (std::vector<std::string>{"/opened"}));
        // This value has no counterpart in the separate file, so the one in FileMenuConfig.json
        // survives the migration.
        EXPECT_EQ(settings.show_type, "dir");
        EXPECT_EQ(state->file_menu_paths.lines, (std::vector<std::string>{"/a", "/b"}));
    }
    EXPECT_EQ(read_json_file(configs() / "FileMenuConfig.json")["Files"], "/a\r\n/b");

    // The next start reads the migrated file and leaves the earlier file alone.
    write_config("FileMenuCustomPaths.json", R"({"lines": ["/changed-later"]})");
    // If the separate file were read again, "/changed-later" would reach this host's menu and the
    // comparison below would fail.
    HostCore next = build_ok();
    // One host's state lock at a time: the lock order allows no second one inside it.
    const FileMenuSettings first_menu = host.state->lock()->global_config.file_menu;
    EXPECT_EQ(next.state->lock()->global_config.file_menu, first_menu);
}

TEST_F(HostStart, LinkCategoryIsAddedToAnOlderCategoryFileOnce) {
    // The file holds no LinkCategoryAdded member, which is what makes it an older one here. Its
    // two categories become three.
    write_config("ClipFilterConfig.json",
                 R"({"FilterItems": [{"Id": "a1", "Type": "all", "ItemType": 1},)"
                 R"( {"Id": "t1", "Type": "text", "ItemType": 2}], "Extra": 7})");
    HostCore first = build_ok();
    {
        auto state = first.state->lock();
        ASSERT_FALSE(state->clip_filter_items.empty());
        EXPECT_EQ(state->clip_filter_items.back().item_type, 128);
        EXPECT_EQ(state->clip_filter_items.back().type, "url");
    }
    const Json file = read_json_file(configs() / "ClipFilterConfig.json");
    // The marker is what a later start goes by; without it the category would be added again each
    // time.
    EXPECT_EQ(file["LinkCategoryAdded"], true);
    EXPECT_EQ(file["Extra"], 7) << "the file's other members stay";
    ASSERT_EQ(file["FilterItems"].size(), 3u);
    // Index 2 is the added entry, placed after the two that were there.
    EXPECT_EQ(file["FilterItems"][2]["itemType"], 128);

    // The whole text is kept for comparison, so the second start must neither add a category nor
    // write the file in another form.
    const std::string after_first = test::read_test_file(configs() / "ClipFilterConfig.json");
    HostCore second = build_ok();
    EXPECT_EQ(test::read_test_file(configs() / "ClipFilterConfig.json"), after_first);
    const std::size_t first_items = first.state->lock()->clip_filter_items.size();
    EXPECT_EQ(second.state->lock()->clip_filter_items.size(), first_items);
}

TEST_F(HostStart, HotkeysComeFromGlobalConfigWhenItHoldsAnyHotkeyKey) {
    // Without a GlobalConfig.json the shortcuts come from this file.
    write_config("GlobalHotkeys.json", R"({"HotkeyShowClipboard": "Alt+X"})");
    {
        HostCore host = build_ok();
        EXPECT_EQ(host.state->lock()->global_hotkeys.hotkey_show_clipboard, "Alt+X");
    }
    // One hotkey key is enough to make GlobalConfig.json the only source. The Alt+X from the other
    // file is then dropped, although this file does not name that shortcut.
    write_config("GlobalConfig.json", R"({"HotkeyQuickPaste": "Ctrl+Q"})");
    HostCore host = build_ok();
    const GlobalHotkeys hotkeys = host.state->lock()->global_hotkeys;
    EXPECT_EQ(hotkeys.hotkey_quick_paste, "Ctrl+Q");
    EXPECT_EQ(hotkeys.hotkey_show_clipboard, GlobalHotkeys{}.hotkey_show_clipboard)
        << "GlobalHotkeys.json is ignored; missing keys take their defaults";
    EXPECT_EQ(hotkeys.hotkey_super_menu, GlobalHotkeys{}.hotkey_super_menu);
}

TEST_F(HostStart, UiLanguageComesFromGlobalConfigWhenItHoldsOneElseFromClipConfig) {
    struct Case {
        std::optional<std::string> global;  // GlobalConfig.json; none: no file
        std::string clip;                   // ClipConfig.json
        std::string expected;               // the normal form in both records
    };
    // The third case has a GlobalConfig.json without a language, so ClipConfig.json decides, as it
    // does when there is no such file. "English" is stored in its normal form "en".
    const std::vector<Case> cases = {
        {R"({"UiLanguage": "English"})", R"({"uiLanguage": "zh-CN"})", "en"},
        {R"({"uilanguage": "zh-CN"})", R"({"uiLanguage": "en"})", "zh-CN"},  // any letter case
        {R"({"LaunchAtStartup": true})", R"({"uiLanguage": "en"})", "en"},
        {std::nullopt, R"({"uiLanguage": "zh-CN"})", "zh-CN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.global.value_or("<no GlobalConfig.json>") + " / " + c.clip);
        // Also removes the files that the last host wrote itself, so each case starts from its own
        // texts alone.
        fs::remove_all(configs());
        if (c.global) {
            write_config("GlobalConfig.json", *c.global);
        }
        write_config("ClipConfig.json", c.clip);
        HostCore host = build_ok();
        auto state = host.state->lock();
        EXPECT_EQ(state->global_config.app.ui_language, c.expected);
        // Both records must hold the same language, whichever file it came from.
        EXPECT_EQ(state->clip_config.ui_language, c.expected);
    }
}

TEST(HostStartWindowSize, SavedSizeMustBeFiniteAndAtLeast120By80) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double width, height;
        // The saved unfolded size, tried when width and height are refused.
        std::optional<LogicalSize> normal;
        LogicalSize expected;
    };
    // Width and height stand or fall together: 100 by 500 fails on the width and 500 by 79.5 on
    // the height, and neither keeps its good half. The unfolded size is tried next under the same
    // bounds. 640 by 480 is therefore taken, while 119 by 400 fails too and leaves 420 by 760.
    const std::vector<Case> cases = {
        {800, 600, std::nullopt, {800, 600}},
        {120, 80, std::nullopt, {120, 80}},
        {100, 500, std::nullopt, {420, 760}},
        {500, 79.5, std::nullopt, {420, 760}},
        {nan, 600, LogicalSize{300, 400}, {300, 400}},
        {inf, 600, LogicalSize{119, 400}, {420, 760}},
        {100, 500, LogicalSize{640, 480}, {640, 480}},
    };
    for (const Case& c : cases) {
        SavedWindowState saved;
        saved.width = c.width;
        saved.height = c.height;
        saved.normal_size = c.normal;
        EXPECT_EQ(initial_history_window_size(saved), c.expected) << c.width << "x" << c.height;
    }
    EXPECT_EQ(initial_history_window_size(std::nullopt), (LogicalSize{420, 760}));
}

TEST_F(HostStart, ManagementWindowSizeComesFromTheHistoryWindowsSavedState) {
    SavedWindowState saved;
    // Saved under the history window's name, since that is the state the host takes its first size
    // from.
    saved.name = std::string(kHistoryWindowStateName);
    saved.width = 100;  // refused: narrower than 120
    saved.height = 500;
    // Within the bounds, so it takes the place of the refused 100 by 500.
    saved.normal_size = LogicalSize{512, 640};
    ASSERT_TRUE(write_saved_window_state(root(), saved).has_value());
    HostCore host = build_ok();
    auto state = host.state->lock();
    EXPECT_EQ(state->initial_history_window_width, 512);
    EXPECT_EQ(state->initial_history_window_height, 640);
    // The next placement of a folded window keeps this unfolded size.
    EXPECT_EQ(state->clipboard_normal_size, (LogicalSize{512, 640}));
}

// Installs every outside step as a recorder.
// A monitor handle without a thread, as a started monitor is for the sequence.
std::shared_ptr<ClipboardMonitorHandle> idle_monitor() {
    // The signal can be told to stop as for any monitor, while the empty thread object leaves
    // nothing to join.
    return std::make_shared<ClipboardMonitorHandle>(std::make_shared<ClipboardMonitorSignal>(),
                                                    std::thread());
}

// The functions keep a reference to the log, so it must outlive every build that uses them.
// Loading the sync state, the Win+V takeover and the sign-in registration are not set here and
// keep their fallback unless a test sets them.
void record_steps(StepLog& log, ProgrammedSteps& steps) {
    steps.on_find_journal = [&log](const fs::path&) -> std::optional<fs::path> {
        log.add("find_favorite_drag_journal");
        // No journal is found, so the recovery step must not turn up in the recorded sequence.
        return std::nullopt;
    };
    steps.on_recover_journal = [&log](StoreConnection&, const DataLayout&, const fs::path&,
                                      FavorSettings&) -> Expected<void, std::string> {
        log.add("recover_favorite_drag_journal");
        return {};
    };
    steps.on_spawn = [&log](const ClipboardMonitorStart& start) {
        // A handle that is not set changes the recorded name, so the comparison of the whole
        // sequence fails and says which step was short of something.
        log.add(start.store && start.events && start.capture_suppressed_until &&
                        start.settings.clip_monitor_on && start.hidden_ids &&
                        start.monitor.item_captured_hook && start.process_mode
                    ? "spawn_clipboard_monitor"
                    : "spawn_clipboard_monitor without its handles");
        return idle_monitor();
    };
    steps.on_start_explorer_tracking = [&log](SharedStore store, ReopenHistoryHandles reopen) {
        log.add(store && reopen.save_flag && reopen.history_limit
                    ? "start_explorer_monitor"
                    : "start_explorer_monitor without its handles");
        // A flag that is present but false stands for a tracker that runs and has not been asked
        // to stop.
        return std::make_shared<std::atomic<bool>>(false);
    };
    steps.on_load_identity = [&log](const DataLayout&) { log.add("load_lan_identity"); };
    steps.on_load_state = [&log](const DataLayout&,
                                 std::string_view device) -> Expected<void, std::string> {
        // The device name becomes part of the entry, so the sequence check also covers what was
        // passed.
        log.add("load_lan_state " + std::string(device));
        return {};
    };
    steps.on_start_hotkey_thread = [&log](const HostCore&, std::function<void(std::int32_t)>) {
        log.add("start_global_hotkey_thread");
        return std::make_shared<test::FakeHotkeyThread>();
    };
    steps.on_install_capture_callbacks = [&log](const HostCore&) {
        log.add("install_capture_callbacks");
    };
    steps.on_start_outbox = [&log](const LanContext&) { log.add("start_lan_outbox"); };
}

TEST_F(HostStart, OutsideServicesStartInTheirPlaceOfTheSequence) {
    // The name comes back in the entry "load_lan_state DESK-7", which shows that the LAN state is
    // loaded for this computer's name.
    desktop_.set_environment_variable("COMPUTERNAME", "DESK-7");
    StepLog calls;
    steps_->on_sync_startup_registration = [&calls](bool launch) {
        calls.add(std::string("sync_startup_registration ") + (launch ? "on" : "off"));
    };
    record_steps(calls, *steps_);
    HostStartOptions start = options();
    auto host = build_host_core(start);
    ASSERT_TRUE(host.has_value()) << host.error();

    // The order matters as much as the names: the journal is looked for before a monitor can touch
    // the store, the LAN state follows its identity, and the sign-in registration comes last.
    EXPECT_EQ(calls.snapshot(), (std::vector<std::string>{
                                    "find_favorite_drag_journal",
                                    "spawn_clipboard_monitor",
                                    "start_explorer_monitor",
                                    "load_lan_identity",
                                    "load_lan_state DESK-7",
                                    "start_global_hotkey_thread",
                                    "install_capture_callbacks",
                                    "start_lan_outbox",
                                    "sync_startup_registration on",
                                }));
    auto state = host->state->lock();
    // The host has to keep the handles the steps returned, or it could not stop the monitor and
    // the tracker later.
    EXPECT_TRUE(state->clipboard_monitor_thread);
    EXPECT_TRUE(state->explorer_tracker_stop);
    EXPECT_TRUE(*host->hotkey_thread->lock());
    EXPECT_NE(log_text().find("info LAN identity initialized elapsed_ms="), std::string::npos);
}

TEST_F(HostStart, HeadlessProcessStartsNeitherMonitorAndStillBuilds) {
    // The options share this object, so the build sees the mode when it decides about the
    // monitors.
    process_mode_->set_headless();
    StepLog calls;
    record_steps(calls, *steps_);
    HostStartOptions start = options();
    auto host = build_host_core(start);
    ASSERT_TRUE(host.has_value()) << host.error();
    const std::vector<std::string> made = calls.snapshot();
    EXPECT_EQ(std::count(made.begin(), made.end(), "spawn_clipboard_monitor"), 0);
    EXPECT_EQ(std::count(made.begin(), made.end(), "start_explorer_monitor"), 0);
    auto state = host->state->lock();
    EXPECT_TRUE(host->process_mode->is_headless_mode());
    // A host with windows starts with false here, as the first test shows; a headless one counts
    // as ready at once.
    EXPECT_TRUE(state->input_routing.window_runtime_ready);
    EXPECT_FALSE(state->clipboard_monitor_thread);
    EXPECT_FALSE(state->explorer_tracker_stop);
}

TEST_F(HostStart, HeadlessSwitchInTheEnvironmentAlsoKeepsTheMonitorsOff) {
    // process_mode_ already exists at this point, so the variable must be looked up after the
    // object was made.
    desktop_.set_environment_variable(kHeadlessVariable, "");
    StepLog calls;
    record_steps(calls, *steps_);
    HostStartOptions start = options();
    auto host = build_host_core(start);
    ASSERT_TRUE(host.has_value()) << host.error();
    EXPECT_TRUE(host->process_mode->is_headless_mode());
    const std::vector<std::string> made = calls.snapshot();
    EXPECT_EQ(std::count(made.begin(), made.end(), "spawn_clipboard_monitor"), 0);
}

TEST_F(HostStart, FailedLanSaveStopsTheStartedMonitorsBeforeReturningItsError) {
    StepLog calls;
    record_steps(calls, *steps_);
    HostStartOptions start = options();
    // The test keeps its own pointers to the signal and the flag, because a failed build returns
    // no host through which they could be reached.
    auto monitor_signal = std::make_shared<ClipboardMonitorSignal>();
    auto explorer_stop = std::make_shared<std::atomic<bool>>(false);
    // Replaces the recorder set above, so the monitor the host starts listens to the signal the
    // test holds.
    steps_->on_spawn = [&](const ClipboardMonitorStart&) {
        return std::make_shared<ClipboardMonitorHandle>(monitor_signal, std::thread());
    };
    steps_->on_start_explorer_tracking = [&](SharedStore, ReopenHistoryHandles) {
        return explorer_stop;
    };
    // Fails after both monitors have started, which is the point where there is something to undo.
    steps_->on_load_state = [](const DataLayout&, std::string_view) -> Expected<void, std::string> {
        return std::unexpected("LAN settings could not be saved");
    };
    auto host = build_host_core(start);
    ASSERT_FALSE(host.has_value());
    EXPECT_EQ(host.error(), "LAN settings could not be saved");
    // With no host returned, no caller could stop the two later, so the build itself must have
    // done it.
    EXPECT_TRUE(monitor_signal->stop_requested());
    EXPECT_TRUE(explorer_stop->load());
    const std::vector<std::string> made = calls.snapshot();
    EXPECT_EQ(std::count(made.begin(), made.end(), "start_global_hotkey_thread"), 0)
        << "nothing after the failed step runs";
}

TEST_F(HostStart, FavoritesDragJournalIsRecoveredOnAReadyStoreAndItsErrorStops) {
    test::write_test_file(root() / "drag-journal.json", "{}");
    write_config("FavorConfig.json", R"({"RootChildren": ["a", "b"]})");
    HostStartOptions start = options();
    fs::path searched;
    steps_->on_find_journal = [&](const fs::path& folder) -> std::optional<fs::path> {
        searched = folder;
        return folder / "drag-journal.json";
    };
    fs::path recovered;
    // Checks what the recovery is given and then fails, so one run covers both the arguments and
    // the way its error ends the start.
    steps_->on_recover_journal = [&](StoreConnection& store, const DataLayout& given,
                                     const fs::path& journal,
                                     FavorSettings& settings) -> Expected<void, std::string> {
        // The store is open and in the current form by now, and the settings below already hold
        // the content of FavorConfig.json.
        EXPECT_FALSE(store.is_legacy());
        EXPECT_EQ(given, layout());
        EXPECT_EQ(settings.root_children, (std::vector<std::string>{"a", "b"}));
        recovered = journal;
        return std::unexpected("journal replay failed");
    };
    auto host = build_host_core(start);
    ASSERT_FALSE(host.has_value());
    EXPECT_EQ(host.error(), "journal replay failed");
    EXPECT_EQ(searched, root()) << "the journal lies beside the database";
    EXPECT_EQ(recovered, root() / "drag-journal.json");
}

TEST_F(HostStart, FavoritesDragJournalRecoveryHandsTheHostTheRecoveredSettings) {
    write_config("FavorConfig.json", R"({"RootChildren": ["a", "b"]})");
    // Only the path is returned. No file is made, as the recovery function below never opens it.
    steps_->on_find_journal = [](const fs::path& folder) -> std::optional<fs::path> {
        return folder / "drag-journal.json";
    };
    steps_->on_recover_journal = [](StoreConnection&, const DataLayout&, const fs::path&,
                                    FavorSettings& settings) -> Expected<void, std::string> {
        // The recovery edits the loaded settings in place. The host must take them after this
        // step, or it would keep the order "a", "b" from the file.
        settings.root_children = {"b", "a"};
        return {};
    };
    HostCore host = build_ok();
    EXPECT_EQ(host.state->lock()->global_config.favor.root_children,
              (std::vector<std::string>{"b", "a"}));
}

// The favorites' context is built once the host's store and panel exist: a context built before
// them would write to no store and announce to no queue.
TEST_F(HostStart, TheFavoritesContextWorksOnTheHostsStorePanelAndQueueThroughItsHostCalls) {
    write_config("FavorConfig.json", R"({"RootChildren": ["a", "b"]})");
    HostStartOptions start = options();
    // The services arrive as a weak pointer and are locked here, so they must be alive while the
    // factory runs.
    start.make_favorites_host_calls = [](const HostCore& host,
                                         std::weak_ptr<const HostServices> services) {
        return std::make_shared<const HostFavoritesCalls>(host, services.lock());
    };
    auto host = build_host_core(std::move(start));
    ASSERT_TRUE(host.has_value()) << host.error();
    const FavoritesContext& favorites = favorites_context(*host);
    ASSERT_TRUE(favorites.store);
    // These compare pointers, so the context must use the host's very own store and panel and not
    // equal copies.
    EXPECT_EQ(favorites.store, host->store);
    EXPECT_EQ(favorites.panel, host->panel);
    EXPECT_EQ(favorites.host->favor_settings().root_children, (std::vector<std::string>{"a", "b"}));

    (void)drain_host_events(*host->state->lock());
    // The queue was emptied just above, so the single event counted below comes from this
    // announcement.
    const std::string ids[] = {"f"};
    emit_favorites_changed(favorites, ids);
    const std::vector<HostEvent> events = drain_host_events(*host->state->lock());
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].name, "favoritesChanged");
}

TEST_F(HostStart, WithoutHostCallsTheFavoritesContextHasTheDefaultSettingsAndNoLauncher) {
    write_config("FavorConfig.json", R"({"RootChildren": ["a", "b"]})");
    HostCore host = build_ok();
    const FavoritesContext& favorites = favorites_context(host);
    EXPECT_EQ(favorites.store, host.store);
    // The host itself reads the two entries from the file, but without host calls they do not
    // reach the context.
    EXPECT_TRUE(favorites.host->favor_settings().root_children.empty());
    EXPECT_EQ(favorites.host->call_launcher_browser_method("ulvoran.getCurrentBrowserTab").error(),
              "Calling the launcher is not available in this process.");
}

TEST_F(HostStart, StartAtSignInFollowsLaunchAtStartupAndWinVIsRestoredWhenOn) {
    write_config("GlobalConfig.json", R"({"LaunchAtStartup": false})");
    write_config("ClipConfig.json", R"({"useWinVShortcut": true})");
    std::vector<std::string> calls;
    steps_->on_sync_startup_registration = [&](bool launch) {
        calls.push_back(launch ? "registration on" : "registration off");
    };
    steps_->on_restore_win_v_takeover = [&](bool on) {
        calls.push_back(on ? "win-v on" : "win-v off");
    };
    HostCore host = build_ok();
    // Win+V is restored before the registration is brought in line. The registration step also
    // runs when the setting is off, so that it can be told false.
    EXPECT_EQ(calls, (std::vector<std::string>{"win-v on", "registration off"}));
}

TEST_F(HostStart, HotkeyCallbackRunsCommandsWithTheSameHostAfterSettingsChange) {
    std::function<void(std::int32_t)> on_hotkey;
    HostStartOptions start = options();
    steps_->on_start_hotkey_thread = [&](const HostCore&,
                                         std::function<void(std::int32_t)> callback) {
        // Keeps the callback meant for the hotkey thread, so the test can act as that thread and
        // press a hotkey itself.
        on_hotkey = std::move(callback);
        return std::make_shared<test::FakeHotkeyThread>();
    };
    std::vector<std::pair<const void*, std::string>> verbs;
    fakes_.commands->on_run_verb =
        [&](const HostCore& host, std::string_view verb,
            const std::optional<RunContext>&) -> Expected<Json, std::string> {
        // The address of the shared state tells which host the command ran on, even if the
        // callback holds a copy of the host.
        verbs.emplace_back(host.state.get(), std::string(verb));
        return Json::object();
    };
    auto host = build_host_core(start);
    ASSERT_TRUE(host.has_value()) << host.error();
    ASSERT_TRUE(on_hotkey);

    // Changed after the start, to show that the callback still reaches the same state once the
    // settings have moved on.
    host->state->lock()->global_hotkeys.hotkey_show_clipboard = "Ctrl+Alt+H";
    // Hotkey number 1 leads to the command "clip toggle", whatever shortcut is now set for it.
    on_hotkey(1);
    ASSERT_EQ(verbs.size(), 1u);
    EXPECT_EQ(verbs[0].first, host->state.get());
    EXPECT_EQ(verbs[0].second, "clip toggle");
}

TEST_F(HostStart, NormalisedClipConfigurationIsWrittenBackAndMonitoringIsOn) {
    // EdgeHide does not go together with enableEdgeHide false, so the behaviour becomes "Hide" in
    // memory and in the file. Monitoring that was saved as off is turned on again.
    write_config(
        "ClipConfig.json",
        R"({"clipMonitorOn": false, "enableEdgeHide": false, "dismissBehavior": "EdgeHide"})");
    HostCore host = build_ok();
    EXPECT_TRUE(host.state->lock()->clip_config.clip_monitor_on);
    EXPECT_EQ(host.state->lock()->clip_config.dismiss_behavior, "Hide");
    const Json file = read_json_file(configs() / "ClipConfig.json");
    EXPECT_EQ(file["dismissBehavior"], "Hide");
    EXPECT_EQ(file["enableEdgeHide"], false);
}

TEST(HostStartDeviceName, ComputerNameWinsWhenItIsValidText) {
    platform::SimDesktop desktop;
    desktop.set_environment_variable("COMPUTERNAME", "WORKSTATION");
    EXPECT_EQ(lan_device_name(desktop.platform()->system.get()), "WORKSTATION");
    // These bytes are not valid UTF-8, so another name has to be used. Which one depends on the
    // machine, and so only the difference is checked.
    desktop.set_environment_variable("COMPUTERNAME", "\xff\xfe");
    EXPECT_NE(lan_device_name(desktop.platform()->system.get()), "\xff\xfe");
    // Without a system object there is no environment to ask, yet a usable name must still come
    // back.
    EXPECT_FALSE(lan_device_name(nullptr).empty());
}

// Adds an older edition's database to the fixture. It must be created before the first build,
// which would otherwise put a new userdata.db in its place.
class HostStartLegacy : public HostStart {
protected:
    // An older edition's file with `rows` text clips, the first `pinned` of them pinned.
    void create_legacy_store(std::size_t rows, std::size_t pinned) {
        test::LegacyFile legacy = test::LegacyFile::create(root() / "userdata.db");
        // One transaction around all rows, as SQLite would otherwise commit each of up to 500
        // inserts on its own.
        legacy.exec("BEGIN");
        for (std::size_t i = 0; i < rows; ++i) {
            const std::string id = test::numbered_id("c", i);
            legacy.insert_row("clip_item", id,
                              test::legacy_text_clip_document(
                                  id, "text " + id, "2024-01-02T03:04:05+00:00", i < pinned));
        }
        legacy.exec("COMMIT");
    }
};

TEST_F(HostStartLegacy, SmallOlderStoreIsProjectedInTheBackgroundAfterTheBuildHoldsItsLock) {
    create_legacy_store(50, 0);
    HostCore host = build_ok();
    // 50 unpinned clips fit into the default limit of 100, so nothing has to be raised.
    EXPECT_EQ(host.state->lock()->clip_config.max_item_size, 100);

    SharedStore store = host.store;
    auto connection = store->lock();  // waits for the projection when it still runs
    EXPECT_TRUE(connection->is_legacy());
    EXPECT_TRUE(connection->bridge_ready) << "a store user came before the projection";
    auto counts = count_clip_items_by_pin(*connection);
    ASSERT_TRUE(counts.has_value());
    EXPECT_EQ(counts->unpinned, 50);
    // Read while the store's lock is held, that is, after the projection has let go of it.
    EXPECT_NE(log_text().find("info History projection ready elapsed_ms="), std::string::npos);
}

TEST_F(HostStartLegacy, LargeOlderStoreIsProjectedAtOnceAndRaisesTheHistoryLimit) {
    create_legacy_store(500, 120);
    HostCore host = build_ok();
    // 500 rows less 120 pinned ones leave 380 unpinned, more than the default of 100, so the limit
    // rises to 380.
    EXPECT_EQ(host.state->lock()->clip_config.max_item_size, 380);
    // Ready as soon as the build returns; the limit above needed the count of the projected rows.
    EXPECT_TRUE(host.store->lock()->bridge_ready);
    EXPECT_EQ(log_text().find("History projection"), std::string::npos)
        << "no background projection";
}

TEST_F(HostStartLegacy, LimitIsNotLoweredWhenTheOlderHistoryHasFewerUnpinnedItems) {
    create_legacy_store(150, 120);
    write_config("ClipConfig.json", R"({"maxItemSize": 100})");
    HostCore host = build_ok();
    // 150 rows less 120 pinned ones leave 30 unpinned. That is below the configured 100, which
    // stays: the count can raise the limit but not lower it.
    EXPECT_EQ(host.state->lock()->clip_config.max_item_size, 100);
}

// The whole host on a fresh data root: a setting changed through the settings service is what
// the next host built on the same root starts with.
TEST_F(HostStart, ChangedSettingIsReadBackByTheNextHostOnTheSameRoot) {
    {
        // This host ends with the block, so the next one can learn of the change only from the
        // files.
        HostCore host = build_ok();
        EXPECT_FALSE(host.store->lock()->is_legacy());
        // Held through the whole update. It is declared after the host and is therefore released
        // before the host goes.
        std::lock_guard writing(*host.settings_write_lock);
        std::vector<ConfigFileWrite> batch;
        auto updated = apply_clip_config_update(
            host, Json{{"showCopyMessage", true}, {"clipListLayoutDensity", "relaxed"}}, false,
            batch);
        ASSERT_TRUE(updated.has_value()) << updated.error();
        EXPECT_TRUE(host.state->lock()->clip_config.show_copy_message);
    }
    HostCore next = build_ok();
    auto state = next.state->lock();
    EXPECT_TRUE(state->clip_config.show_copy_message);
    EXPECT_EQ(state->clip_config.clip_list_layout_density, "relaxed");
    EXPECT_TRUE(state->clip_config.clip_monitor_on);
}

TEST_F(HostStart, EachHostBuiltFromTheSameOptionsShowsACopyToastOfItsOwn) {
    // One options value serves both builds, so anything it shares between them would show up as
    // shared toast state.
    const HostStartOptions shared = options();
    auto first = build_host_core(shared);
    auto second = build_host_core(shared);
    ASSERT_TRUE(first.has_value()) << first.error();
    ASSERT_TRUE(second.has_value()) << second.error();
    // The logger comes from the options and may be common to both hosts; the toast's state must
    // not be.
    EXPECT_EQ(first->services->copy_toast->log, logger());
    EXPECT_NE(first->services->copy_toast->state, second->services->copy_toast->state);

    // Shown on the first host only, so a toast that is visible on the second would mean the two
    // share their state.
    show_host_toast(*first, "saved", "info", std::nullopt, std::nullopt);
    EXPECT_TRUE(copy_toast_visible(*first->services->copy_toast));
    EXPECT_FALSE(copy_toast_visible(*second->services->copy_toast))
        << "the other host's toast stays hidden";
}

TEST_F(HostStart, EachHostBuiltFromTheSameOptionsKeepsASequentialPasteOfItsOwn) {
    const HostStartOptions shared = options();
    auto first = build_host_core(shared);
    auto second = build_host_core(shared);
    ASSERT_TRUE(first.has_value()) << first.error();
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_EQ(first->services->sequential_paste->log, logger());
    // Compares the session pointers: each host must have a session object of its own, even while
    // both are still idle.
    EXPECT_NE(first->services->sequential_paste->session,
              second->services->sequential_paste->session);

    // Returns the generation of the armed queue, which the session itself must report too.
    const std::uint64_t generation = arm_sequential_paste_queue(*first, {"queued"});
    EXPECT_TRUE(sequential_paste_items_left(*first->services->sequential_paste));
    EXPECT_EQ(sequential_paste_generation(*first->services->sequential_paste), generation);
    EXPECT_FALSE(sequential_paste_items_left(*second->services->sequential_paste))
        << "the other host's queue stays idle";
    // Reads the whole session as well, since an idle host must hold no queue at all and not just
    // one with nothing left in it.
    EXPECT_FALSE(read_sequential_paste_session(*second->services->sequential_paste).queue);
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// A copy captured while a sequential paste is armed ends it, as a new item added any other way
// does.
TEST_F(HostStart, ACapturedCopyEndsTheArmedSequentialPaste) {
    const HostCore host = build_ok();
    const std::uint64_t generation = arm_sequential_paste_queue(host, {"queued"});
    // The item hook is what ends the paste, so it must be in its slot before the monitor state is
    // copied below.
    install_host_capture_hooks(host);

    ClipRecord copy;
    copy.id = "copied";
    // Copied out in one statement, so the state lock is free again when the hook runs and works on
    // the host.
    const ClipboardMonitorState monitor = host.state->lock()->clipboard_monitor;
    run_item_captured_hook(monitor, copy);

    {
        const SequentialPasteSession sequential_paste = read_sequential_paste_session(*host.services->sequential_paste);
        EXPECT_FALSE(sequential_paste.queue);
        // Ending the paste moves the generation on by one, so anything still holding the armed
        // number can tell that its queue is over.
        EXPECT_EQ(sequential_paste.generation, generation + 1);
        EXPECT_TRUE(host.state->lock()->history_changed);
    }
    // The hooks hold copies of the host; the stop empties their slots, as the program's exit does.
    stop_clipboard_monitor(host);
}

// The clips the capture hands to the clipboard-change actions and the monitor's reads of the
// clipboard's sequence number, for a test to wait for.
class CapturedClips final : public ClipboardChangeActions {
public:
    void count_sequence_read() const {
        {
            // The inner block gives the lock back before the notification, so the woken test does
            // not have to wait for it at once.
            std::lock_guard guard(lock_);
            ++sequence_reads_;
        }
        changed_.notify_all();
    }
    // Whether the monitor read the number (it has subscribed to the changes before).
    bool wait_for_first_read() const {
        std::unique_lock guard(lock_);
        // The condition is tested before waiting, so a read that came earlier is not missed. The
        // 20 seconds only bound a hang.
        return changed_.wait_for(guard, std::chrono::seconds(20),
                                 [&] { return sequence_reads_ > 0; });
    }
    void queue_clipboard_change_action(const HostCore&, ClipRecord record) const override {
        {
            std::lock_guard guard(lock_);
            // Kept in order of arrival, which is what gives wait_for its index.
            clips_.push_back(std::move(record));
        }
        changed_.notify_all();
    }
    // The clip captured as number `index` (from 0), once it is there; none after the hang guard.
    std::optional<ClipRecord> wait_for(std::size_t index) const {
        std::unique_lock guard(lock_);
        // Index 1 needs two clips, so the wait goes on after the first one.
        if (!changed_.wait_for(guard, std::chrono::seconds(20),
                               [&] { return clips_.size() > index; })) {
            return std::nullopt;
        }
        // The copy is made while the lock is held, so a later capture that makes the vector grow
        // cannot disturb it.
        return clips_[index];
    }

private:
    // The members are mutable because the service is held as a pointer to const and its functions
    // are const.
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    mutable std::vector<ClipRecord> clips_;
    mutable std::size_t sequence_reads_ = 0;
};

// Works for ASCII alone: each character becomes its own byte and a zero byte, as in little-endian
// UTF-16, and two zero bytes end the text. "plain" has 5 characters and gives 12 bytes.
std::string utf16_text(std::string_view ascii) {
    std::string bytes;
    for (const char c : ascii) {
        bytes.push_back(c);
        bytes.push_back('\0');
    }
    return bytes.append(2, '\0');
}

// The monitor on the desktop's clipboard reads and builds with the host's capture services: a
// launcher action copied in its serialized form becomes an action item, and the text
// expression of the settings is evaluated over the host.
TEST_F(HostStart, CaptureReadsLauncherPayloadsAndExpressionsThroughTheHostsServices) {
    // The copies below are made in the name of this process, which also owns the foreground
    // window.
    constexpr platform::ProcessId kEditor = 4242;
    desktop_.add_window({.handle = 77, .process_id = kEditor});
    desktop_.set_foreground(77);
    // One object serves both sides: the host hands captured clips to it, and the test waits on it.
    auto clips = std::make_shared<const CapturedClips>();
    auto clipboard = std::make_shared<test::FakeClipboard>(*desktop_.platform()->clipboard);
    // The function holds its own shared pointer, so the counter lives as long as the clipboard the
    // monitor thread reads.
    clipboard->after_sequence_number = [clips] { clips->count_sequence_read(); };
    HostStartOptions start = options();
    start.services.clipboard_change_actions = clips;
    // Replaces the programmed monitor with one that reads the simulated clipboard on its own; the
    // other steps stay as options() installed them.
    start.start.clipboard_monitor = std::make_shared<const DesktopClipboardMonitor>(CaptureDesktop{
        .clipboard = clipboard,
        .windows = desktop_.platform()->windows,
        .capture_deadline = std::make_shared<CaptureDeadline>(),
        .own_process = platform::SimDesktop::kOwnProcessId,
        .log = logger(),
    });
    // Ties the capture to this host's own launcher link, which is how a launcher payload can be
    // read during a capture.
    start.make_capture_services = [](const HostCore&, std::weak_ptr<const HostServices> services) {
        return std::make_shared<const LauncherCaptureServices>(services.lock()->launcher_link);
    };
    auto built = build_host_core(std::move(start));
    ASSERT_TRUE(built) << built.error();
    const HostCore host = std::move(*built);
    // Without this wait the first copy could be made before the monitor listens for changes, and
    // no clip would ever arrive.
    ASSERT_TRUE(clips->wait_for_first_read());

    test::NrbfBytes item;
    // The strings follow in the order of the member names, so "act-7" belongs to Id and "Rename"
    // to Title. The capture turns the pair into the JSON text checked below.
    item.marker().header(1).library(2).class_record(5, 1, "Ulvoran.Common.ActionItem",
                                                    test::string_members({"Id", "Title"}), 2);
    item.object_string(3, "act-7").object_string(4, "Rename").end();
    desktop_.clipboard().copy_from(kEditor, {{"ulvoran-action-drag-item", item.bytes()}});
    const std::optional<ClipRecord> action = clips->wait_for(0);
    // An ASSERT, because the lines below read the clip; the log text helps to tell why none came.
    ASSERT_TRUE(action) << log_text();
    EXPECT_EQ(action->kind, ClipKind::ActionClipItem);
    EXPECT_EQ(action->body_text, R"({"Id":"act-7","Title":"Rename"})");

    *host.state->lock()->capture_settings.text_process_expression->lock() = "$$<{text}>";
    // The expression set just above wraps the text, so "plain" is stored as "<plain>". It was
    // changed while the monitor was running, which shows that each capture uses the current one.
    desktop_.clipboard().copy_from(
        kEditor, {{std::string(platform::kUnicodeTextFormat), utf16_text("plain")}});
    // Index 1, since the action clip keeps place 0.
    const std::optional<ClipRecord> text = clips->wait_for(1);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->kind, ClipKind::TextClipItem);
    EXPECT_EQ(text->body_text, "<plain>");

    // Stops the monitor before the test's host, clipboard and log go out of use.
    stop_clipboard_monitor(host);
}

}  // namespace
}  // namespace qm
