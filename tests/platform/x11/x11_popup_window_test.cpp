// The popup window on a real server (scripts/with-xvfb: Xvfb with openbox, no compositing
// manager, so the window is opaque there). The test's own client watches what the server holds
// about the window, makes windows of its own and sends input through XTEST; xdotool clicks and
// turns the wheel as a user would, and an xterm holds the focus as a witness.
#include <gtest/gtest.h>
#include <unistd.h>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_popup_window.h"
#include "platform/x11/xcb_reply.h"
#include "tests/support/x11_witness_checks.h"

namespace qm::platform::x11 {
namespace {

using Clock = std::chrono::steady_clock;
using Kind = PopupEvent::Kind;
using test::checked_output;
using test::poll_until;

constexpr std::string_view kClass = "QmPopupWindowTest";
constexpr std::string_view kTitle = "Popup window under test";

std::unique_ptr<PopupWindow> open_popup() {
    auto popup = open_x11_popup_window("", {std::string(kClass), std::string(kTitle)});
    EXPECT_TRUE(popup.has_value()) << popup.error();
    return popup ? std::move(*popup) : nullptr;
}

// The next event that is not a motion, waiting at most the patience of the witnesses (which
// only ends a failing test).
PopupEvent next_event(PopupWindow& popup) {
    const auto deadline = Clock::now() + test::kWitnessPatience;
    while (true) {
        PopupEvent event = popup.wait(deadline);
        if (event.kind != Kind::motion) {
            return event;
        }
    }
}

// The test's own client on the server.
class Observer {
public:
    Observer() : c_(xcb_connect(nullptr, nullptr)) {
        EXPECT_EQ(xcb_connection_has_error(c_), 0);
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    }
    ~Observer() { xcb_disconnect(c_); }
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;

    xcb_connection_t* raw() const { return c_; }
    xcb_window_t root() const { return screen_->root; }
    const xcb_screen_t& screen() const { return *screen_; }

    // A round trip: the server has carried out every request this client sent before it.
    void sync() const {
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }

    xcb_atom_t atom(std::string_view name) const {
        ReplyPtr<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(
                c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(name.size()), name.data()),
                nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }
    std::optional<PropertyValue> property(WindowId window, std::string_view name) const {
        return read_property(c_, static_cast<xcb_window_t>(window), atom(name));
    }
    ReplyPtr<xcb_get_window_attributes_reply_t> attributes(WindowId window) const {
        return {xcb_get_window_attributes_reply(
                    c_, xcb_get_window_attributes(c_, static_cast<xcb_window_t>(window)), nullptr),
                &std::free};
    }
    bool viewable(WindowId window) const {
        auto reply = attributes(window);
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    }
    // The window's area on the screen.
    std::optional<PixelRect> rect(WindowId window) const {
        const auto id = static_cast<xcb_window_t>(window);
        ReplyPtr<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(c_, xcb_get_geometry(c_, id), nullptr), &std::free);
        ReplyPtr<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, id, root(), 0, 0),
                                            nullptr),
            &std::free);
        if (!geometry || !origin) {
            return std::nullopt;
        }
        return PixelRect{origin->dst_x, origin->dst_y, origin->dst_x + geometry->width,
                         origin->dst_y + geometry->height};
    }
    xcb_window_t focus() const {
        ReplyPtr<xcb_get_input_focus_reply_t> reply(
            xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr), &std::free);
        return reply ? reply->focus : xcb_window_t{XCB_NONE};
    }
    // The children of the root, bottom first.
    std::vector<xcb_window_t> stacking() const {
        ReplyPtr<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c_, xcb_query_tree(c_, root()), nullptr), &std::free);
        if (!tree) {
            return {};
        }
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        return {children, children + xcb_query_tree_children_length(tree.get())};
    }
    // The child of the root that holds the window (its window manager frame, or itself).
    xcb_window_t top_of(xcb_window_t window) const {
        while (true) {
            ReplyPtr<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr), &std::free);
            if (!tree || tree->parent == root() || tree->parent == XCB_NONE) {
                return window;
            }
            window = tree->parent;
        }
    }

    // A black override-redirect window of ours (the window manager leaves it where it is).
    xcb_window_t make_window(const PixelRect& rect, xcb_window_t parent = XCB_NONE) const {
        const xcb_window_t window = xcb_generate_id(c_);
        const std::uint32_t values[] = {screen_->black_pixel, 1};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, parent == XCB_NONE ? root() : parent,
                          static_cast<std::int16_t>(rect.left), static_cast<std::int16_t>(rect.top),
                          static_cast<std::uint16_t>(rect.right - rect.left),
                          static_cast<std::uint16_t>(rect.bottom - rect.top), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c_, window);
        sync();
        return window;
    }

    // Input as from a device, handled by the server when the call returns.
    void move_pointer(std::int32_t x, std::int32_t y) const {
        xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root(),
                            static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0);
        sync();
    }
    void button(std::uint8_t button, bool press) const {
        xcb_test_fake_input(c_, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, button,
                            XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
    }

    // The red, green and blue of the screen's pixels in the rectangle, row by row (the screen
    // has a 24-bit visual with 32-bit pixels, stored least significant byte first).
    std::vector<std::uint32_t> screen_pixels(const PixelRect& rect) const {
        ReplyPtr<xcb_get_image_reply_t> image(
            xcb_get_image_reply(
                c_,
                xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root(),
                              static_cast<std::int16_t>(rect.left),
                              static_cast<std::int16_t>(rect.top),
                              static_cast<std::uint16_t>(rect.right - rect.left),
                              static_cast<std::uint16_t>(rect.bottom - rect.top), ~0u),
                nullptr),
            &std::free);
        std::vector<std::uint32_t> pixels;
        if (!image) {
            return pixels;
        }
        const std::uint8_t* data = xcb_get_image_data(image.get());
        const auto count = static_cast<std::size_t>(xcb_get_image_data_length(image.get())) / 4;
        for (std::size_t i = 0; i < count; ++i) {
            pixels.push_back(data[i * 4] | data[i * 4 + 1] << 8 | data[i * 4 + 2] << 16);
        }
        return pixels;
    }

