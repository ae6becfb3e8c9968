#pragma once
// An editor window for the offscreen tests of its frame, controls and pages: an EditorWindow root
// view in an offscreen window, built from its parts as the window builds them (the three text
// canvases, the rich editor, the properties page, the last-paint record) on a bare host, with
// helpers to show an item (the detail and the draft as a completed load leaves them), to run
// code inside an update of the window, to find elements, to read the canvases and the last
// paint, to click and hover, and to write a picture of the window. Also a stepped clock and the
// picture folders for the tests of a single page.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/host/host_handle.h"
#include "tests/support/blank_host.h"
#include "tests/support/test_root.h"
#include "tests/ui/widgets/widgets_test_support.h"
#include "ui/app/window_hosts/core_editor_host.h"
#include "ui/editor/editor_canvas.h"
#include "ui/editor/editor_content_load.h"
#include "ui/editor/editor_paint_record.h"
#include "ui/editor/editor_properties.h"
#include "ui/editor/editor_rich.h"
#include "ui/editor/editor_window.h"
#include "ui/preview/design_tokens.h"
#include "ui/theme/theme_colors.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm::editor_test {

// The folder `name` for pictures under the test root, made if missing.
inline std::filesystem::path editor_picture_dir(std::string_view name) {
    std::filesystem::path dir = std::filesystem::path(test::test_root()) / name;
    std::filesystem::create_directories(dir);
    return dir;
}

// A clock that moves only when the test says so.
class SteppedClock {
public:
    explicit SteppedClock(uikit::App& app) : now_(std::chrono::steady_clock::now()) {
        app.set_clock([this] { return now_; });
    }
    void advance(std::chrono::milliseconds by) { now_ += by; }
    uikit::Instant now() const { return now_; }

private:
    uikit::Instant now_;
};

// Opens (true) or ends the input-method composition of a canvas's field: its marked text.
inline void mark_composing(uikit::App& app, const uikit::Entity<EditorCanvas>& canvas,
                           bool composing) {
    const std::optional<widgets::ByteRange> marked =
        composing ? std::optional<widgets::ByteRange>(widgets::ByteRange{0, 0}) : std::nullopt;
    canvas.update(app, [&](EditorCanvas& c, uikit::Context<EditorCanvas>& cx) {
        c.edit.marked_range = marked;
        cx.notify();
    });
}

using EditorFn = std::function<void(EditorWindow&, uikit::Window&, uikit::Context<EditorWindow>&)>;

class EditorWindowFixture : public ::testing::Test {
protected:
    // Pictures go to the test root's folder `picture_folder`; every draw() paints
    // `frames_per_draw` frames (a second one settles inputs a refresh restyled).
    explicit EditorWindowFixture(std::string picture_folder = "editor-frame",
                                 int frames_per_draw = 1)
        : picture_folder_(std::move(picture_folder)), frames_per_draw_(frames_per_draw) {
        app_.set_clock([this] { return now_; });
    }

    // Opens the window for `key` (dark or light), nothing loaded yet.
    void open(EditorItemKey key = {}, bool dark = false, uikit::Size size = {480, 600}) {
        uikit::WindowOptions options;
        options.centered_size = size;
        options.show = false;
        options.focus = false;
        auto opened =
            app_.open_window<EditorWindow>(options, [&](uikit::Window& window, uikit::App& app) {
                return app.make<EditorWindow>([&](uikit::Context<EditorWindow>& cx) {
                    return build_editor(key, dark, window, cx);
                });
            });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
        draw();
    }

    // What a completed load leaves: the key, the detail, the draft, the tab for the kind; then
    // the editors are filled from the draft and the window is drawn.
    void show_item(EditorItemKey key, Json detail, EditorDraft draft,
                   std::vector<Json> children = {}) {
        edit([&](EditorWindow& e, uikit::Window& w, uikit::Context<EditorWindow>& cx) {
            e.item_key = std::move(key);
            ++e.load_generation;
            e.loading = false;
            const auto kind =
                detail.is_object() && detail.contains("kind") && detail["kind"].is_string()
                    ? detail["kind"].get<std::string>()
                    : std::string();
            e.content_tab = kind == "HtmlClipItem" || kind == "QQRichTextItem" ? ContentTab::Rich
                                                                               : ContentTab::Plain;
            e.item_detail = std::move(detail);
            e.draft = std::move(draft);
            e.folder_children = std::move(children);
            load_editors_from_draft(e, w, cx);
        });
        draw();
    }

    // Runs fn inside an update of the window's root view.
    void edit(const EditorFn& fn) {
        auto updated = window_.update(
            app_, [&](EditorWindow& e, uikit::Window& w, uikit::Context<EditorWindow>& cx) {
                fn(e, w, cx);
                cx.notify();
            });
        ASSERT_TRUE(updated.has_value());
    }

    const EditorWindow& editor() {
        return app_.read(
            *window_.update(app_, [](EditorWindow&, uikit::Window&,
                                     uikit::Context<EditorWindow>& cx) { return cx.entity(); }));
    }

    void draw() {
        (void)window_.any().update(app_, [&](uikit::Window& w, uikit::App&) {
            for (int i = 0; i < frames_per_draw_; ++i)
                w.draw(app_);
        });
    }

    std::vector<uikit::InspectedElement> elements() {
        std::vector<uikit::InspectedElement> out;
        (void)window_.any().update(app_, [&](uikit::Window& w, uikit::App&) { out = w.inspect(); });
        return out;
    }

