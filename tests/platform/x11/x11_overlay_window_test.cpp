// The overlay placement task on a real server (scripts/with-xvfb: Xvfb with openbox). The
// program is a client of the test's own: its owner window and its overlay are windows of one
// connection, whose events the test reads to wait for the window manager. An xterm is the
// application the user works in and holds the focus; xdotool and xprop say what the desktop
// shows.
#include <gtest/gtest.h>
#include <poll.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/api/overlay_placement.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_overlay_window.h"
#include "platform/x11/xcb_reply.h"
#include "tests/support/x11_witness_checks.h"

namespace qm::platform::x11 {
namespace {

using test::checked_output;

const std::string kInvalid(kOverlayPlacementInvalidEn);

// The program: an owner window and an overlay on a connection of its own.
class OverlayClient {
public:
    OverlayClient() : c_(xcb_connect(nullptr, nullptr)) {
        EXPECT_EQ(xcb_connection_has_error(c_), 0);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        // The root's properties tell when the active window and the stacking order change.
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        gc_ = xcb_generate_id(c_);
        xcb_create_gc(c_, gc_, root_, 0, nullptr);
    }
    ~OverlayClient() { xcb_disconnect(c_); }
    OverlayClient(const OverlayClient&) = delete;
    OverlayClient& operator=(const OverlayClient&) = delete;

    xcb_connection_t* raw() const { return c_; }
    xcb_window_t root() const { return root_; }

    // An unmapped top-level window with the title, whose structure and property events come here.
    xcb_window_t create(const std::string& title, bool override_redirect = false) {
        const xcb_window_t window = xcb_generate_id(c_);
        const std::uint32_t values[] = {
            0xffffff, override_redirect ? 1U : 0U,
            XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, root_, 0, 0, 50, 50, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        set_title(window, title);
        xcb_flush(c_);
        return window;
    }

    // Maps an ordinary window and returns once the window manager shows it.
    void show(xcb_window_t window, const std::string& title) {
        xcb_map_window(c_, window);
        xcb_flush(c_);
        EXPECT_EQ(std::stoull(checked_output("xdotool search --sync --onlyvisible --name '^" +
                                             title + "$' | head -n 1")),
                  window);
    }

    void set_title(xcb_window_t window, const std::string& title) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(title.size()), title.data());
    }

    // Paints the window, as an overlay's drawing would; counts the paints.
    void paint(xcb_window_t window) {
        ++paints;
        const std::uint32_t colour = 0x3366cc;
        xcb_change_gc(c_, gc_, XCB_GC_FOREGROUND, &colour);
        const xcb_rectangle_t all{0, 0, 32767, 32767};
        xcb_poly_fill_rectangle(c_, window, gc_, 1, &all);
    }

    // Reads the server's events until the condition holds (true) or the witnesses' patience
    // runs out (false). Every change the condition looks at brings an event here.
    bool wait_until(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + test::kWitnessPatience;
        while (!condition()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return false;
            }
            if (!drain()) {
                pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
                ::poll(&fd, 1, static_cast<int>(left.count()));
                drain();
            }
        }
        return true;
    }

    // Waits until the window manager has handled every request sent before this call: it
    // answers a new title with the visible name it shows, in order with what came before.
    bool wait_for_window_manager(xcb_window_t window) {
        const std::string title = "barrier " + std::to_string(++barriers_);
        set_title(window, title);
        xcb_flush(c_);
        return wait_until([&] { return text(window, "_NET_WM_VISIBLE_NAME") == title; });
    }

    // Asks the window manager to add a state to a window, as any client may.
    void ask_state(xcb_window_t window, const std::string& state) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom("_NET_WM_STATE");
        message.data.data32[0] = 1;
        message.data.data32[1] = atom(state);
        message.data.data32[3] = 1;
        xcb_send_event(c_, 0, root_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(c_);
    }

