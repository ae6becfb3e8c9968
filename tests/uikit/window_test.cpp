// Windows offscreen: the frame cycle, inspection, element state, hit testing and mouse
// dispatch, key dispatch through the keymap and the focus path, focus and tab order, the input
// method (through Qt's own events), handles, next-frame callbacks, pixels and drags. The trees
// are built from small elements defined here.
#include "uikit/window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QStyleHints>
#include <QTimer>
#include <QWheelEvent>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/util/uri_list.h"
#include "core/util/utf.h"
#include "tests/support/test_root.h"
#include "tests/uikit/test_colors.h"
#include "uikit/action.h"
#include "uikit/app.h"
#include "uikit/detail/qt_window.h"
#include "uikit/div.h"
#include "uikit/image.h"
#include "uikit/keymap.h"
#include "uikit/native_window.h"

// Drives real Window objects through whole frames and checks what they lay out, paint, dispatch
// and report. A test opens a window with a build function; the root view calls it at each render
// and gets back a tree of HookBox and Label elements, whose hooks register that frame's listeners,
// focus handles, key contexts and cursors. Input goes in as uikit events through dispatch_input or
// as Qt events sent to the underlying QWindow. Results are read from captured locals, inspect() or
// pixels. Build functions mostly capture test locals by reference, so a changed local shows up
// once the window has drawn again. The actions declared here are what the key tests bind and
// listen for.
QM_UIKIT_ACTIONS(window_test, Next, Inner, Extend)

namespace qm::uikit {
namespace {

// ----- Test elements

using PaintHook = std::function<void(Bounds, const Hitbox&, Window&, App&)>;

// A flex box: style, optional id, background (another one while hovered), children, a hitbox,
// and hooks that run during prepaint and paint (listeners, focus, contexts).
class HookBox : public Element {
public:
    HookBox() = default;
    explicit HookBox(std::string id) : id_(element_id(std::move(id))) {}
    // The index tells siblings of one name apart: HookBox("row", 1) inside "root" is listed by the
    // inspector as "root/row.1".
    HookBox(std::string id, std::size_t index) : id_(element_id(std::move(id), index)) {}

    // The setters are rvalue-qualified and hand back the same box, so they chain on a temporary
    // without copying it. The result must be moved into an AnyElement or a new HookBox within the
    // same expression. A box that already has a name needs std::move before the next setter, as
    // the test with root_listens does.
    HookBox&& size(float w, float h) && {
        style_.width = px(w);
        style_.height = px(h);
        return std::move(*this);
    }
    // The function edits the style at once, in chain order. One that assigns a whole Style, such
    // as s = flex_col(), discards what an earlier size() set, so such an assignment has to come
    // first.
    HookBox&& style(std::function<void(Style&)> fn) && {
        fn(style_);
        return std::move(*this);
    }
    HookBox&& bg(Rgba color) && {
        bg_ = color;
        return std::move(*this);
    }
    // Takes effect only together with bg(): paint looks at the hover colour inside its test for a
    // background.
    HookBox&& hover_bg(Rgba color) && {
        hover_bg_ = color;
        return std::move(*this);
    }
    // The box still gets a hitbox and can still be hovered. The difference is that hitboxes
    // beneath it stay hovered too, which tests with listeners on both a parent and its child rely
    // on.
    HookBox&& transparent_hitbox() && {
        opaque_ = false;
        return std::move(*this);
    }
    // Children are clipped to the box (hit testing included).
    HookBox&& clip() && {
        clip_ = true;
        return std::move(*this);
    }
    // The box pushes no dispatch node of its own (as a div without key listeners, contexts or
    // focus); its paint hook then runs in the enclosing node.
    HookBox&& without_dispatch_node() && {
        dispatch_node_ = false;
        return std::move(*this);
    }
    HookBox&& child(AnyElement element) && {
        children_.push_back(std::move(element));
        return std::move(*this);
    }
    // The hook runs after the box's own hitbox is inserted and before the children are prepainted.
    // Tests use it for what has to be asked for ahead of painting: deferred draws, element state
    // and animation frames.
    HookBox&& on_prepaint(std::function<void(Bounds, Window&, App&)> fn) && {
        prepaint_hook_ = std::move(fn);
        return std::move(*this);
    }
    // Runs inside the box's own dispatch node, before the children paint.
    HookBox&& on_paint(PaintHook fn) && {
        paint_hook_ = std::move(fn);
        return std::move(*this);
    }

    std::optional<ElementId> id() const override { return id_; }

    // Children are laid out first because the box's own layout node is built from their ids. The
    // order of the ids is the order of children_, so it also decides the order along the flex
    // axis.
    LayoutId request_layout(Window& window, App& app) override {
        std::vector<LayoutId> ids;
        for (auto& child : children_)
            ids.push_back(child.request_layout(window, app));
        return window.request_layout(style_, ids);
    }
    void prepaint(Bounds bounds, Window& window, App& app) override {
        // The box's hitbox goes in before those of its children, so a child lies above its parent
        // in the hit test. It is inserted outside the box's own mask: clip() cuts what is inside
        // the box, not the box itself. Paint and the hooks read the stored hitbox later in the
        // same frame.
        hitbox_ = window.insert_hitbox(bounds, opaque_);
        if (prepaint_hook_)
            prepaint_hook_(bounds, window, app);
        // The mask has to be in force during prepaint and not just during paint, since hitboxes
        // are inserted here. It is what cuts a 150 x 40 child of a clipped 50 x 50 box down to a
        // 50 x 40 hitbox.
        window.with_content_mask(mask(bounds), [&] {
            for (auto& child : children_)
                child.prepaint(window, app);
        });
    }
    void paint(Bounds bounds, Window& window, App& app) override {
        if (bg_) {
            // The hover colour is chosen while painting, from the hitbox inserted in this frame's
            // prepaint. A change of hover therefore shows only once a new frame is painted.
            const Rgba color = hover_bg_ && hitbox_.is_hovered(window) ? *hover_bg_ : *bg_;
            window.paint_quad(fill(bounds, color));
            // The inspector is told the colour that was really painted, so a hovered box reports
            // its hover colour.
            window.inspector_set_background(color);
        }
        // Hook and children are kept in one lambda so that both run within the same dispatch node.
        // The children's nodes then nest below the box's, which gives outer-first capture and
        // inner-first bubbling. The hook stays outside the clip mask, which covers the children
        // alone.
        auto inside = [&] {
            if (paint_hook_)
                paint_hook_(bounds, hitbox_, window, app);
            window.with_content_mask(mask(bounds), [&] {
                for (auto& child : children_)
                    child.paint(window, app);
            });
        };
        // With a node of its own, what the hook registers belongs to this box on the focus path.
        // Without one it lands in whatever node encloses the box.
        if (dispatch_node_) {
            window.with_dispatch_node(inside);
        } else {
            inside();
        }
    }

private:
    std::optional<ContentMask> mask(Bounds bounds) const {
        return clip_ ? std::optional<ContentMask>(ContentMask{bounds}) : std::nullopt;
    }

    std::optional<ElementId> id_;
    Style style_;
    std::optional<Rgba> bg_;
    std::optional<Rgba> hover_bg_;
    bool opaque_ = true;
    bool clip_ = false;
    bool dispatch_node_ = true;
    std::vector<AnyElement> children_;
    std::function<void(Bounds, Window&, App&)> prepaint_hook_;
    PaintHook paint_hook_;
    // Set in prepaint and read in paint. Listeners outlive the painting, so the hooks that need
    // the hitbox later copy it instead of pointing at this field.
    Hitbox hitbox_;
};

// A leaf that reports text to the inspector (as text elements do) without drawing it.
class Label : public Element {
public:
    explicit Label(std::string text) : text_(std::move(text)) {}
    // The size is fixed at 10 x 10, whatever the text, so layouts holding labels do not depend on
    // fonts.
    LayoutId request_layout(Window& window, App&) override {
        Style style;
        style.width = px(10);
        style.height = px(10);
        return window.request_layout(style, {});
    }
    void prepaint(Bounds, Window&, App&) override {}
    // A label has no id, so its text is credited to the enclosing element that has one. Two labels
    // in one row come out as a single text joined by a newline, "a\nb".
    void paint(Bounds, Window& window, App&) override { window.inspector_add_text(text_); }

private:
    std::string text_;
};

// A root view whose render function the test sets.
struct TestView {
    std::function<AnyElement(Window&, App&)> build;
    // Counts the calls of render, which lets a test tell how often the view was rendered; one
    // frame at the opening makes it 1.
    int renders = 0;

    AnyElement render(Window& window, Context<TestView>& cx) {
        ++renders;
        // Calling an empty std::function would throw, so a view without a build function renders a
        // plain box instead.
        return build ? build(window, cx.app()) : AnyElement(HookBox("empty"));
    }
};

// A window of 200 x 100 logical pixels at (10, 10) that stays hidden. Being hidden, it draws when
// a test asks for it and not on its own, which makes exact frame counts possible. Layout, pixel
// and screen-position checks further down count on these numbers.
WindowOptions test_options(float width = 200, float height = 100) {
    WindowOptions options;
    options.bounds = Bounds{{10, 10}, {width, height}};
    options.show = false;
    return options;
}

// GoogleTest builds a new fixture for each test, so each one starts with an App of its own: no
// windows, no key bindings and no drag left over from another test.
class WindowTest : public ::testing::Test {
protected:
    WindowHandle<TestView> open(std::function<AnyElement(Window&, App&)> build,
                                WindowOptions options = test_options()) {
        // The build function travels by move through two lambdas. The outer one owns it and must
        // be mutable, as the inner one moves it out by reference into the new TestView; the
        // factory is therefore good for a single call.
        auto handle = app.open_window<TestView>(
            std::move(options), [build = std::move(build)](Window&, App& a) mutable {
                return a.make<TestView>([&build](Context<TestView>&) {
                    return TestView{std::move(build), 0};
                });
            });
        EXPECT_TRUE(handle.has_value());
        return *handle;
    }
    // The reference points at the window held by the registry and is good until that window is
    // removed. After a removal, tests go through the handle or the registry again, where find()
    // returns null for the id.
    Window& window_of(const WindowHandle<TestView>& handle) {
        Window* window = app.window_registry().find(handle.window_id());
        EXPECT_NE(window, nullptr);
        return *window;
    }

