// The settings window's frame: every page drawn in both themes and languages, the narrow layout,
// the custom background, the search box, the page column and the content column while
// searching, the keys the frame handles (Tab, PageUp, PageDown), the status bar, and the row the
// user holds kept in place while a notice above it comes and goes.
//
// Search state is set on the window directly (query, matches, scope, preload flags), so that
// these tests see what the frame draws for a given state, not how the search computes it.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/ui/settings/settings_window_test_support.h"
#include "tests/ui/widgets/motion_test_support.h"
#include "ui/native/native_tasks.h"
#include "ui/settings/settings_form_refresh.h"
#include "ui/settings/settings_undo.h"
#include "ui/settings/settings_window.h"
#include "ui/settings/settings_window_render.h"
#include "ui/settings/settings_write_queue.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/settings_controls.h"
#include "ui/widgets/settings_slider.h"
#include "uikit/platform_queries.h"
#include "uikit/scroll_handle.h"

namespace qm {
namespace {

using settings_test::FakeDataPage;
using settings_test::SettingsWindowFixture;
using settings_test::SettingsWindowOptions;
using uikit::Context;
using uikit::Rgba;
using uikit::Window;

// Colours painted and colours expected may differ by the rounding of one channel byte.
void expect_color_near(Rgba actual, Rgba expected, std::string_view what) {
    // Channels run from 0 to 1, so one byte step is 1/255, about 0.0039. The limit of 1.5 steps,
    // about 0.0059, passes a channel that is one byte off and fails one that is two bytes off
    // (0.0078).
    const float tolerance = 1.5f / 255.0f;
    EXPECT_NEAR(actual.r, expected.r, tolerance) << what;
    EXPECT_NEAR(actual.g, expected.g, tolerance) << what;
    EXPECT_NEAR(actual.b, expected.b, tolerance) << what;
    EXPECT_NEAR(actual.a, expected.a, tolerance) << what;
}

// `top` painted over the opaque `under`.
Rgba over(Rgba top, Rgba under) {
    // The alpha of `under` is never read and the result is given alpha 1, so the helper holds only
    // for an opaque backdrop. A channel of 0.8 at alpha 0.25 over 0.4 gives 0.8 * 0.25 + 0.4 *
    // 0.75 = 0.5.
    const float a = top.a;
    return Rgba{top.r * a + under.r * (1 - a), top.g * a + under.g * (1 - a),
                top.b * a + under.b * (1 - a), 1};
}

// The expected values are the narrow flag, the page column width and the content padding. 700 and
// 701 sit on the two sides of the limit, so an off-by-one in the comparison fails here. No row
// width is passed, which leaves the column to the tokens alone.
TEST(SettingsWindowFrameLayout, NarrowsThePageColumnAndPaddingAtMost700Px) {
    SettingsTokens metrics;
    metrics.sidebar_width = 146;
    metrics.content_padding_x = 22;
    struct Case {
        float width;
        SettingsFrameLayout expected;
    };
    for (const Case& c : {Case{560, {true, 122, 14}}, Case{700, {true, 122, 14}},
                          Case{701, {false, 146, 22}}, Case{1000, {false, 146, 22}}}) {
        EXPECT_EQ(settings_frame_layout(metrics, c.width), c.expected) << c.width;
    }
    // The narrow column is the smaller of the two.
    metrics.sidebar_width = 100;
    // With a token width of 100 the narrow layout must not widen the column to its own 122, so
    // both layouts give 100.
    EXPECT_EQ(settings_frame_layout(metrics, 640).page_column_width, 100);
    EXPECT_EQ(settings_frame_layout(metrics, 900).page_column_width, 100);
}

// The column takes the width its widest row needs (whole pixels), never less than the tokens
// give and never more than two fifths of the viewport.
TEST(SettingsWindowFrameLayout, WidensThePageColumnToItsWidestRow) {
    SettingsTokens metrics;
    metrics.sidebar_width = 146;
    metrics.content_padding_x = 22;
    struct Case {
        float width;
        float rows;
        float expected;
    };
    // At 560 px the lower limit is 122 and the upper one 224, two fifths of 560: 90 is raised to
    // 122, 190.2 is rounded up to 191 and 400 is cut to 224. At 701 px the lower limit is the full
    // 146, so 120 is raised to it. At 1000 px the upper limit of 400 cuts 500.
    for (const Case& c :
         {Case{560, 90, 122}, Case{560, 190.2f, 191}, Case{560, 400, 224}, Case{640, 199, 199},
          Case{701, 120, 146}, Case{701, 199, 199}, Case{1000, 500, 400}}) {
        EXPECT_EQ(settings_frame_layout(metrics, c.width, c.rows).page_column_width, c.expected)
            << c.width << " " << c.rows;
    }
}

// The helpers share one pattern: change the window or a form inside an update, draw, then look the
// result up by element id or by pixel. Those that draw themselves can be followed by a lookup at
// once; after with_window or with_form the test decides when to draw.
class SettingsWindowRender : public SettingsWindowFixture {
protected:
    // The switch a page leave ends in, without the leave.
    void show_page(const std::string& page) {
        with_window([&](SettingsWindow& s, Window& w, Context<SettingsWindow>& cx) {
            switch_settings_page(s, page, w, cx);
        });
        draw();
    }
    void resize(int width, int height = 600) {
        (void)handle().any().update(app(), [&](Window& w, uikit::App&) {
            // The size is given in physical pixels, and the layout tests compare the same number
            // with element widths. They therefore rely on one physical pixel per layout unit.
            EXPECT_TRUE(w.native().set_physical_bounds({40, 40, width, height}).has_value());
        });
        draw();
    }
    // What the search would have left: the query, its matches, its scope and the preload flag.
    void search(std::string query, std::vector<SearchMatch> matches,
                std::optional<std::string> scope = std::nullopt, bool loading = false) {
        // All four values are replaced on each call, so leaving out `scope` also clears an earlier
        // one, and an empty query ends the search. The text in the search input is not set here.
        // The parameters are taken by value, so a test can hand `window().matches` back in: the
        // copy exists before the member is overwritten.
        with_window([&](SettingsWindow& s, Window&, Context<SettingsWindow>& cx) {
            s.query = std::move(query);
            s.matches = std::move(matches);
            s.scope = std::move(scope);
            s.schema_loading = loading;
            cx.notify();
        });
        draw();
    }
    // The key of the first switch of the form of `config_id` (empty when it has none).
    std::string first_switch_key(std::string_view config_id) {
        // Fields are tried in form order. An empty result means the form has no switch, and the
        // callers assert against it before they use the key.
        for (const Json& field : form(config_id).fields) {
            if (settings_field_editor_kind(field) == FieldEditorKind::Switch)
                return field.at("key").get<std::string>();
        }
        return {};
    }
    // Sets the switch `key` of the form of `config_id` to the opposite of what the form holds.
    void flip_switch(std::string_view config_id, const std::string& key) {
        // The present value is read before the form is entered for the update, and it has to be a
        // bool. The change is only started here: a test that wants the stored value calls settle()
        // first.
        const bool on = field_value(config_id, key).get<bool>();
        with_form(config_id, [&](SettingsForm& f, Window& w, Context<SettingsForm>& cx) {
            update_settings_field_value(f, key, Json(!on), w, cx);
        });
    }
    // A key press through the window's input path; whether a listener took it.
    bool key(std::string name, uikit::Modifiers modifiers = {}) {
        // Starts as false, so an update that never reaches the callback reads as a key nobody
        // took. The draw after the dispatch puts the key's effect on screen before the caller
        // looks.
        bool handled = false;
        (void)handle().any().update(app(), [&](Window& w, uikit::App& a) {
            handled = w.dispatch_input(
                uikit::KeyDownEvent{uikit::Keystroke{modifiers, std::move(name), std::nullopt}}, a);
        });
        draw();
        return handled;
    }
    Rgba pixel(float x, float y) {
        // Rounding down picks the pixel that contains the point: x = 168.5 reads column 168, the
        // first column of a box that starts at 168.
        return picture().color_at(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
    }
    Rgba palette(SettingsPaletteEntry entry) {
        return settings_window_palette(window()).hsla(entry);
    }
    // Takes a pointer to a token member, such as `&ThemeTokens::accent`, and reads it from the
    // window's current theme, so the same check works in the light and the dark look.
    Rgba theme(const std::string ThemeTokens::*color) {
        return theme_color_hsla(window().theme().*color);
    }
    // The position of the element in paint order (the element list's length when it is absent).
    std::size_t order_of(std::string_view id) {
        // The first match wins, which matters where two elements end in the same name, as the two
        // forms of the Global page do. The length returned for an absent element lies past every
        // real index, so `order_of(id) == elements().size()` is how the tests state that something
        // is not drawn.
        const std::vector<uikit::InspectedElement> all = elements();
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (settings_test::names_element(all[i].id, id))
                return i;
        }
        return all.size();
    }
    void expect_in_paint_order(const std::vector<std::string>& ids) {
        // Other elements may lie between the listed ones; only the relative order counts.
        // ASSERT_LT returns from this helper alone, so after a missing element the calling test
        // still runs on with its remaining checks.
        std::size_t previous = 0;
        for (const std::string& id : ids) {
            const std::size_t at = order_of(id);
            ASSERT_LT(at, elements().size()) << "no element " << id;
            EXPECT_GE(at, previous) << id << " is painted out of order";
            previous = at;
        }
    }
    std::string text_of(std::string_view id) {
        const auto found = element(id);
        // An absent element and an element without text both give an empty string. Where the
        // difference matters, the test checks element() itself first.
        return found && found->text ? *found->text : std::string();
    }
    // The scroll offset is 0 at the top and grows negative as the content moves up. The sign is
    // turned so that tests can compare with a distance scrolled down.
    float scroll_position() { return -window().content_scroll.offset().y; }
    // Waits until the content stops moving; its position then.
    float settled_scroll_position() {
        float last = scroll_position();
        // Five equal readings in a row count as settled, and any change starts the count again, so
        // a single repeated value in the middle of an animated scroll does not end the wait. Exact
        // comparison is enough because a position at rest reads back the same.
        int still = 0;
        EXPECT_TRUE(wait_until([&] {
            const float now = scroll_position();
            still = now == last ? still + 1 : 0;
            last = now;
            return still >= 5;
        }));
        return last;
    }
    // The first form with a field of `kind` drawn: its config id and the field's key.
    std::optional<std::pair<std::string, std::string>> visible_field(FieldEditorKind kind) {
        // The search runs over every form the window holds, so on the Global page the hit may lie
        // in the System form. That is why the config id is returned with the key. For a choice,
        // recorded trigger bounds are the sign that it was drawn as a trigger; the other kinds are
        // accepted by kind and key.
        for (const auto& [id, entity] : window().forms) {
            const SettingsForm& f = app().read(entity);
            for (const Json& field : f.fields) {
                if (settings_field_editor_kind(field) != kind || !field.contains("key"))
                    continue;
                const std::string key = field.at("key").get<std::string>();
                // A choice drawn as a trigger (not as preview cards) opens a popup.
                const auto choice = f.choice_states.find(key);
                if (kind == FieldEditorKind::Choice &&
                    (choice == f.choice_states.end() || !choice->second->trigger_bounds))
                    continue;
                return std::pair{id, key};
            }
        }
        return std::nullopt;
    }
};

// ----- The frame of every page

TEST_F(SettingsWindowRender, EveryPageDrawsTheFrameInBothThemesAndLanguages) {
    // The four looks pair each language with each theme. The window is opened again for every
    // look, so no state of one look reaches the next.
    struct Look {
        UiLanguageCode language;
        bool dark;
    };
    for (const Look look :
         {Look{UiLanguageCode::English, false}, Look{UiLanguageCode::English, true},
          Look{UiLanguageCode::Chinese, false}, Look{UiLanguageCode::Chinese, true}}) {
        const bool zh = look.language == UiLanguageCode::Chinese;
        open({.dark = look.dark, .language = look.language});
        // Read after the open, because the labels compared below are in the language of the look.
        // The copy keeps the loop independent of the window while its pages are switched.
        const std::vector<SettingsCategory> pages = window().categories;
        std::vector<std::string> rows;
        for (const SettingsCategory& page : pages) {
            // homeGlobal is a category without a row of its own, since its form is drawn inside
            // the Global page. Leaving it out here and in the loop below gives the exact list of
            // rows expected on every page.
            if (page.id != "homeGlobal")
                rows.push_back("page-" + page.id);
        }
        ASSERT_FALSE(rows.empty());
        for (const SettingsCategory& page : pages) {
            if (page.id == "homeGlobal")
                continue;
            SCOPED_TRACE(page.id + (zh ? " zh" : " en") + (look.dark ? " dark" : " light"));
            show_page(page.id);
            // The System page never has a row; the rows follow the page list.
            EXPECT_EQ(element_ids_with_prefix("page-"), rows);
            expect_in_paint_order({"settings-window", "settings-titlebar-search", "settings-close",
                                   "settings-pages", "page-" + page.id, "settings-content",
                                   "settings-content-scrollbar", "settings-save-help"});
            // The data location page is the exception among the pages: its changes wait for Save,
            // so it has no undo control, and its hint below differs for the same reason.
            EXPECT_EQ(element("settings-undo").has_value(), page.id != "dataLocation");
            EXPECT_FALSE(element("settings-search-clear").has_value());
            EXPECT_FALSE(element("settings-all-results").has_value());

            expect_color_near(*element("settings-window")->background,
                              theme(&ThemeTokens::background), "window background");
            expect_color_near(*element("page-" + page.id)->background,
                              palette(SettingsPaletteEntry::HoverFill), "active row");
            EXPECT_EQ(text_of("page-label-" + page.id), page.label);

            // The title, the status hint and the undo label are the root's own texts.
            const std::string root = text_of("settings-window");
            // Searched for rather than compared, because the root's text also holds other strings
            // besides the title.
            EXPECT_NE(root.find(zh ? "设置" : "Settings"), std::string::npos) << root;
            const char* hint =
                page.id == "dataLocation"
                    ? (zh ? "数据位置需点击保存并确认" : "Save and confirm data location changes")
                    : (zh ? "修改后自动保存" : "Changes save automatically");
            EXPECT_EQ(text_of("settings-status-text"), hint);
            if (page.id != "dataLocation") {
                EXPECT_EQ(text_of("settings-undo"), zh ? "撤销修改" : "Undo changes");
            }
            EXPECT_EQ(text_of("settings-save-help"), "ⓘ");
            EXPECT_EQ(settings_status_line(window(), app()).status, SettingsStatusCase::Idle);
        }
        show_page("clip");
        save_picture(std::string("clip-") + (zh ? "zh" : "en") + (look.dark ? "-dark" : "-light"));
        show_page("global");
        save_picture(std::string("global-") + (zh ? "zh" : "en") +
                     (look.dark ? "-dark" : "-light"));
    }
}

TEST_F(SettingsWindowRender, AtMost700PxTheColumnAndPaddingNarrow) {
    open({.page = "user"});
    struct Case {
        int width;
        float column;
        float padding;
    };
    for (const Case c : {Case{700, 122, 14}, Case{701, 146, 22}, Case{1000, 146, 22}}) {
        SCOPED_TRACE(c.width);
        resize(c.width);
        // Asserted once per width before the optional is dereferenced below.
        ASSERT_TRUE(element("settings-pages").has_value());
        // The tokens' width at least; wider where a page name needs it.
        const float column = element("settings-pages")->bounds.size.width;
        EXPECT_GE(column, c.column);
        // The search box lines up with the content column below it.
        EXPECT_FLOAT_EQ(element("settings-titlebar-search")->bounds.origin.x, column + c.padding);
        EXPECT_FLOAT_EQ(element("settings-content")->bounds.origin.x, column);
        EXPECT_FLOAT_EQ(element("settings-content")->bounds.size.width, c.width - column);
        // The file manager page sets its column's width: the room left, at most 760 px.
        const float room = std::min(c.width - column - 2 * c.padding, 760.0f);
        EXPECT_FLOAT_EQ(element("settings-form")->bounds.size.width, room);
        EXPECT_FLOAT_EQ(element("settings-form")->bounds.origin.x, column + c.padding);
    }
    // Taken after the loop, while the window still has the last width of 1000.
    save_picture("user-1000");
}

TEST_F(SettingsWindowRender, TheClearButtonShowsForAnyTextEvenWhiteSpace) {
    open();
    // The text goes in through the search input itself. search() would not do here: it sets the
    // window's query and leaves the input empty, while the button depends on what the input holds.
    const auto set_text = [&](std::string_view text) {
        with_window([&](SettingsWindow& s, Window&, Context<SettingsWindow>& cx) {
            cx.app().update(s.search_input,
                            [&](widgets::SearchInput& input, Context<widgets::SearchInput>& icx) {
                                widgets::set_input_text(input, text, icx);
                            });
            cx.notify();
        });
        draw();
    };
    EXPECT_FALSE(element("settings-search-clear").has_value());
    // A single space is text in the input although it trims to nothing, so a button that followed
    // the trimmed text would stay hidden here.
    set_text(" ");
    ASSERT_TRUE(element("settings-search-clear").has_value());
    EXPECT_EQ(text_of("settings-search-clear"), "Clear");
    // It sits inside the search box, after the input.
    const uikit::Bounds box = element("settings-titlebar-search")->bounds;
    const uikit::Bounds clear = element("settings-search-clear")->bounds;
    // Both edges are checked, because a button pushed past the right end of the box would still
    // pass the test on its left edge.
    EXPECT_GE(clear.origin.x, box.origin.x);
    EXPECT_LE(clear.origin.x + clear.size.width, box.origin.x + box.size.width);
    set_text("");
    EXPECT_FALSE(element("settings-search-clear").has_value());
}

TEST_F(SettingsWindowRender, TheSearchBoxBorderIsTheAccentWhileTheInputHasTheFocus) {
    open();
    const uikit::Bounds box = element("settings-titlebar-search")->bounds;
    // Half a pixel in from the left edge falls on the border's own pixel column, and half the
    // height keeps clear of the corners. The point is worked out once and used for all three
    // states, so the box must not move when the focus changes.
    const float x = box.origin.x + 0.5f;
    const float y = box.origin.y + box.size.height / 2;
    expect_color_near(pixel(x, y), palette(SettingsPaletteEntry::ControlBorder), "idle border");
    focus_search();
    expect_color_near(pixel(x, y), theme(&ThemeTokens::accent), "focused border");
    // Dropping the focus shows that the accent follows the focus itself and is not left over from
    // the first time the input had it.
    with_window([](SettingsWindow&, Window& w, Context<SettingsWindow>&) { w.blur(); });
    draw();
    expect_color_near(pixel(x, y), palette(SettingsPaletteEntry::ControlBorder), "border after");
}

TEST_F(SettingsWindowRender, APressInTheSearchBoxFocusesTheInput) {
    open();
    const uikit::Bounds box = element("settings-titlebar-search")->bounds;
    // The left end of the box, over its search icon rather than the input.
    click_at({box.origin.x + 12, box.origin.y + box.size.height / 2});
    const bool focused = with_window([](SettingsWindow& s, Window& w, Context<SettingsWindow>& cx) {
        return w.is_focused(cx.app().read(s.search_input).focus_handle);
    });
    EXPECT_TRUE(focused);
}

TEST_F(SettingsWindowRender, ACustomBackgroundRaisesTheTitleBarOverLayersUnderEverything) {
    open({.page = "clip"});
    // Without a picture the title bar and the page column are both the canvas.
    const float column = element("settings-pages")->bounds.size.width;
    // The sample points avoid text and icons: 20 px left of the close button is bare title bar,
    // and 4 px above the bottom of the page column lies below its rows.
    const float title_x = element("settings-close")->bounds.origin.x - 20;
    const float page_y = element("settings-pages")->bounds.origin.y +
                         element("settings-pages")->bounds.size.height - 4;
    expect_color_near(pixel(title_x, 10), palette(SettingsPaletteEntry::Canvas), "plain title bar");
    EXPECT_FALSE(element("window-background").has_value());

    with_window([&](SettingsWindow& s, Window& w, Context<SettingsWindow>& cx) {
        // A single byte is no decodable PNG, so the colours expected below are not worked out from
        // a picture's content. The colour of the layers is sampled from the frame instead, as
        // `under`.
        auto picture = std::make_shared<const LoadedBackground>(LoadedBackground{
            .path = "/tmp/settings-picture.png",
            .image = uikit::Image(std::vector<std::uint8_t>{1}, uikit::ImageFormat::Png)});
        WindowBackgroundSettings look;
        look.image = "/tmp/settings-picture.png";
        look.blend = 40;
        // The tokens and the dark flag are passed back unchanged, so every difference from the
        // first samples comes from the background.
        set_settings_window_appearance(s, picture, look, s.base_tokens, s.dark, w, cx);
    });
    draw();
    ASSERT_TRUE(window().palette_pair.present);
    // The picture layer comes right after the root, before every other element, and covers it.
    EXPECT_EQ(order_of("window-background"), order_of("settings-window") + 1);
    EXPECT_EQ(element("window-background")->bounds, element("settings-window")->bounds);
    // The content's top padding shows only the layers: the frosted background over the root.
    const Rgba under = pixel(column + 4, 50);
    // Were the layers not painted, this sample would equal the plain canvas and the two checks
    // below would prove nothing about them. The same sample is the backdrop for both checks, which
    // holds as long as the layers have one even colour across the window.
    EXPECT_NE(under, palette(SettingsPaletteEntry::Canvas));
    expect_color_near(pixel(title_x, 10), over(palette(SettingsPaletteEntry::RaisedSurface), under),
                      "title bar over the layers");
    expect_color_near(pixel(4, page_y), over(palette(SettingsPaletteEntry::SidebarSurface), under),
                      "page column over the layers");
    save_picture("clip-background");
}

// ----- The title bar

TEST_F(SettingsWindowRender, ASinglePressOnTheTitleBarStartsAMoveButNotInTheSearchBox) {
    open({.page = "clip"});
    // The press queues the move as a native task instead of running it inside the input event, so
    // a pending task is the sign that a move was started. Both fallbacks, for the query and for
    // the update, read a failure as nothing pending. Tasks queued earlier must have run first, or
    // they would be taken for the move.
    const auto move_queued = [&] {
        return handle()
            .any()
            .update(app(),
                    [](Window& w, uikit::App&) {
                        return native_window_has_pending_tasks(w).value_or(false);
                    })
            .value_or(false);
    };
    // The pointer is moved to the spot before the button goes down, as with a real mouse. `count`
    // is the click count, so 2 makes the press the second one of a double click.
    const auto press = [&](uikit::Point at, uikit::MouseButton button, std::size_t count) {
        dispatch(uikit::MouseMoveEvent{at, std::nullopt, {}});
        dispatch(uikit::MouseDownEvent{button, at, {}, count, false});
        dispatch(uikit::MouseUpEvent{button, at, {}, count});
    };
    const uikit::Bounds close = element("settings-close")->bounds;
    const uikit::Point spacer{close.origin.x - 20, close.origin.y + close.size.height / 2};
    // What the open queued (bringing the window forward) runs first.
    ASSERT_TRUE(wait_until([&] { return !move_queued(); }));
    // Over the search icon, where no input takes the press.
    const uikit::Bounds box = element("settings-titlebar-search")->bounds;
    press({box.origin.x + 12, box.origin.y + box.size.height / 2}, uikit::MouseButton::Left, 1);
    EXPECT_FALSE(move_queued()) << "a press in the search box";
    // The presses that must not start a move come first. The queue stays empty between them, and
    // no wait is needed to tell one press from the next.
    press(spacer, uikit::MouseButton::Left, 2);
    EXPECT_FALSE(move_queued()) << "a double press";
    press(spacer, uikit::MouseButton::Right, 1);
    EXPECT_FALSE(move_queued()) << "a right press";
    // The same point as the two refused presses before it: only the button and the click count
    // decide.
    press(spacer, uikit::MouseButton::Left, 1);
    EXPECT_TRUE(move_queued());
    // A drag the platform refuses inside the task shows nothing.
    ASSERT_TRUE(wait_until([&] { return !move_queued(); }));
    // A refused move must not end up as a message in the form of the page either.
    EXPECT_EQ(form("clip").status.kind, FormStatusKind::Empty);
}

// ----- Keys

TEST_F(SettingsWindowRender, PageDownScrollsMostOfTheViewportAndStopsAtTheEnds) {
    open({.page = "global"});
    // The page has to be taller than the viewport. Otherwise no key could scroll, and the refusals
    // below would pass for the wrong reason.
    ASSERT_GT(window().content_scroll.max_offset().height, 0) << "the page does not scroll";
    // At the top PageUp changes nothing and goes on.
    EXPECT_FALSE(key("pageup"));
    const float viewport = window().content_scroll.bounds().size.height;
    const float max = window().content_scroll.max_offset().height;
    EXPECT_TRUE(key("pagedown"));
    // A viewport of 480 px scrolls by 420. If only 300 px are left below, the content stops at
    // 300. The position is read once it has settled, because the scroll need not be finished when
    // the key returns.
    EXPECT_NEAR(settled_scroll_position(), std::min(0.875f * viewport, max), 0.5f);
    // With a modifier the frame leaves the key alone.
    EXPECT_FALSE(key("pagedown", {.shift = true}));
    EXPECT_FALSE(key("pagedown", {.control = true}));
    // One step up returns to the top in either case: from 420 it is exactly the step taken, and
    // from a stop at 300 it is cut short at 0.
    EXPECT_TRUE(key("pageup"));
    EXPECT_NEAR(settled_scroll_position(), 0, 0.5f);
}

TEST_F(SettingsWindowRender, PageKeysAreLeftAloneWhileAFormHoldsThem) {
    // Each holder is set up, tried and released before the next one, so every refusal has a single
    // cause. The page stays at the top throughout, where PageDown would otherwise have room to
    // scroll.
    open({.page = "global"});
    ASSERT_GT(window().content_scroll.max_offset().height, 0) << "the page does not scroll";

    // A hotkey field recording a shortcut.
    with_form("global",
              [](SettingsForm& f, Window&, Context<SettingsForm>&) { f.recording_key = "probe"; });
    // No field called "probe" is needed: a set recording key is enough to keep the frame away from
    // the page keys.
    EXPECT_FALSE(key("pagedown"));
    with_form("global",
              [](SettingsForm& f, Window&, Context<SettingsForm>&) { f.recording_key.reset(); });

    // An open choice list.
    const auto choice = visible_field(FieldEditorKind::Choice);
    ASSERT_TRUE(choice.has_value()) << "no choice field on the Global page";
    with_window([&](SettingsWindow& s, Window& w, Context<SettingsWindow>& cx) {
        // The popup is opened on the form in which the choice was found, which need not be the
        // Global form. It gets a weak handle to that form.
        open_settings_choice_popup(s.forms.at(choice->first).downgrade(), choice->second, w,
                                   cx.app());
    });
    draw();
    ASSERT_TRUE(form(choice->first).choice_popup.has_value());
    // At this point the list may take the key itself. The second press below, after the blur,
    // leaves the open popup as the only reason for the refusal.
    EXPECT_FALSE(key("pagedown"));
    // Also when the key reaches the frame rather than the list.
    with_window([](SettingsWindow&, Window& w, Context<SettingsWindow>&) { w.blur(); });
    EXPECT_FALSE(key("pagedown"));
    with_form(choice->first,
              [](SettingsForm& f, Window&, Context<SettingsForm>&) { f.choice_popup.reset(); });
    draw();

    // A focused slider.
    const auto slider = visible_field(FieldEditorKind::Slider);
    ASSERT_TRUE(slider.has_value()) << "no slider on the Global page";
    ASSERT_TRUE(form(slider->first).sliders.contains(slider->second));
    with_form(slider->first, [&](SettingsForm& f, Window& w, Context<SettingsForm>& cx) {
        // Focus is given directly, without a click that could also change the slider's value.
        cx.app().read(f.sliders.at(slider->second)).focus_handle.focus(w);
    });
    draw();
    EXPECT_FALSE(key("pagedown"));
    // Covers every press so far: none of the refused keys may have moved the content, whatever its
    // return value said.
    EXPECT_FLOAT_EQ(settled_scroll_position(), 0);

    // Once nothing holds them the same key scrolls.
    with_window([](SettingsWindow&, Window& w, Context<SettingsWindow>&) { w.blur(); });
    // The control for the whole test: the same key on the same page is taken once the recording,
    // the list and the focus are gone, so the refusals above were not due to the page itself.
    EXPECT_TRUE(key("pagedown"));
    EXPECT_GT(settled_scroll_position(), 0);
}

TEST_F(SettingsWindowRender, PageDownBeforeTheContentIsLaidOutScrollsNothing) {
    open({.page = "global"});
    // A handle no frame has laid out yet has no height.
    with_window([](SettingsWindow& s, Window&, Context<SettingsWindow>&) {
        s.content_scroll = uikit::ScrollHandle();
    });
    // Starts as true, so a callback that never ran cannot pass for a refused key. The event is
    // dispatched right after the handle was replaced, with no draw in between that would lay the
    // new handle out.
    bool handled = true;
    (void)handle().any().update(app(), [&](Window& w, uikit::App& a) {
        handled = w.dispatch_input(
            uikit::KeyDownEvent{uikit::Keystroke{{}, "pagedown", std::nullopt}}, a);
    });
    EXPECT_FALSE(handled);
    EXPECT_FLOAT_EQ(window().content_scroll.offset().y, 0);
}

TEST_F(SettingsWindowRender, TabIsTakenButNotCtrlTabNorWhileTheSearchComposes) {
    open({.page = "global"});
    EXPECT_TRUE(key("tab"));
    EXPECT_TRUE(key("tab", {.shift = true}));
    // The key name is matched without regard to case.
    EXPECT_TRUE(key("TAB"));
    EXPECT_FALSE(key("tab", {.control = true}));
    EXPECT_FALSE(key("tab", {.alt = true}));

    // An input-method composition in the search box keeps every frame key for the input.
    with_window([](SettingsWindow& s, Window&, Context<SettingsWindow>& cx) {
        cx.app().update(s.search_input,
                        [](widgets::SearchInput& input, Context<widgets::SearchInput>&) {
                            // The marked range covers both bytes of "ni", the part an input method
                            // has not committed yet. It is set on the input directly, so no real
                            // input method is needed.
                            input.edit.text = "ni";
                            input.edit.marked_range = widgets::ByteRange{0, 2};
                        });
    });
    EXPECT_FALSE(key("tab"));
    EXPECT_FALSE(key("pagedown"));
    EXPECT_FLOAT_EQ(settled_scroll_position(), 0);
}

TEST_F(SettingsWindowRender, AComposingDataPageKeepsTheFrameKeys) {
    // The test keeps its own shared pointer, so it can change the page after the window has
    // received it.
    auto page = std::make_shared<FakeDataPage>();
    open({.page = "dataLocation", .data_page = page});
    ASSERT_TRUE(element("fake-data-page").has_value());
    EXPECT_TRUE(key("tab"));
    // Set after the open and after a Tab that was taken, so the frame has to ask the page at each
    // key press and cannot rely on an earlier answer.
    page->composing = true;
    EXPECT_FALSE(key("tab"));
}

// ----- Hover fades

TEST_F(SettingsWindowRender, HoverFadesTake120MsAndTurnBackFromWhereTheyAre) {
    // Motion has to be on for this test, because under reduced motion the hover value jumps
    // straight to its target and there is no fade to measure.
    const widgets_test::ReducedMotionEnv motion(false);
    open();
    // With a clock that the test steps by hand, the values at 60, 119 and 120 ms are read exactly,
    // without waiting for real time.
    widgets_test::SteppedClock clock(app());
    const auto progress = [&] {
        return with_window([](SettingsWindow& s, Window&, Context<SettingsWindow>& cx) {
            return settings_hover_progress(s, "probe", cx.app());
        });
    };
    const auto set_hovered = [&](bool hovered) {
        with_window([&](SettingsWindow& s, Window&, Context<SettingsWindow>&) {
            widgets::set_control_hovered(s.hover, "probe", hovered);
        });
    };
    // A key seen for the first time shows its target at once.
    set_hovered(true);
    EXPECT_FLOAT_EQ(progress(), 1.0f);
    set_hovered(false);
    // Read at the same instant as the change: a fade out starts from the value shown, 1, and not
    // from its target.
    EXPECT_FLOAT_EQ(progress(), 1.0f);
    clock.advance(std::chrono::milliseconds(60));
    const float half_out = progress();
    // Only the open range is checked and not 0.5, so the test does not depend on the easing curve.
    EXPECT_GT(half_out, 0.0f);
    EXPECT_LT(half_out, 1.0f);
    // Hovering again half-way starts from the value shown, not from 0.
    set_hovered(true);
    EXPECT_FLOAT_EQ(progress(), half_out);
    // 119 ms and then 1 ms make the full 120 ms, counted from the second hover. The way back takes
    // the whole duration although it starts part of the way up.
    clock.advance(std::chrono::milliseconds(119));
    EXPECT_LT(progress(), 1.0f);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FLOAT_EQ(progress(), 1.0f);
}

TEST_F(SettingsWindowRender, AnInactiveRowFadesItsHoverFillAndTheActiveRowDoesNot) {
    const widgets_test::ReducedMotionEnv motion(false);
    open({.page = "clip"});
    widgets_test::SteppedClock clock(app());
    // Draws the rows once under the stepped clock before any hover. A key seen for the first time
    // shows its target at once, so a row first drawn while hovered would skip the fade.
    draw();
    const Rgba fill = palette(SettingsPaletteEntry::HoverFill);
    std::string inactive;
    for (const SettingsCategory& page : window().categories) {
        if (page.id != "clip" && page.id != "homeGlobal") {
            inactive = "page-" + page.id;
            break;
        }
    }
    ASSERT_FALSE(inactive.empty());
    // A row without any background counts as alpha 0, so both ways of drawing no fill pass.
    EXPECT_FLOAT_EQ(element(inactive)->background.value_or(Rgba{}).a, 0.0f);

    hover(inactive);
    draw();
    // No time has passed since the pointer arrived, so the fade is still at its start.
    EXPECT_FLOAT_EQ(element(inactive)->background.value_or(Rgba{}).a, 0.0f);
    clock.advance(std::chrono::milliseconds(60));
    draw();
    const float half = element(inactive)->background.value_or(Rgba{}).a;
    EXPECT_GT(half, 0.0f);
    EXPECT_LT(half, fill.a);
    // The second 60 ms complete the 120 ms of the fade, and the colour must now be the full fill,
    // not just close to it in alpha.
    clock.advance(std::chrono::milliseconds(60));
    draw();
    expect_color_near(*element(inactive)->background, fill, "hovered row");

    // The active row keeps its fill whether hovered or not.
    hover("page-clip");
    clock.advance(std::chrono::milliseconds(60));
    draw();
    expect_color_near(*element("page-clip")->background, fill, "active row");
    // The active row is not entered among the hovered ids at all, so its steady fill is not a fade
    // that happens to have finished.
    EXPECT_FALSE(window().hover.hovered_ids.contains("page-clip"));
}

TEST_F(SettingsWindowRender, UnderReducedMotionHoverColoursSwitchAtOnce) {
    const widgets_test::ReducedMotionEnv motion(true);
    open({.page = "clip"});
    widgets_test::SteppedClock clock(app());
    draw();
    hover("settings-close");
    draw();
    // The clock is not advanced between the hover and this check, so the full alpha must be there
    // at the same instant.
    EXPECT_FLOAT_EQ(element("settings-close")->background.value_or(Rgba{}).a,
                    theme(&ThemeTokens::tertiary).a);
}

// ----- The page column while searching

TEST_F(SettingsWindowRender, WhileSearchingThePageColumnListsOnlyPagesWithMatches) {
    open({.page = "clip"});
    // The matches are set by hand, so the query only has to be non-empty. Each match holds a
    // config id, a label and the keys of the matched fields. Global has two keys of its own and
    // gains one from homeGlobal, which makes 3; the Clipboard page has 2.
    search("probe", {{"global", "Global", {"A", "B"}},
                     {"homeGlobal", "System", {"C"}},
                     {"clip", "Clipboard", {"D", "E"}}});
    // "All results" first, then the pages with matches; the shown page without matches is gone.
    EXPECT_EQ(element_ids_with_prefix("page-"),
              (std::vector<std::string>{"page-global", "page-clip"}));
    expect_in_paint_order({"settings-all-results", "page-global", "page-clip"});
    EXPECT_EQ(text_of("settings-all-results-label"), "All results");
    // The System page's matches count for Global: fields, not forms.
    EXPECT_NE(text_of("page-global").find('3'), std::string::npos) << text_of("page-global");
    EXPECT_NE(text_of("page-clip").find('2'), std::string::npos) << text_of("page-clip");
    // No scope: "All results" is the active row.
    const Rgba fill = palette(SettingsPaletteEntry::HoverFill);
    expect_color_near(*element("settings-all-results")->background, fill, "all results");
    // clip is still the open page, yet its row has no fill: during a search the scope decides
    // which row is active, not the page underneath.
    EXPECT_FLOAT_EQ(element("page-clip")->background.value_or(Rgba{}).a, 0.0f);

    // Narrowed to the System page: the Global row is the active one.
    search("probe", window().matches, "homeGlobal");
    // Both no background and a fully transparent one count as inactive.
    EXPECT_FALSE(element("settings-all-results")->background.has_value() &&
                 element("settings-all-results")->background->a > 0);
    expect_color_near(*element("page-global")->background, fill, "global row");

    // Chinese.
    set_language(UiLanguageCode::Chinese);
    draw();
    EXPECT_EQ(text_of("settings-all-results-label"), "全部结果");
}

TEST_F(SettingsWindowRender, WithoutMatchesEveryPageRowIsGoneWhileSearching) {
    open({.page = "clip"});
    search("nothing", {});
    EXPECT_TRUE(element_ids_with_prefix("page-").empty());
    EXPECT_TRUE(element("settings-all-results").has_value());
    // An empty query ends the search and brings the ordinary page list back, although the match
    // list is empty in both states.
    search("", {});
    EXPECT_FALSE(element("settings-all-results").has_value());
    EXPECT_FALSE(element_ids_with_prefix("page-").empty());
}

// ----- The content column

TEST_F(SettingsWindowRender, TheEmptyNoticeQuotesTheTrimmedQuery) {
    open({.page = "clip"});
    struct Case {
        UiLanguageCode language;
        std::optional<std::string> scope;
        std::string expected;
    };
    // A scope that names a known page gives the text about this category. "noSuchPage" belongs to
    // no page, so it falls back to the general text, the same as without a scope.
    for (const Case& c : {
             Case{UiLanguageCode::English, std::nullopt, "No matching settings: \u201cabc\u201d"},
             Case{UiLanguageCode::English, "global",
                  "No matching settings in this category: \u201cabc\u201d"},
             Case{UiLanguageCode::English, "noSuchPage", "No matching settings: \u201cabc\u201d"},
             Case{UiLanguageCode::Chinese, std::nullopt, "没有匹配的设置：「abc」"},
             Case{UiLanguageCode::Chinese, "global", "当前分类没有匹配的设置：「abc」"},
         }) {
        SCOPED_TRACE(c.expected);
        set_language(c.language);
        // The query has two spaces before the word and a space and a tab after it. The notice must
        // quote only abc, while the query itself is left as typed.
        search("  abc \t", {}, c.scope);
        EXPECT_TRUE(shows_text(c.expected));
    }
}

TEST_F(SettingsWindowRender, WhileThePreloadRunsOnlyTheLoadingLineShows) {
    open({.page = "clip"});
    // An empty match list during the preload does not mean that nothing matches, because the
    // documents are not all there yet. The loading flag therefore takes precedence over the empty
    // notice.
    search("abc", {}, std::nullopt, true);
    EXPECT_TRUE(shows_text("Loading settings…"));
    EXPECT_FALSE(shows_text("No matching settings"));
    // The same query and the same empty list again: only the flag differs from the call above.
    search("abc", {}, std::nullopt, false);
    EXPECT_FALSE(shows_text("Loading settings…"));
    EXPECT_TRUE(shows_text("No matching settings: \u201cabc\u201d"));
}

TEST_F(SettingsWindowRender, OneMatchHasNoHeadingAndTwoHaveTheirLabels) {
    open({.page = "clip"});
    ASSERT_TRUE(form_entity("clip").has_value());
    search("probe", {{"clip", "Heading probe", {"FilterItems"}}});
    ASSERT_TRUE(element("settings-result-clip").has_value());
    EXPECT_FALSE(text_of("settings-result-clip").starts_with("Heading probe"));

    with_window([](SettingsWindow& s, Window& w, Context<SettingsWindow>& cx) {
        (void)form_for_config(s, "panel", w, cx);
        // The form has to exist before the next search is drawn, because a match without a form is
        // skipped. Creating it and loading its fields are two separate calls.
        load_settings_form_config(s.forms.at("panel"), "panel", w, cx.app());
    });
    // Three matches but only two sections, since the last one has no form. Two sections are enough
    // to bring the headings in.
    search("probe", {{"clip", "Heading probe", {"FilterItems"}},
                     {"panel", "Second", {"x"}},
                     {"noFormYet", "Skipped", {"y"}}});
    expect_in_paint_order({"settings-result-clip", "settings-result-panel"});
    EXPECT_TRUE(text_of("settings-result-clip").starts_with("Heading probe"));
    EXPECT_TRUE(text_of("settings-result-panel").starts_with("Second"));
    // A match whose form does not exist yet is left out.
    EXPECT_FALSE(element("settings-result-noFormYet").has_value());
    // Each section holds its form.
    EXPECT_LT(order_of("settings-result-clip"), order_of("settings-form"));
    // A scope keeps only its page's matches, without headings.
    search("probe", window().matches, "panel");
    // The match list still holds all three entries. The scope leaves a single section, and with it
    // the heading goes again.
    EXPECT_FALSE(element("settings-result-clip").has_value());
    EXPECT_FALSE(text_of("settings-result-panel").starts_with("Second"));
}

TEST_F(SettingsWindowRender, ADataLocationMatchIsACardLeadingToItsPage) {
    open({.page = "clip"});
    with_window([](SettingsWindow& s, Window&, Context<SettingsWindow>&) {
        // The card takes its labels and descriptions from this cached document. Gamma has no
        // description, to show that its line then stands alone.
        s.schema_cache["dataLocation"] =
            Json{{"fields",
                  Json::array({Json{{"key", "a"}, {"label", "Alpha"}, {"description", "First"}},
                               Json{{"key", "b"}, {"label", "Beta"}, {"description", "Second"}},
                               Json{{"key", "c"}, {"label", "Gamma"}}})}};
    });
    // The keys are given as c, a and the card shows Alpha before Gamma, so the order comes from
    // the document and not from the match. Beta is in the document but not matched, so it is left
    // out.
    search("probe", {{"dataLocation", "Data location", {"c", "a"}}});
    ASSERT_TRUE(element("settings-result-dataLocation").has_value());
    ASSERT_TRUE(element("settings-open-data-result").has_value());
    // The button is an element with its own text, which is why its label does not appear in the
    // card's text below.
    EXPECT_EQ(text_of("settings-open-data-result"), "Open data management");
    // The heading, then the matched fields in document order; no form inside.
    EXPECT_EQ(text_of("settings-result-dataLocation"), "Data location\nAlpha\nFirst\nGamma\n");
    EXPECT_EQ(order_of("settings-form"), elements().size());
    expect_color_near(*element("settings-result-dataLocation")->background,
                      palette(SettingsPaletteEntry::CardSurface), "card");
    save_picture("data-result-card");
    // Without the document the card shows no fields.
    with_window(
        [](SettingsWindow& s, Window&, Context<SettingsWindow>&) { s.schema_cache.clear(); });
    draw();
    EXPECT_EQ(text_of("settings-result-dataLocation"), "Data location");
}

TEST_F(SettingsWindowRender, TheGlobalPageShowsTheSystemSectionFirst) {
    open({.page = "global"});
    ASSERT_TRUE(form_entity("homeGlobal").has_value());
    ASSERT_TRUE(element("settings-system-section").has_value());
    // The System form, then the Global form.
    const std::vector<uikit::InspectedElement> all = elements();
    // Both forms end in the same id, so order_of would find only the first. The full ids are
    // scanned by their last part instead, and the positions come out in paint order.
    std::vector<std::size_t> forms;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].id.ends_with("/settings-form"))
            forms.push_back(i);
    }
    ASSERT_EQ(forms.size(), 2U);
    EXPECT_LT(order_of("settings-system-section"), forms[0]);
    // An element's full id contains the ids of the elements around it, so finding the section's
    // name in it shows that the form is nested inside that section.
    EXPECT_NE(all[forms[0]].id.find("settings-system-section"), std::string::npos);
    EXPECT_EQ(all[forms[1]].id.find("settings-system-section"), std::string::npos);
}

