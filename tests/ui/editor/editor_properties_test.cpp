// The editor's Properties page in an offscreen window: the narrow and wide row layouts, the
// values and their colours and fonts, read-only inputs, the Identifiers header (keys, click,
// hover and focus fades), what a refresh keeps and what a change of item resets, and pictures
// of the page in both themes and both languages.
#include "ui/editor/editor_properties.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "tests/support/scoped_env.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/ui/editor/editor_window_test_support.h"
#include "ui/theme/theme_colors.h"
#include "uikit/div.h"

namespace qm {
namespace {

using uikit::AnyElement;
using uikit::App;
using uikit::Context;
using uikit::Window;

// A root view that refreshes the page on every render, as the window frame does.
struct PropertiesTestRoot {
    // The page is a separate entity that this root holds and passes into its own tree, so a test
    // can reach the page's state through the root.
    uikit::Entity<EditorProperties> page;
    std::optional<Json> detail;
    bool favorite = false;
    EditorDraft draft;
    std::optional<EditorImageSize> image_size;
    DesignTokens theme;
    bool dark = false;

    // Hands every field to the refresh before the page is placed in the tree. A test therefore
    // changes a field of this root and draws again, and never calls the refresh itself.
    AnyElement render(Window& window, Context<PropertiesTestRoot>& cx) {
        refresh_editor_properties(page, detail, favorite, draft, image_size, theme, dark, window,
                                  cx.app());
        const ThemeTokens& palette = dark ? theme.themes.dark : theme.themes.light;
        return uikit::div()
            .size_full()
            .bg(theme_color_hsla(palette.background))
            .child(uikit::AnyView(page));
    }
};

// A history item with a few values filled in. It has no updateTime, source address or parentId, so
// those rows are missing until a test adds them, and isTop is false so that its row reads "No".
Json properties_text_detail() {
    return Json{{"id", "clip-7"},
                {"kind", "TextClipItem"},
                {"sourceProcessName", "notes.exe"},
                {"createTime", "2024-03-05T06:07:09Z"},
                {"isTop", false}};
}

class EditorPropertiesTest : public ::testing::Test {
protected:
    // Builds the page first and then the root that holds it, in a window that is never shown. It
    // may be called again within one test: window_ then refers to the new window, and the helpers
    // follow it.
    void open(float width, float height = 720) {
        uikit::WindowOptions options;
        options.show = false;
        options.centered_size = {width, height};
        const DesignTokens theme = tokens_;
        auto window = app_.open_window<PropertiesTestRoot>(options, [&](Window&, App& app) {
            auto page = app.make<EditorProperties>([&](Context<EditorProperties>& pcx) {
                return EditorProperties(pcx.app(), theme, false);
            });
            return app.make<PropertiesTestRoot>([&](Context<PropertiesTestRoot>&) {
                PropertiesTestRoot root{.page = page};
                root.theme = theme;
                root.detail = properties_text_detail();
                root.draft.title = "Shopping list";
                root.draft.body_text = "milk\neggs";
                return root;
            });
        });
        // In a helper an ASSERT leaves only the helper, so the test itself goes on after a failure
        // here; what matters is that the result is not read when it holds an error.
        ASSERT_TRUE(window.has_value()) << window.error();
        window_ = *window;
        draw();
    }

    // Edits the root in place, marks it as changed and draws, so that by the time this returns the
    // page has been refreshed with the new values.
    template <class F>
    void change(F&& fn) {
        (void)window_.any().update(app_, [&](Window& window, App& app) {
            auto root = window.root_view<PropertiesTestRoot>();
            app.update(*root, [&](PropertiesTestRoot& r, Context<PropertiesTestRoot>& cx) {
                fn(r);
                cx.notify();
            });
        });
        draw();
    }

    void draw() {
        (void)window_.any().update(app_, [](Window& window, App& app) {
            // A refresh may restyle the inputs of the frame it runs in: a second frame settles.
            window.draw(app);
            window.draw(app);
        });
    }

    // A new snapshot at each call; an element returned earlier keeps its old bounds and colours.
    // When the window cannot be updated the list is empty.
    std::vector<uikit::InspectedElement> elements() {
        return window_.any()
            .update(app_, [](Window& window, App&) { return window.inspect(); })
            .value_or(std::vector<uikit::InspectedElement>{});
    }

