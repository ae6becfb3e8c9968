// The overlay's background tasks against the core: the placement report (one on its way at a
// time, only the latest frame follows it, a refusal acknowledges nothing, a new state revision
// reports again), the row action started by a click (stale and repeated clicks, the answer's
// message and toast) and the row resource task (a file row's icon and an image row's thumbnail
// under their keys, a result that went stale is not stored).
#include <gtest/gtest.h>

#include <QImage>

#include <fstream>
#include <string>
#include <vector>

#include "core/commands/service/quick_paste/quick_paste_commit.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/host/host_handle.h"
#include "tests/support/host_state_access.h"
#include "tests/ui/quick_paste/overlay_test_host.h"
#include "ui/quick_paste/overlay_placement_report.h"
#include "ui/quick_paste/overlay_row_action_run.h"
#include "ui/quick_paste/overlay_row_resources.h"
#include "ui/quick_paste/shortcut_row_actions.h"

namespace qm::test {
namespace {

// Feeds layout frames to the view by hand, so that a test decides which frame is measured, for
// which revisions, and what the core knows at that moment. The session has session revision 3 and
// state revision 4, and the frames and action markers below quote these same numbers. Changing
// them in one place makes the rest stale.
class OverlayTasks : public ::testing::Test, protected OverlayTestHost {
protected:
    void SetUp() override {
        host_session(3, 0, 3, 4);
        // Leaves a reveal waiting, which an accepted report is then expected to turn into
        // `revealed`. Tests of refused or abandoned reports rely on that flag staying false.
        t.core.quick_paste->lock()->reveal_pending = true;
        apply(snapshot());
    }

    // A frame of the list panel at (x, 20), painted for the session and revisions.
    static OverlayLayoutBounds frame(float x, std::uint64_t state_revision = 4) {
        // The defaults describe a frame that is accepted, so each test alters just the value it is
        // about. With a device pixel ratio of 1 the x given here comes back as the acknowledged
        // left edge: x = 10 is acknowledged as 10.
        OverlayLayoutBounds bounds;
        bounds.list_panel = uikit::Bounds{{x, 20}, {200, 150}};
        bounds.session_revision = 3;
        bounds.state_revision = state_revision;
        bounds.source_window = static_cast<std::int64_t>(kOverlayHwnd);
        bounds.viewport_width = 400;
        bounds.viewport_height = 300;
        bounds.device_pixel_ratio = 1;
        return bounds;
    }
    void measure(const OverlayLayoutBounds& bounds) {
        on_overlay(
            [&](QuickPasteOverlay& o, uikit::Window& w, uikit::Context<QuickPasteOverlay>& cx) {
                // Passes the view's current token, so that a frame measured this way can be stale
                // through its own revisions but not through its presentation. The test of a
                // retired presentation calls the function directly with another token.
                measure_overlay_layout_in(o, bounds, o.presentation_token, w, cx);
            });
    }
    bool reporting() { return overlay().placement_report_task.has_value(); }
    // An empty task slot means that no report is on its way, including the one that follows for a
    // pending frame. The foreground queue is then drained, so that what a finished task queued
    // there has been applied before a test looks. The result is false when the wait runs out, so
    // callers assert it.
    bool settle() {
        return wait_until([this] { return !reporting(); }) && app.foreground().run_until_idle();
    }
    // Empty when nothing is acknowledged, which keeps that case distinct from a cluster at left
    // edge 0.
    std::optional<std::int32_t> acknowledged_left() {
        const auto& ack = overlay().acknowledged_placement;
        return ack ? std::optional(ack->cluster_left) : std::nullopt;
    }

