// The context-menu card as drawn offscreen: the card at the size the window was estimated for,
// danger entries in the error colour (hover still in tabActive), tile grids of one and two rows,
// chips cut to the card, each entry's icon picked by its id (compared with the icon file drawn
// on its own), tile labels, the dark colour set, and scrolling only when the menu is too tall.
#include "ui/context_menu/context_menu_card.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/scoped_ui_language.h"
#include "tests/ui/context_menu/context_menu_test_support.h"
#include "tests/ui/widgets/motion_test_support.h"
#include "ui/content/content_icons.h"
#include "ui/context_menu/context_menu_popup.h"
#include "ui/widgets/smooth_wheel.h"

namespace qm {
namespace {

using namespace context_menu_test;
using namespace std::chrono_literals;
using Line = ContextMenuLine;

// One icon file drawn alone at a given place on the card's surface colour, as the reference
// for what the card must show.
struct ReferenceIconView {
    // Passed in rather than fixed, so one view type can stand for each file and colour that
    // expect_icon() is asked about.
    std::string file;
    uikit::Rgba color;
    uikit::Rgba background;
    uikit::Point at;
    uikit::AnyElement render(uikit::Window&, uikit::Context<ReferenceIconView>&) {
        // The icon hangs from an absolute position inside a full-size box, so its place depends on
        // `at` alone and not on any layout around it. The background has to be the card's own
        // surface, because the icon's soft edges blend into it and are compared pixel by pixel.
        return uikit::div()
            .size_full()
            .relative()
            .bg(background)
            .child(uikit::div()
                       .absolute()
                       .left(uikit::px(at.x))
                       .top(uikit::px(at.y))
                       .child(embedded_icon_element(file, color, 16)));
    }
};

// Fixture for the tests below. open() has to run first: it groups the lines, estimates the card,
// opens the window and draws one frame, and the other helpers then work on whatever window
// `window_` names. Input that changes what is shown (hover, scroll) needs another draw before
// element() or image() is asked about it.
class ContextMenuCardTest : public ::testing::Test {
protected:
    // Shows the card of `lines` in an offscreen window of the estimated size, or `height` high
    // (the card then scrolls when it does not fit), `width_short_by` narrower than estimated.
    void open(std::vector<Line> lines, bool dark = false,
              std::optional<float> height = std::nullopt, float width_short_by = 0) {
        // The builders passed to open_window hold this local by reference, so they have to run
        // before open() returns.
        ContextMenuPopup popup;
        popup.palette = token_palette();
        popup.entries = group_context_menu_lines(std::move(lines));
        // The width has to be settled before the height, since the number of chip rows depends on
        // how many chips fit across the card.
        popup.card_width = context_menu_card_width(popup.entries);
        card_height_ = context_menu_card_height(popup.entries, popup.card_width);
        popup.dark = dark;
        popup.armed_route = 7;
        // The 16 is the transparent margin of 8 on each side. A card estimated at 231 gets a
        // window 247 high and is then placed at (8, 8).
        const float window_height = height.value_or(card_height_ + 16);
        // Strictly less, so a window of exactly the estimated size does not scroll. Without a
        // `height` both sides are the same sum and this is false.
        popup.scrolls = window_height < card_height_ + 16;
        // Only the window gets narrower by `width_short_by`; the popup still carries the full
        // estimated card_width, so the card has to give way to the window during layout.
        auto opened = app_.open_window<ContextMenuPopup>(
            context_menu_window_options(popup.card_width + 16 - width_short_by, window_height),
            [&popup](uikit::Window&, uikit::App& owner) {
                return owner.make<ContextMenuPopup>(
                    [&popup](uikit::Context<ContextMenuPopup>&) { return popup; });
            });
        // ASSERT_TRUE needs a void function and leaves open() alone; the calling test carries on
        // after it.
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
        draw();
    }