TEST_F(SettingsWindowRender, TheDataPageIsTheWholeContentOfItsPage) {
    auto page = std::make_shared<FakeDataPage>();
    open({.page = "dataLocation", .data_page = page});
    ASSERT_TRUE(element("fake-data-page").has_value());
    EXPECT_EQ(order_of("settings-form"), elements().size());
    with_window([](SettingsWindow& s, Window&, Context<SettingsWindow>& cx) {
        // The window's own message has to be visible on this page too, where there is no form to
        // show it.
        s.message = "Window message";
        cx.notify();
    });
    draw();
    EXPECT_TRUE(shows_text("Window message"));
    EXPECT_LT(order_of("settings-content"), order_of("fake-data-page"));
}

TEST_F(SettingsWindowRender, WithoutADataPageItsPageSaysWhy) {
    open({.page = "dataLocation"});
    // Opening without a data page leaves the reason in the window, and the page must show that
    // text as it stands.
    ASSERT_TRUE(window().data_page_error.has_value());
    EXPECT_TRUE(shows_text(*window().data_page_error));
    EXPECT_EQ(order_of("settings-form"), elements().size());
}

TEST_F(SettingsWindowRender, TheFileExplorerPageEndsWithTheFolderHelp) {
    for (const UiLanguageCode language : {UiLanguageCode::English, UiLanguageCode::Chinese}) {
        const bool zh = language == UiLanguageCode::Chinese;
        open({.page = "user", .language = language});
        ASSERT_TRUE(element("settings-explorer-file-menu").has_value());
        EXPECT_LT(order_of("settings-form"), order_of("settings-explorer-file-menu"));
        EXPECT_EQ(text_of("settings-explorer-file-menu"),
                  zh ? "文件菜单设置" : "File menu settings");
        EXPECT_TRUE(shows_text(zh ? "文件夹跳转与重开" : "Folder navigation and reopening"));
        EXPECT_TRUE(shows_text(zh ? "最近关闭的文件夹会出现在文件菜单"
                                  : "Recently closed folders appear under Open folders"));
        // The button takes the hover fill at once.
        expect_color_near(*element("settings-explorer-file-menu")->background,
                          palette(SettingsPaletteEntry::ControlSurface), "button at rest");
        // No clock step lies between the hover and the check, in contrast to the page rows, which
        // need 120 ms to reach the same fill.
        hover("settings-explorer-file-menu");
        expect_color_near(*element("settings-explorer-file-menu")->background,
                          palette(SettingsPaletteEntry::HoverFill), "hovered button");
        save_picture(std::string("user-") + (zh ? "zh" : "en"));
    }
}