private:
    xcb_connection_t* c_;
    const xcb_screen_t* screen_ = nullptr;
};

// A popup shown at `bounds`, once the observer sees it viewable; null (with the failure) when it
// could not be opened, placed or shown.
std::unique_ptr<PopupWindow> shown_popup(const PixelRect& bounds, Observer& observer) {
    auto popup = open_popup();
    if (!popup || !popup->set_bounds(bounds) || !popup->show()) {
        ADD_FAILURE() << "the popup was not opened, placed and shown";
        return nullptr;
    }
    if (!poll_until([&] { return observer.viewable(popup->id()); })) {
        ADD_FAILURE() << "the popup never became viewable";
        return nullptr;
    }
    return popup;
}

// BGRA pixels of a pattern that tells every pixel of a row and every row apart, as the caller
// gives them (rows `stride` bytes apart, half transparent), and the red, green and blue the
// screen shows for them.
struct Pattern {
    std::int32_t width;
    std::int32_t height;
    std::size_t stride;
    std::vector<std::uint8_t> bytes;

    Pattern(std::int32_t w, std::int32_t h, std::size_t padding = 0)
        : width(w),
          height(h),
          stride(static_cast<std::size_t>(w) * 4 + padding),
          bytes(stride * static_cast<std::size_t>(h), 0xee) {
        for (std::int32_t y = 0; y < h; ++y) {
            for (std::int32_t x = 0; x < w; ++x) {
                const std::uint32_t rgb = expected(x, y);
                std::uint8_t* pixel = bytes.data() + stride * static_cast<std::size_t>(y) + x * 4;
                pixel[0] = rgb & 0xff;
                pixel[1] = (rgb >> 8) & 0xff;
                pixel[2] = (rgb >> 16) & 0xff;
                pixel[3] = 0x80;
            }
        }
    }
    static std::uint32_t expected(std::int32_t x, std::int32_t y) {
        return static_cast<std::uint32_t>(x & 0xff) | static_cast<std::uint32_t>(y & 0xff) << 8 |
               static_cast<std::uint32_t>(((y >> 8) * 16 + 3) & 0xff) << 16;
    }
    // The expected screen pixels of the pattern's rows [first, first + rows), whole.
    std::vector<std::uint32_t> rows(std::int32_t first, std::int32_t count) const {
        std::vector<std::uint32_t> pixels;
        for (std::int32_t y = first; y < first + count; ++y) {
            for (std::int32_t x = 0; x < width; ++x) {
                pixels.push_back(expected(x, y));
            }
        }
        return pixels;
    }
    Expected<void, std::string> present_on(PopupWindow& popup) const {
        return popup.present(width, height, bytes, stride);
    }
};

