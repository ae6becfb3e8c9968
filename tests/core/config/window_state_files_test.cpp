/*
 * Follows a remembered window placement from the JSON file that keeps it, through the store that
 * delays and merges saves, to the position and size it gives on the current monitors. Queueing
 * puts a state into `latest` and, with a due time, into `pending`; a flush writes what is due, or
 * everything when forced, and takes it out of `pending`. Callers lock the store to queue a state,
 * but hand it unlocked to the flush functions. Monotonic times are passed in as values, so no test
 * has to wait for a delay.
 */
#include "core/config/window_state_files.h"

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "core/util/expected.h"
#include "core/util/local_time.h"
#include "core/util/time.h"
#include "platform/sim/sim_display.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::sim_monitor;
using platform::SimDisplay;
using platform::SimMonitor;

// For literals that are known to parse; there is no fallback value.
Instant instant_of(std::string_view text) {
    return parse_rfc3339(text).value();
}

// A state as read back: the time carries the local offset.
SavedWindowState state_named(std::string name, double left = 10) {
    SavedWindowState state;
    state.name = std::move(name);
    state.left = left;
    state.top = 20;
    state.width = 400;
    state.height = 600;
    // A loaded state carries the local offset of its instant. The same offset is used here, so
    // that whole states compare equal after a round trip in whatever time zone the tests run.
    const Instant when = instant_of("2025-03-04T01:15:30.125Z");
    state.last_update_time = {when, local_utc_offset_seconds(when)};
    return state;
}

// Any fixed moment would do, as the tests only add to it.
const MonotonicTime kStart{std::chrono::hours(1)};

class WindowStateFilesTest : public ::testing::Test {
protected:
    fs::path root() const { return folder_.path(); }
    fs::path file(std::string_view name) const { return window_state_path(root(), name); }
    // Writes the text as the file of that name, replacing what a former call left there, and loads
    // it through the normal reader.
    std::optional<SavedWindowState> load_text(std::string_view name, std::string_view text) {
        test::write_test_file(file(name), text);
        return load_saved_window_state(root(), name);
    }

    test::TempFolder folder_;
};

// A path calculation only; the folder does not have to exist.
TEST_F(WindowStateFilesTest, FileLiesInTheWindowStateFolderOfTheRoot) {
    EXPECT_EQ(window_state_path("/data", "clip_window_webview"),
              fs::path("/data/WindowState/clip_window_webview.json"));
}

// The name, the rectangle and the time are enough. Flags left out read as false, properties as
// empty, and the two pairs as not set.
TEST_F(WindowStateFilesTest, MinimalFileReadsWithDefaults) {
    const auto state = load_text("clip_window_webview", R"({
        "Name": "clip_window_webview", "Left": 10, "Top": 20, "Width": 400, "Height": 600,
        "LastUpdateTime": "2025-01-02T03:04:05+08:00"})");
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->name, "clip_window_webview");
    EXPECT_EQ(state->left, 10.0);
    EXPECT_EQ(state->top, 20.0);
    EXPECT_EQ(state->width, 400.0);
    EXPECT_EQ(state->height, 600.0);
    // 03:04:05 at +08:00 is 19:04:05Z on the day before. The instant is kept, but the offset in
    // the file is replaced by the local one.
    const Instant when = instant_of("2025-01-01T19:04:05Z");
    EXPECT_EQ(state->last_update_time.instant, when);
    EXPECT_EQ(state->last_update_time.offset_seconds, local_utc_offset_seconds(when));
    EXPECT_FALSE(state->monitor_left || state->monitor_top || state->monitor_width ||
                 state->monitor_height);
    EXPECT_TRUE(state->properties.empty());
    EXPECT_FALSE(state->physical_position.has_value());
    EXPECT_FALSE(state->normal_size.has_value());
}

