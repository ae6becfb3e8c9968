// The drop target of a window on an offscreen window, driven through the window's native drop
// target as the window's drag events drive it: what is refused before the formats are looked
// at, the active drag from the enter to the drop or the leave, what the window's hiding and
// rebinding do, the refusals that reach the rejection sink, and the registration's replacement
// and putting back of the window's previous target. The accepted drags of these cases offer
// "text/plain", which the target's format reading of the tests takes (the program's own reading
// is the drop formats' business).
#include "ui/drag_drop/drop_target.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <string>
#include <vector>

#include "tests/ui/drag_drop/drag_drop_test_window.h"
#include "tests/ui/drag_drop/memory_drop_data.h"
#include "uikit/native_window.h"

namespace qm {
namespace {

// Each test drives a real registration on an open window. The enter, over and drop helpers call
// whatever target the window holds at that moment, and the callbacks write what comes back into
// the lists at the end of the class. The binding starts active on page 1, so a test that wants a
// refusal has to change something first.
class DropTargetTest : public ::testing::Test {
public:
    // A fatal assertion here keeps the test body from running, so the tests may use the window and
    // the registration without checking them again.
    void SetUp() override {
        window_id = test::open_plain_window(app);
        ASSERT_NE(window_id, 0u);
        auto registered = register_native_drop_target(window(), callbacks());
        ASSERT_TRUE(registered) << registered.error();
        registration = std::move(*registered);
        set_drop_target_binding(*registration, 1, true);
    }

    // Looks the window up anew at each call and dereferences the result, so it may be called only
    // while the registry still holds the window.
    uikit::Window& window() { return *app.window_registry().find(window_id); }

    // The lambdas capture the fixture, so it must outlive every registration made from them. Tests
    // that register a second time call this again, and both registrations then write into the same
    // lists.
    DropTargetCallbacks callbacks() {
        DropTargetCallbacks out;
        out.drop_handler = [this](NativeDropRequest request) -> Expected<void, std::string> {
            // Counted and recorded before the refusal is considered, so a refused drop that
            // reached the handler still shows as handled.
            ++drops_handled;
            journal.push_back("handled");
            requests.push_back(std::move(request));
            if (handler_refusal)
                return std::unexpected(*handler_refusal);
            return {};
        };
        out.drag_event_sink = [this](NativeDragEventKind kind, const BindingSnapshot&) {
            // Any kind other than Entered is recorded as "left". The sink list holds the drag
            // events alone, while the journal mixes them with the handler and the rejections so
            // that the order between callbacks can be checked.
            sink.push_back(kind == NativeDragEventKind::Entered ? "entered" : "left");
            journal.push_back(sink.back());
        };
        out.rejection_sink = [this](std::string text, const BindingSnapshot& snapshot) {
            journal.push_back("rejected");
            rejections.push_back(std::move(text));
            rejected_snapshots.push_back(snapshot);
        };
        out.log = log;
        // Decides by name only and never touches the bytes: a drag offering just
        // "application/x-nothing-taken" yields an empty list, which makes the enter refuse it.
        out.formats.probe = [](const std::vector<std::string>& offered) {
            std::vector<std::string> taken;
            for (const std::string& mime : offered)
                if (mime == "text/plain")
                    taken.push_back(mime);
            return taken;
        };
        out.formats.read =
            [this](uikit::DropDataReader& data) -> Expected<NativeDropRecord, std::string> {
            // Runs before the bytes are fetched, so a test can change the target's state in the
            // middle of a drop. When unset it is skipped.
            if (during_read)
                during_read();
            NativeDropRecord record;
            record.text = data.read("text/plain");
            // A missing format and an empty one are refused alike. An offer of "text/plain" with
            // no bytes therefore passes the probe at the enter and fails only here, during the
            // drop.
            if (!record.text || record.text->empty())
                return std::unexpected(std::string(kNoTransferableContentText));
            return record;
        };
        return out;
    }