    // Finds an element by the end of its name. Nullopt means that nothing in the snapshot matches,
    // which the tests also use to show that a row or a card is absent.
    std::optional<uikit::InspectedElement> element(std::string_view suffix) {
        return widgets_test::find_inspected(elements(), suffix);
    }

    // Sends the event without drawing and tells whether something handled it. A test that looks at
    // the result on screen has to draw first.
    bool dispatch(const uikit::InputEvent& event) {
        return window_.any()
            .update(app_,
                    [&](Window& window, App& app) { return window.dispatch_input(event, app); })
            .value_or(false);
    }

    // Goes from the window to the root to the page at each call, so it reads the current state,
    // also after open() has replaced the window.
    const EditorProperties& page() {
        auto root = window_.any()
                        .update(app_, [](Window& window,
                                         App&) { return window.root_view<PropertiesTestRoot>(); })
                        .value();
        return root->read(app_).page.read(app_);
    }

    // The row must have an input already: a key without one is an error here, not an empty result.
    const widgets::MultilineInput& input(const std::string& key) {
        return page().row_inputs.at(key).input.read(app_);
    }

    bool header_focused() {
        return window_.any()
            .update(app_, [&](Window& window,
                              App&) { return page().identifiers_focus.is_focused(window); })
            .value_or(false);
    }

    void click(std::string_view suffix) {
        const auto target = element(suffix);
        ASSERT_TRUE(target.has_value()) << suffix;
        // Four pixels inside the top left corner, so the point lies on the element itself and away
        // from its middle, where a child might take the click.
        const uikit::Point at{target->bounds.origin.x + 4, target->bounds.origin.y + 4};
        // The pointer moves there before it presses, as a real one does, so after a click the
        // element is hovered too.
        dispatch(uikit::MouseMoveEvent{at, std::nullopt, {}});
        dispatch(uikit::MouseDownEvent{uikit::MouseButton::Left, at, {}, 1});
        dispatch(uikit::MouseUpEvent{uikit::MouseButton::Left, at, {}, 1});
        draw();
    }

    // Returns whether the key press was handled, taken before the drawing. The held flag marks a
    // repeat that comes from keeping the key down.
    bool key(std::string name, bool held = false) {
        const bool handled =
            dispatch(uikit::KeyDownEvent{uikit::Keystroke{{}, std::move(name), {}}, held});
        draw();
        return handled;
    }

    // Reads the light theme, the one a window opens with. Checks on the dark theme take their
    // colours from tokens_ directly.
    uikit::Hsla palette_color(std::string ThemeTokens::*member) {
        return theme_color_hsla(tokens_.themes.light.*member);
    }