// White space around the value, unknown keys and null for the two pairs are accepted. Keys are
// case-sensitive, so `left` is just another unknown key. A pixel coordinate may use the full
// 32-bit range. An array with the fields in file order works too, from the first six values up to
// all thirteen.
TEST_F(WindowStateFilesTest, AcceptedForms) {
    const std::string head =
        R"("Name": "w", "Left": 1.5, "Top": 2, "Width": 3, "Height": 4, "LastUpdateTime": "2025-01-02T03:04:05Z")";
    const char* const accepted[] = {
        " \r\n\t{HEAD}\n ",
        "{HEAD, \"Extra\": {\"deep\": [1, {\"x\": null}]}, \"left\": \"ignored\"}",
        "{HEAD, \"PhysicalPosition\": null, \"NormalSize\": null}",
        "{HEAD, \"PhysicalPosition\": [-2147483648, 2147483647]}",
        "[\"w\", 1.5, 2, 3, 4, \"2025-01-02T03:04:05Z\"]",
        "[\"w\", 1.5, 2, 3, 4, \"2025-01-02T03:04:05Z\", true, false, true, false, "
        "{\"IsPinned\": \"true\"}, [1, 2], [3.5, 4]]",
    };
    for (std::string text : accepted) {
        // The array forms contain no placeholder and are used as they stand.
        if (const auto at = text.find("HEAD"); at != std::string::npos) {
            text.replace(at, 4, head);
        }
        const auto state = load_text("w", text);
        ASSERT_TRUE(state.has_value()) << text;
        EXPECT_EQ(state->left, 1.5) << text;
    }
    const auto full = load_text("w",
                                "[\"w\", 1.5, 2, 3, 4, \"2025-01-02T03:04:05Z\", true, false, "
                                "true, false, {\"IsPinned\": \"true\"}, [1, 2], [3.5, 4]]");
    ASSERT_TRUE(full.has_value());
    // True and false alternate in the array, so these two checks show that the first and third
    // flags land in the right fields.
    EXPECT_TRUE(full->monitor_left);
    EXPECT_TRUE(full->monitor_width);
    EXPECT_EQ(full->properties.at("IsPinned"), "true");
    EXPECT_EQ(full->physical_position, (PhysicalPoint{1, 2}));
    EXPECT_EQ(full->normal_size, (LogicalSize{3.5, 4}));
}

// One bad field discards the whole state; nothing is rescued from the rest. Loading leaves the
// bytes on disk alone, which the second check in the loop compares.
TEST_F(WindowStateFilesTest, MalformedFilesReadAsAbsentAndStayUntouched) {
    const std::string time = R"("LastUpdateTime": "2025-01-02T03:04:05+08:00")";
    const std::string base = R"("Name": "w", "Left": 10, "Top": 20, "Width": 400, "Height": 600)";
    // Types are strict: a quoted number, null or 1 for a flag, a property that is not a string and
    // 1.0 for a pixel are all refused, and so is 2147483648, one past the 32-bit maximum. Also
    // refused are a time without an offset, text after the value, a leading byte order mark,
    // invalid UTF-8, and arrays of five or fourteen values.
    const std::string rejected[] = {
        "{" + base + "}",  // no LastUpdateTime
        R"({"Name": "w", "Left": "10", "Top": 20, "Width": 400, "Height": 600, )" + time + "}",
        "{" + base + ", " + time + R"(, "MonitorLeft": 1})",
        "{" + base + ", " + time + R"(, "MonitorTop": null})",
        "{" + base + ", " + time + R"(, "Properties": {"IsPinned": true}})",
        "{" + base + ", " + time + R"(, "Properties": null})",
        "{" + base + ", " + time + R"(, "PhysicalPosition": [1.0, 2]})",
        "{" + base + ", " + time + R"(, "PhysicalPosition": [2147483648, 0]})",
        "{" + base + ", " + time + R"(, "PhysicalPosition": [1, 2, 3]})",
        "{" + base + ", " + time + R"(, "NormalSize": [1]})",
        "{" + base + ", " + time + R"(, "Left": 11})",  // a key given twice
        R"({"Name": "w", "Left": null, "Top": 20, "Width": 400, "Height": 600, )" + time + "}",
        "{" + base + R"(, "LastUpdateTime": "2025-01-02 03:04:05"})",
        "{" + base + ", " + time + "} x",
        "\xEF\xBB\xBF{" + base + ", " + time + "}",
        "{\"Name\": \"w\xFF\", \"Left\": 10, \"Top\": 20, \"Width\": 400, \"Height\": 600, " +
            time + "}",
        R"(["w", 10, 20, 400, 600])",
        R"(["w", 10, 20, 400, 600, "2025-01-02T03:04:05Z", false, false, false, false, {}, null, null, 1])",
        R"("w")",
        "",
    };
    for (const std::string& text : rejected) {
        EXPECT_FALSE(load_text("w", text).has_value()) << text;
        EXPECT_EQ(test::read_test_file(file("w")), text);
    }
    // A missing file gives the same empty answer as a malformed one, so callers cannot tell the
    // two apart.
    EXPECT_FALSE(load_saved_window_state(root(), "never_saved").has_value());
}

