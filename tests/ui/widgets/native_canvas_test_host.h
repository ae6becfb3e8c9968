#pragma once
// Shared by the text canvas tests that drive a canvas through a window: a fixture base over a
// hidden window whose root view holds a canvas and the events it told (reaching the window, the
// canvas, the root, edits, draws and dispatches), and on it the widget tests' own: a 320x240
// window holding one canvas (rich, plain multi-line or plain single-line) that puts texts in and
// presses keys.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/widgets/widgets_test_support.h"
#include "ui/widgets/native_canvas.h"
#include "ui/widgets/native_canvas_edit.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/keystroke.h"
#include "uikit/window.h"

namespace qm::widgets_test {

// The canvas a test window holds.
enum class CanvasMode {
    Rich,        // a rich canvas
    Multiline,   // a plain multi-line canvas
    SingleLine,  // a plain single-line canvas
};

// The Edited event a canvas tells for `text` put over start..end.
inline widgets::NativeCanvasEvent edited_event(std::string text, std::size_t start,
                                               std::size_t end) {
    widgets::NativeCanvasEvent e;
    e.kind = widgets::NativeCanvasEvent::Kind::Edited;
    e.text = std::move(text);
    e.start = start;
    e.end = end;
    return e;
}

// How a test window is laid out and opened.
struct CanvasWindowShape {
    // The canvas fills the window; or, with a height, sits in a full-width box of that height
    // above an element "below" of the same height.
    std::optional<float> box_height;
    // The root view counts the keys that reach it past the canvas.
    bool count_keys = false;
    // open() focuses the canvas and draws the window.
    bool focus_on_open = true;
    // setup() draws the window after putting the text in.
    bool draw_after_setup = false;
};

// The window's root view: the canvas, the events it sent and the keys that reached the root
// past it.
struct NativeCanvasTestHost {
    uikit::Entity<widgets::NativeCanvas> canvas;
    std::vector<widgets::NativeCanvasEvent> events;
    uikit::Subscription subscription;
    int keys_past_canvas = 0;
    CanvasWindowShape shape;

    uikit::AnyElement render(uikit::Window&, uikit::Context<NativeCanvasTestHost>& cx) {
        uikit::Div root = uikit::div().size_full().font_family("DejaVu Sans");
        if (shape.count_keys) {
            root.on_key_down(
                cx.listener([](NativeCanvasTestHost& h, const uikit::KeyDownEvent&, uikit::Window&,
                               uikit::Context<NativeCanvasTestHost>&) { ++h.keys_past_canvas; }));
        }
        if (!shape.box_height) {
            root.child(uikit::AnyView(canvas));
            return root;
        }
        const uikit::Length height = uikit::px(*shape.box_height);
        root.child(uikit::div().w_full().h(height).child(uikit::AnyView(canvas)));
        root.child(uikit::div().id("below").w_full().h(height));
        return root;
    }
};

// A fixture base over a hidden test window whose root view, a `Host`, holds a canvas entity
// `canvas` and the events it told, `events`.
template <class Host>
class CanvasWindowFixture : public ::testing::Test {
protected:
    using CanvasEdit =
        std::function<void(widgets::NativeCanvas&, uikit::Context<widgets::NativeCanvas>&)>;
    using CanvasWindowEdit = std::function<void(widgets::NativeCanvas&, uikit::Window&,
                                                uikit::Context<widgets::NativeCanvas>&)>;

    // Opens a hidden, unfocused window of `size` with the root view make(Context<Host>&) returns;
    // whether it opened.
    template <class Make>
    bool open_window(uikit::Size size, Make&& make) {
        uikit::WindowOptions options;
        options.centered_size = size;
        options.show = false;
        options.focus = false;
        auto opened = app_.open_window<Host>(options, [&](uikit::Window&, uikit::App& app) {
            return app.make<Host>([&](uikit::Context<Host>& cx) { return make(cx); });
        });
        // A fatal failure of the test when it does not open (the assertion returns from the
        // lambda only).
        [&] { ASSERT_TRUE(opened.has_value()) << opened.error(); }();
        if (!opened)
            return false;
        window_ = *opened;
        return true;
    }