    xcb_atom_t atom(const std::string& name) const {
        ReplyPtr<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(
                c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(name.size()), name.data()),
                nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }
    std::vector<std::uint32_t> cardinals(xcb_window_t window, const std::string& name) const {
        auto value = read_property(c_, window, atom(name));
        return value ? value->cardinals() : std::vector<std::uint32_t>{};
    }
    std::optional<std::string> text(xcb_window_t window, const std::string& name) const {
        auto value = read_property(c_, window, atom(name));
        return value ? std::optional<std::string>(value->text()) : std::nullopt;
    }
    std::uint8_t map_state(xcb_window_t window) const {
        ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr),
            &std::free);
        return attributes ? attributes->map_state : std::uint8_t{XCB_MAP_STATE_UNMAPPED};
    }
    // The window that has the X input focus.
    xcb_window_t focus() const {
        ReplyPtr<xcb_get_input_focus_reply_t> reply(
            xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr), &std::free);
        return reply ? reply->focus : xcb_window_t{XCB_WINDOW_NONE};
    }
    // The top-level windows of the root from bottom to top (frames and override-redirect
    // windows included).
    std::vector<xcb_window_t> stacking() const {
        ReplyPtr<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr), &std::free);
        if (!tree) {
            return {};
        }
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        return {children, children + xcb_query_tree_children_length(tree.get())};
    }
    // The root's child that holds `window` (its frame, or the window itself).
    xcb_window_t top_level_of(xcb_window_t window) const {
        for (;;) {
            ReplyPtr<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr), &std::free);
            if (!tree || tree->parent == root_ || tree->parent == XCB_WINDOW_NONE) {
                return window;
            }
            window = tree->parent;
        }
    }
    // Whether `upper` lies above `lower` in the root's stacking order.
    bool stacked_above(xcb_window_t upper, xcb_window_t lower) const {
        const std::vector<xcb_window_t> order = stacking();
        const auto a = std::find(order.begin(), order.end(), top_level_of(upper));
        const auto b = std::find(order.begin(), order.end(), top_level_of(lower));
        return a != order.end() && b != order.end() && a > b;
    }

    int paints = 0;

private:
    // Takes every queued event; whether there was one.
    bool drain() {
        bool any = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
            std::free(event);
            any = true;
        }
        return any;
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_gcontext_t gc_ = 0;
    int barriers_ = 0;
};

// What xdotool says of a window's rectangle, as x,y,width,height.
std::string witnessed_geometry(xcb_window_t window) {
    std::istringstream lines(
        checked_output("xdotool getwindowgeometry --shell " + std::to_string(window)));
    std::string line;
    std::string x;
    std::string y;
    std::string w;
    std::string h;
    while (std::getline(lines, line)) {
        const std::string value = line.substr(line.find('=') + 1);
        if (line.starts_with("X="))
            x = value;
        if (line.starts_with("Y="))
            y = value;
        if (line.starts_with("WIDTH="))
            w = value;
        if (line.starts_with("HEIGHT="))
            h = value;
    }
    return x + "," + y + "," + w + "," + h;
}

// Whether another client (xdotool) comes to see the window at `expected`: the server takes the
// requests of different clients in no set order, so what ours asked for shows a moment later.
::testing::AssertionResult comes_to_show_at(xcb_window_t window, const std::string& expected) {
    std::string seen;
    if (test::poll_until([&] {
            seen = witnessed_geometry(window);
            return seen == expected;
        }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "seen at " << seen << ", not " << expected;
}

std::string hex(xcb_window_t window) {
    std::ostringstream out;
    out << "0x" << std::hex << window;
    return out.str();
}

// The user's application (an xterm with the focus) and the program's owner window beside it.
class X11OverlayPlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xterm_.ready()) << xterm_.error();
        owner_ = client_.create("Overlay owner");
        client_.show(owner_, "Overlay owner");
        test::run("xdotool windowactivate --sync " + xterm_.window_text());
        ASSERT_TRUE(client_.wait_until([&] { return active() == xterm_.window(); }));
    }

    std::uint64_t active() const {
        const auto active = client_.cardinals(client_.root(), "_NET_ACTIVE_WINDOW");
        return active.empty() ? 0 : active.front();
    }
    // Whether the xterm still has the focus: the active window and the X focus inside it.
    bool xterm_keeps_focus() const {
        return active() == xterm_.window() &&
               client_.top_level_of(client_.focus()) == client_.top_level_of(xterm_.window());
    }
    X11OverlayWindow overlay_for(xcb_window_t window) {
        return X11OverlayWindow(client_.raw(), window, [this, window] { client_.paint(window); });
    }
    OverlayPlacement at(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                        bool show) const {
        return {.owner = owner_, .x = x, .y = y, .width = w, .height = h, .show = show};
    }
    bool has_state(xcb_window_t window, const std::string& state) const {
        const auto states = client_.cardinals(window, "_NET_WM_STATE");
        return std::find(states.begin(), states.end(), client_.atom(state)) != states.end();
    }

    test::CheckedXterm xterm_{{.klass = "QmOverlayUser", .geometry = "120x40"}};
    OverlayClient client_;
    xcb_window_t owner_ = XCB_WINDOW_NONE;
};