// The given name selects the file, but the returned state carries the name written inside it. The
// two can differ.
TEST_F(WindowStateFilesTest, NameComesFromTheFile) {
    const auto state =
        load_text("panel_window_webview", R"(["other", 1, 2, 3, 4, "2025-01-02T03:04:05Z"])");
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->name, "other");
}

// Compares the text byte for byte: two-space indent, a fixed field order, properties sorted by
// key, whole doubles with `.0`, escaped quotes and no line break at the end.
TEST_F(WindowStateFilesTest, WritesTheFileInFieldOrder) {
    SavedWindowState state = state_named("main_host_window_webview", 10.25);
    // Replaces the local offset, so the expected text is the same in every time zone: 01:15:30.125
    // plus 8 hours is 09:15:30.125.
    state.last_update_time = {instant_of("2025-03-04T01:15:30.125Z"), 8 * 3600};
    state.monitor_left = true;
    state.monitor_top = true;
    state.properties = {{"IsPinned", "false"}, {"Custom", "x\"y"}};
    state.physical_position = PhysicalPoint{-1920, 40};
    state.normal_size = LogicalSize{420, 760.5};
    ASSERT_TRUE(write_saved_window_state(root(), state).has_value());
    EXPECT_EQ(test::read_test_file(file("main_host_window_webview")),
              "{\n"
              "  \"Name\": \"main_host_window_webview\",\n"
              "  \"Left\": 10.25,\n"
              "  \"Top\": 20.0,\n"
              "  \"Width\": 400.0,\n"
              "  \"Height\": 600.0,\n"
              "  \"LastUpdateTime\": \"2025-03-04T09:15:30.125+08:00\",\n"
              "  \"MonitorLeft\": true,\n"
              "  \"MonitorTop\": true,\n"
              "  \"MonitorWidth\": false,\n"
              "  \"MonitorHeight\": false,\n"
              "  \"Properties\": {\n"
              "    \"Custom\": \"x\\\"y\",\n"
              "    \"IsPinned\": \"false\"\n"
              "  },\n"
              "  \"PhysicalPosition\": [\n"
              "    -1920,\n"
              "    40\n"
              "  ],\n"
              "  \"NormalSize\": [\n"
              "    420.0,\n"
              "    760.5\n"
              "  ]\n"
              "}");

    // A zero offset is written as Z; absent pairs are left out, even where the old file had
    // them; the file is replaced whole.
    state.last_update_time = {instant_of("2025-03-04T01:15:30Z"), 0};
    state.physical_position.reset();
    state.normal_size.reset();
    state.properties.clear();
    ASSERT_TRUE(write_saved_window_state(root(), state).has_value());
    const std::string text = test::read_test_file(file("main_host_window_webview"));
    EXPECT_NE(text.find("\"LastUpdateTime\": \"2025-03-04T01:15:30Z\""), std::string::npos);
    EXPECT_NE(text.find("\"Properties\": {}"), std::string::npos);
    EXPECT_EQ(text.find("PhysicalPosition"), std::string::npos);
    EXPECT_EQ(text.find("NormalSize"), std::string::npos);
    // `Custom` stood in the old file, so finding it here would mean that old content had been
    // merged in.
    EXPECT_EQ(text.find("Custom"), std::string::npos);
}