TEST(X11PopupWindow, OpensAnUnmappedOverrideRedirectTooltipFoundByClassAndTitle) {
    auto popup = open_popup();
    ASSERT_TRUE(popup);
    const std::string id = std::to_string(popup->id());
    for (const std::string& search :
         {"--class '^" + std::string(kClass) + "$'", "--classname '^" + std::string(kClass) + "$'",
          "--name '^" + std::string(kTitle) + "$'"}) {
        EXPECT_EQ(checked_output("xdotool search " + search), id + "\n") << search;
    }

    Observer observer;
    auto attributes = observer.attributes(popup->id());
    ASSERT_TRUE(attributes);
    EXPECT_TRUE(attributes->override_redirect);
    EXPECT_EQ(attributes->map_state, XCB_MAP_STATE_UNMAPPED);
    EXPECT_FALSE(popup->visible());
    EXPECT_EQ(observer.rect(popup->id()), (PixelRect{0, 0, 1, 1}));
    // Xvfb runs no compositing manager.
    EXPECT_FALSE(popup->translucent());

    const std::string klass = std::string(kClass) + '\0' + std::string(kClass) + '\0';
    EXPECT_EQ(observer.property(popup->id(), "WM_CLASS").value_or(PropertyValue{}).text(), klass);
    EXPECT_EQ(observer.property(popup->id(), "_NET_WM_NAME").value_or(PropertyValue{}).text(),
              kTitle);
    EXPECT_EQ(
        observer.property(popup->id(), "_NET_WM_WINDOW_TYPE").value_or(PropertyValue{}).cardinals(),
        std::vector<std::uint32_t>{observer.atom("_NET_WM_WINDOW_TYPE_TOOLTIP")});
    EXPECT_EQ(observer.property(popup->id(), "_NET_WM_PID").value_or(PropertyValue{}).cardinals(),
              std::vector<std::uint32_t>{static_cast<std::uint32_t>(::getpid())});
    // The input hint is set and says no input.
    const auto hints =
        observer.property(popup->id(), "WM_HINTS").value_or(PropertyValue{}).cardinals();
    ASSERT_GE(hints.size(), 2u);
    EXPECT_EQ(hints[0] & 1u, 1u);
    EXPECT_EQ(hints[1], 0u);
}

// Shown over an active terminal, the popup maps above it while the terminal keeps the focus,
// a click on it too; before any pixels are presented it asks for them with an expose.
TEST(X11PopupWindow, ShowMapsItAboveTheOthersAndLeavesTheFocusAlone) {
    test::CheckedXterm xterm({.klass = "QmPopupFocusWitness", .geometry = "60x10"});
    ASSERT_TRUE(xterm.ready());
    Observer observer;
    const xcb_window_t focused = observer.focus();
    const auto active = observer.property(observer.root(), "_NET_ACTIVE_WINDOW");
    ASSERT_NE(focused, XCB_NONE);
    const auto terminal = observer.rect(xterm.window());
    ASSERT_TRUE(terminal);

    auto popup = open_popup();
    ASSERT_TRUE(popup);
    const PixelRect bounds{terminal->left + 10, terminal->top + 10, terminal->left + 110,
                           terminal->top + 60};
    ASSERT_TRUE(popup->set_bounds(bounds));
    ASSERT_TRUE(popup->show());
    EXPECT_TRUE(popup->visible());
    ASSERT_TRUE(poll_until([&] { return observer.viewable(popup->id()); }));
    EXPECT_EQ(next_event(*popup).kind, Kind::expose);

    const auto stack = observer.stacking();
    const auto popup_at = std::find(stack.begin(), stack.end(), popup->id());
    const auto terminal_at = std::find(stack.begin(), stack.end(),
                                       observer.top_of(static_cast<xcb_window_t>(xterm.window())));
    ASSERT_NE(popup_at, stack.end());
    ASSERT_NE(terminal_at, stack.end());
    EXPECT_GT(popup_at, terminal_at);

    observer.move_pointer(0, 0);
    test::run("xdotool mousemove --sync " + std::to_string(bounds.left + 20) + " " +
              std::to_string(bounds.top + 20) + " click 1");
    EXPECT_EQ(next_event(*popup).kind, Kind::button_press);
    EXPECT_EQ(next_event(*popup).kind, Kind::button_release);
    observer.sync();
    EXPECT_EQ(observer.focus(), focused);
    EXPECT_EQ(
        observer.property(observer.root(), "_NET_ACTIVE_WINDOW").value_or(PropertyValue{}).bytes,
        active.value_or(PropertyValue{}).bytes);

    popup->hide();
    EXPECT_FALSE(popup->visible());
    EXPECT_TRUE(poll_until([&] { return !observer.viewable(popup->id()); }));
}