    App app;
};

// Runs Qt's event loop until `done` holds (at most five seconds).
void process_until(const std::function<bool()>& done) {
    bool expired = false;
    QTimer limit;
    // The timer does more than measure the limit: processEvents below blocks until some event
    // arrives, and the timeout is the event that wakes it when nothing else happens. On expiry the
    // function simply returns, so callers check their condition again afterwards.
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [&expired] { expired = true; });
    limit.start(5000);
    while (!done() && !expired)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

Style flex_col() {
    Style style;
    style.flex_direction = FlexDirection::Column;
    return style;
}

bool same_color(Rgba a, Rgba b) {
    // Compares each channel, alpha included, within 0.02, which is about 5 of 255 levels. Colours
    // that went through a conversion still match, while the distinct test colours do not.
    return std::abs(a.r - b.r) < 0.02f && std::abs(a.g - b.g) < 0.02f &&
           std::abs(a.b - b.b) < 0.02f && std::abs(a.a - b.a) < 0.02f;
}

using test_support::kBlue;
using test_support::kGreen;
using test_support::kRed;

// ----- Frame cycle and inspection

TEST_F(WindowTest, OpensInsideTheWorkAreaOfItsScreenWhateverSizeWasAskedFor) {
    // The expectations are built from the screen's own available geometry, so the test does not
    // depend on the size the platform gives its screen.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const auto empty = [](Window&, App&) -> AnyElement { return div(); };
    // Larger than the screen and partly left of it, or centred and larger than it.
    // Frameless: the offscreen platform draws no frame, but keeps one's room for other windows.
    WindowOptions placed = test_options();
    placed.titlebar = false;
    // Starts 50 pixels left of the work area and asks for three times its width and twice its
    // height. Both sizes are cut to the work area, and a window that fills it can only sit at its
    // origin, so the offsets of -50 and +40 vanish as well.
    placed.bounds = Bounds{{float(area.x() - 50), float(area.y() + 40)},
                           {float(area.width() * 3), float(area.height() * 2)}};
    placed.min_size = Size{300, 250};
    WindowOptions centred = placed;
    // The explicit bounds have to go, since this case is about a window placed by its centred
    // size.
    centred.bounds.reset();
    centred.centered_size = Size{float(area.width() + 900), float(area.height() + 700)};
    // The std::ref wrappers let the loop bind to the two option sets themselves. A plain
    // initializer list would hold const copies, to which a WindowOptions& cannot bind.
    for (WindowOptions& options : {std::ref(placed), std::ref(centred)}) {
        Window& window = window_of(open(empty, options));
        const Bounds b = window.bounds();
        EXPECT_EQ(b, (Bounds{{float(area.x()), float(area.y())},
                             {float(area.width()), float(area.height())}}));
    }
    // A minimum larger than the work area gives way to it.
    WindowOptions huge_minimum = test_options(100, 100);
    huge_minimum.titlebar = false;
    huge_minimum.min_size = Size{float(area.width() + 10), 50};
    Window& small = window_of(open(empty, huge_minimum));
    EXPECT_LE(small.bounds().size.width, float(area.width()));
}

TEST_F(WindowTest, LaysOutTheTreeAndInspectsIdsBoundsColoursAndText) {
    auto handle = open([](Window&, App&) {
        return AnyElement(
            HookBox("root")
                .style([](Style& s) {
                    // Replaces the whole style, so it has to stay ahead of the assignments below
                    // it.
                    s = flex_col();
                    s.width = px(200);
                    s.height = px(100);
                    s.padding = Edges<Length>::all(px(5));
                    s.gap = {0, 4};
                })
                .bg(kBlue)
                .child(HookBox("row", 0).size(50, 20).bg(kRed).child(Label("first")))
                .child(HookBox("row", 1).size(60, 30).child(Label("a")).child(Label("b"))));
    });
    Window& window = window_of(handle);
    EXPECT_EQ(window.viewport_size(), (Size{200, 100}));
    EXPECT_GE(window.frame_count(), 1u);

    const auto elements = window.inspect();
    ASSERT_EQ(elements.size(), 3u);  // the labels have no id: their text goes to the rows
    EXPECT_EQ(elements[0].id, "root");
    EXPECT_EQ(elements[0].bounds, (Bounds{{0, 0}, {200, 100}}));
    ASSERT_TRUE(elements[0].background);
    EXPECT_TRUE(same_color(*elements[0].background, kBlue));
    EXPECT_EQ(elements[1].id, "root/row.0");
    EXPECT_EQ(elements[1].bounds, (Bounds{{5, 5}, {50, 20}}));
    EXPECT_EQ(elements[1].text, std::optional<std::string>("first"));
    EXPECT_EQ(elements[2].id, "root/row.1");
    // The second row starts at 5 of padding plus 20 of the first row plus 4 of gap, which is 29.
    // The x stays at the left padding of 5.
    EXPECT_EQ(elements[2].bounds, (Bounds{{5, 29}, {60, 30}}));
    EXPECT_EQ(elements[2].text, std::optional<std::string>("a\nb"));
    // A box that painted no background reports none, rather than a transparent colour.
    EXPECT_FALSE(elements[2].background);
}

TEST_F(WindowTest, RenderToImageDrawsTheSceneAtItsPixels) {
    auto handle = open([](Window&, App&) {
        return AnyElement(HookBox("root")
                              .style([](Style& s) { s.padding = Edges<Length>::all(px(10)); })
                              .child(HookBox("red").size(20, 20).bg(kRed)));
    });
    const RgbaImage image = window_of(handle).render_to_image();
    // The image has as many pixels as the window has logical units, so the coordinates below can
    // be read directly from the layout.
    ASSERT_EQ(image.width, 200);
    ASSERT_EQ(image.height, 100);
    // Pixels are written as 0xAARRGGBB. With 10 of padding, the red box covers 10 to 29 in both
    // directions: (15, 15) is inside, (5, 5) is in the padding, and x = 30 is the first column
    // past it.
    EXPECT_EQ(image.pixel(15, 15), 0xffff0000u);
    EXPECT_EQ(image.pixel(5, 5), 0xffffffffu);    // unpainted: the window's white
    EXPECT_EQ(image.pixel(30, 15), 0xffffffffu);  // just right of the box

    const std::string path = std::string(test::test_root()) + "/window_test_snapshot.png";
    ASSERT_TRUE(image.save_png(path).has_value());
    // Reads the file back with Qt's own decoder, so the check covers the written PNG and not just
    // the image in memory.
    QImage loaded(QString::fromStdString(path));
    EXPECT_EQ(loaded.width(), 200);
    EXPECT_EQ(loaded.pixel(15, 15), 0xffff0000u);
    std::remove(path.c_str());
}

TEST_F(WindowTest, DeferredDrawsPaintAboveTheTreeByPriority) {
    auto handle = open([](Window&, App&) {
        return AnyElement(HookBox("root").child(
            HookBox("base").size(100, 100).bg(kBlue).on_prepaint([](Bounds, Window& window, App&) {
                // Registered high first: the order of registration must not decide.
                window.defer_draw(AnyElement(HookBox("high").size(20, 20).bg(kGreen)), {10, 10}, 2);
                // Both boxes start at (10, 10) and overlap, so the pixels tell the order apart.
                // The green one reaches to 30 and the red one to 40: (15, 15) lies in both, (35,
                // 35) in the red one alone, and (60, 60) in the blue base alone.
                window.defer_draw(AnyElement(HookBox("low").size(30, 30).bg(kRed)), {10, 10}, 1);
            })));
    });
    Window& window = window_of(handle);
    const RgbaImage image = window.render_to_image();
    EXPECT_EQ(image.pixel(15, 15), 0xff00ff00u);  // high priority on top
    EXPECT_EQ(image.pixel(35, 35), 0xffff0000u);  // the low one around it
    EXPECT_EQ(image.pixel(60, 60), 0xff0000ffu);

    const auto elements = window.inspect();
    ASSERT_EQ(elements.size(), 4u);
    // The inspector lists deferred elements in the order they are painted, low priority first.
    // Their ids still carry the path of the element that registered them, although they are drawn
    // after the whole tree.
    EXPECT_EQ(elements[2].id, "root/base/low");
    EXPECT_EQ(elements[2].bounds, (Bounds{{10, 10}, {30, 30}}));
    EXPECT_EQ(elements[3].id, "root/base/high");
}

// ----- Element state

struct Counter {
    int frames = 0;
};

TEST_F(WindowTest, ElementStatePersistsWhileAskedForAndIsDroppedAfterAFrameWithout) {
    bool show = true;
    // Held weakly on purpose: a shared pointer here would keep the state alive and hide whether
    // the window had dropped it.
    std::weak_ptr<Counter> seen;
    auto handle = open([&](Window&, App&) {
        if (!show)
            return AnyElement(HookBox("root"));
        return AnyElement(
            HookBox("root").child(HookBox("counted").on_prepaint([&](Bounds, Window& window, App&) {
                // The key is the global id of the element being prepainted, here "counted" inside
                // "root". Asking for it in a frame is also what keeps the state for the next one.
                auto state = window.element_state<Counter>(window.global_element_id());
                ++state->frames;
                seen = state;
            })));
    });
    Window& window = window_of(handle);
    window.refresh();
    window.draw(app);
    window.refresh();
    window.draw(app);
    ASSERT_FALSE(seen.expired());
    // The window drew once when it opened, and each refresh and draw pair adds one. The same
    // Counter was handed out in all three frames.
    EXPECT_EQ(seen.lock()->frames, 3);  // the opening frame and two more

    // A single frame in which nobody asks for the state is enough to lose it. When the box
    // returns, it gets a fresh Counter and counts from 1.
    show = false;
    window.refresh();
    window.draw(app);
    EXPECT_TRUE(seen.expired());

    show = true;
    window.refresh();
    window.draw(app);
    EXPECT_EQ(seen.lock()->frames, 1);  // a new state
}

// ----- Mouse

TEST_F(WindowTest, MouseListenersCaptureOuterFirstAndBubbleInnerFirst) {
    std::vector<std::string> log;
    bool stop_in_inner_bubble = false;
    // Builds a paint hook for a box of the given name. The name and the hitbox are captured by
    // value, because the listener runs long after this call and the painting have ended; the log
    // and the stop flag belong to the test and are captured by reference.
    auto listen = [&](std::string name) {
        return [&log, &stop_in_inner_bubble, name](Bounds, const Hitbox& hitbox, Window& window,
                                                   App&) {
            window.on_mouse_event<MouseDownEvent>([&log, &stop_in_inner_bubble, name, hitbox](
                                                      const MouseDownEvent&, DispatchPhase phase,
                                                      Window& w, App&) {
                // Mouse listeners are called wherever the pointer is, so each one has to test its
                // own hitbox. That is why the press at (80, 80) below leaves no entry for the
                // inner box.
                if (!hitbox.is_hovered(w))
                    return;
                log.push_back(name + (phase == DispatchPhase::Capture ? ":capture" : ":bubble"));
                if (name == "inner" && phase == DispatchPhase::Bubble && stop_in_inner_bubble) {
                    w.stop_propagation();
                }
            });
        };
    };
    auto handle = open([&](Window&, App&) {
        // The inner box is transparent to hit testing so that the outer one counts as hovered
        // under it. With an opaque inner box the outer listener would fail its hover test at (10,
        // 10) and log nothing.
        return AnyElement(HookBox("outer")
                              .size(100, 100)
                              .on_paint(listen("outer"))
                              .child(HookBox("inner").size(50, 50).transparent_hitbox().on_paint(
                                  listen("inner"))));
    });
    Window& window = window_of(handle);

    // dispatch_input tells whether a listener stopped the event. Both boxes hear this press and
    // neither stops it, so the answer is false; the second press is stopped in the inner bubble
    // phase and gives true.
    EXPECT_FALSE(window.dispatch_input(MouseDownEvent{MouseButton::Left, {10, 10}, {}, 1}, app));
    EXPECT_EQ(log, (std::vector<std::string>{"outer:capture", "inner:capture", "inner:bubble",
                                             "outer:bubble"}));

    log.clear();
    stop_in_inner_bubble = true;
    EXPECT_TRUE(window.dispatch_input(MouseDownEvent{MouseButton::Left, {10, 10}, {}, 1}, app));
    EXPECT_EQ(log, (std::vector<std::string>{"outer:capture", "inner:capture", "inner:bubble"}));

    log.clear();
    window.dispatch_input(MouseDownEvent{MouseButton::Left, {80, 80}, {}, 1}, app);
    EXPECT_EQ(log, (std::vector<std::string>{"outer:capture", "outer:bubble"}));
}

TEST_F(WindowTest, OpaqueHitboxesHideThoseBelowAndTransparentOnesDoNot) {
    bool top_opaque = true;
    Hitbox bottom_hitbox;
    Hitbox top_hitbox;
    auto handle = open([&](Window&, App&) {
        // The box is made by a lambda because the build function runs for each frame and its
        // elements are used up by that frame.
        auto make_top = [&] {
            return HookBox("top")
                .style([](Style& s) {
                    // Absolute with zero insets on all sides, the top box covers the root exactly
                    // and lies over the bottom one. As the later child it is also the upper one in
                    // the hit test.
                    s.position = Position::Absolute;
                    s.inset = Edges<Length>::all(px(0));
                })
                .on_paint(
                    [&](Bounds, const Hitbox& hitbox, Window&, App&) { top_hitbox = hitbox; });
        };
        AnyElement top =
            top_opaque ? AnyElement(make_top()) : AnyElement(make_top().transparent_hitbox());
        return AnyElement(
            HookBox("root")
                .size(100, 100)
                .child(HookBox("bottom").size(100, 100).on_paint(
                    [&](Bounds, const Hitbox& hitbox, Window&, App&) { bottom_hitbox = hitbox; }))
                .child(std::move(top)));
    });
    Window& window = window_of(handle);
    window.dispatch_input(MouseMoveEvent{{20, 20}, std::nullopt, {}}, app);
    window.draw(app);
    EXPECT_TRUE(top_hitbox.is_hovered(window));
    EXPECT_FALSE(bottom_hitbox.is_hovered(window));

    // The pointer does not move here. The new frame runs its hit test against the last known
    // position, so the changed opacity shows without another mouse event.
    top_opaque = false;
    window.refresh();
    window.draw(app);
    EXPECT_TRUE(top_hitbox.is_hovered(window));
    EXPECT_TRUE(bottom_hitbox.is_hovered(window));

    // The exit position still lies inside the box, yet nothing may stay hovered: leaving the
    // window counts, not the coordinates.
    window.dispatch_input(MouseExitEvent{{20, 20}, {}}, app);
    EXPECT_FALSE(top_hitbox.is_hovered(window));
}

TEST_F(WindowTest, HitboxesAreClippedToTheContentMask) {
    Hitbox wide;
    auto handle = open([&](Window&, App&) {
        return AnyElement(
            HookBox("root").size(200, 100).child(HookBox("clip").size(50, 50).clip().child(
                HookBox("wide")
                    .style([](Style& s) {
                        s.width = px(150);
                        s.height = px(40);
                        // Keeps the box 150 wide although its parent has 50. If flex layout shrank
                        // it to fit, there would be nothing for the clip to cut off.
                        s.flex_shrink = 0;
                    })
                    .on_paint(
                        [&](Bounds, const Hitbox& hitbox, Window&, App&) { wide = hitbox; }))));
    });
    Window& window = window_of(handle);
    // The intersection of the 150 x 40 box with the 50 x 50 clip. Tests and listeners see this cut
    // rectangle, not the size that was laid out.
    EXPECT_EQ(wide.bounds, (Bounds{{0, 0}, {50, 40}}));
    window.dispatch_input(MouseMoveEvent{{20, 20}, std::nullopt, {}}, app);
    EXPECT_TRUE(wide.is_hovered(window));
    // Over the part of the box that the clip hides.
    window.dispatch_input(MouseMoveEvent{{100, 20}, std::nullopt, {}}, app);
    EXPECT_FALSE(wide.is_hovered(window));
}

TEST_F(WindowTest, AnEventFedInByAListenerLeavesTheOuterDispatchGoingOn) {
    std::vector<std::string> log;
    auto handle = open([&](Window&, App&) {
        return AnyElement(
            HookBox("outer")
                .size(100, 100)
                .on_paint([&](Bounds, const Hitbox&, Window& window, App&) {
                    window.on_mouse_event<MouseDownEvent>(
                        [&](const MouseDownEvent&, DispatchPhase phase, Window&, App&) {
                            if (phase == DispatchPhase::Bubble)
                                log.push_back("outer down");
                        });
                    window.on_mouse_event<MouseMoveEvent>(
                        [&](const MouseMoveEvent&, DispatchPhase phase, Window& w, App&) {
                            if (phase != DispatchPhase::Bubble)
                                return;
                            log.push_back("move taken");
                            // Stops the nested move alone. The press whose listener fed the move
                            // in must keep its own propagation state; if the two shared one,
                            // "outer down" would be missing from the log.
                            w.stop_propagation();
                        });
                })
                .child(HookBox("inner").size(50, 50).on_paint(
                    [&](Bounds, const Hitbox&, Window& window, App&) {
                        window.on_mouse_event<MouseDownEvent>(
                            [&](const MouseDownEvent& e, DispatchPhase phase, Window& w, App& a) {
                                if (phase != DispatchPhase::Bubble)
                                    return;
                                log.push_back("inner down");
                                // A forwarded move into the same window; its listener stops it.
                                EXPECT_TRUE(w.dispatch_input(
                                    MouseMoveEvent{e.position, MouseButton::Left, {}}, a));
                            });
                    })));
    });
    // False, because no listener stopped the press itself, even though the move dispatched from
    // within it was stopped and returned true.
    EXPECT_FALSE(
        window_of(handle).dispatch_input(MouseDownEvent{MouseButton::Left, {10, 10}, {}, 1}, app));
    EXPECT_EQ(log, (std::vector<std::string>{"inner down", "move taken", "outer down"}));
}

TEST_F(WindowTest, ListenersKeepTheHoverOfTheirFrameWhenOneOfThemDrawsANewOne) {
    int inner_clicks = 0;
    int outer_clicks = 0;
    Hitbox outer_hitbox;
    auto handle = open([&](Window&, App&) {
        return AnyElement(
            HookBox("outer")
                .size(100, 100)
                .on_paint([&](Bounds, const Hitbox& hitbox, Window& window, App&) {
                    // Overwritten by each painted frame, including the one drawn in the middle of
                    // the dispatch, so after the dispatch it holds the newest frame's hitbox. The
                    // listener below keeps its own copy from the frame it was registered in.
                    outer_hitbox = hitbox;
                    window.on_mouse_event<MouseDownEvent>(
                        [&, hitbox](const MouseDownEvent&, DispatchPhase phase, Window& w, App&) {
                            if (phase == DispatchPhase::Bubble && hitbox.is_hovered(w))
                                ++outer_clicks;
                        });
                })
                .child(HookBox("inner").size(50, 50).transparent_hitbox().on_paint(
                    [&](Bounds, const Hitbox& hitbox, Window& window, App&) {
                        window.on_mouse_event<MouseDownEvent>([&, hitbox](const MouseDownEvent&,
                                                                          DispatchPhase phase,
                                                                          Window& w, App& a) {
                            if (phase != DispatchPhase::Bubble || !hitbox.is_hovered(w))
                                return;
                            ++inner_clicks;
                            w.draw(a);  // a new frame, new hitboxes, while the old frame's
                                        // listeners are still running
                        });
                    })));
    });
    Window& window = window_of(handle);
    const auto frames = window.frame_count();
    window.dispatch_input(MouseDownEvent{MouseButton::Left, {10, 10}, {}, 1}, app);
    // The draw asked for by the inner listener happens at once, not after the dispatch.
    EXPECT_EQ(window.frame_count(), frames + 1);
    EXPECT_EQ(inner_clicks, 1);
    // The outer listener belongs to the old frame and tests the old hitbox after the new frame
    // exists. It still counts as hovered, since the hover found for the event holds until the
    // dispatch ends.
    EXPECT_EQ(outer_clicks, 1);
    // Once the dispatch is over, the new frame's hit test counts.
    EXPECT_TRUE(outer_hitbox.is_hovered(window));
}

TEST_F(WindowTest, HoverChangesRedrawTheWindow) {
    auto handle = open([](Window&, App&) {
        return AnyElement(
            HookBox("root").child(HookBox("button").size(40, 40).bg(kBlue).hover_bg(kRed)));
    });
    Window& window = window_of(handle);
    EXPECT_EQ(window.render_to_image().pixel(20, 20), 0xff0000ffu);
    // Taken after render_to_image, which draws a frame only if one is due. The difference from
    // this number therefore counts the frames that the hover changes caused.
    const auto frames = window.frame_count();

    window.dispatch_input(MouseMoveEvent{{20, 20}, std::nullopt, {}}, app);
    EXPECT_EQ(window.render_to_image().pixel(20, 20), 0xffff0000u);
    EXPECT_EQ(window.frame_count(), frames + 1);

    // A move that stays over the same boxes needs no frame.
    window.dispatch_input(MouseMoveEvent{{25, 25}, std::nullopt, {}}, app);
    window.render_to_image();
    // The move from (20, 20) to (25, 25) stays within the same boxes, so render_to_image reuses
    // the existing frame and the count does not change.
    EXPECT_EQ(window.frame_count(), frames + 1);

    window.dispatch_input(MouseMoveEvent{{120, 20}, std::nullopt, {}}, app);
    EXPECT_EQ(window.render_to_image().pixel(20, 20), 0xff0000ffu);
}

TEST_F(WindowTest, APointerEnteringWithoutMovingIsHoveringAtOnce) {
    // A window mapped, moved or uncovered under a still pointer hears only that the pointer
    // entered; hover and cursor follow it without waiting for a move.
    auto handle = open([](Window&, App&) {
        return AnyElement(
            HookBox("root").child(HookBox("button").size(40, 40).bg(kBlue).hover_bg(kRed).on_paint(
                [](Bounds, const Hitbox& hitbox, Window& window, App&) {
                    window.set_cursor_style(CursorStyle::PointingHand, hitbox);
                })));
    });
    Window& window = window_of(handle);
    window.dispatch_input(MouseMoveEvent{{20, 20}, std::nullopt, {}}, app);
    QEvent leave(QEvent::Leave);
    // Sent through Qt and not through dispatch_input, since the translation of Qt's enter and
    // leave events is part of what is checked.
    QCoreApplication::sendEvent(&window.qt_window(), &leave);
    EXPECT_EQ(window.render_to_image().pixel(20, 20), 0xff0000ffu);
    EXPECT_EQ(window.cursor_style(), CursorStyle::Arrow);

    // The three points are the position in the window, in the scene and on the screen. The screen
    // one is (10, 10) further on, which is where test_options places the window; the window has to
    // take the local one.
    QEnterEvent enter(QPointF(30, 30), QPointF(30, 30), QPointF(40, 40));
    QCoreApplication::sendEvent(&window.qt_window(), &enter);
    EXPECT_EQ(window.mouse_position(), (Point{30, 30}));
    EXPECT_EQ(window.cursor_style(), CursorStyle::PointingHand);
    EXPECT_EQ(window.render_to_image().pixel(20, 20), 0xffff0000u);
}

TEST_F(WindowTest, CursorComesFromTheTopmostHoveredHitboxWithACursor) {
    auto handle = open([](Window&, App&) {
        return AnyElement(HookBox("root")
                              .size(100, 100)
                              .on_paint([](Bounds, const Hitbox& hitbox, Window& window, App&) {
                                  window.set_cursor_style(CursorStyle::PointingHand, hitbox);
                              })
                              .child(HookBox("text").size(40, 40).on_paint(
                                  [](Bounds, const Hitbox& hitbox, Window& window, App&) {
                                      // Both boxes ask for a cursor, and both requests stand in
                                      // the frame. The text box lies above the root, so its
                                      // request wins where the two overlap; past its 40 x 40 the
                                      // root's hand applies, and past the root's 100 x 100 the
                                      // arrow is the default.
                                      window.set_cursor_style(CursorStyle::IBeam, hitbox);
                                  })));
    });
    Window& window = window_of(handle);
    window.dispatch_input(MouseMoveEvent{{10, 10}, std::nullopt, {}}, app);
    EXPECT_EQ(window.cursor_style(), CursorStyle::IBeam);
    window.dispatch_input(MouseMoveEvent{{70, 70}, std::nullopt, {}}, app);
    EXPECT_EQ(window.cursor_style(), CursorStyle::PointingHand);
    window.dispatch_input(MouseMoveEvent{{150, 70}, std::nullopt, {}}, app);
    EXPECT_EQ(window.cursor_style(), CursorStyle::Arrow);
}

TEST_F(WindowTest, CountsClicksFromQtPressesCloseInTimeAndSpace) {
    std::vector<std::size_t> counts;
    auto handle = open([&](Window&, App&) {
        return AnyElement(HookBox("root").size(200, 100).on_paint(
            [&](Bounds, const Hitbox&, Window& window, App&) {
                window.on_mouse_event<MouseDownEvent>(
                    [&](const MouseDownEvent& e, DispatchPhase phase, Window&, App&) {
                        if (phase == DispatchPhase::Bubble)
                            counts.push_back(e.click_count);
                    });
            }));
    });
    // The presses have to come in as Qt events: a uikit MouseDownEvent already carries its click
    // count, and here the counting itself is tested.
    QWindow& qt = window_of(handle).qt_window();
    // The desktop's double-click time and distance decide.
    const ulong interval = ulong(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    const qreal distance = QGuiApplication::styleHints()->mouseDoubleClickDistance();
    // Sends a press and its release with timestamps set by hand, so the test decides the time
    // between clicks without waiting for it.
    auto press = [&](QPointF at, Qt::MouseButton button, ulong time) {
        QMouseEvent down(QEvent::MouseButtonPress, at, at, button, button, Qt::NoModifier);
        down.setTimestamp(time);
        QCoreApplication::sendEvent(&qt, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, at, button, Qt::NoButton, Qt::NoModifier);
        up.setTimestamp(time + 10);
        QCoreApplication::sendEvent(&qt, &up);
    };
    // Each call moves t on inside its argument, so the gaps run from one press to the next. The
    // double click comes at interval - 1, just inside the limit, and the last left press at
    // interval + 1, just outside. The right press is close in both time and place and starts again
    // at 1 because the button differs.
    ulong t = 1000;
    press({10, 10}, Qt::LeftButton, t);
    press({11, 11}, Qt::LeftButton, t += interval - 1);                 // double
    press({10, 10}, Qt::LeftButton, t += interval / 2);                 // triple
    press({10 + distance + 1, 10}, Qt::LeftButton, t += 1);             // too far: starts again
    press({10 + distance + 1, 10}, Qt::LeftButton, t += interval + 1);  // too late
    press({10 + distance + 1, 10}, Qt::RightButton, t += 1);            // another button
    EXPECT_EQ(counts, (std::vector<std::size_t>{1, 2, 3, 1, 1, 1}));
}

TEST_F(WindowTest, WheelEventsCarryLinesOrPixels) {
    std::vector<ScrollDelta> deltas;
    auto handle = open([&](Window&, App&) {
        return AnyElement(HookBox("root").size(200, 100).on_paint(
            [&](Bounds, const Hitbox&, Window& window, App&) {
                window.on_mouse_event<ScrollWheelEvent>(
                    [&](const ScrollWheelEvent& e, DispatchPhase phase, Window&, App&) {
                        if (phase == DispatchPhase::Bubble)
                            deltas.push_back(e.delta);
                    });
            }));
    });
    QWindow& qt = window_of(handle).qt_window();
    QStyleHints& hints = *QGuiApplication::styleHints();
    // The style hints belong to the whole process, so the desktop's value is kept here and put
    // back after the loop for the tests that follow.
    const int desktop_lines = hints.wheelScrollLines();
    // Two notches away from the user, then one towards them: each notch is the desktop's lines
    // per notch (none set: 3), as a notch is elsewhere.
    struct Case {
        int lines_per_notch;
        float lines;
    };
    for (const Case c : {Case{3, 3}, Case{1, 1}, Case{5, 5}, Case{0, 3}}) {
        SCOPED_TRACE(c.lines_per_notch);
        deltas.clear();
        hints.setWheelScrollLines(c.lines_per_notch);
        // Qt reports the wheel in eighths of a degree, with 120 to a notch, so 240 is two notches.
        // At 5 lines per notch the listener gets 10 lines, and the single notch back gives -5.
        // With 0 configured the fallback of 3 makes these 6 and -3.
        QWheelEvent notches({10, 10}, {10, 10}, QPoint(), QPoint(0, 240), Qt::NoButton,
                            Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&qt, &notches);
        QWheelEvent back({10, 10}, {10, 10}, QPoint(), QPoint(0, -120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&qt, &back);
        ASSERT_EQ(deltas.size(), 2u);
        EXPECT_EQ(deltas[0].kind, ScrollDelta::Kind::Lines);
        EXPECT_EQ(deltas[0].delta, (Point{0, 2 * c.lines}));
        EXPECT_EQ(deltas[1].delta, (Point{0, -c.lines}));
    }
    hints.setWheelScrollLines(desktop_lines);
    deltas.clear();
    // A touchpad's pixels stay pixels.
    QWheelEvent touchpad({10, 10}, {10, 10}, QPoint(0, -7), QPoint(0, -40), Qt::NoButton,
                         Qt::NoModifier, Qt::ScrollUpdate, false);
    // This event carries both a pixel delta of -7 and an angle delta of -40. The pixel delta wins,
    // and it is passed on without being turned into lines.
    QCoreApplication::sendEvent(&qt, &touchpad);
    ASSERT_EQ(deltas.size(), 1u);
    EXPECT_EQ(deltas[0].kind, ScrollDelta::Kind::Pixels);
    EXPECT_EQ(deltas[0].delta, (Point{0, -7}));
}

TEST_F(WindowTest, MovesOutsideTheWindowReachListenersWhileAButtonIsHeld) {
    std::vector<Point> moves;
    auto handle = open([&](Window&, App&) {
        return AnyElement(HookBox("root").size(200, 100).on_paint(
            [&](Bounds, const Hitbox&, Window& window, App&) {
                window.on_mouse_event<MouseMoveEvent>(
                    [&](const MouseMoveEvent& e, DispatchPhase phase, Window&, App&) {
                        // Recording in the capture phase and testing pressed_button limits the log
                        // to moves made while dragging, before another listener could stop them.
                        if (phase == DispatchPhase::Capture && e.pressed_button)
                            moves.push_back(e.position);
                    });
            }));
    });
    Window& window = window_of(handle);
    window.dispatch_input(MouseDownEvent{MouseButton::Left, {50, 50}, {}, 1}, app);
    // The position lies left of and below the 200 x 100 window. It must arrive unchanged, not
    // clamped to the edge, so that a selection or a drag can follow the pointer outside.
    window.dispatch_input(MouseMoveEvent{{-30, 250}, MouseButton::Left, {}}, app);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], (Point{-30, 250}));
    EXPECT_EQ(window.mouse_position(), (Point{-30, 250}));
}

TEST_F(WindowTest, OutsideObserversSeeSwallowedInputAndEveryChangeOfTheWindow) {
    // Every listener of the view swallows what it gets, in the capture phase already.
    auto handle = open([&](Window&, App&) {
        return AnyElement(HookBox("root").size(200, 100).on_paint([&](Bounds, const Hitbox&,
                                                                      Window& window, App&) {
            window.add_mouse_listener(
                [](const InputEvent&, DispatchPhase, Window& w, App&) { w.stop_propagation(); });
            window.add_key_listener(
                [](const InputEvent&, DispatchPhase, Window& w, App&) { w.stop_propagation(); });
        }));
    });
    Window& window = window_of(handle);
    window.draw(app);
    std::vector<std::size_t> inputs;  // the variant index of each event seen
    std::vector<WindowChange> changes;
    // An observation lasts as long as its Subscription, so both are kept in locals for the rest of
    // the test.
    Subscription input = window.observe_window_input(
        [&](const InputEvent& event, Window&) { inputs.push_back(event.index()); });
    Subscription changed = window.observe_window_changes(
        [&](WindowChange change, Window&) { changes.push_back(change); });

    window.dispatch_input(MouseDownEvent{MouseButton::Right, {5, 5}, {}, 1, false}, app);
    window.dispatch_input(
        ScrollWheelEvent{{5, 5}, ScrollDelta{ScrollDelta::Kind::Lines, {0, 1}}, {}}, app);
    window.dispatch_input(KeyDownEvent{*parse_keystroke("shift"), false}, app);
    // The indices are taken from default-built events instead of being written as numbers, so the
    // test does not depend on the order of the alternatives in the variant.
    const std::vector<std::size_t> expected_inputs{InputEvent(MouseDownEvent{}).index(),
                                                   InputEvent(ScrollWheelEvent{}).index(),
                                                   InputEvent(KeyDownEvent{}).index()};
    EXPECT_EQ(inputs, expected_inputs);

    // Each change is reported once it reached the window (Qt may deliver it later).
    QWindow& qt = window.qt_window();
    const auto contains = [&](WindowChange change) {
        return std::find(changes.begin(), changes.end(), change) != changes.end();
    };
    // The steps build on each other: the window starts hidden, is shown first, moved and resized
    // while visible, and hidden last. The screen change is handed straight to the window's
    // handler, so no second screen is needed.
    const std::vector<std::pair<WindowChange, std::function<void()>>> steps{
        {WindowChange::Shown, [&] { qt.show(); }},
        {WindowChange::Moved, [&] { qt.setPosition(qt.position() + QPoint(7, 3)); }},
        {WindowChange::Resized, [&] { qt.resize(qt.size() + QSize(5, 5)); }},
        {WindowChange::ScreenChanged, [&] { window.handle_screen_changed(); }},
        {WindowChange::Hidden, [&] { qt.hide(); }},
    };
    for (const auto& [change, step] : steps) {
        // Cleared before each step, so that a report left from an earlier one cannot end the wait
        // at once.
        changes.clear();
        step();
        process_until([&] { return contains(change); });
        EXPECT_TRUE(contains(change)) << int(change);
        EXPECT_FALSE(contains(WindowChange::Destroyed));
    }
    changes.clear();
    app.window_registry().remove(handle.window_id());
    // Compares the whole list: removing the window, which the last step has already hidden,
    // reports its destruction once and nothing else.
    EXPECT_EQ(changes, std::vector<WindowChange>{WindowChange::Destroyed});
}

TEST_F(WindowTest, AnEndedObservationSeesNothingMore) {
    auto handle = open([&](Window&, App&) { return AnyElement(HookBox("root").size(200, 100)); });
    Window& window = window_of(handle);
    int inputs = 0;
    int changes = 0;
    {
        // Both subscriptions end with this block. The input and the removal that follow would
        // otherwise raise both counters.
        Subscription input =
            window.observe_window_input([&](const InputEvent&, Window&) { ++inputs; });
        Subscription changed =
            window.observe_window_changes([&](WindowChange, Window&) { ++changes; });
    }
    window.dispatch_input(MouseDownEvent{MouseButton::Left, {5, 5}, {}, 1, false}, app);
    app.window_registry().remove(handle.window_id());
    EXPECT_EQ(inputs, 0);
    EXPECT_EQ(changes, 0);
}

// ----- Keys, actions, focus

class KeyDispatchTest : public WindowTest {
protected:
    void SetUp() override {
        std::vector<KeyBinding> bindings;
        // "down" is bound twice, to a different action in each context. With the focus in the
        // inner box both contexts are on the focus path, and the deeper one has to win.
        bindings.push_back(*KeyBinding::make("down", window_test::Next{}, "Outer"));
        bindings.push_back(*KeyBinding::make("down", window_test::Inner{}, "Inner"));
        bindings.push_back(
            *KeyBinding::make("shift-down", window_test::Extend{}, "Outer && !Inner"));
        bindings.push_back(*KeyBinding::make("ctrl-k ctrl-c", window_test::Extend{}, "Outer"));
        app.keymap().add_bindings(std::move(bindings));
        // A FocusHandle is made from the App, so the members are optional and filled here, before
        // the build function that reads them runs for the first time.
        outer_focus.emplace(app);
        inner_focus.emplace(app);
        handle = open([this](Window&, App&) {
            // Returns a paint hook that makes a box a full participant in key dispatch: it sets
            // the context and the focus handle on the box's node, then listens for the three test
            // actions and for key presses. Each of these writes an entry such as
            // "inner:bubble:window_test::Next" to the shared log.
            auto node = [this](const char* context, const FocusHandle& focus_handle,
                               std::string name) {
                return [this, context, focus_handle, name](Bounds, const Hitbox&, Window& window,
                                                           App&) {
                    window.set_key_context(*KeyContext::parse(context));
                    window.set_focus_handle(focus_handle);
                    for (std::string_view action :
                         {"window_test::Next", "window_test::Inner", "window_test::Extend"}) {
                        window.on_action(action, [this, name](const Action& a, DispatchPhase phase,
                                                              Window& w, App&) {
                            log.push_back(
                                name +
                                (phase == DispatchPhase::Capture ? ":capture:" : ":bubble:") +
                                std::string(a.name()));
                            // An action handler that runs in the bubble phase takes the action
                            // unless it calls propagate(). The outer box lets go every time, so
                            // that the tests can see what the window tries next; the inner one
                            // does so when propagate_inner is set.
                            if (name == "outer" && phase == DispatchPhase::Bubble)
                                w.propagate();
                            if (name == "inner" && propagate_inner)
                                w.propagate();
                        });
                    }
                    window.on_key_event<KeyDownEvent>(
                        [this, name](const KeyDownEvent& e, DispatchPhase phase, Window&, App&) {
                            // Logs the key name without its modifiers, so "shift-down" appears as
                            // "down".
                            log.push_back(name +
                                          (phase == DispatchPhase::Capture ? ":key-capture:"
                                                                           : ":key-bubble:") +
                                          e.keystroke.key);
                        });
                };
            };
            return AnyElement(HookBox("outer")
                                  .size(100, 100)
                                  .on_paint(node("Outer", *outer_focus, "outer"))
                                  .child(HookBox("inner").size(50, 50).on_paint(
                                      node("Inner", *inner_focus, "inner"))));
        });
    }