// Compares the whole state, so a field that is lost or changed on the way fails the test. An empty
// property value has to survive as well.
TEST_F(WindowStateFilesTest, WrittenStateReadsBack) {
    SavedWindowState state = state_named("clip_window_webview");
    state.monitor_width = true;
    state.properties = {{"IsPinned", "true"}, {"Other", ""}};
    state.physical_position = PhysicalPoint{3000, 200};
    state.normal_size = LogicalSize{420, 760};
    ASSERT_TRUE(write_saved_window_state(root(), state).has_value());
    EXPECT_EQ(load_saved_window_state(root(), "clip_window_webview"), state);
}

// JSON has no number for infinity. Writing still succeeds, but null is not accepted as a width, so
// the next load finds no state at all instead of one with an unusable size.
TEST_F(WindowStateFilesTest, NonFiniteSizeIsWrittenAsNullAndThenReadsAsAbsent) {
    SavedWindowState state = state_named("w");
    state.width = std::numeric_limits<double>::infinity();
    ASSERT_TRUE(write_saved_window_state(root(), state).has_value());
    EXPECT_NE(test::read_test_file(file("w")).find("\"Width\": null"), std::string::npos);
    EXPECT_FALSE(load_saved_window_state(root(), "w").has_value());
}

// Counts the writes and passes them on to the real writer.
struct CountingWriter {
    int writes = 0;
    Expected<void, std::string> operator()(const fs::path& data_root,
                                           const SavedWindowState& state) {
        ++writes;
        return write_saved_window_state(data_root, state);
    }
};

// Queueing the same window again replaces the waiting state and moves its due time. The first save
// is due at 1000 ms, the second, queued at 500 ms, at 1500 ms. The flushes at 1000 and 1499 ms
// therefore write nothing, and the one at 1500 ms writes the second state.
TEST_F(WindowStateFilesTest, BurstOfMovesGivesOneWriteOfTheLastState) {
    WindowStateStore store;
    CountingWriter writer;
    const auto flush = [&](MonotonicTime now) {
        // Passed by reference, so that the writes are counted on this object and not on a copy of
        // it.
        return flush_window_states(store, root(), false, now, std::ref(writer));
    };
    // The temporary lock lasts to the end of the statement, so the store is locked during the call
    // and free again for the next line.
    queue_window_state_save(*store.lock(), state_named("w", 1), kStart);
    queue_window_state_save(*store.lock(), state_named("w", 2), kStart + 500ms);
    EXPECT_EQ(store.lock()->latest.at("w").left, 2.0);

    EXPECT_EQ(flush(kStart + 1000ms), std::nullopt);  // the first one's due time has gone
    EXPECT_EQ(flush(kStart + 1499ms), std::nullopt);
    EXPECT_EQ(writer.writes, 0);
    EXPECT_FALSE(fs::exists(file("w")));

    EXPECT_EQ(flush(kStart + 1500ms), std::nullopt);
    EXPECT_EQ(writer.writes, 1);
    EXPECT_EQ(load_saved_window_state(root(), "w")->left, 2.0);
    EXPECT_TRUE(store.lock()->pending.empty());
    EXPECT_EQ(store.lock()->latest.at("w").left, 2.0);  // latest stays

    // The entry in `latest` does not cause a write; only `pending` does.
    EXPECT_EQ(flush(kStart + 5s), std::nullopt);
    EXPECT_EQ(writer.writes, 1);
}