TEST_F(SettingsWindowRender, LoadFailuresListTheirPagesInPageOrderWithARetry) {
    open({.page = "clip"});
    std::string first;
    std::string second;
    with_window([&](SettingsWindow& s, Window&, Context<SettingsWindow>& cx) {
        // Failures recorded in the reverse of the page order.
        ASSERT_GE(s.categories.size(), 3U);
        const SettingsCategory& a = s.categories[1];
        const SettingsCategory& b = s.categories[2];
        // The later page's failure is recorded first, so a list in the order of recording would
        // come out the wrong way round. Each line of the notice is the page's label, a colon and
        // the error text.
        s.schema_errors[b.id] = "second failed";
        s.schema_errors[a.id] = "first failed";
        first = a.label + ": first failed";
        second = b.label + ": second failed";
        cx.notify();
    });
    draw();
    ASSERT_TRUE(element("settings-load-retry").has_value());
    EXPECT_EQ(text_of("settings-load-retry"), "Retry");
    EXPECT_TRUE(shows_text("Some settings could not load. Loaded settings remain available.\n" +
                           first + "\n" + second));
}

// ----- The status bar

TEST_F(SettingsWindowRender, TheStatusLineSaysSavingWhileALeaveWaits) {
    open({.page = "clip"});
    with_window([](SettingsWindow& s, Window&, Context<SettingsWindow>& cx) {
        // Only the waiting leave is set, with no write behind it, so the leave alone is enough to
        // turn the status to Saving.
        s.leave = SettingsLeavePage{"panel"};
        cx.notify();
    });
    draw();
    EXPECT_EQ(settings_status_line(window(), app()),
              (SettingsStatusLine{SettingsStatusCase::Saving, "Saving…"}));
    EXPECT_EQ(text_of("settings-status-text"), "Saving…");
    with_window([](SettingsWindow& s, Window&, Context<SettingsWindow>&) { s.leave.reset(); });
    // No draw is needed here: the status line is computed from the window's state and not from the
    // last frame.
    EXPECT_EQ(settings_status_line(window(), app()).status, SettingsStatusCase::Idle);
}