// The pixels reach the screen as given (rows apart by their stride, alpha dropped on the opaque
// visual), and an exposure is answered from them without the caller.
TEST(X11PopupWindow, PresentShowsThePixelsAndExposuresRestoreThem) {
    auto popup = open_popup();
    ASSERT_TRUE(popup);
    Observer observer;
    const PixelRect bounds{100, 100, 164, 148};
    const Pattern pattern(64, 48, 12);
    ASSERT_TRUE(popup->set_bounds(bounds));
    ASSERT_TRUE(popup->show());
    ASSERT_TRUE(pattern.present_on(*popup));
    const auto shown = pattern.rows(0, 48);
    EXPECT_TRUE(poll_until([&] { return observer.screen_pixels(bounds) == shown; }));

    // A window of ours over it and gone again leaves its black behind until the popup repaints.
    const xcb_window_t cover = observer.make_window({90, 90, 150, 140});
    xcb_destroy_window(observer.raw(), cover);
    observer.sync();
    EXPECT_TRUE(poll_until([&] {
        popup->wait(Clock::now());
        return observer.screen_pixels(bounds) == shown;
    }));
}

// While a compositing manager runs (here the test's client owns its selection) the window has
// a 32-bit visual and keeps the alpha of the pixels.
TEST(X11PopupWindow, WithACompositingManagerTheWindowKeepsTheAlpha) {
    Observer observer;
    const xcb_window_t manager = observer.make_window({-10, -10, -9, -9});
    xcb_set_selection_owner(observer.raw(), manager, observer.atom("_NET_WM_CM_S0"),
                            XCB_CURRENT_TIME);
    observer.sync();

    auto popup = open_popup();
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->translucent());
    const PixelRect bounds{100, 100, 132, 124};
    const Pattern pattern(32, 24);
    ASSERT_TRUE(popup->set_bounds(bounds));
    ASSERT_TRUE(popup->show());
    ASSERT_TRUE(pattern.present_on(*popup));
    const auto window_bytes = [&] {
        ReplyPtr<xcb_get_image_reply_t> image(
            xcb_get_image_reply(
                observer.raw(),
                xcb_get_image(observer.raw(), XCB_IMAGE_FORMAT_Z_PIXMAP,
                              static_cast<xcb_window_t>(popup->id()), 0, 0, 32, 24, ~0u),
                nullptr),
            &std::free);
        if (!image || image->depth != 32) {
            return std::vector<std::uint8_t>{};
        }
        const std::uint8_t* data = xcb_get_image_data(image.get());
        return std::vector<std::uint8_t>(data, data + xcb_get_image_data_length(image.get()));
    };
    EXPECT_TRUE(poll_until([&] { return window_bytes() == pattern.bytes; }));
}

TEST(X11PopupWindow, PresentRefusesPixelsThatDoNotFillTheirRows) {
    auto popup = open_popup();
    ASSERT_TRUE(popup);
    const std::vector<std::uint8_t> bytes(16 * 4 * 4);
    struct Case {
        std::int32_t width;
        std::int32_t height;
        std::size_t size;
        std::size_t stride;
    };
    for (const Case& c : {Case{0, 4, bytes.size(), 64}, Case{16, 0, bytes.size(), 64},
                          Case{16, 4, bytes.size(), 60}, Case{16, 4, bytes.size() - 1, 64},
                          Case{40000, 1, bytes.size(), 160000}}) {
        const auto presented =
            popup->present(c.width, c.height, std::span(bytes).first(c.size), c.stride);
        EXPECT_FALSE(presented) << c.width << "x" << c.height << " in " << c.size << " bytes";
    }
    EXPECT_TRUE(popup->present(16, 4, bytes, 64));
}