// One window's failure must neither stop the others from being written nor lose its own state.
TEST_F(WindowStateFilesTest, FailedWriteStaysQueuedAndOtherWindowsAreWritten) {
    // A folder where the file belongs makes the replacement fail.
    fs::create_directories(file("broken"));
    WindowStateStore store;
    queue_window_state_save(*store.lock(), state_named("broken"), kStart);
    queue_window_state_save(*store.lock(), state_named("fine"), kStart);

    const MonotonicTime flush_time = kStart + 1200ms;
    const auto error = flush_window_states(store, root(), false, flush_time);
    ASSERT_TRUE(error.has_value());
    // The writer cannot read a folder as the old file: its message names the file.
    EXPECT_TRUE(error->starts_with("Could not read " + file("broken").string() + ": ")) << *error;
    EXPECT_TRUE(load_saved_window_state(root(), "fine").has_value());
    {
        const auto entries = store.lock();
        ASSERT_EQ(entries->pending.size(), 1u);
        // The retry is counted from the failed flush, not from the old due time: 1200 ms + 1 s =
        // 2200 ms after the start.
        EXPECT_EQ(entries->pending.at("broken").due, flush_time + 1s);
    }

    // Not due again before a second has passed since the failed flush; then retried.
    fs::remove(file("broken"));
    // An empty result means that no write failed. Here nothing was due yet, as the missing file
    // below shows.
    EXPECT_EQ(flush_window_states(store, root(), false, flush_time + 999ms), std::nullopt);
    EXPECT_FALSE(fs::exists(file("broken")));
    EXPECT_EQ(flush_window_states(store, root(), false, flush_time + 1s), std::nullopt);
    EXPECT_TRUE(load_saved_window_state(root(), "broken").has_value());
    EXPECT_TRUE(store.lock()->pending.empty());
}

// The caller gets one text for the whole flush, with the messages joined by `; ` and the one for
// `a` before the one for `b`.
TEST_F(WindowStateFilesTest, FailuresOfOneFlushAreJoined) {
    fs::create_directories(file("a"));
    fs::create_directories(file("b"));
    WindowStateStore store;
    queue_window_state_save(*store.lock(), state_named("a"), kStart);
    queue_window_state_save(*store.lock(), state_named("b"), kStart);
    // Forced, since neither entry is due at the moment it was queued.
    const auto error = flush_window_states(store, root(), true, kStart);
    ASSERT_TRUE(error.has_value());
    const std::string second = "; Could not read " + file("b").string() + ": ";
    EXPECT_TRUE(error->starts_with("Could not read " + file("a").string() + ": ")) << *error;
    EXPECT_NE(error->find(second), std::string::npos) << *error;
}

// The flush at 1 s writes left = 1. Meanwhile left = 2 is queued at 1100 ms and becomes due at
// 2100 ms. After the write the flush must not remove this newer entry, or the last move would
// never reach the disk.
TEST_F(WindowStateFilesTest, StateQueuedDuringAWriteStaysPending) {
    WindowStateStore store;
    queue_window_state_save(*store.lock(), state_named("w", 1), kStart);
    const MonotonicTime during = kStart + 1100ms;
    // The writer locks the store itself, so the flush must not hold the lock while it writes.
    const auto writer = [&](const fs::path& data_root, const SavedWindowState& state) {
        // The window moves again while its older state is being written.
        queue_window_state_save(*store.lock(), state_named("w", 2), during);
        return write_saved_window_state(data_root, state);
    };
    EXPECT_EQ(flush_window_states(store, root(), false, kStart + 1s, writer), std::nullopt);
    EXPECT_EQ(load_saved_window_state(root(), "w")->left, 1.0);
    const auto entries = store.lock();
    ASSERT_EQ(entries->pending.count("w"), 1u);
    EXPECT_EQ(entries->pending.at("w").state.left, 2.0);
    EXPECT_EQ(entries->pending.at("w").due, during + 1s);
    EXPECT_EQ(entries->latest.at("w").left, 2.0);
}

// The state is due at 1 s; with the force argument it is written after 10 ms already.
TEST_F(WindowStateFilesTest, ForcedFlushWritesWhatIsNotDueYet) {
    WindowStateStore store;
    queue_window_state_save(*store.lock(), state_named("w"), kStart);
    EXPECT_EQ(flush_window_states(store, root(), true, kStart + 10ms), std::nullopt);
    EXPECT_TRUE(load_saved_window_state(root(), "w").has_value());
    EXPECT_TRUE(store.lock()->pending.empty());
}