    // Taking the events also removes them, so each call counts the toasts since the previous call.
    std::size_t toasts() {
        std::size_t count = 0;
        for (const HostEvent& event : t.take_events()) {
            count += event.name == "toast" ? 1 : 0;
        }
        return count;
    }
};

TEST_F(OverlayTasks, OneReportIsOnItsWayAndOnlyTheLastFrameMeasuredMeanwhileFollows) {
    measure(frame(10));
    ASSERT_TRUE(reporting());
    // The address of the task's core identifies the task. Finding the same address after three
    // more frames shows that they did not replace or restart the report already running.
    const auto* first = overlay().placement_report_task->core().get();
    measure(frame(20));
    measure(frame(30));
    measure(frame(40));
    EXPECT_EQ(overlay().placement_report_task->core().get(), first);
    // One slot holds the waiting frame and each newer one overwrites it: 20, then 30, then 40
    // remains. The frames at 20 and 30 are dropped.
    ASSERT_TRUE(overlay().pending_measurement.has_value());
    EXPECT_EQ(*overlay().pending_measurement, frame(40));

    ASSERT_TRUE(settle());
    // The report for 10 is finished by now as well, but the waiting frame at 40 was sent after it,
    // and its position is the one acknowledged last.
    EXPECT_EQ(acknowledged_left(), 40);
    EXPECT_FALSE(overlay().pending_measurement.has_value());
    // The core took the report and revealed the overlay.
    const QuickPasteSession session = *t.core.quick_paste->lock();
    EXPECT_TRUE(session.revealed);
    EXPECT_TRUE(session.content_bounds.has_value());

    // The same frame again sends nothing; a half-pixel jitter that rounds the same neither.
    measure(frame(40));
    EXPECT_FALSE(reporting());
    // Frames are compared after rounding to whole pixels: 40.4 becomes 40, which is already
    // acknowledged, while 40.6 below becomes 41 and has to be sent.
    measure(frame(40.4f));
    EXPECT_FALSE(reporting());
    // 40.4 and 40.6 round apart: reported.
    measure(frame(40.6f));
    EXPECT_TRUE(reporting());
    ASSERT_TRUE(settle());
    EXPECT_EQ(acknowledged_left(), 41);
}

TEST_F(OverlayTasks, ARefusedReportAcknowledgesNothingAndTheNextFrameReportsAgain) {
    set_overlay_window_handle(t.core, 202);  // the core knows another overlay window
    measure(frame(10));
    ASSERT_TRUE(reporting());
    ASSERT_TRUE(settle());
    // The refusal ends the task but records no position. Had it been recorded, the identical frame
    // measured below would count as already reported and the overlay would stay hidden.
    EXPECT_FALSE(acknowledged_left().has_value());
    EXPECT_FALSE(t.core.quick_paste->lock()->revealed);

    set_overlay_window_handle(t.core, kOverlayHwnd);
    measure(frame(10));
    ASSERT_TRUE(reporting());
    ASSERT_TRUE(settle());
    EXPECT_EQ(acknowledged_left(), 10);
}

TEST_F(OverlayTasks, ANewStateRevisionReportsTheSameClusterAgain) {
    measure(frame(10));
    ASSERT_TRUE(settle());
    ASSERT_EQ(acknowledged_left(), 10);

    t.core.quick_paste->lock()->state_revision = 5;
    apply(snapshot());
    // Applying the new revision drops the old acknowledgement. This is what lets the unchanged
    // position 10 be reported once more instead of being taken for a repeat.
    EXPECT_FALSE(overlay().acknowledged_placement.has_value());
    // The frame has to quote revision 5 as well. The default of 4 would make it a frame of an
    // older state, which is not measured.
    measure(frame(10, 5));
    ASSERT_TRUE(reporting());
    ASSERT_TRUE(settle());
    ASSERT_TRUE(overlay().acknowledged_placement.has_value());
    EXPECT_EQ(overlay().acknowledged_placement->state_revision, 5u);
}

TEST_F(OverlayTasks, AFrameOfAnotherStateOrPresentationMeasuresNothing) {
    measure(frame(10, 3));  // painted for an older state
    EXPECT_FALSE(reporting());
    EXPECT_FALSE(overlay().pending_measurement.has_value());

    // The core moved on before the frame was measured.
    t.core.quick_paste->lock()->state_revision = 5;
    // Here the frame and the applied state agree on revision 4 and just the core is ahead, so the
    // measuring step has to compare with the core too, not merely with the view.
    measure(frame(10));
    EXPECT_FALSE(reporting());
    // Puts the core back in step, so that the next two cases can be rejected for their own reason
    // alone.
    t.core.quick_paste->lock()->state_revision = 4;

    // A frame painted for a retired presentation.
    const PresentationToken retired = std::make_shared<std::atomic<bool>>(true);
    // This token still reads true, but it is a different object from the view's. The frame is
    // rejected because of the token's identity, not because of its flag.
    on_overlay([&](QuickPasteOverlay& o, uikit::Window& w, uikit::Context<QuickPasteOverlay>& cx) {
        measure_overlay_layout_in(o, frame(10), retired, w, cx);
    });
    EXPECT_FALSE(reporting());

    // A frame whose viewport is empty.
    OverlayLayoutBounds empty = frame(10);
    empty.viewport_width = 0;
    measure(empty);
    EXPECT_FALSE(reporting());
}

TEST_F(OverlayTasks, AReportWhosePresentationEndedMeanwhileIsNotAcknowledged) {
    measure(frame(10));
    ASSERT_TRUE(reporting());
    // The presentation retires before the background call runs: the core is not asked.
    Json hidden = snapshot();
    // A state that is not visible ends the presentation. It is applied after the report started
    // and before settle() lets the report finish, so the running task finds its token retired.
    hidden["visible"] = false;
    apply(hidden);
    ASSERT_TRUE(settle());
    EXPECT_FALSE(overlay().acknowledged_placement.has_value());
    EXPECT_FALSE(t.core.quick_paste->lock()->revealed);
}

// ----- Row actions

class OverlayRowActions : public OverlayTasks {
protected:
    // The first action the active row offers, captured as a button drawn now would.
    RowActionClick offered_click() {
        const Json& state = overlay().applied_state;
        const auto actions = resolve_shortcut_row_actions(state["items"][0], state);
        // An ASSERT cannot be used in a function that returns a value, so an empty list is
        // recorded as a failure and the capture below falls back to a default entry instead of
        // indexing into nothing.
        EXPECT_FALSE(actions.empty());
        return on_overlay(
            [&](QuickPasteOverlay& o, uikit::Window&, uikit::Context<QuickPasteOverlay>& cx) {
                return capture_row_action_click(o, cx.weak_entity(),
                                                actions.empty() ? RowActionEntry{} : actions[0]);
            });
    }
    // The handler receives just the window and the app, as a real button's would, and finds the
    // view through what was captured. For that reason the click does not go through on_overlay().
    void click(const RowActionClick& captured) {
        (void)window.any().update(
            app, [&](uikit::Window& w, uikit::App& a) { handle_row_action_click(captured, w, a); });
    }
    // The answer is for row "c0" at revisions 3 and 4, and the default marker matches it. A test
    // passes another marker to make the answer belong to an action that is no longer the pending
    // one.
    void apply_result(const Json& result, PendingRowAction pending = {"c0", 3, 4}) {
        on_overlay(
            [&](QuickPasteOverlay& o, uikit::Window&, uikit::Context<QuickPasteOverlay>& cx) {
                o.pending_row_action = pending;
                apply_row_action_result(o, {"c0", 3, 4}, o.presentation_token, result, cx);
            });
    }
};

TEST_F(OverlayRowActions, TwoQuickClicksStartOneAction) {
    // One capture is clicked twice, as when a button is hit again before it has been redrawn.
    const RowActionClick captured = offered_click();
    click(captured);
    ASSERT_EQ(overlay().pending_row_action, (PendingRowAction{"c0", 3, 4}));
    ASSERT_TRUE(overlay().row_action_task.has_value());
    // Same identity check as for the reports: the second click must leave this very task in place,
    // not start a new one in its slot.
    const auto* started = overlay().row_action_task->core().get();
    click(captured);
    EXPECT_EQ(overlay().row_action_task->core().get(), started);

    // The one answer comes back and clears the marker (here the core refuses: the test's
    // window has no native handle to quote).
    ASSERT_TRUE(wait_until([this] { return !overlay().pending_row_action.has_value(); }));
    // The failure is kept as the last error, but this text is one of those that raise no toast.
    EXPECT_EQ(overlay().last_action_error, std::string(quick_paste_action_ended_text()));
    EXPECT_EQ(toasts(), 0u);
}

TEST_F(OverlayRowActions, AClickThatNoLongerMatchesIsIgnored) {
    const RowActionClick captured = offered_click();
    // Each case breaks one condition and then repairs it through `undo`. Without the repair the
    // later cases would be refused for an earlier reason and would prove nothing.
    struct Case {
        const char* what;
        std::function<void()> change;
        std::function<void()> undo;
        RowActionClick click;
    };
    // Starts from the valid capture and changes just the action, so its token and revisions still
    // match and the refusal has to come from the row's own list of offered actions.
    RowActionClick other_action = captured;
    other_action.action.action.kind = std::string(kRowActionOpen);
    other_action.action.action.open_target = "/somewhere";
    RowActionClick retired = captured;
    retired.token = std::make_shared<std::atomic<bool>>(true);
    const Case cases[] = {
        {"the core advanced its state revision",
         [this] { t.core.quick_paste->lock()->state_revision = 9; },
         [this] { t.core.quick_paste->lock()->state_revision = 4; }, captured},
        {"the core moved to another row", [this] { t.core.quick_paste->lock()->active_index = 1; },
         [this] { t.core.quick_paste->lock()->active_index = 0; }, captured},
        {"the row does not offer that action", [] {}, [] {}, other_action},
        {"another presentation drew the button", [] {}, [] {}, retired},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        click(c.click);
        // A refused click leaves neither a marker nor a task. A marker left behind would make
        // later clicks look like repeats of a running action.
        EXPECT_FALSE(overlay().pending_row_action.has_value());
        EXPECT_FALSE(overlay().row_action_task.has_value());
        c.undo();
    }
}

TEST_F(OverlayRowActions, AFailedAnswerIsKeptAndToastedUnlessTheSessionOrTargetEnded) {
    // An answer without a usable text falls back to a message in the UI language, so the expected
    // wording depends on the language this process runs in.
    const bool chinese = process_ui_is_chinese();
    struct Case {
        Json result;
        std::optional<std::string> error;
        std::size_t toasts;
    };
    // The message is the "error" text if it is a string, then "reason", then the fallback; the
    // number 7 and null are passed over. Success needs the boolean true, so the string "true"
    // counts as a failure. The two texts about an ended session and a changed target are kept as
    // the error but raise no toast.
    const Case cases[] = {
        {Json{{"ok", true}}, std::nullopt, 0},
        {Json{{"ok", false}, {"error", "找不到原便捷粘贴目标窗口。"}}, "找不到原便捷粘贴目标窗口。",
         1},
        {Json{{"ok", false}, {"error", "便捷粘贴会话已失效，已停止操作。"}},
         "便捷粘贴会话已失效，已停止操作。", 0},
        {Json{{"ok", false}, {"error", "便捷粘贴目标已变化，已停止操作。"}},
         "便捷粘贴目标已变化，已停止操作。", 0},
        {Json{{"ok", false}, {"reason", "native-row-action-failed"}}, "native-row-action-failed",
         1},
        {Json{{"ok", false}}, chinese ? "操作失败" : "Action failed", 1},
        // An empty text is kept as it is; the host shows no toast without a message.
        {Json{{"ok", false}, {"error", ""}}, "", 0},
        {Json{{"ok", "true"}}, chinese ? "操作失败" : "Action failed", 1},
        {Json{{"reason", 7}, {"error", nullptr}}, chinese ? "操作失败" : "Action failed", 1},
    };
    (void)toasts();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result.dump());
        apply_result(c.result);
        EXPECT_FALSE(overlay().pending_row_action.has_value());
        EXPECT_EQ(overlay().last_action_error, c.error);
        EXPECT_EQ(toasts(), c.toasts);
        // Several cases in a row expect the same fallback text. Clearing it between them ensures
        // that a case which wrote nothing cannot pass on the text of the one before.
        on_overlay([](QuickPasteOverlay& o, auto&, auto&) { o.last_action_error.reset(); });
    }
}