    // Returns whether the window took the key. A keystroke held back for a longer binding counts
    // as taken.
    bool press(std::string_view keystroke) {
        return window_of(handle).dispatch_input(KeyDownEvent{*parse_keystroke(keystroke), false},
                                                app);
    }

    // Members of this fixture are destroyed before the base class's app, so the handles are
    // released while the App they came from still exists.
    std::optional<FocusHandle> outer_focus;
    std::optional<FocusHandle> inner_focus;
    WindowHandle<TestView> handle;
    std::vector<std::string> log;
    bool propagate_inner = false;
};

TEST_F(KeyDispatchTest, TheDeeperContextWinsAndActionsCaptureThenBubble) {
    Window& window = window_of(handle);
    window.focus(*inner_focus);
    window.draw(app);
    // The inner handler keeps the action, so neither the outer bubble phase nor the key listeners
    // appear in the log, and the key counts as taken.
    EXPECT_TRUE(press("down"));
    EXPECT_EQ(log, (std::vector<std::string>{"outer:capture:window_test::Inner",
                                             "inner:capture:window_test::Inner",
                                             "inner:bubble:window_test::Inner"}));

    // Focused on the outer element only the outer binding is live; its handler propagates, so
    // the key goes on to the key listeners.
    log.clear();
    window.focus(*outer_focus);
    window.draw(app);
    EXPECT_FALSE(press("down"));
    EXPECT_EQ(log, (std::vector<std::string>{"outer:capture:window_test::Next",
                                             "outer:bubble:window_test::Next",
                                             "outer:key-capture:down", "outer:key-bubble:down"}));
}

TEST_F(KeyDispatchTest, APropagatingHandlerLetsTheActionBubbleOn) {
    Window& window = window_of(handle);
    window.focus(*inner_focus);
    window.draw(app);
    propagate_inner = true;
    press("down");
    // Three full rounds in order: the deeper binding's action, then the outer binding's action,
    // then the plain key. The next round starts only because nobody took the previous one. The
    // inner box also hears Next, as it lies on the focus path whatever context the binding names.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "outer:capture:window_test::Inner", "inner:capture:window_test::Inner",
                       "inner:bubble:window_test::Inner", "outer:bubble:window_test::Inner",
                       // nobody took it: the binding of the outer context is tried next, then keys
                       "outer:capture:window_test::Next", "inner:capture:window_test::Next",
                       "inner:bubble:window_test::Next", "outer:bubble:window_test::Next",
                       "outer:key-capture:down", "inner:key-capture:down", "inner:key-bubble:down",
                       "outer:key-bubble:down"}));
}