// More pixels than one request may carry are split by rows; the rows on both sides of the
// split land where they belong. The window reaches above the screen so that the split shows.
TEST(X11PopupWindow, PresentSplitsImagesLargerThanOneRequest) {
    Observer observer;
    const std::int32_t width = observer.screen().width_in_pixels;
    const std::size_t limit = std::size_t{xcb_get_maximum_request_length(observer.raw())} * 4;
    const auto per_request =
        static_cast<std::int32_t>((limit - sizeof(xcb_put_image_request_t)) / (width * 4));
    ASSERT_LT(per_request + 300, 32767) << "the server takes requests too large to split here";
    const Pattern pattern(width, per_request + 300);
    const std::int32_t hidden = per_request - 200;

    auto popup = open_popup();
    ASSERT_TRUE(popup);
    ASSERT_TRUE(popup->set_bounds({0, -hidden, width, pattern.height - hidden}));
    ASSERT_TRUE(popup->show());
    ASSERT_TRUE(pattern.present_on(*popup));
    // Screen rows 150..250 show the last 50 rows of the first request and the first 50 of the
    // second.
    const auto expected = pattern.rows(hidden + 150, 100);
    EXPECT_TRUE(poll_until([&] {
        return observer.screen_pixels({0, 150, width, 250}) == expected;
    }));
}

TEST(X11PopupWindow, SetBoundsMovesAndSizesItAndRefusesEmptyOrHugeRectangles) {
    auto popup = open_popup();
    ASSERT_TRUE(popup);
    Observer observer;
    const PixelRect bounds{200, 150, 300, 230};
    ASSERT_TRUE(popup->set_bounds(bounds));
    EXPECT_TRUE(poll_until([&] { return observer.rect(popup->id()) == bounds; }));
    EXPECT_EQ(popup->window_rect(popup->id()), bounds);

    for (const PixelRect& refused :
         {PixelRect{10, 10, 10, 20}, PixelRect{10, 10, 5, 20}, PixelRect{10, 20, 30, 20},
          PixelRect{0, 0, 40000, 10}, PixelRect{-40000, 0, -39000, 10}}) {
        EXPECT_FALSE(popup->set_bounds(refused))
            << refused.left << "," << refused.top << "," << refused.right << "," << refused.bottom;
    }
    observer.sync();
    EXPECT_EQ(popup->window_rect(popup->id()), bounds);
}

// Messages posted on another thread wake the wait and come out in order, and before the
// server's events that were already there.
TEST(X11PopupWindow, PostedMessagesWakeTheWaitInOrderBeforeServerEvents) {
    auto popup = open_popup();
    ASSERT_TRUE(popup);
    std::thread poster([port = popup->port()] {
        for (std::uint32_t message : {7u, 8u, 9u}) {
            EXPECT_TRUE(port->post(message));
        }
    });
    for (std::uint32_t message : {7u, 8u, 9u}) {
        const PopupEvent event = popup->wait(Clock::now() + test::kWitnessPatience);
        EXPECT_EQ(event.kind, Kind::posted);
        EXPECT_EQ(event.message, message);
    }
    poster.join();

    // The press lands on the popup only once the server has mapped it: the map request went
    // out on the popup's own connection, which the server may serve after the observer's input.
    Observer observer;
    ASSERT_TRUE(popup->set_bounds({400, 300, 500, 360}));
    ASSERT_TRUE(popup->show());
    ASSERT_TRUE(poll_until([&] { return observer.viewable(popup->id()); }));
    observer.move_pointer(410, 310);
    observer.button(1, true);
    observer.button(1, false);
    // A round trip of the popup's own: the press has reached its connection by its answer.
    ASSERT_TRUE(popup->pointer());
    ASSERT_TRUE(popup->port()->post(5));
    const PopupEvent first = next_event(*popup);
    EXPECT_EQ(first.kind, Kind::posted);
    EXPECT_EQ(first.message, 5u);
    PopupEvent event = next_event(*popup);
    while (event.kind == Kind::expose) {
        event = next_event(*popup);
    }
    EXPECT_EQ(event.kind, Kind::button_press);
}

