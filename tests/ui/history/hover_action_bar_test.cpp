// The hover action bar: which buttons a row shows, their kinds, labels and tooltips by the
// execute mode and language, their padding, and the bar as drawn and clicked.
#include "ui/lists/hover_action_bar.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/host/service/ui_language_service.h"
#include "tests/ui/content/body_test_support.h"
#include "uikit/div.h"

namespace qm {
namespace {

using HA = HoverAction;

// Checks the hover bar in two layers: case tables run the plain functions, then a test window
// draws the bar so its elements can be measured and clicked. The table tests pass actions, modes
// and pin states straight to the helpers and compare text. The window tests go through show_bar,
// which draws the bar in a strip inside a row and records button clicks in clicks_ and row clicks
// in row_clicks_. The UI language is process-wide state, so the tests that compare texts set it
// before they look anything up.
TEST(VisibleHoverActions, CanonicalOrderEachOnceFavoriteOnlyLive) {
    struct Case {
        std::vector<HA> configured;
        bool live_host;
        std::vector<HA> expected;
    };
    // The configured order is ignored: {Delete, Primary, Primary} comes out as {Primary, Delete},
    // sorted into the fixed order with the repeat dropped. A list that ends up empty stays empty;
    // no default set of buttons takes its place.
    const std::vector<Case> cases{
        {{HA::Delete, HA::Primary, HA::Primary}, true, {HA::Primary, HA::Delete}},
        {{HA::Primary, HA::Pin, HA::Delete}, false, {HA::Primary, HA::Pin, HA::Delete}},
        {{HA::Delete, HA::Favorite, HA::Pin, HA::Edit, HA::Primary},
         true,
         {HA::Primary, HA::Edit, HA::Pin, HA::Favorite, HA::Delete}},
        // The design preview never shows Favorite.
        {{HA::Favorite, HA::Edit}, false, {HA::Edit}},
        {{HA::Favorite}, false, {}},
        {{}, true, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(visible_hover_actions(c.configured, c.live_host), c.expected);
}

TEST(HoverActionKind, PrimaryPastesOnlyInModesTwoAndThree) {
    struct Case {
        std::int32_t mode;
        HoverActionKind kind;
        std::string tooltip;
    };
    // Modes other than 2 and 3, even 0, 7 and -1, fall back to Copy. Modes 2 and 3 share the Paste
    // kind but not the tooltip, which is why the tooltip function needs the mode besides the kind.
    const std::vector<Case> cases{
        {0, HoverActionKind::Copy, "Copy to clipboard (a row click pastes)"},
        {1, HoverActionKind::Copy, "Copy to clipboard (a row click pastes)"},
        {7, HoverActionKind::Copy, "Copy to clipboard (a row click pastes)"},
        {-1, HoverActionKind::Copy, "Copy to clipboard (a row click pastes)"},
        {2, HoverActionKind::Paste, "Paste to target (a row click copies)"},
        {3, HoverActionKind::Paste, "Paste to target (double-click the row or click here)"},
    };
    set_process_resolved_ui_language(UiLanguageCode::English);
    for (const Case& c : cases) {
        // The computed kind, not the expected one, is passed on to the tooltip and icon, so the
        // three functions are tested as a chain.
        const HoverActionKind kind = hover_action_kind(HA::Primary, c.mode);
        EXPECT_EQ(kind, c.kind) << c.mode;
        EXPECT_EQ(hover_action_tooltip(kind, false, c.mode), c.tooltip) << c.mode;
        EXPECT_EQ(hover_action_icon(kind, false), kind == HoverActionKind::Copy ? "copy" : "paste");
    }
    // The other buttons do not depend on the mode and their tooltip is their label.
    for (const std::int32_t mode : {1, 2, 3}) {
        EXPECT_EQ(hover_action_kind(HA::Edit, mode), HoverActionKind::Edit);
        EXPECT_EQ(hover_action_kind(HA::Pin, mode), HoverActionKind::PinToggle);
        EXPECT_EQ(hover_action_kind(HA::Favorite, mode), HoverActionKind::Favorite);
        EXPECT_EQ(hover_action_kind(HA::Delete, mode), HoverActionKind::Delete);
        // The pin state alone turns the text from "Pin" to "Unpin"; the kind is PinToggle in both
        // cases.
        EXPECT_EQ(hover_action_tooltip(HoverActionKind::PinToggle, true, mode), "Unpin");
        EXPECT_EQ(hover_action_tooltip(HoverActionKind::Delete, false, mode), "Delete");
    }
}

TEST(HoverActionLabel, BothLanguagesAndThePinnedState) {
    struct Case {
        HoverActionKind kind;
        bool pinned;
        std::string chinese;
        std::string english;
        std::string icon;
    };
    // The pin state matters for PinToggle only: Delete with pinned set keeps its usual label and
    // icon. The last case casts 9 to the enum and expects the Delete texts, so a value without its
    // own branch still yields a label.
    const std::vector<Case> cases{
        {HoverActionKind::Copy, false, "复制", "Copy", "copy"},
        {HoverActionKind::Paste, false, "粘贴", "Paste", "paste"},
        {HoverActionKind::Edit, false, "编辑", "Edit", "edit"},
        {HoverActionKind::PinToggle, false, "置顶", "Pin", "pin-top"},
        {HoverActionKind::PinToggle, true, "取消置顶", "Unpin", "unpin-top"},
        {HoverActionKind::Favorite, false, "收藏", "Favorite", "star"},
        {HoverActionKind::Delete, true, "删除", "Delete", "delete"},
        {static_cast<HoverActionKind>(9), false, "删除", "Delete", "delete"},
    };
    for (const Case& c : cases) {
        // The language is switched between two calls with the same arguments, which shows that a
        // label is looked up at the time of the call and not kept from an earlier one.
        set_process_resolved_ui_language(UiLanguageCode::Chinese);
        EXPECT_EQ(hover_action_label(c.kind, c.pinned), c.chinese);
        set_process_resolved_ui_language(UiLanguageCode::English);
        EXPECT_EQ(hover_action_label(c.kind, c.pinned), c.english);
        EXPECT_EQ(hover_action_icon(c.kind, c.pinned), c.icon);
    }
    set_process_resolved_ui_language(UiLanguageCode::Chinese);
    EXPECT_EQ(hover_action_tooltip(HoverActionKind::Copy, false, 1),
              "复制到剪贴板（单击列表项已粘贴）");
    EXPECT_EQ(hover_action_tooltip(HoverActionKind::Paste, false, 3),
              "粘贴到目标窗口（双击列表项或点此粘贴）");
    // Leaves the process in English, so a test that runs later does not inherit Chinese texts from
    // this one.
    set_process_resolved_ui_language(UiLanguageCode::English);
}

// The limit belongs to the narrow side: 460 still pads 4 and 461 is the first width to pad 6. The
// minimal flag wins over the width, so even 1200 gives 4.
TEST(HoverButtonPadding, NarrowRowsAndMinimalRowsGetFour) {
    EXPECT_EQ(hover_button_padding_x(460, false), 4);
    EXPECT_EQ(hover_button_padding_x(461, false), 6);
    EXPECT_EQ(hover_button_padding_x(461, true), 4);
    EXPECT_EQ(hover_button_padding_x(1200, true), 4);
}

// The bar drawn inside a row box that is a hover group, as a row puts it.
class HoverBarWindow : public content_test::BodyWindowTest {
protected:
    // Takes args by value because on_action is replaced with the recorder; a handler set by the
    // caller is lost. The render lambda holds its own copies of appearance and args, so it does
    // not depend on this call's locals when it runs.
    void show_bar(RowAppearance appearance, HoverActionBarArgs args, float width = 420) {
        args.on_action = [this](const std::string& id, HoverActionKind kind, uikit::Window&,
                                uikit::App&) { clicks_.emplace_back(id, kind); };
        open_view(
            [this, appearance, args](uikit::Window&, uikit::App&) -> uikit::AnyElement {
                using namespace uikit;
                Div strip = div();
                strip.id("strip").relative().flex().justify_end().w(px(120)).h(px(30)).child(
                    render_hover_action_bar(args, appearance, tokens_, false));
                // The top padding of 40 leaves room for the minimal pill, which rises above the
                // strip. The row has its own click handler so that a click leaking through a
                // button can be noticed.
                return div()
                    .id("row")
                    .group(std::string(kHistoryRowHoverGroup))
                    .flex()
                    .flex_col()
                    .pt(px(40))
                    .pl(px(100))
                    .size_full()
                    .bg(theme_color_hsla(palette_.surface))
                    .on_click([this](const ClickEvent&, Window&, App&) { ++row_clicks_; })
                    .child(std::move(strip));
            },
            {width, 120});
        draw_window();
    }
    // Grows over the whole test: a second show_bar does not clear it, so a count covers the clicks
    // on every bar shown so far.
    std::vector<std::pair<std::string, HoverActionKind>> clicks_;
    int row_clicks_ = 0;
};

TEST_F(HoverBarWindow, SimpleSlotPinnedRowShowsCopyUnpinDeleteAndClicksCarryTheKind) {
    RowAppearance simple = resolve_row_appearance(ListAppearance{ListAppearanceSlot::Simple});
    // The Simple preset resolves to the minimal pill; clearing the flag keeps its three actions
    // but draws them in the standard bar.
    simple.minimal = false;  // the standard bar: buttons side by side
    show_bar(simple, HoverActionBarArgs{"42", true, 1, false, 414, {}});

    const auto bar = element("hover-actions-42");
    ASSERT_TRUE(bar);
    const auto copy = element("hover-btn-primary-42");
    const auto pin = element("hover-btn-pin-42");
    const auto remove = element("hover-btn-delete-42");
    ASSERT_TRUE(copy && pin && remove);
    // Edit and Favorite are absent because the Simple preset lists only Primary, Pin and Delete.
    EXPECT_FALSE(element("hover-btn-edit-42"));
    EXPECT_FALSE(element("hover-btn-favorite-42"));
    EXPECT_LT(copy->bounds.left(), pin->bounds.left());
    EXPECT_LT(pin->bounds.left(), remove->bounds.left());
    EXPECT_FLOAT_EQ(pin->bounds.left() - copy->bounds.right(), 2);  // the standard gap
    EXPECT_FLOAT_EQ(pin->bounds.size.height, 22);
    EXPECT_FLOAT_EQ(pin->bounds.size.width, 16 + 2 * 4);  // padding 4 at 414 px

    move_to(pin->bounds.center());
    click(pin->bounds.center());
    ASSERT_EQ(clicks_.size(), 1u);
    // A pinned row reports PinToggle too, so the receiver has to know the row's state to tell
    // pinning from unpinning.
    EXPECT_EQ(clicks_[0], std::pair(std::string("42"), HoverActionKind::PinToggle));
    EXPECT_EQ(row_clicks_, 0);  // the row under the button did not get the click
}

TEST_F(HoverBarWindow, MinimalPillFloatsFiveAboveItsStripAndWideRowsPadSix) {
    RowAppearance simple = resolve_row_appearance(ListAppearance{ListAppearanceSlot::Simple});
    show_bar(simple, HoverActionBarArgs{"7", false, 3, true, 600, {}}, 600);
    const auto bar = element("hover-actions-7");
    const auto strip = element("strip");
    ASSERT_TRUE(bar && strip);
    EXPECT_FLOAT_EQ(bar->bounds.top(), strip->bounds.top() - 5);
    EXPECT_FLOAT_EQ(bar->bounds.right(), strip->bounds.right());
    EXPECT_EQ(bar->background, uikit::Rgba(theme_color_hsla(palette_.surface)));
    // The minimal layout keeps padding 4 however wide the row is; the pill pads 2.
    const auto paste = element("hover-btn-primary-7");
    ASSERT_TRUE(paste);
    EXPECT_FLOAT_EQ(paste->bounds.size.width, 24);
    EXPECT_FLOAT_EQ(paste->bounds.left(), bar->bounds.left() + 2);

    // A wide standard row pads 6.
    RowAppearance standard = resolve_row_appearance(ListAppearance{});
    // The default appearance resolves to the Standard slot with all five actions, so Favorite can
    // appear on this bar.
    show_bar(standard, HoverActionBarArgs{"8", false, 3, true, 600, {}}, 600);
    const auto wide = element("hover-btn-primary-8");
    ASSERT_TRUE(wide);
    // Width 600 is above the 460 limit, so the padding is 6 and the button measures 16 + 2 * 6 =
    // 28.
    EXPECT_FLOAT_EQ(wide->bounds.size.width, 28);
    EXPECT_TRUE(element("hover-btn-favorite-8"));  // live host

    click(wide->bounds.center());
    // One entry is enough here because the pill shown earlier in this test was never clicked.
    ASSERT_EQ(clicks_.size(), 1u);
    EXPECT_EQ(clicks_[0].second, HoverActionKind::Paste);
}

TEST_F(HoverBarWindow, AnEmptyListGivesABarWithoutButtons) {
    RowAppearance none = resolve_row_appearance(ListAppearance{ListAppearanceSlot::Simple});
    none.hover_actions.clear();
    show_bar(none, HoverActionBarArgs{"1", false, 1, true, 414, {}});
    EXPECT_TRUE(elements_with("hover-btn-").empty());
    const auto bar = element("hover-actions-1");
    ASSERT_TRUE(bar);
    // The bar element itself is still there, but without a background even though the appearance
    // is minimal.
    EXPECT_FALSE(bar->background.has_value());  // no empty pill
}

}  // namespace
}  // namespace qm