    // The log lines of the drop target.
    std::vector<std::string> logged() const {
        // The formatted lines carry the line ending of the platform, which is stripped below so
        // that tests can compare whole lines exactly.
        std::vector<std::string> lines = log_lines->last_formatted();
        for (std::string& line : lines)
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.pop_back();
        return lines;
    }

    // Moving is allowed in every state, so copy = false describes a source that only moves, not
    // one that allows nothing.
    static uikit::NativeDragState drag_state(bool copy, std::uint64_t id = 1) {
        uikit::NativeDragState state;
        state.allowed.copy = copy;
        state.allowed.move = true;
        state.drag_id = id;
        return state;
    }

    uikit::DropAction enter(uikit::DropDataReader& data, const uikit::NativeDragState& state) {
        // Works on a copy of the target, so the callable being run stays alive even if the
        // window's target is replaced during the call. The window must have a target installed.
        const auto target = *window().native_drop_target();
        return target.enter(data, state);
    }
    uikit::DropAction over(const uikit::NativeDragState& state) {
        const auto target = *window().native_drop_target();
        return target.over(state);
    }
    uikit::DropAction drop(uikit::DropDataReader& data, const uikit::NativeDragState& state) {
        const auto target = *window().native_drop_target();
        return target.drop(data, state);
    }

    uikit::App app;
    uikit::WindowId window_id = 0;
    // Keeps the last 16 messages. It is declared before the logger because members are initialised
    // in declaration order and the logger's initialiser uses it.
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> log_lines =
        std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
    std::shared_ptr<spdlog::logger> log = [this] {
        auto made = std::make_shared<spdlog::logger>("drop", log_lines);
        // Message text only, without time or level, so that a line can be compared with a fixed
        // string.
        made->set_pattern("%v");
        return made;
    }();
    std::vector<std::string> sink;
    std::vector<std::string> rejections;
    std::vector<BindingSnapshot> rejected_snapshots;
    std::vector<std::string> journal;
    std::vector<NativeDropRequest> requests;
    // When set, the handler still records the request and then answers with this text as its
    // error.
    std::optional<std::string> handler_refusal;
    std::function<void()> during_read;
    int drops_handled = 0;
    // Last, so that it goes first: unregistered with a drag still over the window, the target
    // tells the sink the drag left, and the sink writes into the lists above.
    std::unique_ptr<DropTargetRegistration> registration;
};

const test::DropFormats kText{{"text/plain", "dropped"}};

// Each case sends the same state through enter, over and drop, and all three must answer None. A
// refused enter leaves no active drag, so the later calls have nothing to act on, and no callback
// may be reached on the way.
TEST_F(DropTargetTest, RefusesADragBeforeLookingAtItsFormatsWhenItCannotLand) {
    struct EnterCase {
        const char* name;
        std::function<void(DropTargetTest&)> before;
        bool copy_allowed;
    };
    const std::vector<EnterCase> cases = {
        {"the source allows only moving", [](DropTargetTest&) {}, false},
        {"the window is hidden", [](DropTargetTest& t) { (void)t.window().native().hide(); }, true},
        {"the page does not take drops",
         [](DropTargetTest& t) { set_drop_target_binding(*t.registration, 1, false); }, true},
        {"no format is one the window takes", [](DropTargetTest&) {}, true},
    };
    for (const EnterCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one window and one registration. The hidden case leaves the window
        // hidden and its binding inactive, so the window is shown first and then bound again.
        if (!window().is_visible())
            (void)window().native().show_without_activation();
        set_drop_target_binding(*registration, 1, true);
        sink.clear();
        c.before(*this);
        test::ScriptedDropData data(test::DropFormats{{"application/x-nothing-taken", "bytes"}});
        const auto state = drag_state(c.copy_allowed);
        EXPECT_EQ(enter(data, state), uikit::DropAction::None);
        EXPECT_EQ(over(state), uikit::DropAction::None);
        EXPECT_EQ(registration->active_drag(), std::nullopt);
        EXPECT_EQ(drop(data, state), uikit::DropAction::None);
        // A refused drag must not make the source produce its bytes, not even when the drop itself
        // arrives.
        EXPECT_EQ(data.reads, 0);
        EXPECT_EQ(drops_handled, 0);
        EXPECT_TRUE(sink.empty());
        EXPECT_TRUE(rejections.empty());
    }
}

// The offered format is one the probe does not take, so this enter is refused, and still the older
// snapshot goes stale. Code that holds a snapshot across an enter has to check it again.
TEST_F(DropTargetTest, EveryEnterMakesTheSnapshotsBeforeItStale) {
    const auto snapshot = issue_binding_snapshot(registration->binding());
    ASSERT_TRUE(snapshot);
    test::ScriptedDropData data(test::DropFormats{{"application/x-nothing-taken", "bytes"}});
    (void)enter(data, drag_state(true));
    EXPECT_FALSE(is_snapshot_current(*snapshot));
}

TEST_F(DropTargetTest, HidingTheWindowRetiresTheBinding) {
    // Read before the hiding, because the test wants exactly one step: from n to n + 1, not merely
    // a different value.
    const std::uint64_t epoch = registration->binding()->epoch.load();
    (void)window().native().hide();
    EXPECT_FALSE(registration->binding()->active.load());
    EXPECT_EQ(registration->binding()->epoch.load(), epoch + 1);
}

TEST_F(DropTargetTest, OneTargetPerWindowAndThePreviousOneComesBack) {
    auto second = register_native_drop_target(window(), callbacks());
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "Native drop target already attached to this window.");
    // Destroying the registration must leave the window without a target, since there was none
    // before it.
    registration.reset();
    EXPECT_FALSE(window().native_drop_target());