    uikit::Window& window() {
        uikit::Window* out = nullptr;
        (void)window_.any().update(app_, [&](uikit::Window& w, uikit::App&) { out = &w; });
        return *out;
    }
    uikit::Entity<widgets::NativeCanvas> entity() {
        return *window_.update(
            app_, [](Host& h, uikit::Window&, uikit::Context<Host>&) { return h.canvas; });
    }
    const widgets::NativeCanvas& canvas() { return app_.read(entity()); }
    const Host& host() {
        return app_.read(*window_.update(
            app_, [](Host&, uikit::Window&, uikit::Context<Host>& cx) { return cx.entity(); }));
    }
    // Runs fn inside an update of the canvas.
    void edit(const CanvasEdit& fn) {
        auto c = entity();
        c.update(app_, [&](widgets::NativeCanvas& nc, uikit::Context<widgets::NativeCanvas>& cx) {
            fn(nc, cx);
        });
    }
    // Runs fn inside an update of the window and, in it, of the canvas.
    void edit(const CanvasWindowEdit& fn) {
        auto c = entity();
        (void)window_.any().update(app_, [&](uikit::Window& window, uikit::App& app) {
            c.update(app, [&](widgets::NativeCanvas& nc,
                              uikit::Context<widgets::NativeCanvas>& cx) { fn(nc, window, cx); });
        });
    }
    // Draws the window inside an update of it.
    void draw() {
        (void)window_.any().update(
            app_, [&](uikit::Window& window, uikit::App& app) { window.draw(app); });
    }
    // Dispatches an input event inside an update of the window; whether it was handled.
    bool dispatch(const uikit::InputEvent& event) {
        auto handled = window_.any().update(app_, [&](uikit::Window& window, uikit::App& app) {
            return window.dispatch_input(event, app);
        });
        return handled && *handled;
    }

    uikit::App app_;
    uikit::WindowHandle<Host> window_;
};

// The fixture base of the canvas tests on a NativeCanvasTestHost.
class NativeCanvasWindowTest : public CanvasWindowFixture<NativeCanvasTestHost> {
protected:
    explicit NativeCanvasWindowTest(CanvasWindowShape shape = {}) : shape_(shape) {}

    // Opens the window with a canvas of `mode` (focused and drawn unless the shape says not).
    void open(CanvasMode mode) {
        const DesignTokens tokens = document_tokens();
        const bool opened = open_window({320, 240}, [&](uikit::Context<NativeCanvasTestHost>& cx) {
            NativeCanvasTestHost host{
                .canvas = cx.app().make<widgets::NativeCanvas>(
                    [&](uikit::Context<widgets::NativeCanvas>& ccx) {
                        return mode == CanvasMode::Rich
                                   ? widgets::create_native_canvas(tokens, false, ccx)
                                   : widgets::create_plain_text_canvas(
                                         tokens, false, mode == CanvasMode::SingleLine, ccx);
                    }),
                .shape = shape_,
            };
            host.subscription = cx.subscribe<widgets::NativeCanvasEvent>(
                host.canvas,
                [](NativeCanvasTestHost& h, const uikit::Entity<widgets::NativeCanvas>&,
                   const widgets::NativeCanvasEvent& e,
                   uikit::Context<NativeCanvasTestHost>&) { h.events.push_back(e); });
            return host;
        });
        if (opened && shape_.focus_on_open) {
            window().focus(canvas().focus_handle);
            window().draw(app_);
        }
    }

    std::vector<widgets::NativeCanvasEvent> events() { return host().events; }
    // Forgets the events told so far and the keys that reached the root.
    void clear_events() {
        (void)window_.update(app_, [](NativeCanvasTestHost& h, uikit::Window&,
                                      uikit::Context<NativeCanvasTestHost>&) {
            h.events.clear();
            h.keys_past_canvas = 0;
        });
    }
    // Puts a text and a selection into the canvas (its history, if any, starts over there) and
    // forgets the events.
    void setup(std::string_view text, widgets::ByteRange selection, bool reversed = false) {
        edit([&](widgets::NativeCanvas& c, uikit::Context<widgets::NativeCanvas>& cx) {
            widgets::replace_canvas_text(c, text, cx);
            c.edit.selected_range = selection;
            c.edit.selection_reversed = reversed;
            if (c.history)
                widgets::reset_text_history(*c.history, widgets::current_canvas_state(c));
        });
        clear_events();
        if (shape_.draw_after_setup)
            window().draw(app_);
    }
    // Sends a key (held: a repeat) to the window and draws it.
    void press(std::string_view keystroke, bool held = false) {
        auto parsed = uikit::parse_keystroke(keystroke);
        ASSERT_TRUE(parsed.has_value()) << keystroke;
        window().dispatch_input(uikit::KeyDownEvent{*parsed, held}, app_);
        window().draw(app_);
    }

private:
    CanvasWindowShape shape_;
};

}  // namespace qm::widgets_test