TEST_F(KeyDispatchTest, KeysWithoutALiveBindingReachTheKeyListeners) {
    Window& window = window_of(handle);
    window.focus(*inner_focus);
    window.draw(app);
    EXPECT_FALSE(press("shift-down"));  // "Outer && !Inner" does not hold inside Inner
    EXPECT_EQ(log, (std::vector<std::string>{"outer:key-capture:down", "inner:key-capture:down",
                                             "inner:key-bubble:down", "outer:key-bubble:down"}));

    log.clear();
    window.focus(*outer_focus);
    window.draw(app);
    press("shift-down");
    // With the focus on the outer box the context holds no Inner, so the same keystroke now finds
    // its binding. The handler lets the action go on, and the key listeners hear the key as well.
    EXPECT_EQ(log, (std::vector<std::string>{"outer:capture:window_test::Extend",
                                             "outer:bubble:window_test::Extend",
                                             "outer:key-capture:down", "outer:key-bubble:down"}));
}

TEST_F(KeyDispatchTest, MultiKeystrokeBindingsWaitForTheirSecondKey) {
    Window& window = window_of(handle);
    window.focus(*outer_focus);
    window.draw(app);
    // Taken, although nothing has run yet: the keystroke is a prefix of "ctrl-k ctrl-c" and is
    // held back. The log stays empty because even the key listeners do not hear a held keystroke.
    EXPECT_TRUE(press("ctrl-k"));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(window.pending_keystrokes().size(), 1u);
    press("ctrl-c");
    EXPECT_EQ(log.front(), "outer:capture:window_test::Extend");
    EXPECT_TRUE(window.pending_keystrokes().empty());

    // A broken-off sequence: the keystroke held back counts on its own after all (nothing is
    // bound to it, so its key listeners hear it), then the new one.
    log.clear();
    press("ctrl-k");
    EXPECT_TRUE(log.empty());
    press("down");
    EXPECT_EQ(log, (std::vector<std::string>{"outer:key-capture:k", "outer:key-bubble:k",
                                             "outer:capture:window_test::Next",
                                             "outer:bubble:window_test::Next",
                                             "outer:key-capture:down", "outer:key-bubble:down"}));
    EXPECT_TRUE(window.pending_keystrokes().empty());

    // A new focus forgets the keystrokes held back.
    log.clear();
    press("ctrl-k");
    window.focus(*inner_focus);
    EXPECT_TRUE(window.pending_keystrokes().empty());
    window.draw(app);
    press("ctrl-c");
    // Without the forgotten ctrl-k, ctrl-c is bound to nothing here and reaches the key listeners
    // as a plain "c". Had the prefix survived the change of focus, an action would stand first in
    // the log.
    EXPECT_EQ(log.front(), "outer:key-capture:c");
}

TEST_F(KeyDispatchTest, ABrokenOffSequenceRunsTheBindingItsHeldKeystrokesComplete) {
    // "g g" is complete but waits, since "g g x y" might follow.
    std::vector<KeyBinding> bindings;
    bindings.push_back(*KeyBinding::make("g g", window_test::Inner{}, "Inner"));
    bindings.push_back(*KeyBinding::make("g g x y", window_test::Extend{}, "Inner"));
    app.keymap().add_bindings(std::move(bindings));
    Window& window = window_of(handle);
    window.focus(*inner_focus);
    window.draw(app);
    const std::vector<std::string> inner_action{"outer:capture:window_test::Inner",
                                                "inner:capture:window_test::Inner",
                                                "inner:bubble:window_test::Inner"};
    // The four entries that one unbound key leaves with the focus in the inner box: captured from
    // the outside in, then bubbled from the inside out.
    auto keys = [](const char* key) {
        const std::string k(key);
        return std::vector<std::string>{"outer:key-capture:" + k, "inner:key-capture:" + k,
                                        "inner:key-bubble:" + k, "outer:key-bubble:" + k};
    };
    auto concat = [](std::vector<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };

    press("g");
    press("g");
    EXPECT_EQ(window.pending_keystrokes().size(), 2u);
    EXPECT_TRUE(log.empty());
    press("a");
    // The "a" rules out "g g x y", so the held "g g" is resolved first and runs its own binding.
    // The inner handler takes that action, which is why no key entries for "g" appear; then "a" is
    // handled as a new keystroke.
    EXPECT_EQ(log, concat({inner_action, keys("a")}));
    EXPECT_TRUE(window.pending_keystrokes().empty());

    // A held keystroke after the completed part is not lost: it counts on its own.
    log.clear();
    press("g");
    press("g");
    press("x");
    EXPECT_EQ(window.pending_keystrokes().size(), 3u);
    press("a");
    // Three keystrokes are held here. The completed "g g" uses up the first two; "x" is unbound by
    // itself and goes to the key listeners ahead of "a", in the order typed.
    EXPECT_EQ(log, concat({inner_action, keys("x"), keys("a")}));
    EXPECT_TRUE(window.pending_keystrokes().empty());
}

TEST_F(KeyDispatchTest, DispatchedActionsFollowTheFocusPath) {
    Window& window = window_of(handle);
    // Without focus the outermost element hears it (and lets it go on).
    EXPECT_FALSE(window.dispatch_action(window_test::Inner{}, app));
    // The inner box is missing from the log: without a focus the path ends at the outermost node.
    // The outer handler lets the action go on, hence the false above.
    EXPECT_EQ(log, (std::vector<std::string>{"outer:capture:window_test::Inner",
                                             "outer:bubble:window_test::Inner"}));
    window.focus(*inner_focus);
    window.draw(app);
    EXPECT_TRUE(window.dispatch_action(window_test::Next{}, app));
    EXPECT_EQ(log.back(), "inner:bubble:window_test::Next");
}