TEST(X11PopupWindow, WaitEndsWithTimeoutAtTheDeadline) {
    auto popup = open_popup();
    ASSERT_TRUE(popup);
    for (const auto offset : {std::chrono::milliseconds(-1000), std::chrono::milliseconds(0),
                              std::chrono::milliseconds(30)}) {
        const auto deadline = Clock::now() + offset;
        EXPECT_EQ(popup->wait(deadline).kind, Kind::timeout) << offset.count();
        EXPECT_GE(Clock::now(), deadline) << offset.count();
    }
}

// xdotool's clicks and wheel turns come at the client point; the horizontal wheel (6, 7) is
// dropped.
TEST(X11PopupWindow, ClicksAndWheelTurnsComeAtTheirClientPoint) {
    Observer observer;
    auto popup = shown_popup({300, 200, 420, 280}, observer);
    ASSERT_TRUE(popup);
    // Away first: xdotool's --sync waits for the pointer to move.
    observer.move_pointer(0, 0);
    test::run("xdotool mousemove --sync 330 250 click 1 click 4 click 5 click 6 click 7 click 3");

    struct Seen {
        Kind kind;
        std::uint8_t button;
        std::int32_t wheel_delta;
        bool operator==(const Seen&) const = default;
    };
    const std::vector<Seen> expected = {{Kind::button_press, 1, 0}, {Kind::button_release, 1, 0},
                                        {Kind::wheel, 0, 120},      {Kind::wheel, 0, -120},
                                        {Kind::button_press, 3, 0}, {Kind::button_release, 3, 0}};
    std::vector<Seen> seen;
    while (seen.size() < expected.size()) {
        const PopupEvent event = next_event(*popup);
        if (event.kind == Kind::expose) {
            continue;
        }
        ASSERT_NE(event.kind, Kind::timeout);
        seen.push_back({event.kind, event.button, event.wheel_delta});
        EXPECT_EQ(event.x, 30);
        EXPECT_EQ(event.y, 50);
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(seen[i].kind, expected[i].kind) << i;
        EXPECT_EQ(seen[i].button, expected[i].button) << i;
        EXPECT_EQ(seen[i].wheel_delta, expected[i].wheel_delta) << i;
    }
}

// Another client's grab taking the pointer from over the popup cancels what the pointer does
// there; the popup sees nothing of the pointer until the grab ends.
TEST(X11PopupWindow, AGrabByAnotherClientCancelsThePointer) {
    Observer observer;
    auto popup = shown_popup({300, 200, 420, 280}, observer);
    ASSERT_TRUE(popup);
    observer.move_pointer(310, 210);

    ReplyPtr<xcb_grab_pointer_reply_t> grab(
        xcb_grab_pointer_reply(
            observer.raw(),
            xcb_grab_pointer(observer.raw(), 0, observer.root(), 0, XCB_GRAB_MODE_ASYNC,
                             XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
            nullptr),
        &std::free);
    ASSERT_TRUE(grab);
    ASSERT_EQ(grab->status, XCB_GRAB_STATUS_SUCCESS);
    observer.button(1, true);
    observer.button(1, false);
    PopupEvent event = next_event(*popup);
    while (event.kind == Kind::expose) {
        event = next_event(*popup);
    }
    EXPECT_EQ(event.kind, Kind::pointer_cancel);
    xcb_ungrab_pointer(observer.raw(), XCB_CURRENT_TIME);
    observer.sync();
    // The click under the grab went to the grabbing client alone.
    ASSERT_TRUE(popup->pointer());
    for (PopupEvent rest = popup->wait(Clock::now()); rest.kind != Kind::timeout;
         rest = popup->wait(Clock::now())) {
        EXPECT_NE(rest.kind, Kind::button_press);
        EXPECT_NE(rest.kind, Kind::button_release);
    }
}

TEST(X11PopupWindow, ThePortRefusesPostsOnceTheWindowIsGone) {
    auto popup = open_popup();
    ASSERT_TRUE(popup);
    const std::shared_ptr<PopupMessagePort> port = popup->port();
    ASSERT_TRUE(port->post(1));
    popup.reset();
    const auto posted = port->post(2);
    ASSERT_FALSE(posted);
    EXPECT_EQ(posted.error(), "The popup window is closed");
}

// The server closing the popup's connection (another client kills it) ends the wait with
// `closed`; the port and the window's calls fail from then on.
TEST(X11PopupWindow, ALostConnectionEndsTheWaitAsClosed) {
    auto popup = open_popup();
    ASSERT_TRUE(popup);
    Observer observer;
    xcb_kill_client(observer.raw(), static_cast<std::uint32_t>(popup->id()));
    observer.sync();
    const PopupEvent event = popup->wait(Clock::now() + test::kWitnessPatience);
    EXPECT_EQ(event.kind, Kind::closed);
    EXPECT_NE(event.error.find("connection to the display is gone"), std::string::npos)
        << event.error;
    EXPECT_EQ(popup->wait(std::nullopt).kind, Kind::closed);
    const auto posted = popup->port()->post(1);
    ASSERT_FALSE(posted);
    EXPECT_EQ(posted.error(), event.error);
    const Pattern pattern(4, 4);
    for (const auto& failed :
         {popup->show(), popup->set_bounds({0, 0, 10, 10}), pattern.present_on(*popup)}) {
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error(), event.error);
    }
}