    // A target installed before ours is replaced and put back.
    uikit::NativeDropTarget previous;
    // Owners are shared pointers and compare by address, so a fresh allocation identifies this
    // target whatever integer it holds.
    previous.owner = std::make_shared<const int>(7);
    window().set_native_drop_target(previous);
    auto ours = register_native_drop_target(window(), callbacks());
    ASSERT_TRUE(ours) << ours.error();
    EXPECT_NE(window().native_drop_target()->owner, previous.owner);
    // Ends the registration while its object lives on in "ours", which is destroyed only at the
    // end of the test. The putting back is thus tied to the unregistering, not to the object's
    // lifetime alone.
    unregister_native_drop_target(**ours);
    ASSERT_TRUE(window().native_drop_target());
    EXPECT_EQ(window().native_drop_target()->owner, previous.owner);

    // One installed after ours stays when ours goes.
    auto again = register_native_drop_target(window(), callbacks());
    ASSERT_TRUE(again) << again.error();
    uikit::NativeDropTarget later;
    later.owner = std::make_shared<const int>(8);
    window().set_native_drop_target(later);
    // This registration replaced "previous", but the window now holds "later". Putting "previous"
    // back here would throw away a target that someone else installed, so the window's target may
    // be restored only while it is still the registration's own.
    again->reset();
    ASSERT_TRUE(window().native_drop_target());
    EXPECT_EQ(window().native_drop_target()->owner, later.owner);
}

// The registration outlives its window here. The removal completes while the foreground queue
// runs, so the test waits until the registry no longer knows the id; from then on window() must
// not be called.
TEST_F(DropTargetTest, TheWindowsDestructionEndsTheRegistrationQuietly) {
    window().remove_window();
    ASSERT_TRUE(app.foreground().run_until(
        [this] { return app.window_registry().find(window_id) == nullptr; }));
    EXPECT_FALSE(registration->binding()->active.load());
    registration.reset();
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

TEST_F(DropTargetTest, TheDragThatEnteredIsDroppedWithItsSnapshotPointControlKeyAndSource) {
    test::ScriptedDropData data(kText);
    uikit::NativeDragState state = drag_state(true, 11);
    EXPECT_EQ(enter(data, state), uikit::DropAction::Copy);
    // The enter decides from the offered names; the bytes are fetched only by the drop.
    EXPECT_EQ(data.reads, 0);
    const auto active = registration->active_drag();
    ASSERT_TRUE(active);
    EXPECT_EQ(active->identity, 11u);
    EXPECT_TRUE(is_snapshot_current(active->snapshot));
    EXPECT_EQ(over(state), uikit::DropAction::Copy);
    // Refuses this one move without ending the drag: the drop below, which allows copying again,
    // is still taken.
    EXPECT_EQ(over(drag_state(false, 11)), uikit::DropAction::None);

    // These fields are set only after the enter, so the request can have them only from the state
    // given to the drop. The snapshot, in contrast, is the one made at the enter.
    state.screen_x = 640;
    state.screen_y = -20;
    state.modifiers.control = true;
    state.source_window = 0x3a00007;
    EXPECT_EQ(drop(data, state), uikit::DropAction::Copy);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].source_window, 0x3a00007u);
    EXPECT_EQ(requests[0].record.text, "dropped");
    EXPECT_TRUE(requests[0].snapshot == active->snapshot);
    EXPECT_EQ(requests[0].point, (DropPoint{640, -20}));
    EXPECT_TRUE(requests[0].control);
    // The handler runs while the drag still counts as over the window; "left" follows once it has
    // answered.
    EXPECT_EQ(journal, (std::vector<std::string>{"entered", "handled", "left"}));
    EXPECT_EQ(registration->active_drag(), std::nullopt);
    EXPECT_TRUE(rejections.empty());
    EXPECT_TRUE(logged().empty());
}