TEST_F(WindowTest, KeysOfAWindowWithoutFocusReachTheRootElementOnly) {
    std::vector<std::string> log;
    FocusHandle field_focus(app);
    bool root_listens = true;
    bool show_field = true;
    auto handle = open([&](Window&, App&) {
        // Gives a function that adds a key listener under a name to whichever dispatch node is
        // current when it is called. It has to be called from a paint hook, where the node of the
        // box being painted is open.
        auto listen = [&log](std::string name) {
            return [&log, name](Window& window) {
                window.on_key_event<KeyDownEvent>(
                    [&log, name](const KeyDownEvent&, DispatchPhase phase, Window&, App&) {
                        if (phase == DispatchPhase::Bubble)
                            log.push_back(name);
                    });
            };
        };
        // Kept in a named box because the last setter depends on root_listens. The setters accept
        // only rvalues, which explains the std::move on both return lines.
        HookBox root = HookBox("root").size(100, 100).child(
            show_field ? AnyElement(HookBox("field").size(50, 20).on_paint(
                             [&, listen](Bounds, const Hitbox&, Window& window, App&) {
                                 window.set_focus_handle(field_focus);
                                 listen("field")(window);
                             }))
                       : AnyElement(Label("placeholder")));
        if (!root_listens)
            return AnyElement(std::move(root).without_dispatch_node());
        return AnyElement(std::move(root).on_paint(
            [listen](Bounds, const Hitbox&, Window& window, App&) { listen("root")(window); }));
    });
    Window& window = window_of(handle);
    auto press = [&] {
        log.clear();
        window.dispatch_input(KeyDownEvent{*parse_keystroke("a"), false}, app);
        return log;
    };
    auto redraw = [&] {
        window.refresh();
        window.draw(app);
    };
    EXPECT_EQ(press(), std::vector<std::string>{"root"});

    // A root element without listeners of its own: the field it holds is still not focused,
    // so it hears nothing.
    root_listens = false;
    redraw();
    // With the root's own node gone, the field's node is the outermost one. It must not be
    // mistaken for the root, or an unfocused field would receive what is typed.
    EXPECT_TRUE(press().empty());

    root_listens = true;
    field_focus.focus(window);
    redraw();
    EXPECT_EQ(press(), (std::vector<std::string>{"field", "root"}));

    // The focused element is no longer painted: the focus stays with its handle, and keys go to
    // the root element until it comes back.
    show_field = false;
    redraw();
    // The field is out of the tree but field_focus still exists, so the window goes on naming it
    // as focused. That is what lets the field hear keys again in the last frame without being
    // focused anew.
    EXPECT_TRUE(window.is_focused(field_focus));
    EXPECT_EQ(press(), std::vector<std::string>{"root"});
    show_field = true;
    redraw();
    EXPECT_EQ(press(), (std::vector<std::string>{"field", "root"}));
}

TEST_F(WindowTest, ModifierOnlyKeysBecomeModifierChanges) {
    std::vector<Modifiers> changes;
    auto handle = open([&](Window&, App&) {
        return AnyElement(
            HookBox("root").on_paint([&](Bounds, const Hitbox&, Window& window, App&) {
                window.on_key_event<ModifiersChangedEvent>(
                    [&](const ModifiersChangedEvent& e, DispatchPhase phase, Window&, App&) {
                        if (phase == DispatchPhase::Bubble)
                            changes.push_back(e.modifiers);
                    });
            }));
    });
    QWindow& qt = window_of(handle).qt_window();
    // The modifiers given to both events are those from before the key took effect: none for the
    // press, shift for the release. The new state must come from the key itself, so the press
    // reports shift and the release reports none.
    QKeyEvent shift_down(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    QCoreApplication::sendEvent(&qt, &shift_down);
    QKeyEvent shift_up(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
    QCoreApplication::sendEvent(&qt, &shift_up);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_TRUE(changes[0].shift);
    EXPECT_FALSE(changes[1].shift);
    EXPECT_FALSE(window_of(handle).modifiers().shift);

    // A modifier released while another window has the keyboard: the window takes the state
    // from the platform when its activation changes (nothing is held here).
    changes.clear();
    // Gaining the focus with nothing held changes nothing and reports nothing. The two entries
    // expected below come from the shift press and from the focus leaving, where the platform's
    // state of no held keys replaces the remembered shift.
    QFocusEvent focus_in(QEvent::FocusIn);
    QCoreApplication::sendEvent(&qt, &focus_in);
    QCoreApplication::sendEvent(&qt, &shift_down);
    QFocusEvent focus_out(QEvent::FocusOut);
    QCoreApplication::sendEvent(&qt, &focus_out);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_TRUE(changes[0].shift);
    EXPECT_FALSE(changes[1].shift);
    EXPECT_FALSE(window_of(handle).modifiers().shift);
}

TEST_F(WindowTest, QtKeyEventsCarryUnshiftedNamesTypedTextAndRepeat) {
    std::vector<KeyDownEvent> downs;
    std::vector<KeyUpEvent> ups;
    auto handle = open([&](Window&, App&) {
        return AnyElement(
            HookBox("root").on_paint([&](Bounds, const Hitbox&, Window& window, App&) {
                window.on_key_event<KeyDownEvent>(
                    [&](const KeyDownEvent& e, DispatchPhase phase, Window&, App&) {
                        if (phase == DispatchPhase::Bubble)
                            downs.push_back(e);
                    });
                window.on_key_event<KeyUpEvent>(
                    [&](const KeyUpEvent& e, DispatchPhase phase, Window&, App&) {
                        if (phase == DispatchPhase::Bubble)
                            ups.push_back(e);
                    });
            }));
    });
    QWindow& qt = window_of(handle).qt_window();
    // Qt names the key by what it typed, a plus. The keystroke is expected under the key's
    // unshifted name "=" with shift set, and the typed "+" survives separately as key_char.
    QKeyEvent plus(QEvent::KeyPress, Qt::Key_Plus, Qt::ShiftModifier, QStringLiteral("+"));
    QCoreApplication::sendEvent(&qt, &plus);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), true);
    QCoreApplication::sendEvent(&qt, &repeat);
    // Auto-repeat sends releases between the repeated presses while the key is still down. This
    // one must not arrive as a KeyUpEvent.
    QKeyEvent repeat_up(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), true);
    QCoreApplication::sendEvent(&qt, &repeat_up);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(&qt, &enter);
    QKeyEvent enter_up(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(&qt, &enter_up);

    ASSERT_EQ(downs.size(), 3u);
    EXPECT_EQ(downs[0].keystroke.key, "=");
    EXPECT_TRUE(downs[0].keystroke.modifiers.shift);
    EXPECT_EQ(downs[0].keystroke.key_char, std::optional<std::string>("+"));
    EXPECT_FALSE(downs[0].is_held);
    EXPECT_EQ(downs[1].keystroke.key, "a");
    EXPECT_TRUE(downs[1].is_held);
    EXPECT_EQ(downs[2].keystroke.key, "enter");
    // Qt gives Return the text "\r". It is a control character and not typed text, so the
    // keystroke has no key_char.
    EXPECT_FALSE(downs[2].keystroke.key_char);
    ASSERT_EQ(ups.size(), 1u);  // the auto-repeat release is not a real release
    EXPECT_EQ(ups[0].keystroke.key, "enter");
}

TEST_F(WindowTest, FocusPathTabOrderAndFocusListeners) {
    std::vector<FocusHandle> handles;
    for (int i = 0; i < 3; ++i)
        handles.emplace_back(app);
    // Giving a handle a tab index makes it a stop, and the indices set the order. The inner box
    // has 1 and its parent has 2, so tabbing visits the child before the parent.
    handles[0].tab_index(2);
    handles[1].tab_index(1);
    // handles[2] is no tab stop; handles[1] sits inside handles[0]'s element.
    auto track = [](const FocusHandle& focus_handle) {
        return [focus_handle](Bounds, const Hitbox&, Window& window, App&) {
            window.set_focus_handle(focus_handle);
        };
    };
    auto handle = open([&](Window&, App&) {
        return AnyElement(
            HookBox("root")
                .child(HookBox("a")
                           .size(10, 10)
                           .on_paint(track(handles[0]))
                           .child(HookBox("a-inner").size(5, 5).on_paint(track(handles[1]))))
                .child(handles.size() > 2
                           ? AnyElement(HookBox("b").size(10, 10).on_paint(track(handles[2])))
                           : AnyElement(HookBox("b"))));
    });
    Window& window = window_of(handle);
    std::vector<std::string> events;
    // Focus listeners report the handle's whole subtree and run with the draw that follows a
    // change, which is why each check of events comes after a draw.
    auto in = window.on_focus_in(handles[0], [&](Window&, App&) { events.push_back("a in"); });
    auto out = window.on_focus_out(handles[0], [&](Window&, App&) { events.push_back("a out"); });

    window.focus_next();  // tab index 1 first
    EXPECT_TRUE(window.is_focused(handles[1]));
    // The focus is on the inner box. "a" contains it but is not within it, while the focused
    // element counts as within itself.
    EXPECT_TRUE(handles[0].contains_focused(window));
    EXPECT_FALSE(handles[0].within_focused(window));
    EXPECT_TRUE(handles[1].within_focused(window));
    window.draw(app);
    EXPECT_EQ(events, std::vector<std::string>{"a in"});

    window.focus_next();
    EXPECT_TRUE(handles[0].is_focused(window));
    window.draw(app);
    EXPECT_EQ(events, std::vector<std::string>{"a in"});  // still inside a

    window.focus_next();  // wraps around
    EXPECT_TRUE(window.is_focused(handles[1]));
    // Steps back from the first stop, index 1, and so wraps to the last one, index 2.
    window.focus_prev();
    EXPECT_TRUE(window.is_focused(handles[0]));

    // A handle that is no tab stop can still be focused directly. It lies outside "a", which
    // therefore reports the focus leaving.
    handles[2].focus(window);
    EXPECT_FALSE(handles[0].contains_focused(window));
    window.draw(app);
    EXPECT_EQ(events, (std::vector<std::string>{"a in", "a out"}));

    // The focus goes with the last handle of its id.
    const FocusId gone = handles[2].id();
    handles.pop_back();
    window.refresh();
    window.draw(app);
    EXPECT_NE(window.focused_id(), std::optional<FocusId>(gone));
    EXPECT_FALSE(window.focused());
}

TEST_F(WindowTest, TheFocusGoneWithItsLastHandleIsRenderedAndForgetsItsKeystrokes) {
    std::vector<KeyBinding> bindings;
    // Bound without a context, so it is live wherever the focus is.
    bindings.push_back(*KeyBinding::make("ctrl-k ctrl-c", window_test::Next{}));
    app.keymap().add_bindings(std::move(bindings));
    FocusHandle outer(app);
    std::optional<FocusHandle> inner(std::in_place, app);
    std::vector<bool> rendered_with_focus;
    auto handle = open([&](Window& window, App&) {
        // Recorded at render time, one entry per frame. The last entry tells what the newest frame
        // was rendered with.
        rendered_with_focus.push_back(outer.contains_focused(window));
        return AnyElement(HookBox("outer")
                              .size(50, 50)
                              .on_paint([&](Bounds, const Hitbox&, Window& w, App&) {
                                  w.set_focus_handle(outer);
                              })
                              .child(HookBox("inner").size(10, 10).on_paint(
                                  [&](Bounds, const Hitbox&, Window& w, App&) {
                                      if (inner)
                                          w.set_focus_handle(*inner);
                                  })));
    });
    Window& window = window_of(handle);
    inner->focus(window);
    window.draw(app);
    ASSERT_TRUE(rendered_with_focus.back());
    window.dispatch_input(KeyDownEvent{*parse_keystroke("ctrl-k"), false}, app);
    ASSERT_EQ(window.pending_keystrokes().size(), 1u);

    // The frame that finds the handle gone was rendered with the focus still inside: the window
    // wants another frame, which shows it gone.
    inner.reset();
    window.refresh();
    window.draw(app);
    EXPECT_FALSE(window.focused_id());
    EXPECT_TRUE(window.pending_keystrokes().empty());
    // No refresh() comes before this. The image shows the focus gone only if the window itself
    // asked for another frame after the one drawn above.
    window.render_to_image();
    EXPECT_FALSE(rendered_with_focus.back());
}

// ----- Input method

// Edits a UTF-16 text the simple way, recording the composition.
class RecordingInputHandler : public InputHandler {
public:
    std::u16string text;
    // Ranges count UTF-16 units into text, as Qt's input method events do. A range of equal ends
    // is a caret.
    Utf16Range selection;
    // The composition still in progress, or nothing when none is. Edits that come without a range
    // replace this part first.
    std::optional<Utf16Range> marked;
    // Records the calls that change the text or end the composition, in order. The queries are not
    // logged.
    std::vector<std::string> calls;

    std::optional<std::string> text_for_range(Utf16Range range, std::optional<Utf16Range>& adjusted,
                                              Window&, App&) override {
        // The end is cut to the text first and the start to that end, so substr stays in range for
        // any request. For "ab", {1, 9} becomes {1, 2} and {5, 9} becomes the empty {2, 2}. The
        // range really used goes back through adjusted.
        range.end = std::min(range.end, text.size());
        range.start = std::min(range.start, range.end);
        adjusted = range;
        return to_utf8(text.substr(range.start, range.end - range.start));
    }
    std::optional<Utf16Selection> selected_text_range(Window&, App&) override {
        return Utf16Selection{selection, false};
    }
    std::optional<Utf16Range> marked_text_range(Window&, App&) override { return marked; }
    void unmark_text(Window&, App&) override {
        calls.push_back("unmark");
        marked.reset();
    }
    void replace_text_in_range(std::optional<Utf16Range> range, std::string_view new_text, Window&,
                               App&) override {
        calls.push_back("replace:" + std::string(new_text));
        // The target is the given range, else the composition, else the selection. A commit after
        // a composition therefore replaces it: with "ni" marked as {0, 2}, committing one
        // character leaves a text of one unit with the caret at {1, 1}.
        const Utf16Range r = range ? *range : marked ? *marked : selection;
        const std::u16string inserted = to_utf16(new_text);
        text.replace(r.start, r.end - r.start, inserted);
        selection = {r.start + inserted.size(), r.start + inserted.size()};
        marked.reset();
    }
    void replace_and_mark_text_in_range(std::optional<Utf16Range> range, std::string_view new_text,
                                        std::optional<Utf16Range> new_selected, Window&,
                                        App&) override {
        calls.push_back("mark:" + std::string(new_text));
        const Utf16Range r = range ? *range : marked ? *marked : selection;
        const std::u16string inserted = to_utf16(new_text);
        text.replace(r.start, r.end - r.start, inserted);
        // The new selection counts from the start of the inserted text, not of the whole text, so
        // r.start is added below. Without one the caret goes to the end: "x" marked at 1 in "ab"
        // gives the selection {2, 2}.
        const Utf16Range s = new_selected.value_or(Utf16Range{inserted.size(), inserted.size()});
        selection = {r.start + s.start, r.start + s.end};
        // An empty text leaves no composition rather than an empty marked range. Cancelling "x" in
        // "axb" replaces {1, 2} with nothing, giving "ab", no mark and the caret back at 1.
        marked = inserted.empty()
                     ? std::nullopt
                     : std::optional<Utf16Range>(Utf16Range{r.start, r.start + inserted.size()});
    }
    std::optional<Bounds> bounds_for_range(Utf16Range range, Bounds element_bounds, Window&,
                                           App&) override {
        // A made-up metric of 8 pixels per UTF-16 unit and a height of 16, so expected rectangles
        // can be worked out by hand. An empty range yields a width of 0 here.
        return Bounds{
            {element_bounds.origin.x + 8.0f * float(range.start), element_bounds.origin.y},
            {8.0f * float(range.end - range.start), 16}};
    }
    std::optional<std::size_t> character_index_for_point(Point point, Window&, App&) override {
        return std::size_t(point.x / 8);
    }
};

