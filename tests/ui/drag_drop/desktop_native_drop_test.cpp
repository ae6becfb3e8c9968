// A window's native drop target under a real drag of another program (XDND on a private X
// server, run under scripts/with-xvfb): the GTK peer tests/support/xdnd_peer.py drags its
// formats onto a window of the test's own with real pointer events (xdotool). The target sees
// the offered formats at the enter without the source being asked for any bytes; the bytes
// come only when the drop reads them; the source hears the target's answers.
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/program_process.h"
#include "tests/support/test_root.h"
#include "tests/ui/drag_drop/drag_drop_test_window.h"
#include "ui/drag_drop/drop_target.h"
#include "uikit/app.h"
#include "uikit/drag_drop.h"
#include "uikit/native_window.h"
#include "uikit/window.h"

namespace qm {
namespace {

// Where the peer's client area lies on the screen, as the peer itself prints it, so a test can
// press inside it.
struct PeerArea {
    long x = 0, y = 0, width = 0, height = 0;
};

// Opens one window and, on request, a peer process beside it. Each test installs its own callbacks
// on the window, drags from the peer, and then compares what the callbacks recorded with what the
// peer printed.
class DesktopNativeDropTest : public ::testing::Test {
public:
    void SetUp() override {
        // A skip here leaves SetUp early, yet googletest still calls TearDown, which therefore has
        // to cope with no window and no saved pointer.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server: run under scripts/with-xvfb";
        pointer_before = pointer_location();
        folder = std::filesystem::path(test::test_root()) / "ui_drag_drop_desktop";
        std::filesystem::create_directories(folder);
        uikit::WindowOptions options;
        // Covers x 40 to 360 and y 60 to 300 at a scale of 1. The peer is asked for x 420 onwards,
        // so the two don't overlap and the drag has to cross from one to the other.
        options.bounds = uikit::Bounds{{40, 60}, {320, 240}};
        options.focus = false;
        auto opened =
            app.open_window<test::PlainDropView>(options, [](uikit::Window&, uikit::App& owner) {
                return owner.make<test::PlainDropView>(
                    [](uikit::Context<test::PlainDropView>&) { return test::PlainDropView{}; });
            });
        ASSERT_TRUE(opened);
        window_id = opened->window_id();
        ASSERT_TRUE(app.foreground().run_until([this] { return window().is_visible(); }));
    }