// The second enter comes without a leave in between, and the target closes the first drag itself:
// the sink hears "entered", "left", "entered". Listeners can therefore rely on the events coming
// in pairs.
TEST_F(DropTargetTest, ALeaveEndsTheDragAndASecondEnterEndsTheFirst) {
    test::ScriptedDropData data(kText);
    EXPECT_EQ(enter(data, drag_state(true, 1)), uikit::DropAction::Copy);
    const auto first = registration->active_drag();
    EXPECT_EQ(enter(data, drag_state(true, 2)), uikit::DropAction::Copy);
    EXPECT_EQ(sink, (std::vector<std::string>{"entered", "left", "entered"}));
    EXPECT_FALSE(is_snapshot_current(first->snapshot));
    EXPECT_EQ(registration->active_drag()->identity, 2u);
    const auto leave = window().native_drop_target()->leave;
    leave();
    EXPECT_EQ(sink.back(), "left");
    EXPECT_EQ(registration->active_drag(), std::nullopt);
    // The id matches the drag that was last active, but the leave has ended it, so the drop is
    // refused before anything is read.
    EXPECT_EQ(drop(data, drag_state(true, 2)), uikit::DropAction::None);
    EXPECT_EQ(data.reads, 0);
}

// The window marks the folder under the pointer of the drag it took: the drag keeps where the
// pointer came in and where it moved since, and a move while no drag was taken keeps nothing.
TEST_F(DropTargetTest, TheActiveDragFollowsThePointer) {
    test::ScriptedDropData data(kText);
    uikit::NativeDragState state = drag_state(true);
    state.position = {5, 6};
    EXPECT_EQ(over(state), uikit::DropAction::None);
    EXPECT_EQ(registration->active_drag(), std::nullopt);
    ASSERT_EQ(enter(data, state), uikit::DropAction::Copy);
    EXPECT_EQ(registration->active_drag()->position, (uikit::Point{5, 6}));
    state.position = {40, 12};
    EXPECT_EQ(over(state), uikit::DropAction::Copy);
    EXPECT_EQ(registration->active_drag()->position, (uikit::Point{40, 12}));
    // A source that no longer allows copying is refused there, but the pointer is still followed.
    state.position = {41, 13};
    state.allowed.copy = false;
    EXPECT_EQ(over(state), uikit::DropAction::None);
    EXPECT_EQ(registration->active_drag()->position, (uikit::Point{41, 13}));
}