// The bar's hint is the page's: the category tabs' own Save is said beside them, so neither the
// Clipboard page nor a search that lists the tabs changes it; only the help follows the tabs.
TEST_F(SettingsWindowRender, TheStatusHintLeavesTheCategoryTabsToTheirField) {
    open({.page = "global"});
    // Asks the status line directly, so each step below is checked against the current state
    // without looking at the drawn bar.
    const auto hint = [&] { return settings_status_line(window(), app()).text; };
    EXPECT_EQ(hint(), "Changes save automatically");
    const SearchMatch tabs{"clip", "Clipboard", {"FilterItems", "Other"}};
    search("tabs", {tabs});
    EXPECT_EQ(hint(), "Changes save automatically");
    search("tabs", {tabs}, "clip");
    EXPECT_EQ(hint(), "Changes save automatically");
    // Ends the search before the page is switched, so the next check sees the Clipboard page
    // itself and not a list of results.
    search("", {});
    show_page("clip");
    EXPECT_EQ(hint(), "Changes save automatically");
    set_language(UiLanguageCode::Chinese);
    EXPECT_EQ(hint(), "修改后自动保存");
}

TEST_F(SettingsWindowRender, TheDataPageHasNoUndoAndExplainsItsSaveRule) {
    auto page = std::make_shared<FakeDataPage>();
    open({.page = "dataLocation", .data_page = page});
    EXPECT_FALSE(element("settings-undo").has_value());
    hover("settings-save-help");
    // The help need not be there as soon as the pointer arrives, so the test waits for it.
    ASSERT_TRUE(wait_until([&] { return element("settings-help").has_value(); }))
        << "the help never showed";
    EXPECT_EQ(text_of("settings-help"),
              "Data location changes only after Save and confirmation. Switching categories "
              "retains the path draft for this settings session; closing does not submit it.");
    // While searching the undo is back, and so is the general rule.
    search("x", {});
    // The page underneath is still dataLocation. Its special hint and its missing undo apply only
    // while the page itself is shown, and a search replaces it.
    EXPECT_TRUE(element("settings-undo").has_value());
    EXPECT_EQ(settings_status_line(window(), app()).text, "Changes save automatically");
}