// Opens a window with one focused text field whose handler is the recorder above. Tests send Qt's
// events to the QWindow and look at the recorder, so the window's whole translation between the
// two is covered.
class InputMethodTest : public WindowTest {
protected:
    void SetUp() override {
        focus.emplace(app);
        handler = std::make_shared<RecordingInputHandler>();
        handle = open([this](Window&, App&) {
            // The field lies at (30, 40) in the window.
            return AnyElement(HookBox("root")
                                  .style([](Style& s) {
                                      // The edges run top, right, bottom, left: 40 on top and 30
                                      // on the left put the field at (30, 40). Being away from the
                                      // origin, it exposes coordinates that are relative to the
                                      // field and not to the window.
                                      s.padding = Edges<Length>{px(40), px(0), px(0), px(30)};
                                  })
                                  .child(HookBox("field").size(100, 20).on_paint(
                                      [this](Bounds bounds, const Hitbox&, Window& window, App&) {
                                          // As the text fields do: the input only while focused.
                                          window.set_focus_handle(*focus);
                                          if (focus->is_focused(window))
                                              window.handle_input(*focus, handler, bounds);
                                      })));
        });
        // The opening frame was painted without the focus and so registered no input. Focusing and
        // drawing once more gives the tests a frame in which the handler is connected.
        window_of(handle).focus(*focus);
        window_of(handle).draw(app);
    }
    QWindow& qt() { return window_of(handle).qt_window(); }
    // Asks as an input method does: the event names the wanted property, the window fills it in
    // while handling the event, and the value is read back from the event.
    QVariant query(Qt::InputMethodQuery what) {
        QInputMethodQueryEvent event(what);
        QCoreApplication::sendEvent(&qt(), &event);
        return event.value(what);
    }

    std::optional<FocusHandle> focus;
    std::shared_ptr<RecordingInputHandler> handler;
    WindowHandle<TestView> handle;
};

TEST_F(InputMethodTest, PreeditMarksTextAndCommitReplacesIt) {
    // Puts the visible caret at 2 within the composed text, which becomes the selection {2, 2}
    // after the insertion at 0.
    QList<QInputMethodEvent::Attribute> attributes{
        QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 2, 1, QVariant())};
    QInputMethodEvent preedit(QStringLiteral("ni"), attributes);
    QCoreApplication::sendEvent(&qt(), &preedit);
    EXPECT_EQ(handler->text, u"ni");
    EXPECT_EQ(handler->marked, (std::optional<Utf16Range>(Utf16Range{0, 2})));
    EXPECT_EQ(handler->selection, (Utf16Range{2, 2}));

    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("\xe4\xbd\xa0"));  // U+4F60
    QCoreApplication::sendEvent(&qt(), &commit);
    EXPECT_EQ(handler->text, u"\u4f60");
    EXPECT_FALSE(handler->marked);
    EXPECT_EQ(handler->selection, (Utf16Range{1, 1}));
    // The commit arrives as one plain replacement. The handler finds the composition by itself, so
    // no separate unmark call is needed before it.
    EXPECT_EQ(handler->calls, (std::vector<std::string>{"mark:ni", "replace:\xe4\xbd\xa0"}));
}

TEST_F(InputMethodTest, AnEmptyPreeditCancelsTheComposition) {
    handler->text = u"ab";
    handler->selection = {1, 1};
    // Carries no cursor attribute, so the caret goes to the end of the inserted text.
    QInputMethodEvent preedit(QStringLiteral("x"), {});
    QCoreApplication::sendEvent(&qt(), &preedit);
    EXPECT_EQ(handler->text, u"axb");
    QInputMethodEvent cancel(QString(), {});
    QCoreApplication::sendEvent(&qt(), &cancel);
    EXPECT_EQ(handler->text, u"ab");
    EXPECT_FALSE(handler->marked);
    // The cancel removes the marked text and then ends the composition.
    EXPECT_EQ(handler->calls, (std::vector<std::string>{"mark:x", "mark:", "unmark"}));
    EXPECT_EQ(handler->selection, (Utf16Range{1, 1}));
}

TEST_F(InputMethodTest, AnEmptyEventWithoutACompositionTouchesNothing) {
    handler->text = u"ab";
    handler->selection = {1, 1};
    QInputMethodEvent nothing(QString(), {});
    QCoreApplication::sendEvent(&qt(), &nothing);
    EXPECT_EQ(handler->text, u"ab");
    EXPECT_TRUE(handler->calls.empty());
}

TEST_F(InputMethodTest, TypedTextWithoutAnInputMethodReachesTheHandler) {
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(&qt(), &a);
    // Qt gives Ctrl+B the control character \x02 as its text. It must not be typed into the field,
    // so the text stays at "a".
    QKeyEvent ctrl_b(QEvent::KeyPress, Qt::Key_B, Qt::ControlModifier, QStringLiteral("\x02"));
    QCoreApplication::sendEvent(&qt(), &ctrl_b);
    EXPECT_EQ(handler->text, u"a");
}

// A character typed right after the field took the focus, before a frame has painted it
// focused, still reaches it: it goes neither nowhere nor to what had the focus before.
TEST_F(InputMethodTest, ACharacterTypedBeforeTheFrameThatShowsTheFocusReachesTheField) {
    Window& window = window_of(handle);
    // The fixture left the field focused and connected. Blurring and drawing first gives a frame
    // in which no input is registered, the state this test needs.
    window.blur();
    window.draw(app);
    window.focus(*focus);  // the frame that paints it focused waits for the frame tick
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(&qt(), &a);
    EXPECT_EQ(handler->text, u"a");
}

TEST_F(InputMethodTest, AnswersTheInputMethodsQueriesInUtf16UnitsAndWindowCoordinates) {
    handler->text = u"h\U0001F600llo";  // the emoji is two UTF-16 units (four UTF-8 bytes)
    // By units, h is 0, the emoji 1 and 2, the first l 3, the second l 4 and o 5. The selection
    // {1, 4} covers the emoji and the first l: the text before the caret at 4 ends with that l,
    // and "lo" is left after it.
    handler->selection = {1, 4};
    EXPECT_TRUE(query(Qt::ImEnabled).toBool());
    EXPECT_EQ(query(Qt::ImSurroundingText).toString(), QString::fromStdU16String(handler->text));
    EXPECT_EQ(query(Qt::ImCursorPosition).toInt(), 4);
    // The handler reports its selection as not reversed, so the anchor is its start and the caret
    // its end.
    EXPECT_EQ(query(Qt::ImAnchorPosition).toInt(), 1);
    EXPECT_EQ(query(Qt::ImCurrentSelection).toString(), QString::fromStdU16String(u"\U0001F600l"));
    EXPECT_EQ(query(Qt::ImTextBeforeCursor).toString(), QString::fromStdU16String(u"h\U0001F600l"));
    EXPECT_EQ(query(Qt::ImTextAfterCursor).toString(), QStringLiteral("lo"));
    // The candidate box goes to the caret, in window coordinates (the field is at 30,40); a caret
    // is one pixel wide, since input methods ignore an empty rectangle.
    EXPECT_EQ(query(Qt::ImCursorRectangle).toRectF(), QRectF(30 + 8 * 4, 40, 1, 16));
    handler->selection = {4, 4};
    handler->marked = Utf16Range{1, 4};
    // While composing, the rectangle covers the marked range and not the caret: it starts one unit
    // into the field, at 30 + 8, and is three units wide, 24 pixels.
    EXPECT_EQ(query(Qt::ImCursorRectangle).toRectF(), QRectF(30 + 8, 40, 24, 16));

    // The field registers its input only while focused, so the frame drawn after the blur has none
    // and the input method is told it is disabled.
    window_of(handle).blur();
    window_of(handle).draw(app);
    EXPECT_FALSE(query(Qt::ImEnabled).toBool());
}

TEST_F(InputMethodTest, WhileComposingTheInputMethodIsToldTheTextAroundItsComposition) {
    handler->text = u"ab";
    handler->selection = {2, 2};
    QInputMethodEvent preedit(QStringLiteral("xy"), {});
    QCoreApplication::sendEvent(&qt(), &preedit);
    ASSERT_EQ(handler->text, u"abxy");
    // The composition is the input method's own text: it is not part of the surrounding text,
    // and the caret is where the composition sits.
    EXPECT_EQ(query(Qt::ImSurroundingText).toString(), QStringLiteral("ab"));
    // The caret in the full text "abxy" stands at 4. With the marked {2, 4} left out, it is at 2,
    // and so is the anchor, which makes the reported selection empty.
    EXPECT_EQ(query(Qt::ImCursorPosition).toInt(), 2);
    EXPECT_EQ(query(Qt::ImAnchorPosition).toInt(), 2);
    EXPECT_EQ(query(Qt::ImCurrentSelection).toString(), QString());
    EXPECT_EQ(query(Qt::ImTextBeforeCursor).toString(), QStringLiteral("ab"));

    // A commit that replaces surrounding text counts from that caret: one unit back is the "b".
    QInputMethodEvent commit;
    // The arguments after the text mean: start one unit before the caret and replace one unit.
    // From the caret at 2 that is {1, 2}, the "b". The composition "xy" goes as well, so "ab" plus
    // the commit ends as "aZ".
    commit.setCommitString(QStringLiteral("Z"), -1, 1);
    QCoreApplication::sendEvent(&qt(), &commit);
    EXPECT_EQ(handler->text, u"aZ");
    EXPECT_FALSE(handler->marked);
}

TEST_F(InputMethodTest, ATypedCharacterHeldBackForALongerBindingStillReachesTheField) {
    std::vector<KeyBinding> bindings;
    bindings.push_back(*KeyBinding::make("x y", window_test::Next{}));
    app.keymap().add_bindings(std::move(bindings));
    auto type = [&](Qt::Key key, const char* text) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString::fromLatin1(text));
        QCoreApplication::sendEvent(&qt(), &event);
    };
    type(Qt::Key_X, "x");
    EXPECT_EQ(handler->text, u"");  // "x" might start "x y"
    type(Qt::Key_A, "a");
    // The "a" breaks the sequence off. The held "x" is typed first and "a" after it, so no
    // character is lost or swapped.
    EXPECT_EQ(handler->text, u"xa");
}

// ----- Handles, removal, frames