// The questions about other windows, against windows of the test's own client: a window with
// a child inside it, the pointer over the child.
TEST(X11PopupWindow, AnswersAboutTheWindowsAndThePointer) {
    auto popup = open_popup();
    ASSERT_TRUE(popup);
    Observer observer;
    const xcb_window_t outer = observer.make_window({500, 300, 700, 450});
    const xcb_window_t inner = observer.make_window({20, 30, 70, 70}, outer);
    observer.move_pointer(530, 340);

    EXPECT_EQ(popup->pointer(), (ScreenPoint{530, 340}));
    EXPECT_EQ(popup->window_under_pointer(), inner);
    EXPECT_EQ(popup->window_rect(outer), (PixelRect{500, 300, 700, 450}));
    EXPECT_EQ(popup->window_rect(inner), (PixelRect{520, 330, 570, 370}));
    struct Within {
        WindowId window;
        WindowId ancestor;
        bool within;
    };
    for (const Within& c :
         {Within{inner, outer, true}, Within{outer, outer, true}, Within{outer, inner, false},
          Within{inner, observer.root(), true}, Within{popup->id(), outer, false},
          Within{inner, 0, false}, Within{0, outer, false}}) {
        EXPECT_EQ(popup->is_within(c.window, c.ancestor), c.within)
            << c.window << " in " << c.ancestor;
    }
    EXPECT_TRUE(popup->window_visible(outer));
    EXPECT_TRUE(popup->window_visible(inner));
    EXPECT_FALSE(popup->window_visible(popup->id()));

    observer.move_pointer(10, 10);
    EXPECT_EQ(popup->window_under_pointer(), 0u);
    xcb_unmap_window(observer.raw(), outer);
    observer.sync();
    EXPECT_FALSE(popup->window_visible(outer));
    EXPECT_FALSE(popup->window_visible(inner));
    xcb_destroy_window(observer.raw(), outer);
    observer.sync();
    EXPECT_EQ(popup->window_rect(outer), std::nullopt);
    EXPECT_EQ(popup->window_rect(inner), std::nullopt);
    EXPECT_FALSE(popup->is_within(inner, outer));
    // The errors of those questions are not events of the loop.
    EXPECT_EQ(popup->wait(Clock::now()).kind, Kind::timeout);
}

TEST(X11PopupWindow, AWatchReportsThePointersMovesAndTheWatchedWindowsChangesUntilItEnds) {
    auto popup = open_popup();
    ASSERT_TRUE(popup);
    Observer observer;
    const xcb_window_t owner = observer.make_window({500, 300, 700, 450});
    // Nothing watched: a move is no event.
    observer.move_pointer(530, 340);
    EXPECT_EQ(popup->wait(Clock::now()).kind, Kind::timeout);

    popup->watch_pointer(owner);
    (void)popup->pointer();  // a round trip: the server has taken the selections
    observer.move_pointer(560, 360);
    EXPECT_EQ(next_event(*popup).kind, Kind::watched);
    // A run of moves read at once is one event.
    for (std::int32_t x = 561; x < 566; ++x) {
        observer.move_pointer(x, 360);
    }
    EXPECT_EQ(next_event(*popup).kind, Kind::watched);
    EXPECT_EQ(popup->wait(Clock::now()).kind, Kind::timeout);
    // The watched window's unmap, with the pointer still.
    xcb_unmap_window(observer.raw(), owner);
    observer.sync();
    EXPECT_EQ(next_event(*popup).kind, Kind::watched);

    popup->watch_pointer(0);
    (void)popup->pointer();
    observer.move_pointer(600, 400);
    xcb_map_window(observer.raw(), owner);
    xcb_unmap_window(observer.raw(), owner);
    observer.sync();
    EXPECT_EQ(popup->wait(Clock::now()).kind, Kind::timeout);
}