TEST_F(SettingsWindowRender, AnUnavailableUndoStaysVisibleAt45PercentWithItsTooltip) {
    open({.page = "panel"});
    ASSERT_FALSE(can_undo_settings_page(window(), app())) << "nothing changed yet";
    ASSERT_TRUE(element("settings-undo").has_value());
    const uikit::Bounds undo = element("settings-undo")->bounds;
    // A point inside the control, left of its label.
    const Rgba painted = pixel(undo.origin.x + 3, undo.origin.y + undo.size.height / 2);
    const Rgba canvas = palette(SettingsPaletteEntry::Canvas);
    Rgba surface = palette(SettingsPaletteEntry::ControlSurface);
    // The opacity multiplies the alpha the surface already has: an opaque surface drops to 0.45,
    // one at 0.6 to 0.27. The result is then laid over the canvas, as the bar paints it.
    surface.a *= 0.45f;
    expect_color_near(painted, over(surface, canvas), "undo at 45 %");
    click("settings-undo");
    // The click must have no effect: an undo that ran with nothing to undo could still have queued
    // a write.
    EXPECT_FALSE(writes_pending());
    // The control answers the pointer even while it is unavailable, so the user can still read
    // what it does.
    hover("settings-undo");
    ASSERT_TRUE(wait_until([&] { return element("settings-help").has_value(); }))
        << "the tooltip never showed";
    EXPECT_EQ(text_of("settings-help"),
              "Restore settings from when this category was opened, including saved changes. "
              "Switching categories resets the baseline.");
}