    // The element whose id, or the last part of whose global id, is `id`.
    std::optional<uikit::InspectedElement> element(std::string_view id) {
        return widgets_test::find_inspected(elements(), id);
    }

    // The texts drawn inside the element `id` (its own and its descendants'), in paint order.
    std::string texts_in(std::string_view id) {
        const auto box = element(id);
        if (!box)
            return {};
        std::string joined;
        for (const uikit::InspectedElement& e : elements()) {
            if ((e.id == box->id || e.id.starts_with(box->id + "/")) && e.text) {
                if (!joined.empty())
                    joined += "|";
                joined += *e.text;
            }
        }
        return joined;
    }

    // Every text drawn in the window, joined by "|".
    std::string all_texts() {
        std::string joined;
        for (const uikit::InspectedElement& e : elements())
            if (e.text) {
                if (!joined.empty())
                    joined += "|";
                joined += *e.text;
            }
        return joined;
    }

    bool has_text(std::string_view text) {
        for (const uikit::InspectedElement& e : elements())
            if (e.text && *e.text == text)
                return true;
        return false;
    }

    // The controls of the last paint, by id.
    std::map<std::string, EditorPaintedControl, std::less<>> painted_controls() {
        return copy_paint_record(*editor().paint).controls;
    }
    bool control_enabled(std::string_view id) {
        const auto controls = painted_controls();
        const auto found = controls.find(id);
        EXPECT_NE(found, controls.end()) << id;
        return found != controls.end() && found->second.enabled;
    }

    const EditorCanvas& content_canvas() { return app_.read(editor().content_canvas); }
    const std::string& content_text() { return canvas_text(app_, editor().content_canvas); }

    // Puts the input-method state of a canvas's field: marked text open or not.
    void set_composing(const uikit::Entity<EditorCanvas>& canvas, bool composing) {
        mark_composing(app_, canvas, composing);
    }
    void dispatch(const uikit::InputEvent& event) {
        (void)window_.any().update(
            app_, [&](uikit::Window& w, uikit::App& app) { w.dispatch_input(event, app); });
    }
    void move_to(uikit::Point p) { dispatch(uikit::MouseMoveEvent{p, std::nullopt, {}}); }

    // Moves to the centre of the element `id` and clicks it `count` times (a double click is 2).
    void click(std::string_view id, std::size_t count = 1) {
        const auto found = element(id);
        ASSERT_TRUE(found.has_value()) << id;
        const uikit::Point p = found->bounds.center();
        move_to(p);
        for (std::size_t i = 1; i <= count; ++i) {
            dispatch(uikit::MouseDownEvent{uikit::MouseButton::Left, p, {}, i, false});
            dispatch(uikit::MouseUpEvent{uikit::MouseButton::Left, p, {}, i});
        }
        draw();
    }

    uikit::RgbaImage picture() {
        uikit::RgbaImage image;
        (void)window_.any().update(
            app_, [&](uikit::Window& w, uikit::App&) { image = w.render_to_image(); });
        return image;
    }

    // Writes the window's picture as NAME.png into the fixture's picture folder.
    void save_picture(const std::string& name) {
        const auto saved =
            picture().save_png((editor_picture_dir(picture_folder_) / (name + ".png")).string());
        EXPECT_TRUE(saved.has_value()) << name;
    }

    static uikit::Rgba rgba(std::string_view colour) { return theme_color_hsla(colour); }

    EditorWindow build_editor(EditorItemKey key, bool dark, uikit::Window& window,
                              uikit::Context<EditorWindow>& cx) {
        uikit::App& app = cx.app();
        const DesignTokens& tokens = tokens_;
        EditorWindow editor{
            .item_key = std::move(key),
            .title_input = app.make<EditorCanvas>([&](uikit::Context<EditorCanvas>& ccx) {
                return make_editor_canvas(tokens, dark, true, ccx);
            }),
            .content_canvas = app.make<EditorCanvas>([&](uikit::Context<EditorCanvas>& ccx) {
                return make_editor_canvas(tokens, dark, false, ccx);
            }),
            .link_title_input = app.make<EditorCanvas>([&](uikit::Context<EditorCanvas>& ccx) {
                return make_editor_canvas(tokens, dark, true, ccx);
            }),
            .rich_editor = app.make<rich::RichEditor>([&](uikit::Context<rich::RichEditor>& rcx) {
                return new_rich_editor(tokens, dark, window, rcx);
            }),
            .properties = app.make<EditorProperties>([&](uikit::Context<EditorProperties>&) {
                return EditorProperties(app, tokens, dark);
            }),
            .focus = uikit::FocusHandle(app),
            .content_focus = uikit::FocusHandle(app),
            .theme_snapshot = tokens,
            .dark = dark,
            .effective_theme = editor_effective_theme(tokens, false, 70),
            .paint = std::make_shared<EditorPaintShared>(),
        };
        window_host_core_ = test::blank_host_core();
        editor.environment.host = core_editor_host(window_host_core_);
        push_editor_theme(editor, cx);
        return editor;
    }

    std::string picture_folder_;
    int frames_per_draw_ = 1;
    // The host of the window built last, behind its editor host.
    HostCore window_host_core_;
    uikit::Instant now_ = std::chrono::steady_clock::now();
    DesignTokens tokens_ = widgets_test::document_tokens();
    uikit::App app_;
    uikit::WindowHandle<EditorWindow> window_;
};

}  // namespace qm::editor_test
