/*
 * Drives the editor's root view in a window that is never shown and reads back what it painted. A
 * test opens the window, puts an item into it, sends input or edits the view directly, and then
 * looks up elements and texts by id or saves a picture. Every access to the view goes through an
 * update of the one window handle, so the window has to be open before anything else is called.
 * Showing an item and clicking end with a draw; a plain edit or a dispatched event does not, so
 * the test draws itself before it looks at the result.
 */
#pragma once
// Shared pieces of the offscreen tests of the editor's pages: the built-in design tokens, a
// stepped clock, the folder for the pictures they write, and lookups in a window's inspection.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "assets/embedded_assets.h"
#include "core/host/host_core.h"
#include "tests/support/test_root.h"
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

namespace qm::pages_test {

inline DesignTokens pages_tokens() {
    auto tokens = load_design_tokens(assets::design_tokens_document());
    // A gtest ASSERT cannot be used in a function that returns a value, so a failed load is
    // recorded here and the test goes on with default tokens. The error text is read only on the
    // failing branch.
    EXPECT_TRUE(tokens.has_value()) << tokens.error();
    return tokens.value_or(DesignTokens{});
}

// The folder of the pages' pictures under the test root.
inline std::filesystem::path pages_picture_dir() {
    std::filesystem::path dir = std::filesystem::path(test::test_root()) / "editor-pages";
    // Succeeds without change when the folder already exists, so each picture can ask for it; a
    // real failure throws.
    std::filesystem::create_directories(dir);
    return dir;
}

// A clock that moves only when the test says so.
class PagesClock {
public:
    explicit PagesClock(uikit::App& app) : now_(std::chrono::steady_clock::now()) {
        // The callback keeps the address of this object, so the clock has to stay in place for as
        // long as the app may ask for the time.
        app.set_clock([this] { return now_; });
    }
    void advance(std::chrono::milliseconds by) { now_ += by; }
    uikit::Instant now() const { return now_; }

private:
    uikit::Instant now_;
};

// The first inspected element whose global id ends with `suffix` (the last path segments).
inline std::optional<uikit::InspectedElement> find_element(
    const std::vector<uikit::InspectedElement>& elements, std::string_view suffix) {
    for (const auto& element : elements) {
        const std::string& id = element.id;
        // Matches whole path segments only: "row/save" finds "page/row/save" but not
        // "page/arrow/save", where the character before the match is 'r' and not '/'. The size
        // comparison comes first so that the index below it cannot wrap around.
        if (id == suffix || (id.size() > suffix.size() && id.ends_with(suffix) &&
                             id[id.size() - suffix.size() - 1] == '/')) {
            return element;
        }
    }
    return std::nullopt;
}

// Every text drawn in the window, in paint order.
inline std::vector<std::string> drawn_texts(const std::vector<uikit::InspectedElement>& elements) {
    std::vector<std::string> texts;
    for (const auto& element : elements) {
        if (element.text) {
            texts.push_back(*element.text);
        }
    }
    return texts;
}

using PagesEditorFn =
    std::function<void(EditorWindow&, uikit::Window&, uikit::Context<EditorWindow>&)>;

// An editor window for the tests of its pages: the EditorWindow root view in an offscreen
// window, made of its parts (the three text canvases, the rich editor, the properties page, the
// last-paint record) on a bare host, with an item shown as a completed load leaves it.
class PagesWindowTest : public ::testing::Test {
protected:
    PagesWindowTest() {
        // Time stands still for the app until a test changes now_ itself.
        app_.set_clock([this] { return now_; });
    }

    // A failed open ends only this function, as with every ASSERT in these helpers; the test body
    // runs on unless it checks for the failure.
    void open(EditorItemKey key, bool dark, uikit::Size size) {
        uikit::WindowOptions options;
        options.centered_size = size;
        options.show = false;
        options.focus = false;
        auto opened =
            app_.open_window<EditorWindow>(options, [&](uikit::Window& window, uikit::App& app) {
                // The key, the theme flag and this builder are captured by reference, which holds
                // only because the root view is built while open is still running.
                return app.make<EditorWindow>([&](uikit::Context<EditorWindow>& cx) {
                    return build_editor(key, dark, window, cx);
                });
            });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
    }