TEST_F(SettingsWindowRender, AfterAChangeTheUndoControlIsEnabledAndItsClickUndoes) {
    open({.page = "clip"});
    const std::string key = first_switch_key("clip");
    ASSERT_FALSE(key.empty());
    // Kept so that both the form and the store can be compared with the starting value at the end.
    const Json before = field_value("clip", key);
    flip_switch("clip", key);
    settle();
    // Confirms that the change reached the store. Without this the last check could pass simply
    // because nothing had ever been written.
    ASSERT_EQ(stored_value("clip", key), Json(!before.get<bool>()));
    ASSERT_TRUE(can_undo_settings_page(window(), app()));
    const uikit::Bounds undo = element("settings-undo")->bounds;
    // The same spot as in the test of the unavailable control, now with the surface at its own
    // alpha.
    expect_color_near(
        pixel(undo.origin.x + 3, undo.origin.y + undo.size.height / 2),
        over(palette(SettingsPaletteEntry::ControlSurface), palette(SettingsPaletteEntry::Canvas)),
        "enabled undo");
    click("settings-undo");
    // The undo is itself written back, so the store shows the old value only after this second
    // settle.
    settle();
    EXPECT_EQ(field_value("clip", key), before);
    EXPECT_EQ(stored_value("clip", key), before);
}