    // Looked up by id on each call because some tests remove a window and open another in the same
    // fixture. It must not be called once the window `window_` names has been removed.
    uikit::Window& window() { return *app_.window_registry().find(window_.window_id()); }
    void draw() { window().draw(app_); }
    std::vector<uikit::InspectedElement> inspect() { return window().inspect(); }
    // Ids are paths joined by slashes, and the number in parts such as "context-menu-group.3" is
    // the entry's index after grouping, with separators and headers counted. An unknown id records
    // a failure and yields an empty element, so the test goes on with zero bounds instead of
    // reading an empty optional.
    uikit::InspectedElement element(const std::string& id) {
        auto found = find_element(inspect(), id);
        EXPECT_TRUE(found.has_value()) << "no element " << id;
        return found.value_or(uikit::InspectedElement{});
    }
    uikit::RgbaImage image() { return window().render_to_image(); }
    float scale() { return window().scale_factor(); }
    // The draw makes the hover visible to the next element() call; elements fetched earlier are
    // copies and keep their old background.
    void move_to(uikit::Point at) {
        window().dispatch_input(uikit::MouseMoveEvent{at, std::nullopt, {}}, app_);
        draw();
    }
    // Returns what dispatch_input reports, which the scrolling test uses to tell whether the menu
    // took the wheel. It does not draw, so the caller does. Negative lines move the content up.
    bool wheel_lines(uikit::Point at, float lines) {
        return window().dispatch_input(
            uikit::ScrollWheelEvent{at, {uikit::ScrollDelta::Kind::Lines, {0, lines}}, {}}, app_);
    }

    // Whether the 16 px icon drawn at `at` (logical) matches `file` drawn alone in `color`.
    void expect_icon(const uikit::RgbaImage& shot, uikit::Point at, const std::string& file,
                     uikit::Rgba color) {
        // The reference is drawn on the light surface, so this check suits cards opened with the
        // light set.
        const uikit::Rgba surface = theme_color_hsla(design_tokens().themes.light.surface);
        uikit::WindowOptions options;
        options.centered_size = {120, 120};
        options.show = false;
        options.focus = false;
        // Keeps the fraction of a logical pixel so both icons get the same edge smoothing, and
        // moves the whole part to 10 to leave room for the ring of pixels compared around it. For
        // example, x = 23.5 becomes 10.5.
        const uikit::Point offset{at.x - std::floor(at.x) + 10, at.y - std::floor(at.y) + 10};
        auto reference =
            app_.open_window<ReferenceIconView>(options, [&](uikit::Window&, uikit::App& owner) {
                return owner.make<ReferenceIconView>([&](uikit::Context<ReferenceIconView>&) {
                    return ReferenceIconView{file, color, surface, offset};
                });
            });
        ASSERT_TRUE(reference.has_value());
        uikit::Window& ref_window = *app_.window_registry().find(reference->window_id());
        const uikit::RgbaImage expected = ref_window.render_to_image();
        // The card window's scale is used to find pixels in both images, so the two windows must
        // share one scale.
        const float s = scale();
        // Counts the reference's pixels that differ from the bare surface. Without it a file that
        // draws nothing would match an empty box and pass.
        int ink = 0;
        int mismatched = 0;
        // Compares a little more than the icon, so one that is too large or shifted is noticed
        // too. At scale 1 the size is 18 and the loops run from -1 to 17: one pixel before the
        // icon, its 16, and two after.
        const int size = static_cast<int>(std::ceil(16 * s)) + 2;
        for (int dy = -1; dy < size; ++dy) {
            for (int dx = -1; dx < size; ++dx) {
                const uikit::Rgba got = shot.color_at(static_cast<int>(std::floor(at.x * s)) + dx,
                                                      static_cast<int>(std::floor(at.y * s)) + dy);
                const uikit::Rgba want =
                    expected.color_at(static_cast<int>(std::floor(offset.x * s)) + dx,
                                      static_cast<int>(std::floor(offset.y * s)) + dy);
                if (!near(want, surface, 8))
                    ++ink;
                if (!near(got, want, 8))
                    ++mismatched;
            }
        }
        EXPECT_GT(ink, 10) << file << " drew nothing";
        EXPECT_EQ(mismatched, 0) << file;
        app_.window_registry().remove(reference->window_id());
    }