// The root comes from a callback, which is not called while there is nothing to write: an empty
// store and a state 1 ms short of its due time leave the count at 0.
TEST_F(WindowStateFilesTest, PeriodicCheckAsksForTheRootOnlyWhenSomethingIsDue) {
    WindowStateStore store;
    int root_requests = 0;
    const auto data_root = [&] {
        ++root_requests;
        return root();
    };
    EXPECT_EQ(flush_due_window_states(store, kStart, data_root), std::nullopt);
    queue_window_state_save(*store.lock(), state_named("w"), kStart);
    EXPECT_EQ(flush_due_window_states(store, kStart + 999ms, data_root), std::nullopt);
    EXPECT_EQ(root_requests, 0);
    EXPECT_EQ(flush_due_window_states(store, kStart + 1s, data_root), std::nullopt);
    EXPECT_EQ(root_requests, 1);
    EXPECT_TRUE(load_saved_window_state(root(), "w").has_value());

    fs::create_directories(file("x"));
    queue_window_state_save(*store.lock(), state_named("x"), kStart);
    // A failed write is reported through this path as well, and the state stays queued for another
    // try.
    const auto error = flush_due_window_states(store, kStart + 2s, data_root);
    EXPECT_TRUE(error.has_value());
    EXPECT_EQ(store.lock()->pending.count("x"), 1u);
}

// One monitor of 1920 x 1080 at scale 1 (work area 1920 x 1040) and one at scale 1.5 to its
// right whose work area is left 1920, top 0, 2880 x 1560.
SimDisplay desk() {
    // In logical units the second work area is also 1920 x 1040 and starts at 1280: 2880 / 1.5,
    // 1560 / 1.5 and 1920 / 1.5.
    return SimDisplay(
        {sim_monitor({0, 0, 1920, 1080}, 1.0, 40), sim_monitor({1920, 0, 4800, 1620}, 1.5, 60)});
}

// In these cases a size comes out once either size flag is set. A width without its flag is taken
// from a usable default, 420 in place of 500, and sizes are raised to at least 120 x 80. Then the
// position is pulled inside: 1900, 1000 with 400 x 300 becomes 1920 - 400 = 1520 and 1040 - 300 =
// 740.
TEST(SavedPlacement, FitsTheStateToTheMonitorItIsOn) {
    using Kind = SavedPlacement::PositionKind;
    struct Case {
        const char* name;
        SavedWindowState state;
        std::optional<LogicalSize> default_size;
        SavedPlacement expected;
    };
    auto state = [](double left, double top, double width, double height, bool position,
                    bool width_flag, bool height_flag) {
        SavedWindowState s = state_named("w", left);
        s.top = top;
        s.width = width;
        s.height = height;
        // Only the left flag is set; one of the two position flags is enough to restore the
        // position.
        s.monitor_left = position;
        s.monitor_width = width_flag;
        s.monitor_height = height_flag;
        return s;
    };
    // The pixel position goes before the logical 0, 0 and is answered in pixels again. At 3000,
    // 200 the window lies inside the scaled monitor and is not moved.
    SavedWindowState physical = state(0, 0, 400, 600, true, false, false);
    physical.physical_position = PhysicalPoint{3000, 200};
    // Clamping is done in logical units: 3200 - 400 = 2800 and 1040 - 600 = 440, which times 1.5
    // give 4200 and 660.
    SavedWindowState physical_off = state(0, 0, 400, 600, true, true, true);
    physical_off.physical_position = PhysicalPoint{9000, 5000};
    const Case cases[] = {
        {"minimum width",
         state(10, 10, 50, 50, false, true, false),
         std::nullopt,
         {Kind::None, 0, 0, true, 120, 80}},
        {"no size flags, no size",
         state(10, 10, 50, 50, true, false, false),
         std::nullopt,
         {Kind::Logical, 10, 10, false, 0, 0}},
        {"default width wins without the width flag",
         state(10, 10, 500, 300, false, false, true),
         LogicalSize{420, 700},
         {Kind::None, 0, 0, true, 420, 300}},
        {"saved width wins with the width flag",
         state(10, 10, 500, 300, false, true, true),
         LogicalSize{420, 700},
         {Kind::None, 0, 0, true, 500, 300}},
        {"bad default sizes are ignored",
         state(10, 10, 500, 300, false, false, false),
         LogicalSize{-1, std::nan("")},
         {Kind::None, 0, 0, false, 0, 0}},
        {"physical position on a scaled monitor",
         physical,
         std::nullopt,
         {Kind::Physical, 3000, 200, false, 0, 0}},
        {"pulled back inside the work area",
         state(1900, 1000, 400, 300, true, true, true),
         std::nullopt,
         {Kind::Logical, 1520, 740, true, 400, 300}},
        {"size held to the work area",
         state(-50, -50, 5000, 5000, true, true, true),
         std::nullopt,
         {Kind::Logical, 0, 0, true, 1920, 1040}},
        // (9000, 5000) is nearest the scaled monitor: work area 1280..3200 x 0..1040 logical.
        {"off every monitor: the nearest one",
         physical_off,
         std::nullopt,
         {Kind::Physical, 4200, 660, true, 400, 600}},
        {"halves round away from zero",
         state(10.5, -0.5, 200.5, 100.5, true, true, true),
         std::nullopt,
         {Kind::Logical, 11, 0, true, 201, 101}},
    };
    const SimDisplay display = desk();
    for (const Case& c : cases) {
        EXPECT_EQ(resolve_saved_placement(c.state, c.default_size, display), c.expected) << c.name;
    }
}