TEST_F(SettingsWindowRender, AFailedWriteOnAnotherPageTurnsTheBarToSaveFailed) {
    open({.page = "clip"});
    with_form("clip", [](SettingsForm& f, Window&, Context<SettingsForm>&) {
        // Replaces the call that carries out the write, so the failure comes from the queue's
        // normal path and the host is never asked. Only the queue of the clip form is changed.
        f.write_queue->update_call = [](const SettingsHost&,
                                        const Json&) -> Expected<Json, std::string> {
            return std::unexpected(std::string("disk full"));
        };
    });
    const std::string key = first_switch_key("clip");
    ASSERT_FALSE(key.empty());
    flip_switch("clip", key);
    settle();
    // The failed form is no longer on the page shown, so the bar has to find the failure in the
    // window's other forms.
    show_page("panel");
    const SettingsStatusLine line = settings_status_line(window(), app());
    EXPECT_EQ(line.status, SettingsStatusCase::Failed);
    EXPECT_EQ(line.text, "Save failed: disk full");
    // The drawn text only has to contain the message and may hold more around it.
    EXPECT_NE(text_of("settings-status-text").find("Save failed: disk full"), std::string::npos);
    save_picture("save-failed");
}

// ----- A notice above the row the user holds

// A write refused on the Global page (by the core) or in the System section above it shows its
// form's notice above the groups, and the next good write takes it away. The row of the
// background colour stays where it is on screen through both while the user types in it (the
// pointer elsewhere) or rests the pointer on it; a row the user does not hold goes down with the
// notice and back.
TEST_F(SettingsWindowRender, TheRowTheUserHoldsStaysWhileANoticeAboveItComesAndGoes) {
    enum class Hold { Focus, Pointer, Nothing };
    // `config_id` names the form whose write is refused. The row that is watched always belongs to
    // the Global form, so in the System cases the notice appears in a different form above it.
    const struct {
        const char* name;
        const char* config_id;
        Hold hold;
    } cases[] = {
        {"typing, Global refuses", "global", Hold::Focus},
        {"pointing, Global refuses", "global", Hold::Pointer},
        {"typing, System refuses", "homeGlobal", Hold::Focus},
        {"pointing, System refuses", "homeGlobal", Hold::Pointer},
        {"neither, Global refuses", "global", Hold::Nothing},
    };
    const std::string key = "WindowBackgroundColor";
    const std::string row = "settings-row-global-" + key;
    const auto write_system_field = [&](const std::string& field_key, const Json& value) {
        with_form("homeGlobal", [&](SettingsForm& f, Window& w, Context<SettingsForm>& cx) {
            update_settings_field_value(f, field_key, value, w, cx);
        });
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An assertion that fails inside open() returns only from open(). The wrapper ends the
        // test as well, before the lookups below run on a window that is not ready.
        ASSERT_NO_FATAL_FAILURE(open({.page = "global"}));
        ASSERT_TRUE(element(row).has_value());
        ASSERT_TRUE(element("settings-pages").has_value());
        // The System form gets its fields on its own schedule, and front() on an empty list has no
        // element to give.
        ASSERT_TRUE(wait_until([&] { return !form("homeGlobal").fields.empty(); }));
        // Any field of the System form: its write goes through the form's queue.
        const Json system_field = form("homeGlobal").fields.front();
        const std::string system_key = system_field.at("key").get<std::string>();
        if (c.hold == Hold::Pointer) {
            hover(row);
        } else {
            // Parks the pointer over the page column, so it does not rest on the row in the cases
            // that test the focus or no hold at all.
            hover("settings-pages");
        }
        if (c.hold == Hold::Focus) {
            with_form("global", [&](SettingsForm& f, Window& w, Context<SettingsForm>& cx) {
                w.focus(cx.app().read(f.text_inputs.at(key)).focus_handle);
            });
        }
        draw();
        // Measured after the hold is in place and drawn, so any shift caused by taking the focus
        // is not counted as the notice's doing.
        const uikit::Bounds before = element(row)->bounds;
        const auto held_in_place = [&](const char* when) {
            const uikit::Bounds now = element(row)->bounds;
            if (c.hold == Hold::Nothing) {
                // An unheld row must be more than 20 px lower after the refusal and must not be
                // after the good write. From 300, a move to 340 gives true for "refused", and a
                // return to 300 gives false for "taken"; both match.
                EXPECT_EQ(now.origin.y > before.origin.y + 20, std::string(when) == "refused")
                    << when << ": " << before.origin.y << " -> " << now.origin.y;
            } else {
                // Half a pixel allows for rounding in the scroll correction, far less than the
                // height of a notice.
                EXPECT_NEAR(now.origin.y, before.origin.y, 0.5) << when;
            }
        };

        // Saved before it is replaced, so that the good write of a System case can go through the
        // real call again.
        const auto usual = form(c.config_id).write_queue->update_call;
        if (std::string_view(c.config_id) == "global") {
            with_form("global", [&](SettingsForm& f, Window& w, Context<SettingsForm>& cx) {
                // Not a colour, so the core refuses the write by itself and the Global cases need
                // no replaced call.
                update_settings_field_value(f, key, Json("red-ish"), w, cx);
            });
        } else {
            with_form(c.config_id, [](SettingsForm& f, Window&, Context<SettingsForm>&) {
                f.write_queue->update_call = [](const SettingsHost&,
                                                const Json&) -> Expected<Json, std::string> {
                    return std::unexpected(std::string("disk full"));
                };
            });
            // Writes back the value the field already has. The replaced call fails whatever it is
            // given, so the case works for any kind of field and changes no setting.
            write_system_field(system_key, system_field.at("value"));
        }
        settle();
        ASSERT_TRUE(wait_until([&] { return element("settings-form-notice").has_value(); }))
            << "no notice";
        save_picture(std::string("held-row-refused-") + c.config_id);
        // The notice is known to be drawn by now, so an unmoved row means it was held in place and
        // not that nothing had appeared above it.
        held_in_place("refused");

        if (std::string_view(c.config_id) == "global") {
            with_form("global", [&](SettingsForm& f, Window& w, Context<SettingsForm>& cx) {
                // A valid colour: the write succeeds, and that success takes the notice away.
                update_settings_field_value(f, key, Json("#FFFFFFFF"), w, cx);
            });
        } else {
            with_form(c.config_id, [&](SettingsForm& f, Window&, Context<SettingsForm>&) {
                // The real call has to be back before the write is queued, or the write would fail
                // again and the notice would stay.
                f.write_queue->update_call = usual;
            });
            write_system_field(system_key, system_field.at("value"));
        }
        settle();
        ASSERT_TRUE(wait_until([&] { return !element("settings-form-notice").has_value(); }))
            << "the notice stays";
        // Compared with the position from before the refusal, so small shifts from the two steps
        // cannot add up unnoticed.
        held_in_place("taken");
    }
}

}  // namespace
}  // namespace qm