    // The window goes off the screen before the next test: a window of this process left mapped
    // would be the drop target of later drags on the same X server, and nobody answers it.
    void TearDown() override {
        peer.reset();
        // The pointer goes back where it was: later tests on this X server start from there.
        if (pointer_before)
            xdotool("mousemove " + *pointer_before);
        // Zero means SetUp never got a window. The lookup comes first because window()
        // dereferences its result unchecked.
        if (window_id == 0 || app.window_registry().find(window_id) == nullptr)
            return;
        (void)window().native().hide();
        window().remove_window();
        EXPECT_TRUE(app.foreground().run_until(
            [this] { return app.window_registry().find(window_id) == nullptr; }));
        // processEvents alone does not deliver deferred deletions, so they are sent explicitly;
        // otherwise objects waiting in deleteLater would outlive the test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    // Looks the window up anew on each call, so no pointer is kept past its removal. The id must
    // still be in the registry.
    uikit::Window& window() { return *app.window_registry().find(window_id); }

    std::string write_file(const std::string& name, const std::string& bytes) {
        const auto path = folder / name;
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete before its path goes to the peer. A file left from an earlier run is
        // overwritten.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    // Each offer has the form format=path. Two offers become "--offer", first, "--offer", second,
    // after the fixed position and size.
    void start_peer(const std::vector<std::string>& offers) {
        std::vector<std::string> args{
            "/usr/bin/python3", std::string(QM_SOURCE_DIR) + "/tests/support/xdnd_peer.py",
            "source",           "--at",
            "420,60",           "--size",
            "200,160"};
        for (const std::string& offer : offers) {
            args.push_back("--offer");
            args.push_back(offer);
        }
        peer.emplace(args, std::map<std::string, std::string>{{"NO_AT_BRIDGE", "1"}});
    }

    // Runs the UI thread until the peer printed `line` (its output wakes the UI thread).
    bool wait_for_peer(const std::string& line) {
        // wait_for_out blocks, so it runs on a thread of its own while the UI thread keeps serving
        // the drag. The empty post gives the UI thread an event, after which it checks the output
        // again.
        std::thread waker([this, line] {
            (void)peer->wait_for_out(line);
            (void)poster.post([](uikit::App&) {});
        });
        // Searches everything printed so far, so a line that came before this call counts at once.
        const bool seen = app.foreground().run_until(
            [&] { return peer->out().find(line) != std::string::npos; }, std::chrono::seconds(30));
        // Joined on the timeout path too: destroying a joinable std::thread would end the program.
        waker.join();
        return seen;
    }
    std::optional<PeerArea> peer_area() {
        if (!wait_for_peer("mapped ") || !wait_for_peer("\n"))
            return std::nullopt;
        const std::string out = peer->out();
        // Skips the 7 characters of "mapped ". For example, "mapped 99 420 60 200 160" gives
        // window 99 and the area 420, 60, 200, 160.
        std::istringstream line(out.substr(out.find("mapped ") + 7));
        PeerArea area;
        std::uint64_t window = 0;  // the peer's X window, before the client area
        // A missing or malformed number fails the whole chain, so a half-filled area is never
        // returned.
        if (!(line >> window >> area.x >> area.y >> area.width >> area.height))
            return std::nullopt;
        return area;
    }

    // "X Y" of the pointer now; none when xdotool does not tell.
    static std::optional<std::string> pointer_location() {
        test::Child where({"xdotool", "getmouselocation", "--shell"});
        std::istringstream lines(where.finished_out());
        std::string x, y;
        for (std::string line; std::getline(lines, line);) {
            // rfind at position 0 is a prefix test: "X=420" leaves "420". The joined result can be
            // passed straight to "mousemove".
            if (line.rfind("X=", 0) == 0)
                x = line.substr(2);
            else if (line.rfind("Y=", 0) == 0)
                y = line.substr(2);
        }
        if (x.empty() || y.empty())
            return std::nullopt;
        return x + " " + y;
    }

    static void xdotool(const std::string& arguments) {
        // A failed assertion returns from this helper only. The test is marked failed, but its
        // caller carries on.
        ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments;
    }
    // Presses in the peer and moves onto the window's middle.
    void drag_from_peer_onto_window(const PeerArea& area) {
        // With the peer at 420,60 and a size of 200 by 160, the press lands at 520,140.
        const long px = area.x + area.width / 2;
        const long py = area.y + area.height / 2;
        xdotool("mousemove " + std::to_string(px) + " " + std::to_string(py));
        xdotool("mousedown 1");
        // GTK starts a drag only once the held pointer has moved past a threshold. Steps of 12
        // pixels take it from 520 to 472, still inside the peer.
        for (int step = 1; step <= 4; ++step)
            xdotool("mousemove " + std::to_string(px - 12 * step) + " " + std::to_string(py));
        // The pointer leaves the peer only after the drag has begun, so the window is entered by a
        // drag and not by a plain motion.
        ASSERT_TRUE(wait_for_peer("begin"));
        xdotool("mousemove 180 170");
    }

    // Declared first because poster is initialised from it, and so destroyed last, after the peer.
    uikit::App app;
    uikit::Poster poster = app.poster();
    uikit::WindowId window_id = 0;
    std::filesystem::path folder;
    std::optional<test::Child> peer;
    std::optional<std::string> pointer_before;
};

// Both offers point to the same file, so only the peer's "sent" lines can tell which format was
// really asked for.
TEST_F(DesktopNativeDropTest, TheEnterSeesTheOfferedFormatsAndOnlyTheDropReadsTheBytes) {
    const std::string text_file = write_file("dragged.txt", "dragged text");
    start_peer({"text/plain=" + text_file, "application/x-test-extra=" + text_file});
    const auto area = peer_area();
    ASSERT_TRUE(area) << peer->out() << peer->err();

    std::vector<std::string> offered_at_enter;
    // "unset" would show that the drop never ran; an empty string shows that it ran with nothing
    // sent before it.
    std::string sent_before_drop = "unset";
    int enters = 0;
    int overs = 0;
    std::optional<std::string> read_at_drop;
    std::optional<std::string> missing_at_drop;
    bool copy_allowed = false;
    uikit::NativeDropTarget target;
    target.enter = [&](const uikit::DropDataReader& data, const uikit::NativeDragState& state) {
        ++enters;
        offered_at_enter = data.offered_formats();
        copy_allowed = state.allowed.copy;
        return uikit::DropAction::Copy;
    };
    target.over = [&](const uikit::NativeDragState&) {
        ++overs;
        return uikit::DropAction::Copy;
    };
    target.leave = [] {};
    target.drop = [&](uikit::DropDataReader& data, const uikit::NativeDragState&) {
        // The output is copied before the first read, since reading is what makes the source send.
        const std::string out = peer->out();
        sent_before_drop = out.find("sent ") == std::string::npos ? "" : out;
        read_at_drop = data.read("text/plain");
        // A format the source never offered has to come back as no value, not as empty bytes.
        missing_at_drop = data.read("image/png");
        return uikit::DropAction::Copy;
    };
    window().set_native_drop_target(target);

    drag_from_peer_onto_window(*area);
    ASSERT_TRUE(app.foreground().run_until([&] { return enters > 0; }, std::chrono::seconds(30)));
    // A second move inside the window brings another position, which reaches the target as an over
    // and not as a new enter.
    xdotool("mousemove 190 180");
    // An XDND source drops only on a target whose last status accepted, so the button stays down
    // until the peer has seen that answer.
    ASSERT_TRUE(wait_for_peer("status copy")) << peer->out();
    xdotool("mouseup 1");
    // This wait also runs the UI thread, which is what lets the drop callback be served.
    ASSERT_TRUE(wait_for_peer("end")) << peer->out() << peer->err();

    EXPECT_EQ(enters, 1);
    EXPECT_GE(overs, 1);
    EXPECT_TRUE(copy_allowed);
    EXPECT_NE(std::find(offered_at_enter.begin(), offered_at_enter.end(), "text/plain"),
              offered_at_enter.end());
    EXPECT_NE(
        std::find(offered_at_enter.begin(), offered_at_enter.end(), "application/x-test-extra"),
        offered_at_enter.end());
    // Nothing was asked of the source before the drop.
    EXPECT_EQ(sent_before_drop, "");
    // An empty optional compares unequal to the text, so a drop that never ran fails here too.
    EXPECT_EQ(read_at_drop, "dragged text");
    EXPECT_EQ(missing_at_drop, std::nullopt);
    EXPECT_NE(peer->out().find("sent text/plain"), std::string::npos) << peer->out();
    EXPECT_EQ(peer->out().find("sent application/x-test-extra"), std::string::npos);
    EXPECT_EQ(peer->out().find("failed"), std::string::npos) << peer->out();
}

// The target answers None at the enter and at each over, so releasing the button must end the drag
// without calling drop or sending bytes.
TEST_F(DesktopNativeDropTest, ATargetThatRefusesGetsNoDropAndTheDragFails) {
    const std::string text_file = write_file("refused.txt", "refused text");
    start_peer({"text/plain=" + text_file});
    const auto area = peer_area();
    ASSERT_TRUE(area) << peer->out() << peer->err();

    int enters = 0;
    int overs = 0;
    int drops = 0;
    int leaves = 0;
    uikit::NativeDropTarget target;
    target.enter = [&](const uikit::DropDataReader&, const uikit::NativeDragState&) {
        ++enters;
        return uikit::DropAction::None;
    };
    target.over = [&](const uikit::NativeDragState&) {
        ++overs;
        return uikit::DropAction::None;
    };
    target.leave = [&] { ++leaves; };
    target.drop = [&](uikit::DropDataReader&, const uikit::NativeDragState&) {
        ++drops;
        return uikit::DropAction::None;
    };
    window().set_native_drop_target(target);

    drag_from_peer_onto_window(*area);
    ASSERT_TRUE(app.foreground().run_until([&] { return enters > 0; }, std::chrono::seconds(30)));
    xdotool("mousemove 190 180");
    // The button is released only after the refusal has been given for a move as well as for the
    // enter.
    ASSERT_TRUE(app.foreground().run_until([&] { return overs > 0; }, std::chrono::seconds(30)));
    xdotool("mouseup 1");
    ASSERT_TRUE(wait_for_peer("end")) << peer->out() << peer->err();
    EXPECT_EQ(drops, 0);
    EXPECT_EQ(peer->out().find("sent "), std::string::npos) << peer->out();
    EXPECT_NE(peer->out().find("failed"), std::string::npos) << peer->out();
}

// Goes through register_native_drop_target instead of raw callbacks, and journals the order in
// which the handler and the sinks are called.
TEST_F(DesktopNativeDropTest, ARealDropReachesTheDropTargetsHandlerWithTheBytesAndThePoint) {
    const std::string text_file = write_file("handled.txt", "handled text");
    start_peer({"text/plain=" + text_file});
    const auto area = peer_area();
    ASSERT_TRUE(area) << peer->out() << peer->err();

    std::vector<std::string> journal;
    std::optional<NativeDropRequest> handled;
    std::string sent_before_read = "unset";
    DropTargetCallbacks callbacks;
    callbacks.drop_handler = [&](NativeDropRequest request) -> Expected<void, std::string> {
        journal.push_back("handled");
        handled = std::move(request);
        return {};
    };
    callbacks.drag_event_sink = [&](NativeDragEventKind kind, const BindingSnapshot&) {
        journal.push_back(kind == NativeDragEventKind::Entered ? "entered" : "left");
    };
    callbacks.rejection_sink = [&](std::string text, const BindingSnapshot&) {
        journal.push_back("rejected: " + text);
    };
    // The formats of this test: its text, read at the drop.
    callbacks.formats.probe = [](const std::vector<std::string>& offered) {
        // Picks the formats to take from those offered; without text/plain the answer is an empty
        // list.
        return std::find(offered.begin(), offered.end(), "text/plain") != offered.end()
                   ? std::vector<std::string>{"text/plain"}
                   : std::vector<std::string>{};
    };
    callbacks.formats.read =
        [&](uikit::DropDataReader& data) -> Expected<NativeDropRecord, std::string> {
        const std::string out = peer->out();
        sent_before_read = out.find("sent ") == std::string::npos ? "" : out;
        NativeDropRecord record;
        record.text = data.read("text/plain");
        return record;
    };
    auto registered = register_native_drop_target(window(), std::move(callbacks));
    ASSERT_TRUE(registered) << (registered ? std::string() : registered.error());
    // The target is bound before the drag starts, so the enter already finds a binding.
    set_drop_target_binding(**registered, 1, true);

    drag_from_peer_onto_window(*area);
    // Any first entry ends the wait, a rejection included; the journal comparison below then shows
    // which it was.
    ASSERT_TRUE(
        app.foreground().run_until([&] { return !journal.empty(); }, std::chrono::seconds(30)));
    xdotool("mousemove 190 180");
    ASSERT_TRUE(wait_for_peer("status copy")) << peer->out();
    xdotool("mouseup 1");
    ASSERT_TRUE(wait_for_peer("end")) << peer->out() << peer->err();

    // Comparing the whole journal also catches rejections and repeats. "left" comes last even
    // though the pointer was released inside the window.
    EXPECT_EQ(journal, (std::vector<std::string>{"entered", "handled", "left"}));
    EXPECT_EQ(sent_before_read, "");
    ASSERT_TRUE(handled);
    EXPECT_EQ(handled->record.text, "handled text");
    EXPECT_FALSE(handled->control);
    // The drop point on the screen: where the pointer let go, inside the window.
    const uikit::Bounds bounds = window().bounds();
    const float scale = window().scale_factor();
    // The bounds are scaled before comparing with the point. At a scale of 1, x must lie in 40 to
    // 359 and y in 60 to 299, and the release at 190,180 does.
    EXPECT_GE(handled->point.x, std::int32_t(bounds.origin.x * scale));
    EXPECT_LT(handled->point.x, std::int32_t((bounds.origin.x + bounds.size.width) * scale));
    EXPECT_GE(handled->point.y, std::int32_t(bounds.origin.y * scale));
    EXPECT_LT(handled->point.y, std::int32_t((bounds.origin.y + bounds.size.height) * scale));
    EXPECT_EQ(peer->out().find("failed"), std::string::npos) << peer->out();
    // The callbacks refer to locals of this test, so the registration is released before they go
    // out of scope and while the window still exists.
    registered->reset();
}

}  // namespace
}  // namespace qm
