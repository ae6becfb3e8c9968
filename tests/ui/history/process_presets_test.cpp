#include "ui/lists/process_presets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/host/service/ui_language_service.h"
#include "core/util/json.h"
#include "ui/lists/process_preset_writes.h"

namespace qm {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

Json reply_of(std::string revision, Json presets = Json::array()) {
    return Json{{"revision", std::move(revision)},
                {"initialized", true},
                {"presets", std::move(presets)},
                {"importedOrigins", Json::array()}};
}

TEST(ProcessPresetSnapshot, ReadsAReply) {
    const Json reply = reply_of(
        "rev-1", Json::array({Json{{"id", "p1"},
                                   {"displayName", "Editors"},
                                   {"includeExeNames", Json::array({"code.exe", "foreground"})},
                                   {"extra", 1}}}));
    auto snapshot = parse_process_preset_snapshot(reply);
    ASSERT_TRUE(snapshot.has_value()) << snapshot.error();
    EXPECT_EQ(snapshot->revision, "rev-1");
    EXPECT_TRUE(snapshot->initialized);
    EXPECT_EQ(snapshot->presets,
              (std::vector<ProcessPreset>{{.id = "p1",
                                           .display_name = "Editors",
                                           .include_exe_names = {"code.exe", "foreground"}}}));
}

TEST(ProcessPresetSnapshot, RefusesUnusableReplies) {
    const std::string kRevision = "Process preset revision is unavailable.";
    const std::string kInvalid = "Invalid process preset snapshot: ";
    const Json good_preset{{"id", "p"}, {"displayName", ""}, {"includeExeNames", Json::array()}};
    struct Case {
        const char* name;
        Json reply;
        std::string prefix;
    };
    const std::vector<Case> cases{
        {"empty revision", reply_of(""), kRevision},
        {"no revision", Json{{"presets", Json::array()}}, kRevision},
        {"null revision", Json{{"revision", nullptr}, {"presets", Json::array()}}, kRevision},
        {"numeric revision", Json{{"revision", 3}, {"presets", Json::array()}}, kRevision},
        {"not an object", Json::array({"rev"}), kRevision},
        {"no presets", Json{{"revision", "r"}}, kInvalid},
        {"presets not an array", Json{{"revision", "r"}, {"presets", Json::object()}}, kInvalid},
        {"preset not an object", reply_of("r", Json::array({"p"})), kInvalid},
        {"no id",
         reply_of("r",
                  Json::array({Json{{"displayName", ""}, {"includeExeNames", Json::array()}}})),
         kInvalid},
        {"no displayName",
         reply_of("r", Json::array({Json{{"id", "p"}, {"includeExeNames", Json::array()}}})),
         kInvalid},
        {"member not a string",
         reply_of("r", Json::array({good_preset, Json{{"id", "q"},
                                                      {"displayName", ""},
                                                      {"includeExeNames", Json::array({1})}}})),
         kInvalid},
    };
    for (const Case& c : cases) {
        auto snapshot = parse_process_preset_snapshot(c.reply);
        ASSERT_FALSE(snapshot.has_value()) << c.name;
        EXPECT_THAT(snapshot.error(), StartsWith(c.prefix)) << c.name;
        if (c.prefix == kInvalid) {
            EXPECT_GT(snapshot.error().size(), kInvalid.size()) << c.name;
        }
    }
    // The detail names what is wrong.
    EXPECT_THAT(parse_process_preset_snapshot(cases[9].reply).error(), HasSubstr("displayName"));
    EXPECT_THAT(parse_process_preset_snapshot(cases[10].reply).error(), HasSubstr("presets[1]"));
}

TEST(ProcessPresetSnapshot, InitializedOnlyForTrue) {
    for (const Json& value : {Json("true"), Json(1), Json(false), Json(nullptr)}) {
        Json reply = reply_of("r");
        reply["initialized"] = value;
        EXPECT_FALSE(parse_process_preset_snapshot(reply)->initialized) << value.dump();
    }
    Json reply = reply_of("r");
    reply.erase("initialized");
    EXPECT_FALSE(parse_process_preset_snapshot(reply)->initialized);
}

// A preset store in memory: refuses a stale revision with the core's conflict text and answers
// a fresh revision per save.
struct FakeStore {
    std::mutex mutex;
    std::string revision = "r0";
    int saves = 0;
    std::vector<Json> requests;