TEST(X11PopupWindow, MonitorsAreTheDisplaysOwn) {
    auto popup = open_popup();
    ASSERT_TRUE(popup);
    auto connection = X11Connection::open();
    ASSERT_TRUE(connection) << connection.error();
    const X11Display display(*connection);
    std::vector<PopupMonitor> expected;
    for (const X11Monitor& monitor : display.monitors()) {
        expected.push_back({monitor.bounds, monitor.work_area});
    }
    const std::vector<PopupMonitor> monitors = popup->monitors();
    ASSERT_FALSE(monitors.empty());
    EXPECT_EQ(monitors, expected);
    const xcb_screen_t& screen = *(*connection)->screen();
    EXPECT_EQ(monitors.front().bounds,
              (PixelRect{0, 0, screen.width_in_pixels, screen.height_in_pixels}));
}

TEST(X11PopupWindow, SetOwnerNamesTheOwnerWindowAndZeroRemovesIt) {
    auto popup = open_popup();
    ASSERT_TRUE(popup);
    Observer observer;
    const xcb_window_t owner = observer.make_window({0, 0, 10, 10});
    popup->set_owner(owner);
    EXPECT_TRUE(poll_until([&] {
        return observer.property(popup->id(), "WM_TRANSIENT_FOR")
                   .value_or(PropertyValue{})
                   .cardinals() == std::vector<std::uint32_t>{owner};
    }));
    popup->set_owner(0);
    EXPECT_TRUE(poll_until([&] { return !observer.property(popup->id(), "WM_TRANSIENT_FOR"); }));
}

// The cursor the server shows over the popup: an arrow from the start, a hand when asked, and
// the arrow again.
TEST(X11PopupWindow, SetCursorChangesTheShapeOverTheWindow) {
    Observer observer;
    auto popup = shown_popup({600, 400, 700, 460}, observer);
    ASSERT_TRUE(popup);
    xcb_connection_t* c = observer.raw();
    std::free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
    // The cursor's size, hot spot and pixels.
    const auto cursor_image = [&] {
        ReplyPtr<xcb_xfixes_get_cursor_image_reply_t> image(
            xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr),
            &std::free);
        std::vector<std::uint32_t> shape;
        if (image) {
            shape = {image->width, image->height, image->xhot, image->yhot};
            const std::uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(image.get());
            shape.insert(shape.end(), pixels,
                         pixels + xcb_xfixes_get_cursor_image_cursor_image_length(image.get()));
        }
        return shape;
    };
    observer.move_pointer(0, 0);
    const auto outside = cursor_image();
    observer.move_pointer(650, 430);
    std::vector<std::uint32_t> arrow;
    ASSERT_TRUE(poll_until([&] {
        arrow = cursor_image();
        return !arrow.empty() && arrow != outside;
    }));

    popup->set_cursor(PopupCursor::hand);
    std::vector<std::uint32_t> hand;
    EXPECT_TRUE(poll_until([&] {
        hand = cursor_image();
        return !hand.empty() && hand != arrow && hand != outside;
    }));
    popup->set_cursor(PopupCursor::arrow);
    EXPECT_TRUE(poll_until([&] { return cursor_image() == arrow; }));
}

TEST(X11PopupWindow, OpeningOnADisplayNobodyServesFails) {
    auto popup = open_x11_popup_window(":4097", {std::string(kClass), std::string(kTitle)});
    ASSERT_FALSE(popup);
    EXPECT_NE(popup.error().find(":4097"), std::string::npos) << popup.error();
}

}  // namespace
}  // namespace qm::platform::x11