TEST_F(DropTargetTest, ADropThatIsNotTheDragThatEnteredOnTheShownPageDoesNothing) {
    struct StaleCase {
        const char* name;
        std::function<void(DropTargetTest&)> between;
        // Whether the change itself ends the drag and tells the sink at once, before any further
        // drag event arrives.
        bool left_at_change;
    };
    const std::vector<StaleCase> cases = {
        {"another drag's data", [](DropTargetTest&) {}, false},
        {"the window rebound to another page",
         [](DropTargetTest& t) { set_drop_target_binding(*t.registration, 2, true); }, true},
        {"the window hidden", [](DropTargetTest& t) { (void)t.window().native().hide(); }, true},
    };
    for (const StaleCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (!window().is_visible())
            (void)window().native().show_without_activation();
        set_drop_target_binding(*registration, 1, true);
        sink.clear();
        test::ScriptedDropData data(kText);
        ASSERT_EQ(enter(data, drag_state(true, 5)), uikit::DropAction::Copy);
        c.between(*this);
        EXPECT_EQ(sink.back(), c.left_at_change ? "left" : "entered");
        // Where the change ended the drag, the same id 5 is used again, so the refusal cannot come
        // from a mismatch. Where the drag is still active, id 6 supplies the mismatch.
        const std::uint64_t dropped_id = c.left_at_change ? 5 : 6;
        // Moves are answered from the active drag whatever id they carry: with drag 5 active, a
        // move with id 6 still gets Copy. Only the drop compares the ids.
        EXPECT_EQ(over(drag_state(true, dropped_id)),
                  c.left_at_change ? uikit::DropAction::None : uikit::DropAction::Copy);
        EXPECT_EQ(drop(data, drag_state(true, dropped_id)), uikit::DropAction::None);
        EXPECT_EQ(data.reads, 0);
        EXPECT_EQ(drops_handled, 0);
        EXPECT_TRUE(rejections.empty());
        // Ends a drag the case may still hold, so that the next case's enter does not count as a
        // second one.
        const auto leave = window().native_drop_target()->leave;
        leave();
    }
}

// The expected journal is "entered", "left", "rejected" when the reading refuses, with "handled"
// after "entered" when the handler does. The drag is over before the rejection is told in both
// cases.
TEST_F(DropTargetTest, RefusedDropsAreLoggedAndReachTheRejectionSinkOnceAfterTheLeave) {
    struct RefusalCase {
        const char* name;
        test::DropFormats offered;
        std::optional<std::string> handler_refusal;
        std::string text;
        int handled;
    };
    const std::vector<RefusalCase> cases = {
        {"nothing transferable",
         {{"text/plain", ""}},
         std::nullopt,
         "Drag source has no supported transferable content.",
         0},
        {"the handler refuses", kText, "History drops do not accept a favorite directory.",
         "History drops do not accept a favorite directory.", 1},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        journal.clear();
        rejections.clear();
        rejected_snapshots.clear();
        drops_handled = 0;
        handler_refusal = c.handler_refusal;
        // A fresh buffer for each case, so that logged() returns only this case's line. The
        // registration keeps the logger it was given; only that logger's sink is exchanged.
        log_lines = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
        // The pattern set on the logger reached the sinks it had then, so the new sink needs its
        // own.
        log_lines->set_pattern("%v");
        log->sinks() = {log_lines};
        test::ScriptedDropData data(c.offered);
        ASSERT_EQ(enter(data, drag_state(true, 3)), uikit::DropAction::Copy);
        // Taken before the drop, because the drop ends the drag and active_drag() is empty
        // afterwards.
        const BindingSnapshot snapshot = registration->active_drag()->snapshot;
        EXPECT_EQ(drop(data, drag_state(true, 3)), uikit::DropAction::None);
        EXPECT_EQ(drops_handled, c.handled);
        EXPECT_EQ(journal.back(), "rejected");
        EXPECT_EQ(journal[journal.size() - 2], "left");
        EXPECT_EQ(rejections, (std::vector<std::string>{c.text}));
        ASSERT_EQ(rejected_snapshots.size(), 1u);
        EXPECT_TRUE(rejected_snapshots[0] == snapshot);
        EXPECT_EQ(logged(), (std::vector<std::string>{"Native drop rejected error=" + c.text}));
    }
}