    uikit::App app_;
    uikit::WindowHandle<ContextMenuPopup> window_;
    float card_height_ = 0;
    const ThemeTokens light_ = design_tokens().themes.light;
    const ThemeTokens dark_ = design_tokens().themes.dark;
};

TEST_F(ContextMenuCardTest, DrawsTheCardAtTheSizeTheWindowWasEstimatedFor) {
    // No label wraps and every tile group has one row, so the estimate is exact.
    open({
        Line::action("Paste", "paste", false, true),
        Line::action("Copy", "copy-only", false, true),
        Line::action("Pin", "pin-toggle", false, true),
        Line::action("Favorite", "favorite", false, true),
        Line::action("Delete", "delete", true, true),
        Line::separator(),
        Line::section("Paste as"),
        Line::action(repeat("a", 10), "paste-plain-text", false, true),
        Line::action(repeat("b", 10), "paste-standard-text", false, true),
        Line::action(repeat("c", 10), "fifo-paste", false, true),
        Line::action("Show folder", "reveal-folder", false, false),
        Line::action("Edit", "edit", false, false),
    });
    // The lines above group into six entries (tiles, separator, header, chips, two rows), hence
    // the five gaps of 1 in the sum below. By the rule checked in the chip test, 12 a letter plus
    // 37, each ten-letter chip is 157 wide; two would need more than the 300 inside the card, so
    // the chips take three rows.
    const uikit::InspectedElement card = element("context-menu-card");
    EXPECT_FLOAT_EQ(card.bounds.left(), 8);
    EXPECT_FLOAT_EQ(card.bounds.top(), 8);
    EXPECT_FLOAT_EQ(card.bounds.size.width, 312);
    // 12 + 5 gaps + tiles 48 + separator 7 + header 19 + chips in three rows 88 + items 26 + 26.
    EXPECT_FLOAT_EQ(card_height_, 12 + 5 + 48 + 7 + 19 + 88 + 26 + 26);
    // The sum above is 231. The tolerance is for the laid-out height, while the estimate itself
    // must match the sum.
    EXPECT_NEAR(card.bounds.size.height, card_height_, 0.5);
    EXPECT_EQ(card.background.transform(uikit::to_rgba8), rgba8(light_.surface));
    // The window's margin stays transparent.
    const uikit::RgbaImage shot = image();
    // Pixel (2, 2) lies in the 8 px margin, outside the card.
    EXPECT_EQ(shot.color_at(2, 2).a, 0.0f);
    EXPECT_EQ(element("context-menu-card/context-menu-header.2").text, "Paste as");
    EXPECT_EQ(element("context-menu-card/reveal-folder").text, "Show folder");
}

// Covers the three ways an action is drawn: plain rows at entries 0 and 1, four grouped actions as
// tiles at entry 3, and two grouped actions as chips at entry 5. Each has a danger entry next to
// ordinary ones.
TEST_F(ContextMenuCardTest, DangerEntriesDrawInTheErrorColour) {
    open({
        Line::action("Paste", "paste", false, false),
        Line::action("Delete", "delete", true, false),
        Line::separator(),
        Line::action("Paste", "paste", false, true),
        Line::action("Copy", "copy-only", false, true),
        Line::action("Edit", "edit", false, true),
        Line::action("Delete", "delete", true, true),
        Line::separator(),
        Line::action("Copy", "copy-only", false, true),
        Line::action("Delete", "delete", true, true),
    });
    // Taken before the pointer moves, so no hover background mixes into the colours being counted.
    const uikit::RgbaImage shot = image();
    const float s = scale();
    const uikit::Rgba error = theme_color_hsla(light_.error);
    const uikit::Rgba text = theme_color_hsla(light_.text);
    const uikit::Rgba muted = theme_color_hsla(light_.text_muted);
    const uikit::Rgba accent = theme_color_hsla(light_.accent);

    struct Case {
        const char* id;
        bool danger;
        uikit::Rgba icon;  // the icon colour of an ordinary entry of this kind
    };
    const Case cases[] = {
        {"context-menu-card/paste", false, muted},
        {"context-menu-card/delete", true, muted},
        {"context-menu-card/context-menu-group.3/paste", false, accent},
        {"context-menu-card/context-menu-group.3/delete", true, accent},
        {"context-menu-card/context-menu-group.5/copy-only", false, accent},
        {"context-menu-card/context-menu-group.5/delete", true, accent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const uikit::Bounds bounds = element(c.id).bounds;
        if (c.danger) {
            // Finding error pixels alone would pass if just the label or just the icon had turned.
            // The two zero counts below show that neither the ordinary text colour nor the kind's
            // icon colour is left.
            EXPECT_GT(count_near(shot, bounds, s, error), 10);
            EXPECT_EQ(count_near(shot, bounds, s, text), 0);
            EXPECT_EQ(count_near(shot, bounds, s, c.icon, 12), 0);
        } else {
            EXPECT_EQ(count_near(shot, bounds, s, error), 0);
            EXPECT_GT(count_near(shot, bounds, s, text), 10);
            EXPECT_GT(count_near(shot, bounds, s, c.icon, 12), 10);
        }
    }

    // Under the pointer a danger row lights up like any other, with the pointing hand.
    const uikit::InspectedElement danger = element("context-menu-card/delete");
    // A plain row has no background at rest, unlike a chip, which rests on the secondary colour;
    // hence the different checks before each hover.
    EXPECT_FALSE(danger.background.has_value());
    move_to(danger.bounds.center());
    EXPECT_EQ(element("context-menu-card/delete").background.transform(uikit::to_rgba8),
              rgba8(light_.tab_active));
    EXPECT_EQ(window().cursor_style(), uikit::CursorStyle::PointingHand);
    // Read while the pointer is still on the row, so this is the chip's background at rest.
    const uikit::InspectedElement chip = element("context-menu-card/context-menu-group.5/delete");
    EXPECT_EQ(chip.background.transform(uikit::to_rgba8), rgba8(light_.secondary));
    move_to(chip.bounds.center());
    EXPECT_EQ(element("context-menu-card/context-menu-group.5/delete")
                  .background.transform(uikit::to_rgba8),
              rgba8(light_.tab_active));
    // With the pointer on the chip, the row must have lost its highlight.
    EXPECT_FALSE(element("context-menu-card/delete").background.has_value());
}

TEST_F(ContextMenuCardTest, TileGroupsShowFiveInOneRowAndSixInTwoRowsOfThree) {
    std::vector<Line> lines;
    for (const char* id : {"t1", "t2", "t3", "t4", "t5"})
        lines.push_back(Line::action(id, id, false, true));
    lines.push_back(Line::separator());
    for (const char* id : {"u1", "u2", "u3", "u4", "u5", "u6"})
        lines.push_back(Line::action(id, id, false, true));
    open(std::move(lines));
    // One snapshot serves all lookups below; nothing moves in this test, so it stays valid.
    const std::vector<uikit::InspectedElement> all = inspect();
    const auto tile = [&](int group, const std::string& id) {
        auto found = find_element(
            all, "context-menu-card/context-menu-group." + std::to_string(group) + "/" + id);
        EXPECT_TRUE(found.has_value()) << id;
        return found.value_or(uikit::InspectedElement{}).bounds;
    };

    // (312 - 12 - 4 gaps of 2) / 5 = 58.4 wide, side by side from the card's inside edge.
    const float five = (312.0f - 12 - 8) / 5;
    // The left edge 14 is the 8 px margin plus 6 of padding. Each tile starts 60.4 after the one
    // before, so the fifth starts at 255.6 and ends at 314, exactly 300 from the first one's left
    // edge.
    for (int i = 0; i < 5; ++i) {
        const uikit::Bounds b = tile(0, "t" + std::to_string(i + 1));
        EXPECT_NEAR(b.size.width, five, 0.01) << i;
        EXPECT_FLOAT_EQ(b.size.height, 46);
        EXPECT_NEAR(b.left(), 14 + i * (five + 2), 0.01) << i;
        EXPECT_FLOAT_EQ(b.top(), tile(0, "t1").top());
    }
    // (312 - 12 - 2 gaps of 2) / 3 wide; the second row 46 + 2 below the first.
    const float six = (312.0f - 12 - 4) / 3;
    // The group's index is 2 because the separator counts as entry 1. For u5, i = 4 gives column 1
    // in the second row: left is 14 + 98.67 + 2 = 114.67 and top is 48 below u1.
    for (int i = 0; i < 6; ++i) {
        const uikit::Bounds b = tile(2, "u" + std::to_string(i + 1));
        EXPECT_NEAR(b.size.width, six, 0.01) << i;
        EXPECT_NEAR(b.left(), 14 + (i % 3) * (six + 2), 0.01) << i;
        EXPECT_FLOAT_EQ(b.top(), tile(2, "u1").top() + (i < 3 ? 0 : 48)) << i;
    }
}

// At a fractional desktop scale the window can come out a pixel narrower than estimated:
// a full row of tiles then shares the narrower card and still stays on one row.
TEST_F(ContextMenuCardTest, AWindowAPixelNarrowerThanEstimatedKeepsFiveTilesOnOneRow) {
    std::vector<Line> lines;
    for (const char* id : {"t1", "t2", "t3", "t4", "t5"})
        lines.push_back(Line::action(id, id, false, true));
    // The window is 327 wide instead of 328, while the popup still believes in a 312 card.
    open(std::move(lines), false, std::nullopt, 1);
    const std::vector<uikit::InspectedElement> all = inspect();
    const auto tile = [&](int i) {
        auto found = find_element(all, "context-menu-card/context-menu-group.0/t" +
                                           std::to_string(i + 1));
        EXPECT_TRUE(found.has_value()) << i;
        return found.value_or(uikit::InspectedElement{}).bounds;
    };
    // 291 / 5 = 58.2. Tiles kept at the estimated 58.4 would need 300 with their gaps, but just
    // 299 is left inside the card, and the fifth would not fit on the row.
    const float five = (312.0f - 1 - 12 - 8) / 5;
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(tile(i).size.width, five, 0.01) << i;
        EXPECT_FLOAT_EQ(tile(i).top(), tile(0).top()) << i;
    }
    EXPECT_NEAR(element("context-menu-card").bounds.size.width, 311, 0.01);
}

TEST_F(ContextMenuCardTest, ChipsAreCutToTheCardsInsideWidth) {
    // Sixty characters, far more than a chip 300 wide can show.
    const std::string long_label = repeat("Paste as plain text ", 3);
    open({
        Line::section("Paste"),
        Line::action("Copy", "copy-only", false, true),
        Line::action(long_label, "paste-plain-text", false, true),
    });
    // Index 1, since the section header is entry 0.
    const std::string group = "context-menu-card/context-menu-group.1/";
    const uikit::InspectedElement short_chip = element(group + "copy-only");
    const uikit::InspectedElement long_chip = element(group + "paste-plain-text");
    // Four letters at 12 each plus 37 makes 85.
    EXPECT_FLOAT_EQ(short_chip.bounds.size.width, 12 * 4 + 37);
    EXPECT_FLOAT_EQ(short_chip.bounds.size.height, 26);
    EXPECT_FLOAT_EQ(long_chip.bounds.size.width, 312 - 12);
    EXPECT_FLOAT_EQ(long_chip.bounds.left(), 14);
    EXPECT_GT(long_chip.bounds.top(), short_chip.bounds.top());  // it took a row of its own
    // The label is cut at the chip's edge, on one line.
    const uikit::InspectedElement label = element(group + "paste-plain-text/chip-label");
    EXPECT_LE(label.bounds.right(), long_chip.bounds.right());
    // Room for a single line of text; a label that wrapped would be taller.
    EXPECT_LE(label.bounds.size.height, 17.5);
    // The cut affects the drawing alone: the element still reports the whole label.
    EXPECT_EQ(label.text, long_label);
}

// For most entries the id alone decides. "pin-toggle" also looks at its label: 取消置顶 (unpin) picks
// the unpin icon, and the next test covers the other case.
TEST_F(ContextMenuCardTest, EachEntryShowsTheIconItsIdPicks) {
    open({
        Line::action("Paste", "paste", false, false),
        Line::action("Favorite", "favorite", false, false),
        Line::action("取消置顶", "pin-toggle", false, false),
        Line::action("Nothing to see", "no-such-action", false, false),
    });
    const uikit::Rgba muted = theme_color_hsla(light_.text_muted);
    const uikit::Rgba surface = theme_color_hsla(light_.surface);
    // The card is captured once, before expect_icon() opens its reference windows, and all three
    // icons are compared with this image.
    const uikit::RgbaImage shot = image();
    // The 16 px icon sits 1 px inside its 18 px box.
    const auto icon_at = [&](const std::string& id) {
        const uikit::Bounds box = element("context-menu-card/" + id + "/icon").bounds;
        EXPECT_FLOAT_EQ(box.size.width, 18);
        EXPECT_FLOAT_EQ(box.size.height, 18);
        return uikit::Point{box.left() + 1, box.top() + 1};
    };
    expect_icon(shot, icon_at("paste"), "paste.svg", muted);
    expect_icon(shot, icon_at("favorite"), "star.svg", muted);
    expect_icon(shot, icon_at("pin-toggle"), "unpin-top.svg", muted);
    // An id without an icon keeps its empty box, so the label starts where the others do.
    const uikit::Bounds empty = element("context-menu-card/no-such-action/icon").bounds;
    const float s = scale();
    // The number of pixels in the 18 px box, rounded up: 324 at scale 1, 23 x 23 = 529 at scale
    // 1.25. The count below has to reach it, so a mark anywhere in the box fails the test.
    const int painted = static_cast<int>(std::ceil(18 * s)) * static_cast<int>(std::ceil(18 * s));
    EXPECT_GE(count_near(shot, empty, s, surface, 2), painted);
    EXPECT_FLOAT_EQ(empty.left(), element("context-menu-card/paste/icon").bounds.left());
}

// The label reads "pin or unpin" and contains 取消置顶, yet it must get the pin icon. Choosing by a
// search for that text inside the label would fail this test.
TEST_F(ContextMenuCardTest, PinToggleFollowsItsLabel) {
    open({Line::action("置顶或取消置顶", "pin-toggle", false, false)});
    expect_icon(
        image(),
        [&] {
            const uikit::Bounds box = element("context-menu-card/pin-toggle/icon").bounds;
            return uikit::Point{box.left() + 1, box.top() + 1};
        }(),
        "pin-top.svg", theme_color_hsla(light_.text_muted));
}

TEST_F(ContextMenuCardTest, TilesShowTheirShortLabelAndNoIconWithoutOne) {
    struct Case {
        UiLanguageCode language;
        const char* unpin;
        const char* pin;
        const char* paste;
    };
    // The menu lines are the same in both rounds. What changes is the short label, chosen by id
    // and UI language, and for "pin-toggle" by the line's label as well.
    for (const Case& c : {Case{UiLanguageCode::Chinese, "取消置顶", "置顶", "粘贴"},
                          Case{UiLanguageCode::English, "Unpin", "Pin", "Paste"}}) {
        SCOPED_TRACE(c.pin);
        // Has to be set before open(), which draws the tiles and so fixes their labels.
        test::ScopedProcessLanguage language(c.language);
        open({
            Line::action("粘贴到目标窗口", "paste", false, true),
            Line::action("取消置顶", "pin-toggle", false, true),
            Line::action("Copy", "copy-only", false, true),
            Line::action("No icon", "no-such-action", false, true),
            Line::separator(),
            Line::action("Copy", "copy-only", false, true),
            Line::action("置顶或取消置顶", "pin-toggle", false, true),
            Line::action("Edit", "edit", false, true),
            Line::action("Show", "reveal-file", false, true),
        });
        // Both groups hold four actions, which is enough to be drawn as tiles instead of chips;
        // the separator between them is entry 1.
        const std::string first = "context-menu-card/context-menu-group.0/";
        const std::string second = "context-menu-card/context-menu-group.2/";
        EXPECT_EQ(element(first + "paste/tile-label").text, c.paste);
        EXPECT_EQ(element(first + "pin-toggle/tile-label").text, c.unpin);
        EXPECT_EQ(element(second + "pin-toggle/tile-label").text, c.pin);
        // Ids without a short label keep the item's own.
        EXPECT_EQ(element(first + "copy-only/tile-label").text, "Copy");
        // With an icon the label sits below the tile's middle; without one it is the middle.
        const uikit::InspectedElement plain = element(first + "no-such-action");
        const uikit::InspectedElement plain_label = element(first + "no-such-action/tile-label");
        // With no icon above it, the label's centre must fall on the tile's own centre.
        EXPECT_NEAR(plain_label.bounds.center().y, plain.bounds.center().y, 0.5);
        const uikit::InspectedElement iconic = element(first + "copy-only");
        const uikit::InspectedElement iconic_label = element(first + "copy-only/tile-label");
        EXPECT_GT(iconic_label.bounds.center().y, iconic.bounds.center().y + 5);
        // Each round opens its own window and open() overwrites `window_`, so the old one is
        // removed while its id is still at hand.
        app_.window_registry().remove(window_.window_id());
    }
}

TEST_F(ContextMenuCardTest, UsesTheDarkColourSetWhenDark) {
    open({Line::action("Paste", "paste", false, false), Line::separator(),
          Line::action("Delete", "delete", true, false)},
         true);
    // The popup carries both colour sets in its palette, so this shows that the `dark` flag picks
    // between them.
    EXPECT_EQ(element("context-menu-card").background.transform(uikit::to_rgba8),
              rgba8(dark_.surface));
    const uikit::RgbaImage shot = image();
    const float s = scale();
    EXPECT_GT(count_near(shot, element("context-menu-card/paste").bounds, s,
                         theme_color_hsla(dark_.text)),
              10);
    EXPECT_GT(count_near(shot, element("context-menu-card/delete").bounds, s,
                         theme_color_hsla(dark_.error)),
              10);
    // The separator's line is drawn in the dark border colour across its middle.
    const uikit::Bounds line = element("context-menu-card/context-menu-separator.1").bounds;
    // The strip is 7 high, so the pixel row starting 3 below its top is the middle one, with 3 on
    // either side.
    EXPECT_FLOAT_EQ(line.size.height, 7);
    EXPECT_TRUE(near(shot.color_at(static_cast<int>(line.center().x * s),
                                   static_cast<int>((line.top() + 3) * s)),
                     theme_color_hsla(dark_.border), 4));
}

TEST_F(ContextMenuCardTest, ScrollsWithTheWheelOnlyWhenTallerThanItsWindow) {
    widgets_test::SteppedClock clock(app_);
    std::vector<Line> lines;
    // Thirty rows of 26 with 29 gaps and 12 of padding come to 821, far more than the 284 that a
    // window of 300 leaves for the card.
    for (int i = 0; i < 30; ++i)
        lines.push_back(
            Line::action("Entry " + std::to_string(i), "e" + std::to_string(i), false, false));
    open(lines, false, 300.0f);
    const uikit::InspectedElement card = element("context-menu-card");
    EXPECT_FLOAT_EQ(card.bounds.size.height, 300 - 16);  // held to the window
    // Read before the wheel turns, as the mark the scrolled position is measured from.
    const float first_top = element("context-menu-card/e0").bounds.top();
    EXPECT_TRUE(wheel_lines(card.bounds.center(), -3));
    // The card's wheel state is filed under the root view's id together with the card's element
    // id, so the lookup must use the same pair.
    const auto view = window_.root_view(app_);
    ASSERT_TRUE(view.has_value());
    bool first_of_view = false;
    const SmoothWheelHandles area = app_.global<SmoothWheelRegistry>().lookup(
        view->id(), uikit::element_id(std::string(kContextMenuCardId)), first_of_view);
    // The card glides: three wheel lines head for 100 px, reached frame by frame.
    EXPECT_FALSE(first_of_view);
    // The target jumps to its final value as soon as the wheel event is handled; the position
    // catches up in the frames drawn below.
    EXPECT_FLOAT_EQ(area.state->target, 100.0f);
    EXPECT_TRUE(area.state->frame_scheduled);
    // Each round moves the clock 16 ms and draws, which lets the glide take its next step. The
    // limit of 200 frames, 3.2 s of stepped time, ends the loop even if the card never stops
    // asking for frames.
    for (int frames = 0; frames < 200 && area.state->frame_scheduled; ++frames) {
        clock.advance(16ms);
        draw();
    }
    draw();
    // The row has to rise by more than 50, half the target: enough to prove the scroll without
    // depending on where exactly the glide ends.
    EXPECT_LT(element("context-menu-card/e0").bounds.top(), first_top - 50);

    // A menu that fits leaves the wheel alone.
    app_.window_registry().remove(window_.window_id());
    // Opened without a height, so the window fits the estimate and `scrolls` stays false.
    open({Line::action("Paste", "paste", false, false),
          Line::action("Copy", "copy-only", false, false)});
    const float fitted_top = element("context-menu-card/paste").bounds.top();
    // False means the event was not taken. The draw and the comparison below also make sure that
    // the rows did not move.
    EXPECT_FALSE(wheel_lines(element("context-menu-card").bounds.center(), -3));
    draw();
    EXPECT_FLOAT_EQ(element("context-menu-card/paste").bounds.top(), fitted_top);
}

}  // namespace
}  // namespace qm