TEST_F(OverlayRowActions, AnAnswerForAnotherStateOrMarkerIsDropped) {
    // The core's state revision changed while the call ran.
    t.core.quick_paste->lock()->state_revision = 5;
    apply_result(Json{{"ok", false}, {"error", "x"}});
    // A dropped answer changes nothing at all: the marker stays, and neither an error nor a toast
    // appears.
    EXPECT_TRUE(overlay().pending_row_action.has_value());
    EXPECT_FALSE(overlay().last_action_error.has_value());
    t.core.quick_paste->lock()->state_revision = 4;

    // The marker is another action's.
    apply_result(Json{{"ok", false}, {"error", "x"}}, PendingRowAction{"c0", 3, 3});
    // The marker quotes state revision 3 and the answer 4, so the answer must not clear a marker
    // that belongs to another action.
    EXPECT_EQ(overlay().pending_row_action, (PendingRowAction{"c0", 3, 3}));
    EXPECT_FALSE(overlay().last_action_error.has_value());
    EXPECT_EQ(toasts(), 0u);
}

TEST(OverlayRowActionCall, ARetiredPresentationNeverReachesTheCore) {
    ClipItemTestHost t;
    // The token is false from the start, and the reason in the answer names the retired
    // presentation, which shows that the call ended at the token and not on the empty request.
    const PresentationToken dead = std::make_shared<std::atomic<bool>>(false);
    EXPECT_EQ(invoke_native_row_action(*core_quick_paste_host(t.core), Json::object(), dead),
              (Json{{"ok", false}, {"reason", "presentation-retired"}}));
}