    // What a completed load leaves: the key, the detail, the draft; then the editors are
    // filled from the draft and the window is drawn.
    void show_item(EditorItemKey key, Json detail, EditorDraft draft) {
        // The arguments are moved out inside the callback, so it must run just once for each call.
        edit([&](EditorWindow& e, uikit::Window& w, uikit::Context<EditorWindow>& cx) {
            e.item_key = std::move(key);
            // Each shown item gets a generation of its own, even when the same key is shown twice.
            ++e.load_generation;
            e.loading = false;
            e.content_tab = ContentTab::Plain;
            e.item_detail = std::move(detail);
            e.draft = std::move(draft);
            // Has to come after the draft is assigned, because the editors take their text from
            // it.
            load_editors_from_draft(e, w, cx);
        });
        draw();
    }

    // Runs fn inside an update of the window's root view.
    void edit(const PagesEditorFn& fn) {
        auto updated = window_.update(
            app_, [&](EditorWindow& e, uikit::Window& w, uikit::Context<EditorWindow>& cx) {
                fn(e, w, cx);
                cx.notify();
            });
        ASSERT_TRUE(updated.has_value());
    }

    // Needs an open window, since the result of update is dereferenced directly. The reference
    // leads into state held by app_, so later edits show through it.
    const EditorWindow& editor() {
        return app_.read(
            *window_.update(app_, [](EditorWindow&, uikit::Window&,
                                     uikit::Context<EditorWindow>& cx) { return cx.entity(); }));
    }

    // Draws two frames, so that whatever the first one leaves for the next is already taken up
    // when a test looks.
    void draw() {
        (void)window_.any().update(app_, [&](uikit::Window& w, uikit::App&) {
            w.draw(app_);
            w.draw(app_);
        });
    }

    // The list stays empty when the update does not reach the window, so a failed update looks
    // like a window with nothing drawn.
    std::vector<uikit::InspectedElement> elements() {
        std::vector<uikit::InspectedElement> out;
        (void)window_.any().update(app_, [&](uikit::Window& w, uikit::App&) { out = w.inspect(); });
        return out;
    }

    // Takes a new inspection on each call and returns a copy, so bounds kept from before a draw
    // are not refreshed.
    std::optional<uikit::InspectedElement> element(std::string_view suffix) {
        return find_element(elements(), suffix);
    }

    // The texts drawn inside the element `suffix` names, joined by "|".
    std::string texts_in(std::string_view suffix) {
        // An element that is not found and one without text both give an empty string; check
        // element() first when the difference matters.
        const auto box = element(suffix);
        if (!box)
            return {};
        std::string joined;
        for (const uikit::InspectedElement& e : elements()) {
            // The added slash keeps siblings apart: "list/row-1" takes in "list/row-1/name" but
            // not "list/row-10/name".
            if ((e.id == box->id || e.id.starts_with(box->id + "/")) && e.text) {
                // The separator depends on the text gathered so far, so an empty first text leaves
                // no mark: "" and "a" give "a", while "a" and "" give "a|".
                if (!joined.empty())
                    joined += "|";
                joined += *e.text;
            }
        }
        return joined;
    }

    // Compares the whole text of an element: "Save" is not found in "Save all".
    bool has_text(std::string_view text) {
        for (const uikit::InspectedElement& e : elements())
            if (e.text && *e.text == text)
                return true;
        return false;
    }