    // Members are built from top to bottom and destroyed in reverse, so the language and the zone
    // are in force before the app exists and until it is gone. The clock needs app_ and must stay
    // below it.
    test::ScopedProcessLanguage language_{UiLanguageCode::English};
    test::ScopedTimeZone zone_{"Asia/Shanghai"};
    App app_;
    // Time moves when a test advances this clock, so a fade can be looked at in an exact moment
    // and drawing twice does not carry it on.
    editor_test::SteppedClock clock_{app_};
    DesignTokens tokens_ = widgets_test::document_tokens();
    uikit::WindowHandle<PropertiesTestRoot> window_;
};

TEST_F(EditorPropertiesTest, LabelsStandAboveValuesUpTo340PxAndBesideThemFrom341) {
    // avail = W - 2 x 16 - 2: 340 at 374 px, 341 at 375 px.
    for (const auto& [width, narrow] : {std::pair{374.0f, true}, std::pair{375.0f, false}}) {
        // A new window for each width, since the layout depends on the space that the window
        // leaves.
        open(width);
        const auto label = element("editor-property-kind/label");
        const auto value = element("editor-property-kind/value");
        ASSERT_TRUE(label && value) << width;
        if (narrow) {
            // Narrow: the value starts at the same left edge as its label and lies below it.
            EXPECT_FLOAT_EQ(value->bounds.origin.x, label->bounds.origin.x) << width;
            EXPECT_GT(value->bounds.origin.y, label->bounds.origin.y) << width;
        } else {
            EXPECT_FLOAT_EQ(label->bounds.size.width, 72.0f);
            // The value follows the 72 px label column and the 12 px gap.
            EXPECT_FLOAT_EQ(value->bounds.origin.x, label->bounds.origin.x + 72.0f + 12.0f);
            // Side by side, the label starts 6 px lower than the box of its value.
            EXPECT_FLOAT_EQ(value->bounds.origin.y + 6.0f, label->bounds.origin.y) << width;
        }
    }
}

TEST_F(EditorPropertiesTest, ValuesTheirColoursAndFonts) {
    open(480);
    EXPECT_EQ(input("kind").text(), "Plain text");
    // "milk", the line break and "eggs" make 4 + 1 + 4 = 9 characters on 2 lines.
    EXPECT_EQ(input("textStats").text(), "9 characters · 2 lines");
    // The stored 06:07:09 UTC, shown in the fixture's zone, which is eight hours ahead.
    EXPECT_EQ(input("created").text(), "2024-03-05 14:07:09 (UTC+08:00)");
    EXPECT_EQ(input("isTop").text(), "No");
    EXPECT_EQ(uikit::Rgba(input("kind").text_color),
              uikit::Rgba(palette_color(&ThemeTokens::text)));
    EXPECT_EQ(uikit::Rgba(input("kind").background_color),
              uikit::Rgba(palette_color(&ThemeTokens::surface)));

    // The identifiers show once expanded: a non-blank id in the monospace family, a blank one
    // as "Not provided" in textMuted and the typography's family.
    change([](PropertiesTestRoot& root) { root.detail->erase("kind"); });
    // The kind has just been erased, so rawKind has no value, while the id is unchanged and the
    // page still takes it for the same item. The rows can be read after this click because the
    // card is collapsed at first.
    click(kPropertiesIdentifiersId);
    ASSERT_TRUE(page().identifiers_expanded);
    draw();
    EXPECT_EQ(input("id").text(), "clip-7");
    EXPECT_EQ(input("rawKind").text(), "Not provided");
    EXPECT_EQ(uikit::Rgba(input("rawKind").text_color),
              uikit::Rgba(palette_color(&ThemeTokens::text_muted)));
    // The font is optional on the input, so the test stops here before reading the family of one
    // that has none.
    ASSERT_TRUE(input("id").last_font.has_value());
    ASSERT_TRUE(input("rawKind").last_font.has_value());
    EXPECT_EQ(input("id").last_font->family, "DejaVu Sans Mono");
    EXPECT_EQ(input("rawKind").last_font->family, tokens_.typography.font_family);
    // The source application is shown by its program's name, without the key's ".exe".
    EXPECT_EQ(input("sourceProcess").text(), "notes");
    // A blank source application in the Source card is muted too.
    change([](PropertiesTestRoot& root) { (*root.detail)["sourceProcessName"] = "  "; });
    // Two blanks count as no value, just like a missing key, and the placeholder replaces them.
    EXPECT_EQ(input("sourceProcess").text(), "Not provided");
    EXPECT_EQ(uikit::Rgba(input("sourceProcess").text_color),
              uikit::Rgba(palette_color(&ThemeTokens::text_muted)));
}

TEST_F(EditorPropertiesTest, ALongValueWrapsAndItsRowGrowsToTheEstimate) {
    open(420);
    // Measured before the long address is added, as the height of a row with a short value to
    // compare with.
    const float short_height = element("editor-property-sourceProcess")->bounds.size.height;
    change([](PropertiesTestRoot& root) {
        (*root.detail)["htmlSourceUrl"] =
            "https://example.com/a/very/long/path/that/cannot/fit/on/one/line/of/the/page/"
            "at/all/even/when/the/window/is/wide/enough/for/most/values";
    });
    const auto row = element("editor-property-sourceUrl");
    ASSERT_TRUE(row.has_value());
    EXPECT_GT(row->bounds.size.height, short_height + 10.0f);
    const PropertyInputEntry& entry = page().row_inputs.at("sourceUrl");
    // After 12 px are taken off, the estimate must still exceed one line, which is the font size
    // plus 6, as in the estimate test further down. So the address takes more than one line.
    EXPECT_GT(entry.height - 12.0f, tokens_.typography.small_font_size + 6.0f);
    // The input is as high as the estimate and the row holds it whole.
    EXPECT_FLOAT_EQ(input("sourceUrl").height, entry.height);
    const auto value = element("editor-property-sourceUrl/value");
    // Half a pixel of tolerance, as the two bottom edges are sums of floats and need not agree
    // exactly.
    EXPECT_LE(value->bounds.origin.y + value->bounds.size.height,
              row->bounds.origin.y + row->bounds.size.height + 0.5f);
}

TEST_F(EditorPropertiesTest, TypingIntoAValueChangesNothing) {
    open(480);
    const std::string before = input("kind").text();
    EXPECT_TRUE(input("kind").read_only());
    const auto value = element("editor-property-kind/value");
    ASSERT_TRUE(value.has_value());
    // A click into the value comes first, so that the keys below are sent while the pointer has
    // picked this input; their results are ignored, because what counts is that the text stays the
    // same.
    const uikit::Point at{value->bounds.origin.x + 4, value->bounds.origin.y + 8};
    dispatch(uikit::MouseDownEvent{uikit::MouseButton::Left, at, {}, 1});
    dispatch(uikit::MouseUpEvent{uikit::MouseButton::Left, at, {}, 1});
    key("backspace");
    key("delete");
    key("enter");
    EXPECT_EQ(input("kind").text(), before);
}

TEST_F(EditorPropertiesTest, EnterAndSpaceToggleOncePerPressAndClickFocuses) {
    open(480);
    // While the card is collapsed its rows are not in the tree at all, rather than hidden there.
    EXPECT_FALSE(element("editor-property-id").has_value());
    // One click does two things: it expands the card and it gives the header the focus that the
    // key presses below rely on.
    click(kPropertiesIdentifiersId);
    EXPECT_TRUE(page().identifiers_expanded);
    EXPECT_TRUE(header_focused());
    EXPECT_TRUE(element("editor-property-id").has_value());

    EXPECT_TRUE(key("enter"));
    EXPECT_FALSE(page().identifiers_expanded);
    // Holding the key does not repeat the toggle (and the repeat reaches the window).
    EXPECT_FALSE(key("enter", true));
    EXPECT_FALSE(page().identifiers_expanded);
    // Both names of the key, "space" and " ", must toggle. The first expands the card and the
    // second collapses it again.
    EXPECT_TRUE(key("space"));
    EXPECT_TRUE(page().identifiers_expanded);
    EXPECT_TRUE(key(" "));
    EXPECT_FALSE(page().identifiers_expanded);
    // Other keys pass on.
    EXPECT_FALSE(key("a"));
    // Tab may or may not be handled; the check fails only if it is handled and the card is
    // expanded afterwards.
    EXPECT_FALSE(key("tab") && page().identifiers_expanded);
    EXPECT_FALSE(page().identifiers_expanded);
}

TEST_F(EditorPropertiesTest, HeaderFadesTowardHoverOver120MsAndFocusOver140Ms) {
    open(480);
    const uikit::Hsla surface = palette_color(&ThemeTokens::surface);
    const uikit::Hsla hover = palette_color(&ThemeTokens::hover);
    // Reads the colour from the latest snapshot; a header without a background counts as
    // transparent.
    auto header_background = [&] {
        return element(kPropertiesIdentifiersId)->background.value_or(uikit::kTransparent);
    };
    EXPECT_EQ(header_background(), uikit::Rgba(surface));

    const auto header = element(kPropertiesIdentifiersId).value();
    dispatch(uikit::MouseMoveEvent{
        {header.bounds.origin.x + 10, header.bounds.origin.y + 5}, std::nullopt, {}});
    // This frame notices the hover and starts the fade, so it still shows the starting colour.
    // Without it the 60 ms added below would pass before the fade had begun.
    draw();
    EXPECT_TRUE(page().identifiers_hovered);
    EXPECT_EQ(header_background(), uikit::Rgba(surface)) << "the fade starts at the surface";
    clock_.advance(std::chrono::milliseconds(60));
    draw();
    const uikit::Rgba halfway = header_background();
    // At 60 of 120 ms the colour must lie off both ends. The exact mix is left open, so the curve
    // of the fade may change without failing this.
    EXPECT_NE(halfway, uikit::Rgba(surface));
    EXPECT_NE(halfway, uikit::Rgba(hover));
    // 60 + 60 = 120 ms, the full length, where the colour must be exactly the hover colour.
    clock_.advance(std::chrono::milliseconds(60));
    draw();
    EXPECT_EQ(header_background(), uikit::Rgba(hover));

    // Leaving fades back; focusing (by the keyboard, say) fades in over 140 ms, and the
    // stronger of the two wins.
    dispatch(uikit::MouseMoveEvent{{2, 700}, std::nullopt, {}});
    draw();
    // More than the fade lasts, so the header is back at the surface colour and the focus fade
    // starts without a rest of the hover.
    clock_.advance(std::chrono::milliseconds(200));
    draw();
    EXPECT_EQ(header_background(), uikit::Rgba(surface));
    (void)window_.any().update(
        app_, [&](Window& window, App&) { page().identifiers_focus.focus(window); });
    draw();
    // At 120 ms a hover fade would be complete, but the focus fade has 20 ms to go. The two checks
    // around the last 20 ms thus tell the two lengths apart.
    clock_.advance(std::chrono::milliseconds(120));
    draw();
    const uikit::Rgba focus_at_120 = header_background();
    EXPECT_NE(focus_at_120, uikit::Rgba(hover)) << "the focus fade lasts 140 ms";
    clock_.advance(std::chrono::milliseconds(20));
    draw();
    EXPECT_EQ(header_background(), uikit::Rgba(hover));
}

TEST_F(EditorPropertiesTest, ThemeSwitchRestylesWithoutNewInputsAndAnotherItemResets) {
    open(480);
    click(kPropertiesIdentifiersId);
    ASSERT_TRUE(page().identifiers_expanded);
    // The entity id tells whether an input was kept: the same id means the same input, with the
    // state it holds, and another id means a new one.
    const uikit::EntityId kind_input = page().row_inputs.at("kind").input.id();
    const float light_height = page().row_inputs.at("kind").height;

    change([](PropertiesTestRoot& root) { root.dark = true; });
    EXPECT_EQ(page().row_inputs.at("kind").input.id(), kind_input);
    EXPECT_TRUE(page().identifiers_expanded);
    EXPECT_EQ(uikit::Rgba(input("kind").background_color),
              uikit::Rgba(theme_color_hsla(tokens_.themes.dark.surface)));
    EXPECT_EQ(uikit::Rgba(input("kind").text_color),
              uikit::Rgba(theme_color_hsla(tokens_.themes.dark.text)));
    EXPECT_TRUE(page().row_inputs.at("kind").measured) << "measured again in the next render";
    EXPECT_FLOAT_EQ(page().row_inputs.at("kind").height, light_height);

    // The same item edited keeps the inputs and the expanded card.
    change([](PropertiesTestRoot& root) { root.draft.body_text = "milk"; });
    EXPECT_EQ(page().row_inputs.at("kind").input.id(), kind_input);
    // The text went from two lines to "milk", so the kept inputs do receive the new values.
    EXPECT_EQ(input("textStats").text(), "4 characters · 1 line");
    EXPECT_TRUE(page().identifiers_expanded);

    // Another item: collapsed, scrolled to the top, new inputs.
    (void)window_.any().update(app_, [&](Window&, App&) {
        // page() returns a const page, so the offset is set through a copy of its scroll handle.
        uikit::ScrollHandle scroll = page().scroll;
        scroll.set_offset({0, -40});
    });
    // Only the id changes. The kind stays the same, so the new input for the kind row is due to
    // the change of item and not to a new value.
    change([](PropertiesTestRoot& root) { (*root.detail)["id"] = "clip-8"; });
    EXPECT_FALSE(page().identifiers_expanded);
    EXPECT_EQ(page().scroll.offset().y, 0.0f);
    EXPECT_NE(page().row_inputs.at("kind").input.id(), kind_input);
}

TEST_F(EditorPropertiesTest, WithoutADetailOnlyTheOverviewShows) {
    open(480);
    change([](PropertiesTestRoot& root) {
        root.detail.reset();
        // Set to show that a favorite without a detail gets no sections either; the overview card
        // is all that remains.
        root.favorite = true;
    });
    EXPECT_TRUE(element("editor-properties-overview").has_value());
    EXPECT_FALSE(element("editor-properties-section-item").has_value());
    EXPECT_FALSE(element("editor-properties-section-identifiers").has_value());
    EXPECT_TRUE(page().model.sections.empty());
}

TEST_F(EditorPropertiesTest, ALookChangeOutsideTheComparedPartsWaitsForTheNextModelChange) {
    open(480);
    DesignTokens bigger = tokens_;
    // Nothing but a font size differs, and neither the model nor the colours change with it, so
    // the refresh keeps the theme it has.
    bigger.typography.font_size += 4;
    change([&](PropertiesTestRoot& root) { root.theme = bigger; });
    EXPECT_EQ(page().theme.typography.font_size, tokens_.typography.font_size);
    change([](PropertiesTestRoot& root) { root.draft.title = "Renamed"; });
    // The new title changes the model, and with it the page takes over the whole theme, including
    // the font size passed before.
    EXPECT_EQ(page().theme.typography.font_size, bigger.typography.font_size);
    EXPECT_EQ(page().model.title, "Renamed");
}

TEST(EditorPropertiesEstimate, LinesWrapsAndCarriageReturns) {
    App app;
    uikit::WindowOptions options;
    options.show = false;
    // A view with nothing in it: the estimate needs a window to measure text with, but no page, so
    // this test does without the fixture.
    struct Empty {
        AnyElement render(Window&, Context<Empty>&) { return uikit::div(); }
    };
    auto window = app.open_window<Empty>(options, [](Window&, App& a) {
        return a.make<Empty>([](Context<Empty>&) { return Empty{}; });
    });
    ASSERT_TRUE(window.has_value());
    (void)window->any().update(app, [](Window& w, App&) {
        // One line at the size of 12 used below is 12 + 6 = 18 px high. Empty text still takes one
        // line, a trailing break adds a second, and "\r\n" counts as one break, not two.
        const float row = 12.0f + 6.0f;
        EXPECT_FLOAT_EQ(estimate_text_height("", "DejaVu Sans", w, 200, 12), row);
        EXPECT_FLOAT_EQ(estimate_text_height("one", "DejaVu Sans", w, 200, 12), row);
        EXPECT_FLOAT_EQ(estimate_text_height("one\n", "DejaVu Sans", w, 200, 12), 2 * row);
        EXPECT_FLOAT_EQ(estimate_text_height("a\r\nb", "DejaVu Sans", w, 200, 12), 2 * row);
        const float wrapped = estimate_text_height("words that will not fit into a narrow column",
                                                   "DejaVu Sans", w, 60, 12);
        // The exact number of lines depends on the widths of the font, so the test asks for at
        // least three at 60 px and then for a whole number of lines.
        EXPECT_GE(wrapped, 3 * row);
        EXPECT_EQ(std::fmod(wrapped, row), 0.0f);
    });
}

TEST_F(EditorPropertiesTest, PicturesInBothThemesAndLanguages) {
    for (const bool dark : {false, true}) {
        for (const auto language : {UiLanguageCode::Chinese, UiLanguageCode::English}) {
            // Replaces the fixture's English for this round and comes before open(), since the
            // texts are made while the page is refreshed.
            test::ScopedProcessLanguage scoped(language);
            open(480, 760);
            // Fills in the optional rows so that the picture shows them; the empty actionTitle
            // adds none. The id stays, so this is not a change of item.
            change([&](PropertiesTestRoot& root) {
                root.dark = dark;
                (*root.detail)["htmlSourceUrl"] = "https://example.com/articles/2024/03/notes";
                (*root.detail)["updateTime"] = "2024-03-06T01:02:03Z";
                (*root.detail)["actionTitle"] = "";
                (*root.detail)["parentId"] = "folder-2";
            });
            // A window just opened starts with the card collapsed, so one click expands it for the
            // picture.
            click(kPropertiesIdentifiersId);
            const auto picture =
                window_.any()
                    .update(app_, [](Window& window, App&) { return window.render_to_image(); })
                    .value();
            const std::string name = fmt::format("properties-{}-{}.png", dark ? "dark" : "light",
                                                 language == UiLanguageCode::Chinese ? "zh" : "en");
            // The test fails if the file cannot be written. The picture is not compared with a
            // stored one; the check that follows covers just the colour of one card in the chosen
            // theme.
            ASSERT_TRUE(picture.save_png(
                (editor_test::editor_picture_dir("editor-pages") / name).string()));
            const ThemeTokens& palette = dark ? tokens_.themes.dark : tokens_.themes.light;
            const auto card = element("editor-properties-section-source").value();
            EXPECT_EQ(card.background, uikit::Rgba(theme_color_hsla(palette.surface))) << name;
        }
    }
}

TEST_F(EditorPropertiesTest, NarrowPicture) {
    // 360 - 2 x 16 - 2 = 326 px, below the limit of 340, so the labels stand above their values in
    // this picture.
    open(360, 760);
    click(kPropertiesIdentifiersId);
    const auto picture =
        window_.any()
            .update(app_, [](Window& window, App&) { return window.render_to_image(); })
            .value();
    ASSERT_TRUE(picture.save_png(
        (editor_test::editor_picture_dir("editor-pages") / "properties-narrow.png").string()));
}

}  // namespace
}  // namespace qm