// ----- Row resources

class OverlayRowResources : public OverlayTasks {
protected:
    // Starts the resource task of the row for a file that exists.
    void start_file_job(const std::string& name = "notes.txt") {
        const std::filesystem::path file = t.folder.path() / name;
        std::ofstream(file) << "x";
        // Kept in the fixture because the model is part of the cache key: stored() has to look up
        // exactly what was requested here.
        model = ItemContentModel{
            FileListModel{.entries = {FileEntry{.path = file.string(), .name = name}}, .total = 1}};
        on_overlay(
            [&](QuickPasteOverlay& o, uikit::Window& w, uikit::Context<QuickPasteOverlay>& cx) {
                request_row_resources(o, o.applied_state["items"][0], model, w, cx);
            });
    }
    // The key joins the cache owner, the row id, the model, the layout flag and the appearance. A
    // difference in one of these finds nothing, so every file job here works on row "c0".
    bool stored() {
        return lookup_row_content(overlay().content_cache, overlay().content_cache.owner(), "c0",
                                  model, kOverlayRowLayoutFlag,
                                  overlay_row_appearance_key(overlay())) != nullptr;
    }
    // The task list empties first and the foreground queue is drained afterwards, so a result has
    // been either stored or dropped by the time this returns true.
    bool finished() {
        return wait_until([this] { return overlay().resource_tasks.empty(); }) &&
               app.foreground().run_until_idle();
    }
    // Makes the host's first row `clip`, applies the state and starts that row's resource task.
    void start_row_job(ClipRecord clip) {
        // The clip goes into the store as well as into the session's rows, and the store comes
        // first because the next line moves the clip away.
        t.insert(clip);
        t.core.quick_paste->lock()->items[0] = std::move(clip);
        apply(snapshot());
        on_overlay(
            [&](QuickPasteOverlay& o, uikit::Window& w, uikit::Context<QuickPasteOverlay>& cx) {
                // The descriptor must be set before the request. A result is stored just while the
                // view's descriptor is still the one its job started with, as the stale results
                // below show.
                o.resource_descriptor =
                    quick_paste_resource_signature(o.applied_state, overlay_palette(o).text);
                const Json& row = o.applied_state["items"][0];
                const std::optional<ItemContentModel> built = build_row_resource_model(row);
                // A failure leaves this lambda but not the test. No task is started then, and the
                // calling test fails at its own lookup.
                ASSERT_TRUE(built.has_value()) << row.dump();
                model = *built;
                request_row_resources(o, row, model, w, cx);
            });
    }
    // Null means that nothing is stored under the key, which differs from an entry whose pictures
    // are missing. The pointer leads into the cache, so it is read before anything else changes
    // the cache.
    const RowContentResources* resources() {
        return lookup_row_content(overlay().content_cache, overlay().content_cache.owner(), "c0",
                                  model, kOverlayRowLayoutFlag,
                                  overlay_row_appearance_key(overlay()));
    }
    ItemContentModel model;
};