TEST_F(X11OverlayPlacementTest, AHiddenOverlayIsPlacedOwnedAndStyledThenShownAboveWithoutFocus) {
    const xcb_window_t window = client_.create("Overlay");
    X11OverlayWindow overlay = overlay_for(window);

    // Without the show flag: styled, owned, placed and drawn, still not on screen.
    ASSERT_TRUE(place_overlay_window(at(300, 200, 240, 60, false), overlay, false));
    EXPECT_EQ(client_.map_state(window), XCB_MAP_STATE_UNMAPPED);
    EXPECT_EQ(client_.paints, 1);
    EXPECT_TRUE(comes_to_show_at(window, "300,200,240,60"));
    EXPECT_NE(checked_output("xprop -id " + hex(window) + " WM_TRANSIENT_FOR").find(hex(owner_)),
              std::string::npos);
    EXPECT_EQ(client_.cardinals(window, "WM_HINTS").at(1), 0U) << "the input hint is false";
    EXPECT_NE(checked_output("xprop -id " + hex(window) + " _NET_WM_WINDOW_TYPE")
                  .find("_NET_WM_WINDOW_TYPE_UTILITY"),
              std::string::npos);

    // With it: shown where it was told, above the user's window, which keeps the focus.
    ASSERT_TRUE(place_overlay_window(at(300, 200, 240, 60, true), overlay, false));
    ASSERT_TRUE(client_.wait_until([&] { return overlay.is_visible(); }));
    ASSERT_TRUE(client_.wait_for_window_manager(window));
    EXPECT_EQ(client_.paints, 2);
    EXPECT_TRUE(comes_to_show_at(window, "300,200,240,60"));
    EXPECT_EQ(overlay.window_rect(), (PixelRect{300, 200, 540, 260}));
    EXPECT_TRUE(has_state(window, "_NET_WM_STATE_ABOVE"));
    EXPECT_TRUE(has_state(window, "_NET_WM_STATE_SKIP_TASKBAR"));
    EXPECT_TRUE(client_.stacked_above(window, xterm_.window()));
    EXPECT_TRUE(client_.stacked_above(window, owner_));
    EXPECT_NE(checked_output("xprop -id " + hex(window) + " WM_TRANSIENT_FOR").find(hex(owner_)),
              std::string::npos);
    EXPECT_TRUE(xterm_keeps_focus());
}

TEST_F(X11OverlayPlacementTest, AVisibleOverlayMovesResizesAndComesBackOnTopWithoutFocus) {
    const xcb_window_t window = client_.create("Overlay");
    X11OverlayWindow overlay = overlay_for(window);
    ASSERT_TRUE(place_overlay_window(at(300, 200, 240, 60, true), overlay, false));
    ASSERT_TRUE(client_.wait_until([&] { return overlay.is_visible(); }));
    const int shown_paints = client_.paints;

    // Moved at the same size: not drawn again.
    ASSERT_TRUE(place_overlay_window(at(320, 240, 240, 60, false), overlay, false));
    ASSERT_TRUE(client_.wait_until([&] {
        return overlay.window_rect() == PixelRect{320, 240, 560, 300};
    }));
    EXPECT_EQ(client_.paints, shown_paints);

    // Resized: drawn at the new size.
    ASSERT_TRUE(place_overlay_window(at(320, 240, 300, 80, false), overlay, false));
    ASSERT_TRUE(client_.wait_until([&] {
        return overlay.window_rect() == PixelRect{320, 240, 620, 320};
    }));
    EXPECT_EQ(client_.paints, shown_paints + 1);
    EXPECT_TRUE(comes_to_show_at(window, "320,240,300,80"));

    // Raised by the user, an ordinary window stays under the overlay's band.
    test::run("xdotool windowraise " + xterm_.window_text());
    ASSERT_TRUE(client_.wait_for_window_manager(window));
    EXPECT_TRUE(client_.stacked_above(window, xterm_.window()));

    // A window of the same band raised over the overlay: the same placement puts the overlay
    // back on top, and the user's application keeps the focus.
    client_.ask_state(xterm_.window(), "_NET_WM_STATE_ABOVE");
    test::run("xdotool windowraise " + xterm_.window_text());
    ASSERT_TRUE(client_.wait_until([&] { return client_.stacked_above(xterm_.window(), window); }));
    ASSERT_TRUE(place_overlay_window(at(320, 240, 300, 80, true), overlay, false));
    ASSERT_TRUE(client_.wait_until([&] { return client_.stacked_above(window, xterm_.window()); }));
    ASSERT_TRUE(client_.wait_for_window_manager(window));
    EXPECT_EQ(client_.paints, shown_paints + 1);
    EXPECT_TRUE(xterm_keeps_focus());
}