    Expected<Json, std::string> save(const Json& request) {
        const std::scoped_lock lock(mutex);
        requests.push_back(request);
        if (request.at("expectedRevision") != revision)
            return std::unexpected(
                std::string("进程筛选预设已在另一窗口更新，请重新加载后再保存。"));
        revision = "r" + std::to_string(++saves);
        return reply_of(revision, request.at("presets"));
    }
};

const std::vector<ProcessPreset> kPresets{
    {.id = "p1", .display_name = "Editors", .include_exe_names = {"code.exe"}},
    {.id = "p2", .display_name = "", .include_exe_names = {"foreground"}}};

TEST(ProcessPresetSave, SendsTheBaselineAndAdoptsTheReturnedRevision) {
    FakeStore store;
    ProcessPresetWriteQueue queue;
    ProcessPresetBaseline baseline;
    baseline.revision = "r0";
    const SaveProcessFilterPresets host = [&](const Json& request) { return store.save(request); };

    ASSERT_TRUE(save_process_presets(queue, baseline, host, kPresets).has_value());
    EXPECT_EQ(baseline.revision, "r1");
    EXPECT_EQ(dump_json_compact(store.requests.at(0)),
              R"({"expectedRevision":"r0","presets":[)"
              R"({"id":"p1","displayName":"Editors","includeExeNames":["code.exe"]},)"
              R"({"id":"p2","displayName":"","includeExeNames":["foreground"]}]})");

    // Another window saved meanwhile: the conflict text comes back and the baseline stays.
    store.revision = "elsewhere";
    auto conflict = save_process_presets(queue, baseline, host, kPresets);
    ASSERT_FALSE(conflict.has_value());
    EXPECT_EQ(conflict.error(), "进程筛选预设已在另一窗口更新，请重新加载后再保存。");
    EXPECT_EQ(baseline.revision, "r1");

    // A reply without a usable revision is refused and the baseline stays.
    const SaveProcessFilterPresets bad_reply = [](const Json&) -> Expected<Json, std::string> {
        return Json{{"revision", ""}, {"presets", Json::array()}};
    };
    EXPECT_EQ(save_process_presets(queue, baseline, bad_reply, kPresets).error(),
              "Process preset revision is unavailable.");
    EXPECT_EQ(baseline.revision, "r1");
}

TEST(ProcessPresetSave, ConcurrentSavesSendTheRevisionOfThePreviousSave) {
    FakeStore store;
    ProcessPresetWriteQueue queue;
    ProcessPresetBaseline baseline;
    baseline.revision = "r0";
    // The first save is held inside the host call until the second save has started waiting.
    std::mutex gate_mutex;
    std::condition_variable gate;
    bool first_inside = false;
    bool release = false;
    const SaveProcessFilterPresets host = [&](const Json& request) {
        {
            std::unique_lock lock(gate_mutex);
            if (!first_inside) {
                first_inside = true;
                gate.notify_all();
                gate.wait(lock, [&] { return release; });
            }
        }
        return store.save(request);
    };

    Expected<void, std::string> first_result{};
    Expected<void, std::string> second_result{};
    std::thread first(
        [&] { first_result = save_process_presets(queue, baseline, host, kPresets); });
    {
        std::unique_lock lock(gate_mutex);
        gate.wait(lock, [&] { return first_inside; });
    }
    std::thread second(
        [&] { second_result = save_process_presets(queue, baseline, host, kPresets); });
    {
        // The second save waits on the write queue, not inside the host.
        const std::scoped_lock lock(gate_mutex);
        release = true;
    }
    gate.notify_all();
    first.join();
    second.join();

    EXPECT_TRUE(first_result.has_value());
    EXPECT_TRUE(second_result.has_value());
    ASSERT_EQ(store.requests.size(), 2u);
    EXPECT_EQ(store.requests[0].at("expectedRevision"), "r0");
    EXPECT_EQ(store.requests[1].at("expectedRevision"), "r1");
    EXPECT_EQ(baseline.revision, "r2");
}

TEST(ProcessPresetSave, ALockBrokenByAFailedHolderRefusesLaterSaves) {
    FakeStore store;
    const SaveProcessFilterPresets host = [&](const Json& request) { return store.save(request); };

    // A host call that throws breaks both locks held across it.
    {
        ProcessPresetWriteQueue queue;
        ProcessPresetBaseline baseline;
        baseline.revision = "r0";
        const SaveProcessFilterPresets throwing = [](const Json&) -> Expected<Json, std::string> {
            throw std::runtime_error("host crashed");
        };
        EXPECT_THROW((void)save_process_presets(queue, baseline, throwing, kPresets),
                     std::runtime_error);
        EXPECT_TRUE(queue.mutex.broken());
        EXPECT_TRUE(baseline.mutex.broken());
        EXPECT_EQ(save_process_presets(queue, baseline, host, kPresets).error(),
                  "Process preset write queue is unavailable.");
    }
    // The baseline broken alone, by a reader that failed while holding it.
    {
        ProcessPresetWriteQueue queue;
        ProcessPresetBaseline baseline;
        try {
            auto guard = baseline.mutex.lock();
            ASSERT_TRUE(guard.has_value());
            throw std::runtime_error("reader failed");
        } catch (const std::runtime_error&) {
        }
        EXPECT_FALSE(queue.mutex.broken());
        EXPECT_EQ(save_process_presets(queue, baseline, host, kPresets).error(),
                  "Process preset editor baseline is unavailable.");
        // The write queue was released again and is still usable.
        EXPECT_TRUE(queue.mutex.lock().has_value());
    }
    EXPECT_TRUE(store.requests.empty());

    // A guard taken and ended normally while an unrelated exception is unwinding (a destructor
    // that locks) leaves the mutex intact: only an exception that passes the guard breaks it.
    BreakableMutex mutex;
    struct LocksOnUnwind {
        BreakableMutex& mutex;
        ~LocksOnUnwind() { auto guard = mutex.lock(); }
    };
    try {
        LocksOnUnwind locker{mutex};
        throw std::runtime_error("unrelated");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(mutex.broken());
}

// Registers one write of `presets` with `writer` and runs it on this thread; its receipt.
ProcessPresetWriteState run_preset_write(
    const std::shared_ptr<ProcessPresetWriteRegistry>& registry, ProcessPresetWriter writer) {
    auto write = register_process_preset_write(
        *registry, ProcessPresetSaveIntent{.snapshot = kPresets},
        std::make_shared<const ProcessPresetWriter>(std::move(writer)), std::nullopt);
    EXPECT_TRUE(write.has_value());
    if (!write)
        return ProcessPresetWriteState::failed(write.error());
    ProcessPresetWriterJob(registry, *write)();
    return read_process_preset_receipt(*write).value();
}

std::vector<std::string> idle_messages(
    const std::shared_ptr<ProcessPresetWriteRegistry>& registry) {
    std::optional<std::vector<std::string>> answer;
    when_process_preset_writes_idle(registry,
                                    [&](std::vector<std::string> messages) { answer = messages; });
    EXPECT_TRUE(answer.has_value());
    return answer.value_or(std::vector<std::string>{});
}

TEST(ProcessPresetWriteRegistry, EveryFailedSaveKeepsItsLineAndNoneCountsAsSaved) {
    FakeStore store;
    ProcessPresetWriteQueue queue;
    ProcessPresetBaseline baseline;
    baseline.revision = "r0";
    const SaveProcessFilterPresets host = [&](const Json& request) { return store.save(request); };
    auto registry = std::make_shared<ProcessPresetWriteRegistry>();
    auto save = [&](const SaveProcessFilterPresets& with) {
        return run_preset_write(registry, [&](const std::vector<ProcessPreset>& presets) {
            return save_process_presets(queue, baseline, with, presets);
        });
    };

    EXPECT_EQ(save(host).kind, ProcessPresetWriteState::Kind::Succeeded);
    // Another window saved meanwhile: the write fails with the conflict, and is kept.
    store.revision = "elsewhere";
    const ProcessPresetWriteState conflict = save(host);
    ASSERT_EQ(conflict.kind, ProcessPresetWriteState::Kind::Failed);
    const SaveProcessFilterPresets silent = [](const Json&) -> Expected<Json, std::string> {
        return std::unexpected(std::string());
    };
    EXPECT_EQ(save(silent).kind, ProcessPresetWriteState::Kind::Failed);
    const SaveProcessFilterPresets throwing = [](const Json&) -> Expected<Json, std::string> {
        throw std::runtime_error("host crashed");
    };
    EXPECT_EQ(save(throwing).error,
              "Process preset writer panicked; the submitted draft was retained.");
    // The throw broke the write queue: the next save is refused, and that is a failure too.
    EXPECT_EQ(save(host).error, "Process preset write queue is unavailable.");

    EXPECT_EQ(idle_messages(registry),
              (std::vector<std::string>{
                  conflict.error,
                  "Process preset save failed; the submitted draft was retained.",
                  "Process preset writer panicked; the submitted draft was retained.",
                  "Process preset write queue is unavailable.",
              }));
    std::vector<std::uint64_t> kept;
    for (const FailedProcessPresetWrite& failed : snapshot_process_preset_writes(*registry))
        kept.push_back(failed.write_id);
    EXPECT_EQ(kept, (std::vector<std::uint64_t>{2, 3, 4, 5}));
}

TEST(ProcessPresetWriteRegistry, AWaiterIsAnsweredWhenTheLastRunningSaveEnds) {
    auto registry = std::make_shared<ProcessPresetWriteRegistry>();
    std::mutex gate_mutex;
    std::condition_variable gate;
    int inside = 0;
    bool release = false;
    auto held = [&](std::string text) {
        return [&, text](const std::vector<ProcessPreset>&) -> Expected<void, std::string> {
            std::unique_lock lock(gate_mutex);
            ++inside;
            gate.notify_all();
            gate.wait(lock, [&] { return release; });
            if (text.empty())
                return {};
            return std::unexpected(text);
        };
    };
    std::thread first([&] { (void)run_preset_write(registry, held("disk full")); });
    std::thread second([&] { (void)run_preset_write(registry, held("")); });
    {
        std::unique_lock lock(gate_mutex);
        gate.wait(lock, [&] { return inside == 2; });
    }
    std::mutex answer_mutex;
    std::optional<std::vector<std::string>> answer;
    when_process_preset_writes_idle(registry, [&](std::vector<std::string> messages) {
        const std::scoped_lock lock(answer_mutex);
        answer = std::move(messages);
    });
    {
        const std::scoped_lock lock(answer_mutex);
        EXPECT_FALSE(answer.has_value());  // two saves still run
    }
    {
        const std::scoped_lock lock(gate_mutex);
        release = true;
    }
    gate.notify_all();
    first.join();
    second.join();
    const std::scoped_lock lock(answer_mutex);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::vector<std::string>{"disk full"});
}

TEST(ProcessPresetTabs, LabelsTooltipsAndActiveFlag) {
    const std::vector<ProcessPreset> presets{
        {.id = "a", .display_name = "  ", .include_exe_names = {"Code.EXE", "foreground"}},
        {.id = "b", .display_name = "", .include_exe_names = {" FOREGROUND "}},
        {.id = "c", .display_name = "", .include_exe_names = {}},
        {.id = "d", .display_name = " Mine ", .include_exe_names = {"notepad.exe.exe", ".exe"}},
    };
    const UiLanguageCode previous = process_resolved_ui_language();
    set_process_resolved_ui_language(UiLanguageCode::English);
    const auto tabs = build_process_tabs(presets, std::string("d"));
    ASSERT_EQ(tabs.size(), 4u);
    EXPECT_EQ(tabs[0], (ProcessTab{.id = "a",
                                   .label = "Code · Foreground",
                                   .tooltip = "Code, foreground",
                                   .active = false}));
    EXPECT_EQ(tabs[1].label, "Foreground");
    EXPECT_EQ(tabs[1].tooltip, "FOREGROUND");
    EXPECT_EQ(tabs[2].label, "Process filter");
    EXPECT_EQ(tabs[2].tooltip, "");
    EXPECT_EQ(tabs[3],
              (ProcessTab{.id = "d", .label = "Mine", .tooltip = "notepad.exe, ", .active = true}));
    // Active only by exact id.
    for (const ProcessTab& tab : build_process_tabs(presets, std::string("D")))
        EXPECT_FALSE(tab.active);
    for (const ProcessTab& tab : build_process_tabs(presets, std::nullopt))
        EXPECT_FALSE(tab.active);

    set_process_resolved_ui_language(UiLanguageCode::Chinese);
    EXPECT_EQ(build_process_tabs(presets, std::nullopt)[0].label, "Code · 前台");
    EXPECT_EQ(build_process_tabs(presets, std::nullopt)[2].label, "进程筛选");
    set_process_resolved_ui_language(previous);
    EXPECT_EQ(preset_label(presets[0], "前台", "进程筛选"), "Code · 前台");
    EXPECT_EQ(preset_label(presets[2], "前台", "进程筛选"), "进程筛选");
}

TEST(ProcessPresetTabs, FilterParamsKeepMembersAsStored) {
    const ProcessPreset preset{
        .id = "a", .display_name = "", .include_exe_names = {" Code.EXE", "foreground"}};
    EXPECT_EQ(dump_json_compact(build_process_filter_params(preset)),
              R"({"includeExeNames":[" Code.EXE","foreground"]})");
}

}  // namespace
}  // namespace qm