TEST_F(OverlayRowResources, AFileRowGetsItsIconUnderItsPath) {
    const std::filesystem::path file = t.folder.path() / "notes.txt";
    std::ofstream(file) << "x";
    // The id has to be "c0", the one that the cache lookups ask for.
    ClipRecord clip = test_clip("c0", ClipKind::FileClipItem);
    clip.file_paths = {file.string()};
    start_row_job(clip);
    ASSERT_TRUE(finished());
    const RowContentResources* stored = resources();
    ASSERT_NE(stored, nullptr);
    // The icon theme decides whether there is a picture; the key is there either way.
    EXPECT_TRUE(stored->icons.contains(file.string()));
    EXPECT_TRUE(stored->images.empty());
}

TEST_F(OverlayRowResources, AnImageRowGetsItsThumbnailUnderItsPath) {
    const std::filesystem::path file = t.core.layout->images / "shot.png";
    std::filesystem::create_directories(file.parent_path());
    {
        // The picture is twice as wide as it is high and larger than a thumbnail, so both the
        // scaling and the kept proportions can be checked at the end.
        QImage picture(400, 200, QImage::Format_RGB32);
        picture.fill(Qt::red);
        ASSERT_TRUE(picture.save(QString::fromStdString(file.string()), "PNG"));
    }
    ClipRecord clip = test_clip("c0", ClipKind::ImageClipItem);
    clip.image_path = file.string();
    start_row_job(clip);
    const Json row = overlay().applied_state["items"][0];
    // Confirms that the row names its picture by path. Otherwise the lookup by path below would
    // fail for a reason that has nothing to do with loading.
    ASSERT_EQ(resolve_row_image_source(row), RowImageSource{LocalFileSource{file.string()}})
        << row.dump();
    ASSERT_TRUE(finished());
    const RowContentResources* stored = resources();
    ASSERT_NE(stored, nullptr);
    const auto found = stored->images.find(file.string());
    ASSERT_NE(found, stored->images.end());
    ASSERT_NE(found->second.image, nullptr);
    EXPECT_EQ(found->second.image->format(), uikit::ImageFormat::Png);
    // The recorded size is that of the original, whereas the encoded bytes hold the scaled
    // picture: 400 x 200 shrinks by 96 / 400 = 0.24 to 96 x 48.
    EXPECT_EQ(found->second.width, 400);
    EXPECT_EQ(found->second.height, 200);
    const auto bytes = found->second.image->bytes();
    const QImage thumbnail = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EQ(thumbnail.size(), QSize(96, 48));
}