TEST_F(X11OverlayPlacementTest, ATransientOfTheFocusedOwnerDoesNotTakeItsFocus) {
    test::run("xdotool windowactivate --sync " + std::to_string(owner_));
    ASSERT_TRUE(client_.wait_until([&] { return active() == owner_; }));
    const xcb_window_t window = client_.create("Overlay");
    X11OverlayWindow overlay = overlay_for(window);

    ASSERT_TRUE(place_overlay_window(at(120, 120, 200, 50, true), overlay, false));
    ASSERT_TRUE(client_.wait_until([&] { return overlay.is_visible(); }));
    ASSERT_TRUE(client_.wait_for_window_manager(window));
    EXPECT_EQ(active(), owner_);
    EXPECT_NE(client_.focus(), window);
    EXPECT_TRUE(client_.stacked_above(window, owner_));
}

TEST_F(X11OverlayPlacementTest, AnOverrideRedirectOverlayIsShownOnTopAtItsRectangle) {
    const xcb_window_t window = client_.create("Unmanaged overlay", true);
    X11OverlayWindow overlay = overlay_for(window);

    ASSERT_TRUE(place_overlay_window(at(40, 30, 220, 90, true), overlay, false));
    ASSERT_TRUE(client_.wait_until([&] { return overlay.is_visible(); }));
    EXPECT_EQ(overlay.window_rect(), (PixelRect{40, 30, 260, 120}));
    EXPECT_TRUE(client_.stacked_above(window, xterm_.window()));
    EXPECT_TRUE(xterm_keeps_focus());
}

TEST_F(X11OverlayPlacementTest, AForeignOwnerOrAnEmptySizeIsRefusedAndTheOverlayUntouched) {
    const xcb_window_t window = client_.create("Overlay");
    X11OverlayWindow overlay = overlay_for(window);
    // A window of another connection of this same process: another thread's window.
    OverlayClient other_thread;
    const xcb_window_t foreign = other_thread.create("Other thread's window");

    struct Case {
        const char* what;
        OverlayPlacement placement;
    };
    const Case cases[] = {
        {"zero width", at(10, 10, 0, 40, true)},
        {"negative height", at(10, 10, 40, -3, true)},
        {"owner of another thread", {foreign, 10, 10, 40, 40, true}},
        {"owner of another program", {xterm_.window(), 10, 10, 40, 40, true}},
        {"owner that was destroyed", {0, 10, 10, 40, 40, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto placed = place_overlay_window(c.placement, overlay, false);
        ASSERT_FALSE(placed);
        EXPECT_EQ(placed.error(), kInvalid);
    }
    const xcb_window_t gone = client_.create("Destroyed owner");
    xcb_destroy_window(client_.raw(), gone);
    const auto placed = place_overlay_window(
        {.owner = gone, .x = 10, .y = 10, .width = 40, .height = 40, .show = true}, overlay, false);
    ASSERT_FALSE(placed);
    EXPECT_EQ(placed.error(), kInvalid);

    EXPECT_EQ(client_.map_state(window), XCB_MAP_STATE_UNMAPPED);
    EXPECT_EQ(overlay.window_rect(), (PixelRect{0, 0, 50, 50}));
    EXPECT_FALSE(client_.text(window, "WM_TRANSIENT_FOR").has_value());
    EXPECT_FALSE(client_.text(window, "_NET_WM_WINDOW_TYPE").has_value());
    EXPECT_EQ(client_.paints, 0);
}

TEST_F(X11OverlayPlacementTest, ARectangleBeyondXCoordinatesIsAnErrorNotAWrappedPlacement) {
    const xcb_window_t window = client_.create("Overlay");
    X11OverlayWindow overlay = overlay_for(window);

    const auto placed = place_overlay_window(at(40000, 10, 100, 40, true), overlay, false);
    ASSERT_FALSE(placed);
    EXPECT_EQ(placed.error(), "The overlay rectangle does not fit the X server's coordinates.");
    EXPECT_EQ(client_.map_state(window), XCB_MAP_STATE_UNMAPPED);
    EXPECT_EQ(overlay.window_rect(), (PixelRect{0, 0, 50, 50}));
    EXPECT_EQ(client_.paints, 0);
}

}  // namespace
}  // namespace qm::platform::x11