// With no work area to fit into, -5000 stays and the width of 50 is not raised to the usual least
// size. Rounding still applies, 7.5 to 8, and a height of 0.2 becomes 1 and not 0.
TEST(SavedPlacement, WithoutAMonitorNothingIsClamped) {
    SavedWindowState s = state_named("w", -5000);
    s.top = 7.5;
    s.width = 50;
    s.height = 0.2;
    s.monitor_top = true;
    s.monitor_height = true;
    const SavedPlacement placement = resolve_saved_placement(s, std::nullopt, SimDisplay());
    EXPECT_EQ(placement,
              (SavedPlacement{SavedPlacement::PositionKind::Logical, -5000, 8, true, 50, 1}));
}

// Surrounding white space is dropped, then the text must be `true`, `True`, `false` or `False`.
// Anything else, or no property, gives no answer, so a caller can tell an unreadable flag from a
// false one.
TEST(SavedPlacement, BooleanProperties) {
    struct Case {
        std::optional<std::string> value;
        std::optional<bool> expected;
    };
    const Case cases[] = {
        {"true", true},         {" True\t", true},
        {"false", false},       {"False", false},
        {"TRUE", std::nullopt}, {"yes", std::nullopt},
        {"", std::nullopt},     {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SavedWindowState s = state_named("w");
        if (c.value) {
            s.properties["IsPinned"] = *c.value;
        }
        // A second property with a readable value, so that looking at the wrong key would show.
        s.properties["Other"] = "true";
        EXPECT_EQ(saved_state_bool_property(s, "IsPinned"), c.expected) << c.value.value_or("-");
    }
}

// The surface name has to match exactly, including its case. Surfaces without a name here have no
// remembered state.
TEST(WindowStateEntries, HostSurfacesHaveTheirStateNames) {
    EXPECT_EQ(window_state_name_of_surface("clipboard"), kHistoryWindowStateName);
    EXPECT_EQ(window_state_name_of_surface("panel"), kPanelWindowStateName);
    EXPECT_EQ(window_state_name_of_surface("main"), kManagementWindowStateName);
    EXPECT_EQ(window_state_name_of_surface("copy-toast"), std::nullopt);
    EXPECT_EQ(window_state_name_of_surface("Clipboard"), std::nullopt);
}

// The size flags are on for the management window and also for the app host's name. The position
// flags are on for all four.
TEST(WindowStateEntries, NewEntryRestoresTheSizeOnlyForTheManagementWindow) {
    struct Case {
        std::string_view name;
        bool restores_size;
    };
    const Case cases[] = {
        {kManagementWindowStateName, true},
        {kAppHostWindowStateName, true},
        {kHistoryWindowStateName, false},
        {kPanelWindowStateName, false},
    };
    for (const Case& c : cases) {
        // Taken before the call, so the entry's time can be checked against it without knowing the
        // exact moment.
        const Instant before = now_utc();
        const SavedWindowState state = new_window_state_entry(c.name, 1.5, -2, 300, 400);
        EXPECT_EQ(state.name, c.name);
        EXPECT_EQ(std::tie(state.left, state.top, state.width, state.height),
                  std::tuple(1.5, -2.0, 300.0, 400.0));
        EXPECT_TRUE(state.monitor_left && state.monitor_top) << c.name;
        EXPECT_EQ(state.monitor_width, c.restores_size) << c.name;
        EXPECT_EQ(state.monitor_height, c.restores_size) << c.name;
        EXPECT_TRUE(state.properties.empty());
        EXPECT_FALSE(state.physical_position || state.normal_size);
        EXPECT_GE(state.last_update_time.instant, before);
        EXPECT_EQ(state.last_update_time.offset_seconds,
                  local_utc_offset_seconds(state.last_update_time.instant));
    }
}

class PersistPinnedTest : public ::testing::Test {
protected:
    // Queues a state for the history window with the given properties and returns its
    // generation.
    std::uint64_t queue_clip_state(std::map<std::string, std::string> properties) {
        SavedWindowState state = state_named(std::string(kHistoryWindowStateName));
        state.properties = std::move(properties);
        // Queues and reads the generation under one lock, so the number returned belongs to this
        // very state.
        const auto entries = store_.lock();
        queue_window_state_save(*entries, state, kStart);
        return entries->generation;
    }
    std::uint64_t generation() { return store_.lock()->generation; }

    WindowStateStore store_;
};

// Nothing is queued for two different reasons: the history window has a state name but no known
// state to copy, while the other surface has no state name at all.
TEST_F(PersistPinnedTest, WindowWithoutAStateQueuesNothing) {
    persist_window_pinned(store_, "clipboard", true, kStart);
    persist_window_pinned(store_, "copy-toast", true, kStart);
    const auto entries = store_.lock();
    EXPECT_TRUE(entries->pending.empty());
    EXPECT_TRUE(entries->latest.empty());
}

// The pin is set on a copy of the known state, so the rectangle and the other properties go into
// the file unchanged. The delay starts anew from the time of the pin, 5 s after the first save.
TEST_F(PersistPinnedTest, ChangedFlagQueuesACopyKeepingOtherProperties) {
    queue_clip_state({{"IsPinned", "false"}, {"Other", "kept"}});
    persist_window_pinned(store_, "clipboard", true, kStart + 5s);
    const auto entries = store_.lock();
    // Refers into the store itself, so it may be used only while `entries` holds the lock.
    const PendingWindowState& pending = entries->pending.at(std::string(kHistoryWindowStateName));
    EXPECT_EQ(pending.state.properties,
              (std::map<std::string, std::string>{{"IsPinned", "true"}, {"Other", "kept"}}));
    EXPECT_EQ(pending.due, kStart + 5s + kWindowStateSaveDelay);
    EXPECT_EQ(entries->latest.at(std::string(kHistoryWindowStateName)), pending.state);
}

// The flag is compared as text, not by meaning. `True` reads as pinned, yet it is not the text
// `true` and is queued again in that form. A missing property counts as changed even when the new
// flag is false.
TEST_F(PersistPinnedTest, OnlyTheExactCurrentTextCountsAsUnchanged) {
    struct Case {
        std::map<std::string, std::string> properties;
        bool pinned;
        bool queued;
    };
    const Case cases[] = {
        {{{"IsPinned", "true"}}, true, false},
        {{{"IsPinned", "false"}}, false, false},
        {{}, false, true},
        {{{"IsPinned", "True"}}, true, true},
        {{{"IsPinned", "true"}}, false, true},
    };
    for (const Case& c : cases) {
        // Taken after the case's own state was queued, since that moves the generation too; a
        // further move can come only from the pin call.
        const std::uint64_t before = queue_clip_state(c.properties);
        persist_window_pinned(store_, "clipboard", c.pinned, kStart);
        EXPECT_EQ(generation() != before, c.queued)
            << (c.properties.empty() ? "none" : c.properties.begin()->second) << " -> " << c.pinned;
    }
}

}  // namespace
}  // namespace qm