TEST_F(OverlayRowResources, AStoredImageThatCannotBeReadKeepsItsClipImageKeyWithoutAPicture) {
    // Without a path of its own the row names its stored image by id; the store has none.
    start_row_job(test_clip("c0", ClipKind::ImageClipItem));
    ASSERT_EQ(resolve_row_image_source(overlay().applied_state["items"][0]),
              RowImageSource{ClipImageSource{"c0"}});
    ASSERT_TRUE(finished());
    const RowContentResources* stored = resources();
    ASSERT_NE(stored, nullptr);
    const auto found = stored->images.find("@clip-image:c0");
    // The key is present with a null image. This tells a picture that was tried and could not be
    // had from one that has not been loaded yet.
    ASSERT_NE(found, stored->images.end());
    EXPECT_EQ(found->second.image, nullptr);
}

TEST_F(OverlayRowResources, ARetiredPresentationLoadsNothing) {
    start_row_job(test_clip("c0", ClipKind::ImageClipItem));
    // The job is put together by hand so that the loader can be called directly, with a token that
    // the test controls, next to the task which start_row_job() has started.
    RowResourceJob job;
    job.row = overlay().applied_state["items"][0];
    job.foreground = overlay_palette(overlay()).text;
    job.descriptor = overlay().resource_descriptor;
    job.host = core_quick_paste_host(t.core);
    job.token = std::make_shared<std::atomic<bool>>(true);
    // The live run comes first and proves that this job does yield an entry. The empty result
    // after the token is cleared can then be due to the token alone.
    EXPECT_TRUE(load_row_resources(job).images.contains("@clip-image:c0"));
    job.token->store(false);
    EXPECT_EQ(load_row_resources(job), ContentResources{});
    // Waits for the task started at the top, so that it does not outlive the test's host.
    ASSERT_TRUE(finished());
}