    void set_composing(const uikit::Entity<EditorCanvas>& canvas, bool composing) {
        const EditorCanvas& c = app_.read(canvas);
        // Composing is expressed by a range being present at all, even the empty one 0 to 0;
        // nullopt ends it. No text is changed either way.
        const std::optional<widgets::ByteRange> marked =
            composing ? std::optional<widgets::ByteRange>(widgets::ByteRange{0, 0}) : std::nullopt;
        if (c.single)
            c.single->update(
                app_, [&](widgets::SearchInput& input, uikit::Context<widgets::SearchInput>& icx) {
                    input.edit.marked_range = marked;
                    icx.notify();
                });
        if (c.multi)
            c.multi->update(app_, [&](widgets::MultilineInput& input,
                                      uikit::Context<widgets::MultilineInput>& icx) {
                input.edit.marked_range = marked;
                icx.notify();
            });
    }

    // Does not draw, so several events can be sent against the same frame.
    void dispatch(const uikit::InputEvent& event) {
        (void)window_.any().update(
            app_, [&](uikit::Window& w, uikit::App& app) { w.dispatch_input(event, app); });
    }

    // Sends count press and release pairs numbered from 1: a count of 2 gives down 1, up 1, down
    // 2, up 2, which is a double click. A count of 0 only moves the pointer there and draws.
    void click(std::string_view suffix, std::size_t count = 1) {
        const auto found = element(suffix);
        ASSERT_TRUE(found.has_value()) << suffix;
        // The point is taken once, so all presses land on the same spot even if the first one
        // changes the layout.
        const uikit::Point p = found->bounds.center();
        dispatch(uikit::MouseMoveEvent{p, std::nullopt, {}});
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

    void save_picture(const std::string& name) {
        const auto saved = picture().save_png((pages_picture_dir() / (name + ".png")).string());
        EXPECT_TRUE(saved.has_value()) << name;
    }

    // The child entities are made first and then moved into the window's fields, so the view is
    // complete before its first draw.
    EditorWindow build_editor(EditorItemKey key, bool dark, uikit::Window& window,
                              uikit::Context<EditorWindow>& cx) {
        uikit::App& app = cx.app();
        const DesignTokens& tokens = tokens_;
        auto title = app.make<EditorCanvas>([&](uikit::Context<EditorCanvas>& ccx) {
            return make_editor_canvas(tokens, dark, true, ccx);
        });
        auto content = app.make<EditorCanvas>([&](uikit::Context<EditorCanvas>& ccx) {
            return make_editor_canvas(tokens, dark, false, ccx);
        });
        auto rich = app.make<RichEditor>([&](uikit::Context<RichEditor>& rcx) {
            return new_rich_editor(tokens, dark, window, rcx);
        });
        auto link_title = app.make<EditorCanvas>([&](uikit::Context<EditorCanvas>& ccx) {
            return make_editor_canvas(tokens, dark, true, ccx);
        });
        auto properties = app.make<EditorProperties>(
            [&](uikit::Context<EditorProperties>&) { return EditorProperties(app, tokens, dark); });
        // Designated initializers have to follow the order in which EditorWindow declares its
        // fields; a field not named here keeps its default.
        EditorWindow editor{
            .environment = EditorEnvironment{assemble_host_core(HostState{}, 0), nullptr},
            .item_key = std::move(key),
            .title_input = std::move(title),
            .content_canvas = std::move(content),
            .link_title_input = std::move(link_title),
            .rich_editor = std::move(rich),
            .properties = std::move(properties),
            .focus = window.focus_handle(),
            .content_focus = window.focus_handle(),
            .theme_snapshot = tokens,
            .dark = dark,
            .effective_theme = editor_effective_theme(tokens, false, 70),
            .paint = std::make_shared<EditorPaintShared>(),
        };
        return editor;
    }

    // Declared before app_ and therefore destroyed after it, so the clock callback stays valid for
    // the whole life of the app.
    uikit::Instant now_ = std::chrono::steady_clock::now();
    DesignTokens tokens_ = pages_tokens();
    uikit::App app_;
    uikit::WindowHandle<EditorWindow> window_;
};

}  // namespace qm::pages_test