TEST_F(WindowTest, HandlesFailWithWindowNotFoundOnceTheWindowIsRemoved) {
    struct Case {
        const char* name;
        std::function<void(Window&, App&)> remove;
    };
    const std::vector<Case> cases = {
        {"by the window", [](Window& window, App&) { window.remove_window(); }},
        {"through the registry",
         [](Window& window, App& a) { a.window_registry().remove(window.id()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto handle = open([](Window&, App&) { return AnyElement(HookBox("root")); });
        auto inside =
            handle.update(app, [&](TestView& view, Window& window, Context<TestView>& cx) {
                // Removes the window in the middle of its own update, the case that matters here:
                // the code after this line still uses both the view and the window.
                c.remove(window, cx.app());
                EXPECT_TRUE(window.is_removed());
                // Still usable until the update returns.
                return view.renders + int(window.viewport_size().width);
            });
        ASSERT_TRUE(inside.has_value());
        // One render from the opening plus the viewport width of 200. The value shows that view
        // and window could still be read after the removal, and that the update returned its
        // result as usual.
        EXPECT_EQ(*inside, 1 + 200);
        EXPECT_EQ(app.window_registry().find(handle.window_id()), nullptr);
        EXPECT_FALSE(handle.is_open(app));
    }

    auto handle = open([](Window&, App&) { return AnyElement(HookBox("root")); });
    ASSERT_TRUE(handle.update(
        app, [](TestView&, Window& window, Context<TestView>&) { window.remove_window(); }));

    auto after = handle.update(app, [](TestView&, Window&, Context<TestView>&) { return 0; });
    ASSERT_FALSE(after.has_value());
    EXPECT_EQ(after.error(), "window not found");
    // The untyped handle, with a function that returns nothing, reports the same error, so callers
    // can treat both kinds of handle alike.
    auto any = AnyWindowHandle(handle).update(app, [](Window&, App&) {});
    ASSERT_FALSE(any.has_value());
    EXPECT_EQ(any.error(), "window not found");
    EXPECT_TRUE(app.windows().empty());
    EXPECT_FALSE(handle.is_open(app));
}

TEST_F(WindowTest, NextFrameCallbacksRunOnceAfterTheNextDraw) {
    auto handle = open([](Window&, App&) { return AnyElement(HookBox("root")); });
    Window& window = window_of(handle);
    int calls = 0;
    std::uint64_t frame_seen = 0;
    window.on_next_frame([&](Window& w, App&) {
        ++calls;
        frame_seen = w.frame_count();
    });
    // Registering the callback does not draw and does not run it; the next draw does.
    EXPECT_EQ(calls, 0);
    window.draw(app);
    EXPECT_EQ(calls, 1);
    // The callback saw the number of the frame just drawn, so the count has already moved on when
    // it runs.
    EXPECT_EQ(frame_seen, window.frame_count());
    window.refresh();
    window.draw(app);
    EXPECT_EQ(calls, 1);
}

TEST_F(WindowTest, NotifyingARenderedViewRedrawsOnlyItsWindows) {
    auto first = open([](Window&, App&) { return AnyElement(HookBox("root")); });
    auto second = open([](Window&, App&) { return AnyElement(HookBox("root")); });
    Window& one = window_of(first);
    Window& two = window_of(second);
    const auto frames_one = one.frame_count();
    const auto frames_two = two.frame_count();
    auto root = *first.root_view(app);
    // The update goes through the entity and not through a window. The first window is redrawn
    // because it rendered this view; render_to_image finds nothing due in the second.
    app.update(root, [](TestView&, Context<TestView>& cx) { cx.notify(); });
    one.render_to_image();
    two.render_to_image();
    EXPECT_EQ(one.frame_count(), frames_one + 1);
    EXPECT_EQ(two.frame_count(), frames_two);
}

TEST_F(WindowTest, ADrawAskedForWhileARenderedViewIsUpdatedRunsWhenTheUpdatesEnd) {
    auto handle = open([](Window&, App&) { return AnyElement(HookBox("root")); });
    Window& window = window_of(handle);
    auto frames = window.frame_count();
    ASSERT_TRUE(handle.update(app, [&](TestView&, Window& w, Context<TestView>&) {
        w.draw_and_present();  // the root view cannot render while it is being updated
        // The request is put off and not refused: the frame is drawn when the outer update
        // returns, as the check after it shows.
        EXPECT_EQ(w.frame_count(), frames);
    }));
    EXPECT_EQ(window.frame_count(), frames + 1);

    // The same inside an update of the view's entity itself, as its listeners run.
    frames = window.frame_count();
    const Entity<TestView> root = *handle.root_view(app);
    app.update(root, [&](TestView&, Context<TestView>&) {
        // Both ways of asking for a frame are tried within one update. They are answered by a
        // single frame once the update ends.
        window.draw(app);
        window.draw_and_present();
        EXPECT_EQ(window.frame_count(), frames);
    });
    EXPECT_EQ(window.frame_count(), frames + 1);  // one frame for both
}

TEST_F(WindowTest, AWindowRemovedWhileItDrawsGoesOnceTheFrameIsDone) {
    bool remove = false;
    // The removal is asked for from inside the render. The root box is still returned, and the
    // frame under way is finished with it before the window goes.
    auto handle = open([&](Window& window, App&) {
        if (remove)
            window.remove_window();
        return AnyElement(HookBox("root").size(20, 20).bg(kRed));
    });
    Window& window = window_of(handle);
    remove = true;
    window.draw_and_present();
    // From here on the test uses the handle and its id, as the window reference no longer refers
    // to a live window.
    EXPECT_FALSE(handle.is_open(app));
    EXPECT_EQ(app.window_registry().find(handle.window_id()), nullptr);
}

TEST_F(WindowTest, AFrameDrawnWithoutPresentingReachesTheScreenAtTheNextFrameTick) {
    Rgba color = kRed;
    WindowOptions options = test_options();
    options.show = true;
    auto handle =
        open([&](Window&, App&) { return AnyElement(HookBox("root").size(200, 100).bg(color)); },
             options);
    Window& window = window_of(handle);
    QWindow& qt = window.qt_window();
    // Reads a pixel of what the platform's screen shows for this window, not of the scene. The
    // difference matters: draw() alone changes the scene and leaves the screen as it was.
    auto on_screen = [&] { return qt.screen()->grabWindow(qt.winId()).toImage().pixel(10, 10); };
    process_until([&] { return qt.isExposed() && on_screen() == 0xffff0000u; });
    ASSERT_EQ(on_screen(), 0xffff0000u);

    color = kBlue;
    // Draws the blue frame without presenting it. The test asks for nothing more; the event loop
    // run below has to bring the frame to the screen.
    window.draw(app);
    process_until([&] { return on_screen() == 0xff0000ffu; });
    EXPECT_EQ(on_screen(), 0xff0000ffu);
}

TEST_F(WindowTest, CloseRequestsAskTheHandlers) {
    auto handle = open([](Window&, App&) { return AnyElement(HookBox("root")); });
    bool allow = false;
    auto subscription =
        window_of(handle).on_window_should_close([&](Window&, App&) { return allow; });
    // A close event is a request. The handler answers false, and the window must stay open; the
    // second event asks the same handler again and then closes it.
    QCloseEvent first;
    QCoreApplication::sendEvent(&window_of(handle).qt_window(), &first);
    EXPECT_TRUE(handle.is_open(app));
    allow = true;
    QCloseEvent second;
    QCoreApplication::sendEvent(&window_of(handle).qt_window(), &second);
    EXPECT_FALSE(handle.is_open(app));
}

TEST_F(WindowTest, ThemeChangesReachTheAppearanceObserversAndRedraw) {
    auto handle = open([](Window&, App&) { return AnyElement(HookBox("root")); });
    Window& window = window_of(handle);
    int calls = 0;
    auto subscription = window.observe_window_appearance([&](Window&, App&) { ++calls; });
    const auto frames = window.frame_count();
    QEvent theme(QEvent::ThemeChange);
    QCoreApplication::sendEvent(&window.qt_window(), &theme);
    EXPECT_EQ(calls, 1);
    // Draws only if a frame is due, so the count going up by one shows that the theme change
    // itself asked for the redraw.
    window.render_to_image();
    EXPECT_EQ(window.frame_count(), frames + 1);

    // Dropping the subscription unregisters the observer.
    subscription = Subscription();
    QCoreApplication::sendEvent(&window.qt_window(), &theme);
    EXPECT_EQ(calls, 1);
}

TEST_F(WindowTest, SyntheticInputReachesAnotherWindowFromInsideAnUpdate) {
    int clicks = 0;
    auto target = open([&](Window&, App&) {
        return AnyElement(HookBox("root").size(50, 50).on_paint(
            [&](Bounds, const Hitbox& hitbox, Window& window, App&) {
                window.on_mouse_event<MouseDownEvent>(
                    [&, hitbox](const MouseDownEvent&, DispatchPhase phase, Window& w, App&) {
                        if (phase == DispatchPhase::Bubble && hitbox.is_hovered(w))
                            ++clicks;
                    });
            }));
    });
    auto source = open([](Window&, App&) { return AnyElement(HookBox("root")); });
    // An update of the source window is under way while the target window is updated and fed a
    // press. The press must be dispatched at once, within the nested call, and not held until the
    // outer update ends.
    auto result = source.update(app, [&](TestView&, Window&, Context<TestView>& cx) {
        return AnyWindowHandle(target).update(cx.app(), [](Window& w, App& a) {
            return w.dispatch_input(MouseDownEvent{MouseButton::Left, {10, 10}, {}, 1}, a);
        });
    });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(clicks, 1);
}

TEST_F(WindowTest, OpensShownAndFollowsTheActiveWindow) {
    WindowOptions options = test_options();
    options.show = true;
    auto first = open([](Window&, App&) { return AnyElement(HookBox("root")); }, options);
    Window& one = window_of(first);
    // Activation arrives through the event loop, so the test waits for it before reading the
    // active window.
    process_until([&] { return one.is_window_active(); });
    EXPECT_TRUE(one.qt_window().isVisible());
    ASSERT_TRUE(app.active_window().has_value());
    EXPECT_EQ(app.active_window()->window_id(), first.window_id());
    EXPECT_EQ(app.window_at_screen_point({50, 50}), std::optional<AnyWindowHandle>(first));
    // The window covers 10 to 210 across and 10 to 110 down on the screen. The point (50, 50) lies
    // inside it and (500, 500) on no window.
    EXPECT_EQ(app.window_at_screen_point({500, 500}), std::nullopt);

    std::vector<bool> activations;
    // Subscribed after the first window became active, so the one entry expected is the loss of
    // the activation to the second window.
    auto subscription = one.observe_window_activation(
        [&](Window& window, App&) { activations.push_back(window.is_window_active()); });
    options.bounds = Bounds{{300, 300}, {100, 100}};
    auto second = open([](Window&, App&) { return AnyElement(HookBox("root")); }, options);
    process_until([&] { return window_of(second).is_window_active(); });
    EXPECT_EQ(activations, std::vector<bool>{false});
    EXPECT_EQ(app.active_window()->window_id(), second.window_id());
    EXPECT_EQ(app.windows().size(), 2u);
}

TEST_F(WindowTest, DrawAndPresentWorksBeforeTheWindowIsFirstShown) {
    auto handle =
        open([](Window&, App&) { return AnyElement(HookBox("root").size(50, 50).bg(kRed)); });
    Window& window = window_of(handle);
    const auto frames = window.frame_count();
    window.draw_and_present();
    window.draw_and_present();
    // Two frames for two calls: draw_and_present draws each time, even when nothing has changed
    // since the last frame.
    EXPECT_EQ(window.frame_count(), frames + 2);
    detail::QtWindow& qt = window.qt_window();
    EXPECT_TRUE(qt.has_presented());
    EXPECT_NE(qt.handle(), nullptr);  // the native window exists, still hidden
    EXPECT_FALSE(qt.isVisible());
    qt.show();
    auto on_screen = [&] { return qt.screen()->grabWindow(qt.winId()).toImage().pixel(10, 10); };
    process_until([&] { return qt.isExposed() && on_screen() == 0xffff0000u; });
    EXPECT_EQ(on_screen(), 0xffff0000u);
}

TEST_F(WindowTest, AWindowOpenedHiddenIsDrawnAndPaintedOnScreenOnlyWhenShown) {
    int next_frame_calls = 0;
    auto handle = open([&](Window& window, App&) {
        // Registered in each render, so the counter follows the number of frames drawn. One call
        // by now means that the opening drew a single frame and ran its callbacks, though nothing
        // was painted on the screen.
        window.on_next_frame([&](Window&, App&) { ++next_frame_calls; });
        return AnyElement(HookBox("root").size(50, 50).bg(kRed));
    });
    Window& window = window_of(handle);
    // Its frame is drawn at the opening (its elements and its next-frame callbacks are there
    // for whoever reads them while it is hidden), but nothing is painted for a hidden window.
    EXPECT_EQ(window.frame_count(), 1u);
    EXPECT_EQ(next_frame_calls, 1);
    ASSERT_EQ(window.inspect().size(), 1u);
    EXPECT_EQ(window.inspect()[0].id, "root");
    detail::QtWindow& qt = window.qt_window();
    EXPECT_FALSE(qt.has_presented());
    EXPECT_NE(qt.handle(), nullptr);  // the native window exists from the opening
    // Shown, it has its content at the first expose.
    qt.show();
    process_until([&] { return qt.isExposed(); });
    EXPECT_TRUE(qt.has_presented());
    EXPECT_EQ(qt.screen()->grabWindow(qt.winId()).toImage().pixel(10, 10), 0xffff0000u);
}

TEST_F(WindowTest, AWindowOpenedShownIsPaintedAtTheOpening) {
    WindowOptions options = test_options();
    options.show = true;
    auto handle =
        open([](Window&, App&) { return AnyElement(HookBox("root").size(50, 50).bg(kRed)); },
             options);
    // The test runs no event loop before this check, so the painting happened while the window was
    // being opened.
    EXPECT_TRUE(window_of(handle).qt_window().has_presented());
}

TEST_F(WindowTest, AnimationFramesKeepComingWhileAsked) {
    int frames_wanted = 3;
    WindowOptions options = test_options();
    options.show = true;
    auto handle = open(
        [&](Window&, App&) {
            return AnyElement(HookBox("root").on_prepaint([&](Bounds, Window& window, App&) {
                // The counter goes from 3 to -1 over four frames. The first three find 3, 2 and 1
                // and ask for another; the fourth finds 0, asks for nothing and leaves -1, which
                // ends the wait below.
                if (frames_wanted-- > 0)
                    window.request_animation_frame();
            }));
        },
        options);
    Window& window = window_of(handle);
    process_until([&] { return frames_wanted == -1; });
    EXPECT_EQ(frames_wanted, -1);  // the opening frame and three asked for
    EXPECT_GE(window.frame_count(), 4u);
}

TEST_F(WindowTest, ResizingTellsTheBoundsObserversAndRedraws) {
    WindowOptions options = test_options();
    options.show = true;
    auto handle = open(
        [](Window&, App&) {
            // A width relative to the parent follows the viewport, so the root's new width shows
            // that the layout ran again after the resize.
            return AnyElement(HookBox("root").style([](Style& s) { s.width = relative(1); }));
        },
        options);
    Window& window = window_of(handle);
    int calls = 0;
    auto subscription = window.observe_window_bounds([&](Window&, App&) { ++calls; });
    window.qt_window().resize(300, 150);
    // Waits for both effects, the observer's call and the new viewport size, so the test does not
    // depend on which comes first.
    process_until([&] { return calls > 0 && window.viewport_size() == Size{300, 150}; });
    EXPECT_EQ(window.viewport_size(), (Size{300, 150}));
    EXPECT_GE(calls, 1);
    const RgbaImage image = window.render_to_image();
    EXPECT_EQ(image.width, 300);
    EXPECT_EQ(window.inspect().front().bounds.size.width, 300);
}

TEST_F(WindowTest, OptionsSetTheWindowsFlagsGeometryAndLimits) {
    struct Case {
        const char* name;
        std::function<void(WindowOptions&)> set;
        std::function<void(QWindow&)> check;
    };
    const std::vector<Case> cases = {
        {"centred",
         [](WindowOptions& o) {
             // test_options sets explicit bounds, which have to go for the centred size to be
             // used.
             o.bounds.reset();
             o.centered_size = {300, 200};
         },
         [](QWindow& w) {
             const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
             // One pixel is allowed because integer centres round when the difference between
             // screen and window size is odd.
             EXPECT_NEAR(w.geometry().center().x(), area.center().x(), 1);
             EXPECT_NEAR(w.geometry().center().y(), area.center().y(), 1);
             EXPECT_EQ(w.size(), QSize(300, 200));
         }},
        {"no title bar", [](WindowOptions& o) { o.titlebar = false; },
         [](QWindow& w) { EXPECT_TRUE(w.flags().testFlag(Qt::FramelessWindowHint)); }},
        {"popup", [](WindowOptions& o) { o.kind = WindowKind::Popup; },
         [](QWindow& w) {
             EXPECT_TRUE(w.flags().testFlag(Qt::FramelessWindowHint));
             // Qt keeps the window type and its hints in one set of flags. The mask leaves the
             // type alone, so the frameless hint checked above does not disturb the comparison.
             EXPECT_EQ(w.flags() & Qt::WindowType_Mask, Qt::Tool);
         }},
        {"minimum size",
         [](WindowOptions& o) {
             o.min_size = Size{120, 60};
         },
         [](QWindow& w) { EXPECT_EQ(w.minimumSize(), QSize(120, 60)); }},
        {"fixed size", [](WindowOptions& o) { o.is_resizable = false; },
         [](QWindow& w) {
             // A window that cannot be resized has equal minimum and maximum sizes, here the 200 x
             // 100 of test_options.
             EXPECT_EQ(w.minimumSize(), QSize(200, 100));
             EXPECT_EQ(w.maximumSize(), QSize(200, 100));
         }},
        {"tool window", [](WindowOptions& o) { o.tool_window = true; },
         [](QWindow& w) { EXPECT_EQ(w.flags() & Qt::WindowType_Mask, Qt::Tool); }},
        {"title", [](WindowOptions& o) { o.title = "History"; },
         [](QWindow& w) { EXPECT_EQ(w.title(), QStringLiteral("History")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from fresh options, so one case's change does not carry over into the
        // next.
        WindowOptions options = test_options();
        c.set(options);
        auto handle = open([](Window&, App&) { return AnyElement(HookBox("root")); }, options);
        c.check(window_of(handle).qt_window());
    }
}

// ----- Images

TEST_F(WindowTest, AFrameKeepsItsImagesAliveUntilAFrameWithoutThem) {
    const std::vector<std::uint8_t> red_pixel{255, 0, 0, 255};
    std::shared_ptr<const RenderImage> image = *render_image_from_rgba(1, 1, red_pixel);
    // Watches the image without owning it. Once the test gives up its own share below, the
    // window's frame is what keeps the image alive.
    const std::weak_ptr<const RenderImage> weak = image;
    // The id is noted now because the test's own pointer to the image is reset before the drop.
    const std::uint64_t id = image->id();
    bool paint_it = true;
    auto handle = open([&](Window&, App&) {
        return AnyElement(HookBox("root").size(20, 20).on_paint(
            [&](Bounds bounds, const Hitbox&, Window& window, App&) {
                // By the time a new frame is drawn, the test's pointer is null. paint_it is set to
                // false before the drop, so that frame does not paint with it.
                if (paint_it)
                    window.paint_image(bounds, {}, image, 0, {});
            }));
    });
    Window& window = window_of(handle);
    image.reset();
    EXPECT_FALSE(weak.expired());  // the frame holds it
    EXPECT_EQ(window.render_to_image().pixel(10, 10), 0xffff0000u);

    // Another image going does not concern the window.
    const auto frames = window.frame_count();
    app.window_registry().drop_image(id + 1000);
    window.render_to_image();
    // An unchanged count shows that dropping an unrelated id did not even ask for a frame.
    EXPECT_EQ(window.frame_count(), frames);
    EXPECT_FALSE(weak.expired());

    // Dropped everywhere: the window lets go at once, although a hidden window draws no frame
    // until it is shown, and the next frame goes without it.
    paint_it = false;
    app.window_registry().drop_image(id);
    // Checked before anything is drawn, so it is the drop itself that releases the image. The
    // white pixel after it shows that the next frame was due and was painted without the image.
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(window.render_to_image().pixel(10, 10), 0xffffffffu);
}

// ----- Drag and drop

TEST_F(WindowTest, InternalDragDeliversItsTypedPayloadToTheDropTarget) {
    std::vector<std::string> dropped;
    auto handle = open([&](Window&, App&) {
        auto source = HookBox("source").size(40, 40).bg(kBlue).on_paint(
            [](Bounds, const Hitbox& hitbox, Window& window, App&) {
                window.on_mouse_event<MouseDownEvent>(
                    [hitbox](const MouseDownEvent&, DispatchPhase phase, Window& w, App& a) {
                        if (phase != DispatchPhase::Bubble || !hitbox.is_hovered(w))
                            return;
                        // Starting a drag means filling the App's one drag slot with the payload,
                        // the id of the window it began in and a builder for the preview. The
                        // source's listener does so itself, at the press.
                        a.active_drag() = AnyDrag(std::string("clip-7"), w.id(), [](Window&, App&) {
                            return AnyElement(HookBox("preview").size(10, 10).bg(kGreen));
                        });
                    });
            });
        auto target = HookBox("target").size(40, 40).on_paint(
            [&](Bounds, const Hitbox& hitbox, Window& window, App&) {
                window.on_mouse_event<MouseUpEvent>(
                    [&, hitbox](const MouseUpEvent&, DispatchPhase phase, Window& w, App& a) {
                        if (phase != DispatchPhase::Bubble || !hitbox.is_hovered(w))
                            return;
                        // The slot is still filled while the release is being dispatched, so the
                        // target can take the payload. The window empties it afterwards, as the
                        // check after the release shows.
                        if (const auto& drag = a.active_drag()) {
                            if (const auto* payload = drag->payload<std::string>())
                                dropped.push_back(*payload);
                            // Asking for another type than the one stored gives null and not a
                            // converted value, so a target can probe for the types it knows.
                            EXPECT_EQ(drag->payload<int>(), nullptr);
                        }
                    });
            });
        return AnyElement(HookBox("root")
                              .style([](Style& s) {
                                  // The source covers 0 to 40 and the target 140 to 180. The
                                  // pointer at (150, 20) is over the target, and the 10 x 10
                                  // preview drawn from there covers the pixel at (155, 25).
                                  s.gap = {100, 0};
                              })
                              .child(std::move(source))
                              .child(std::move(target)));
    });
    Window& window = window_of(handle);
    window.dispatch_input(MouseDownEvent{MouseButton::Left, {10, 10}, {}, 1}, app);
    ASSERT_TRUE(app.has_active_drag());
    window.dispatch_input(MouseMoveEvent{{150, 20}, MouseButton::Left, {}}, app);
    // The preview follows the pointer and does not hide the target from hit testing.
    EXPECT_EQ(window.render_to_image().pixel(155, 25), 0xff00ff00u);
    window.dispatch_input(MouseUpEvent{MouseButton::Left, {150, 20}, {}, 1}, app);
    EXPECT_EQ(dropped, std::vector<std::string>{"clip-7"});
    EXPECT_FALSE(app.has_active_drag());
    EXPECT_NE(window.render_to_image().pixel(155, 25), 0xff00ff00u);

    // Escape cancels a drag: nothing is dropped.
    window.dispatch_input(MouseDownEvent{MouseButton::Left, {10, 10}, {}, 1}, app);
    ASSERT_TRUE(app.has_active_drag());
    window.dispatch_input(KeyDownEvent{*parse_keystroke("escape"), false}, app);
    EXPECT_FALSE(app.has_active_drag());
    // The button is released over the target just as before, but the slot is empty by now, so the
    // count of drops stays at 1.
    window.dispatch_input(MouseUpEvent{MouseButton::Left, {150, 20}, {}, 1}, app);
    EXPECT_EQ(dropped.size(), 1u);
}

TEST_F(WindowTest, ADragEndsWithTheWindowItStartedIn) {
    auto build = [](Window&, App&) { return AnyElement(HookBox("root").size(50, 50)); };
    auto source = open(build);
    auto other = open(build);
    // The drag is put into the slot directly, with the source window's id. That id ties it to the
    // window; no mouse input is needed for this test.
    app.active_drag() = AnyDrag(std::string("clip-7"), source.window_id(), [](Window&, App&) {
        return AnyElement(HookBox("preview").size(10, 10));
    });
    // Another window closing leaves the drag alone.
    app.window_registry().remove(other.window_id());
    EXPECT_TRUE(app.has_active_drag());
    // Its own window closing (here from inside an update) ends it: nothing could drop it or
    // draw its preview any more, and no other drag could start.
    ASSERT_TRUE(source.update(
        app, [](TestView&, Window& window, Context<TestView>&) { window.remove_window(); }));
    EXPECT_FALSE(source.is_open(app));
    EXPECT_FALSE(app.has_active_drag());
}

TEST_F(WindowTest, ExternalDropsArriveInTheAcceptedFormats) {
    std::vector<FileDropEvent> drops;
    auto handle = open([&](Window&, App&) {
        return AnyElement(HookBox("root").size(200, 100).on_paint(
            [&](Bounds, const Hitbox&, Window& window, App&) {
                window.on_mouse_event<FileDropEvent>(
                    [&](const FileDropEvent& e, DispatchPhase phase, Window&, App&) {
                        if (phase == DispatchPhase::Bubble)
                            drops.push_back(e);
                    });
            }));
    });
    Window& window = window_of(handle);
    // Names what the window takes from other programs. The plain text added below is not in the
    // list, so it must not show up in the event.
    window.set_accepted_drop_formats({"text/uri-list", "application/x-token"});
    QMimeData mime;
    mime.setData(
        QStringLiteral("text/uri-list"),
        "# comment\r\nfile:///tmp/a%20b.txt\r\nhttps://example.com/x\r\nfile:///tmp/c\r\n");
    mime.setData(QStringLiteral("application/x-token"), "tok");
    mime.setText(QStringLiteral("ignored: not accepted"));
    QDragEnterEvent enter(QPoint(20, 30), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window.qt_window(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(25, 35), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window.qt_window(), &drop);

    ASSERT_EQ(drops.size(), 2u);
    EXPECT_EQ(drops[0].phase, FileDropEvent::Phase::Entered);
    EXPECT_EQ(drops[1].phase, FileDropEvent::Phase::Dropped);
    EXPECT_EQ(drops[1].position, (Point{25, 35}));
    // The list also held a comment line and a web address. What is left are the local files, with
    // their percent escapes decoded, in the order of the list.
    EXPECT_EQ(drops[1].paths.paths, (std::vector<std::string>{"/tmp/a b.txt", "/tmp/c"}));
    EXPECT_FALSE(drops[1].text);
    // The URI list went into paths and is not repeated here; the other accepted format is passed
    // on as raw bytes under its name.
    ASSERT_EQ(drops[1].formats.size(), 1u);
    EXPECT_EQ(drops[1].formats[0], (DropFormat{"application/x-token", "tok"}));

    // A drag offering none of the accepted formats is refused.
    QMimeData text_only;
    text_only.setText(QStringLiteral("plain"));
    QDragEnterEvent refused(QPoint(20, 30), Qt::CopyAction, &text_only, Qt::LeftButton,
                            Qt::NoModifier);
    QCoreApplication::sendEvent(&window.qt_window(), &refused);
    EXPECT_FALSE(refused.isAccepted());
    // The refused drag sent nothing to the listeners: the count is still that of the enter and the
    // drop before it.
    EXPECT_EQ(drops.size(), 2u);
}

TEST_F(WindowTest, ADropNobodyTakesIsRefusedToTheDragSource) {
    // A source told that its data was taken (a move, say) may delete it: only a drop that a
    // listener took is accepted.
    bool take = false;
    auto handle = open([&](Window&, App&) {
        return AnyElement(HookBox("root").size(200, 100).on_paint(
            [&](Bounds, const Hitbox&, Window& window, App&) {
                window.on_mouse_event<FileDropEvent>(
                    [&](const FileDropEvent& e, DispatchPhase phase, Window& w, App&) {
                        if (take && phase == DispatchPhase::Bubble &&
                            e.phase == FileDropEvent::Phase::Dropped) {
                            w.stop_propagation();
                        }
                    });
            }));
    });
    Window& window = window_of(handle);
    window.set_accepted_drop_formats({"text/plain"});
    QMimeData mime;
    mime.setText(QStringLiteral("moved text"));
    // Entering is accepted in both rounds because the format matches. Only the answer to the drop
    // depends on the listener, which takes it by stopping propagation.
    for (const bool taken : {false, true}) {
        take = taken;
        QDragEnterEvent enter(QPoint(20, 30), Qt::MoveAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(&window.qt_window(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(25, 35), Qt::MoveAction, &mime, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window.qt_window(), &drop);
        EXPECT_EQ(drop.isAccepted(), taken) << "taken: " << taken;
    }
}

TEST_F(WindowTest, OutgoingSystemDragsSayWhyTheyCannotRun) {
    auto handle = open([](Window&, App&) { return AnyElement(HookBox("root")); });
    Window& window = window_of(handle);
    EXPECT_EQ(window.start_system_drag(SystemDragData{}).error(), "no transferable formats");
    SystemDragData data;
    data.paths = {"/tmp/x"};
    const auto result = window.start_system_drag(data);
    ASSERT_FALSE(result.has_value());
    // The expected reason depends on the platform, since the tests also run on a real display. On
    // either one the call must fail with a message, because no button is held.
    if (QGuiApplication::platformName() == QStringLiteral("offscreen")) {
        EXPECT_EQ(result.error(),
                  "system drag and drop is not available on the offscreen platform");
    } else {
        // A drag starts only while the button that began the gesture is held.
        EXPECT_EQ(result.error(), "the drag gesture ended before the drag started");
    }
}

TEST(UriList, ParsesLocalFilesAndWritesThemBack) {
    // "localhost" and an empty host both mean this machine, so these two files are kept. The file
    // on another host and the comment line are left out, and bare newlines are accepted between
    // entries.
    EXPECT_EQ(parse_uri_list("file:///a/%C3%A9.txt\nfile://localhost/b\nfile://other/c\n#x\n"),
              (std::vector<std::string>{"/a/\xc3\xa9.txt", "/b"}));
    const std::string list = file_uri_list({"/tmp/a b", "/x/\xc3\xa9"});
    // Writing escapes the space and the bytes beyond ASCII and ends each entry with CR LF, the
    // last one included. Reading the result back gives the same two paths.
    EXPECT_EQ(list, "file:///tmp/a%20b\r\nfile:///x/%C3%A9\r\n");
    EXPECT_EQ(parse_uri_list(list), (std::vector<std::string>{"/tmp/a b", "/x/\xc3\xa9"}));
    // A Latin-1 name cannot be held as a path of text: it is left out, never mangled.
    EXPECT_EQ(parse_uri_list("file:///a/caf%E9.txt\r\nfile:///b\r\n"),
              (std::vector<std::string>{"/b"}));
}

TEST_F(WindowTest, NativeTeardownListenersRunOnceWhenTheWindowGoesAndOwnershipIsPerThread) {
    auto handle = open([](Window&, App&) -> AnyElement { return div(); });
    std::vector<int> ran;
    NativeWindow& native = window_of(handle).native();
    native.add_teardown_listener([&ran] { ran.push_back(1); });
    native.add_teardown_listener([&ran] { ran.push_back(2); });
    EXPECT_TRUE(native.on_owning_thread());
    // Starts as true so that the false expected below can only come from the other thread. The
    // thread is joined before the value is read.
    bool other_thread_owns = true;
    std::thread([&] { other_thread_owns = native.on_owning_thread(); }).join();
    EXPECT_FALSE(other_thread_owns);
    // Without X the X-only parts say so and read back nothing.
    EXPECT_FALSE(native.add_window_event_observer([](const NativeWindowEvent&) {}).has_value());
    EXPECT_FALSE(
        native.add_active_window_observer([](std::optional<std::uint32_t>) {}).has_value());
    EXPECT_TRUE(native.x11_wm_state().empty());
    EXPECT_EQ(native.x11_input_hint(), std::nullopt);
    EXPECT_FALSE(native.x11_focus_within());
    EXPECT_FALSE(native.request_x11_activation().has_value());
    EXPECT_TRUE(ran.empty());
    app.window_registry().remove(handle.window_id());
    // Both listeners ran once, in the order they were added, and during the removal: the list was
    // still empty just before it.
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace qm::uikit