TEST_F(OverlayRowResources, ACurrentResultIsStoredUnderTheRowKey) {
    start_file_job();
    EXPECT_EQ(overlay().resource_tasks.size(), 1u);
    EXPECT_EQ(overlay().resource_serial, 1u);
    ASSERT_TRUE(finished());
    EXPECT_TRUE(stored());
    // The in-flight mark has to go together with the finished task; a mark left behind would make
    // the row look as if it were still loading.
    EXPECT_TRUE(overlay().content_cache.in_flight().empty());
}

TEST_F(OverlayRowResources, AResultThatWentStaleIsNotStored) {
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // Each change hits a different guard: the core's rows, the presentation token and the view's
    // own descriptor. The first leaves the view untouched, so comparing with the view alone would
    // miss it.
    const Case cases[] = {
        {"the core's rows changed while the job ran",
         [this] { t.core.quick_paste->lock()->items[0].content_hash = "edited"; }},
        {"the presentation retired",
         [this] {
             on_overlay(
                 [](QuickPasteOverlay& o, auto&, auto&) { o.presentation_token->store(false); });
         }},
        {"the overlay's descriptor moved on",
         [this] {
             on_overlay([](QuickPasteOverlay& o, auto&, auto&) {
                 o.resource_descriptor = Json{{"foreground", "#000000"}};
             });
         }},
    };
    int job = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the previous case before the next: the session gets its original rows back, a
        // retired token is replaced by a live one, and the descriptor is computed afresh from the
        // applied state.
        host_session(3, 0, 3, 4);
        apply(snapshot());
        on_overlay([](QuickPasteOverlay& o, auto&, auto&) {
            if (!o.presentation_token->load()) {
                o.presentation_token = std::make_shared<std::atomic<bool>>(true);
            }
            o.resource_descriptor =
                quick_paste_resource_signature(o.applied_state, overlay_palette(o).text);
        });
        // A new file name for each job gives each a different model and so a different cache key.
        // No case can then be confused with the result of another.
        start_file_job("notes-" + std::to_string(++job) + ".txt");
        // The change falls between the start of the job and the draining of the foreground queue,
        // so the result meets a state that differs from the one it was requested for.
        c.change();
        ASSERT_TRUE(finished());
        EXPECT_FALSE(stored());
        // A dropped result still clears its in-flight mark, so the row can be requested again.
        EXPECT_TRUE(overlay().content_cache.in_flight().empty());
    }
}

TEST(OverlayRowResourceModel, AStoredImageAFileImageAndAFileGiveTheirKeys) {
    struct Case {
        Json row;
        std::optional<ItemContentModel> model;
    };
    // Built the way a file row is expected to come out: the name is the last part of the path, and
    // the total is the row's fileCount.
    FileListModel files;
    files.entries.push_back(FileEntry{.path = "/home/u/a.txt", .name = "a.txt"});
    files.total = 1;
    const Case cases[] = {
        {Json{{"id", "i1"}, {"kind", "ImageClipItem"}},
         ItemContentModel{SinglePathModel{.path = "@clip-image:i1", .is_image = true}}},
        {Json{{"id", "t1"}, {"kind", "TextClipItem"}, {"displayText", "plain words"}},
         std::nullopt},
        {Json{{"id", "f1"},
              {"kind", "FileClipItem"},
              {"fileCount", 1},
              {"filePaths", Json::array({"/home/u/a.txt"})}},
         ItemContentModel{files}},
    };
    // A stored image becomes a single path under its "@clip-image:" key with the image flag set.
    // Plain words have neither picture nor icon, so they give no model and there is nothing to
    // request for them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row.dump());
        EXPECT_EQ(build_row_resource_model(c.row), c.model);
    }
}

}  // namespace
}  // namespace qm::test