// The read succeeds and yields "dropped", yet the record is discarded: when it returns, drag 9 has
// replaced drag 8. The drop has to check the active drag again after reading, since reading can
// let other drag events in.
TEST_F(DropTargetTest, ADragThatChangedWhileItsDataWasReadIsRefusedWithoutReachingTheWindow) {
    test::ScriptedDropData data(kText);
    ASSERT_EQ(enter(data, drag_state(true, 8)), uikit::DropAction::Copy);
    // The source's answer lets another drag enter while the bytes are read.
    during_read = [this] {
        test::ScriptedDropData other(kText);
        (void)enter(other, drag_state(true, 9));
    };
    EXPECT_EQ(drop(data, drag_state(true, 8)), uikit::DropAction::None);
    EXPECT_EQ(drops_handled, 0);
    EXPECT_TRUE(rejections.empty());
    // The refusal leaves a line in the log but does not reach the rejection sink.
    EXPECT_EQ(logged().size(), 1u);
    // The drag that entered meanwhile is the active one.
    ASSERT_TRUE(registration->active_drag());
    EXPECT_EQ(registration->active_drag()->identity, 9u);
}

// Permission to copy is checked again at the drop, since a source may change it after the enter.
// The refusal ends the drag like any other drop, so the sink still hears "left".
TEST_F(DropTargetTest, ADropWhoseSourceNoLongerAllowsCopyingIsNotReadAndNotReported) {
    test::ScriptedDropData data(kText);
    ASSERT_EQ(enter(data, drag_state(true, 4)), uikit::DropAction::Copy);
    EXPECT_EQ(drop(data, drag_state(false, 4)), uikit::DropAction::None);
    EXPECT_EQ(data.reads, 0);
    EXPECT_EQ(drops_handled, 0);
    EXPECT_TRUE(rejections.empty());
    EXPECT_EQ(sink.back(), "left");
}

// A BMP file of 2 x 2 pixels.
std::string bmp_file() {
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(QColor(200, 10, 30));
    QByteArray bytes;
    // The buffer writes into this array without owning it, so the array is declared first and
    // outlives it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "BMP"));
    // The length is passed explicitly because BMP data contains zero bytes, at which a plain C
    // string would end.
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The program's own reading refuses, inside the drop, what the import could not store, so that
// the source hears of it; what it takes reaches the import as a checked PNG.
TEST(AcceptedDropFormatReading, RefusesAPictureThatDoesNotDecodeWhileTheDropLasts) {
    const DropFormatReading reading = accepted_drop_format_reading();
    // The signature is a correct PNG one, so looking at the leading bytes is not enough; only
    // decoding finds the picture broken.
    test::MemoryDropData broken({{"image/png", std::string("\x89PNG\r\n\x1A\nnot a picture")}});
    const auto refused = reading.read(broken);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Invalid PNG drag format.");

    test::MemoryDropData bitmap({{"image/bmp", bmp_file()}});
    const auto taken = reading.read(bitmap);
    ASSERT_TRUE(taken) << taken.error();
    // The bitmap comes back converted, in the PNG field, and the separate image field stays empty,
    // so there is one place to look for the picture.
    ASSERT_TRUE(taken->png);
    EXPECT_TRUE(taken->png->starts_with("\x89PNG"));
    EXPECT_FALSE(taken->image);
}

}  // namespace
}  // namespace qm
