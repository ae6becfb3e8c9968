// The LAN page's composer and attach menu in the management window: the hint and the disabled
// attach button while sharing is off, the menu opening and closing (a press on its card keeps
// it), attachment chips with their names and remove controls, and Ctrl/Super+Enter sending
// once while Enter and Shift+Enter go to the input. Pictures in both themes and languages.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/ui/management/lan_page_window_fixture.h"
#include "ui/management/lan/lan_page_state.h"
#include "ui/management/lan_composer/lan_image_cache.h"
#include "ui/theme/theme_colors.h"

namespace qm::test {
namespace {

using uikit::Context;

// The composer on the LAN page of the management window.
class LanComposerViewTest : public management_test::LanPageWindowFixture {
protected:
    LanComposerViewTest() : LanPageWindowFixture("lan-composer") {}

    // Writes the page's state directly instead of going through the host. The status is replaced
    // as a whole, leaving only "enabled", and busy is cleared because a running action would also
    // keep Send disabled.
    void set_sharing(bool on) {
        with_lan([&](LanManagementPage& p, Context<LanManagementPage>&) {
            p.status = Json{{"enabled", on}};
            p.busy = false;
        });
    }
};

TEST_F(LanComposerViewTest, WhileSharingIsOffTheHintShowsAndTheMenuStaysShut) {
    // An ASSERT inside show() leaves only show() itself; this wrapper makes the test stop as well
    // instead of clicking in a window that never opened.
    ASSERT_NO_FATAL_FAILURE(show(UiLanguageCode::English));
    set_sharing(false);
    EXPECT_TRUE(shows_text("Enable LAN sharing to send messages"));
    click("lan-attach");
    // Both the flag and the drawn element are checked, since a press on the disabled button could
    // change the one without the other.
    EXPECT_FALSE(lan().attach_menu_open);
    EXPECT_FALSE(element("lan-attach-menu").has_value());
    save_picture("composer-off-light-en");
}

TEST_F(LanComposerViewTest, TheAttachMenuOpensAndClosesExceptForPressesOnItsCard) {
    ASSERT_NO_FATAL_FAILURE(show(UiLanguageCode::Chinese, true));
    set_sharing(true);
    EXPECT_FALSE(element("lan-composer-hint").has_value());
    click("lan-attach");
    ASSERT_TRUE(lan().attach_menu_open);
    // The flag changes with the click, but the menu's content has to be waited for before its
    // texts and bounds can be read.
    ASSERT_TRUE(wait_until([&] { return element("lan-pick-files").has_value(); }));
    EXPECT_TRUE(shows_text("图片 · 直接显示预览"));
    const auto card = element("lan-attach-menu");
    ASSERT_TRUE(card.has_value());
    // The pop-in has played once the card's inside shows its own background in full.
    const auto layer = element("lan-attach-layer");
    ASSERT_TRUE(layer.has_value());
    const uikit::Rgba surface = theme_color_rgba(tokens_.themes.dark.surface);
    // The shot is in pixels and the bounds are in window units, so s converts between them: with a
    // shot twice as wide as the viewport, a card at x 10 is sampled at pixel (10 + 3) * 2 = 26.
    // The sample lies 3 units inside the top left corner. The small tolerance allows for colour
    // rounding.
    ASSERT_TRUE(wait_until([&] {
        const uikit::RgbaImage shot = picture();
        const float s = static_cast<float>(shot.width) / viewport().width;
        const uikit::Rgba seen = shot.color_at(static_cast<int>((card->bounds.origin.x + 3) * s),
                                               static_cast<int>((card->bounds.origin.y + 3) * s));
        return std::abs(seen.r - surface.r) < 0.02f && std::abs(seen.g - surface.g) < 0.02f &&
               std::abs(seen.b - surface.b) < 0.02f;
    }));
    save_picture("attach-menu-dark-zh");
    // The press lands 2 units inside the card's corner, on the card itself and away from its
    // entries, so nothing but the rule for outside presses is tested.
    click_at(uikit::Point{card->bounds.origin.x + 2, card->bounds.origin.y + 2});
    EXPECT_TRUE(lan().attach_menu_open) << "a press on the card keeps the menu";
    click_at(in_page(4, 4));
    EXPECT_FALSE(lan().attach_menu_open) << "a press elsewhere on the page closes it";
    // The menu was closed by the press outside, so it is opened again first; only then does a
    // second click show that the button also closes it.
    click("lan-attach");
    ASSERT_TRUE(lan().attach_menu_open);
    click("lan-attach");
    EXPECT_FALSE(lan().attach_menu_open) << "the attach button toggles";
}

TEST_F(LanComposerViewTest, ChipsShowEachFileWithItsNameAndRemoveControl) {
    ASSERT_NO_FATAL_FAILURE(show(UiLanguageCode::English));
    set_sharing(true);
    // The upper-case extension checks that the chip is treated as a picture whatever the case. The
    // PDF exists only as a path, as its chip needs just the name.
    const std::string picture = write_png("Holiday.PNG", 120, 60);
    const std::string other = (folder_.path() / "report.pdf").string();
    // Setting the list directly skips the picker's path, so the revision does not move and no
    // cached picture is dropped before the checks below.
    with_lan([&](LanManagementPage& p, Context<LanManagementPage>&) {
        p.composer_files = {picture, other};
    });
    EXPECT_TRUE(element("lan-file-chip:" + picture).has_value());
    EXPECT_TRUE(element("lan-file-chip:" + other).has_value());
    EXPECT_TRUE(shows_text("Holiday.PNG"));
    EXPECT_TRUE(shows_text("report.pdf"));
    const std::string thumb = lan_image_key(LanImageKind::Chip, picture);
    ASSERT_TRUE(wait_until([&] { return lan().image_cache.has_image(thumb); }));
    // contains() also reports a failed load, so its false shows more than a missing picture: no
    // failure was recorded for the PDF either.
    EXPECT_FALSE(lan().image_cache.contains(lan_image_key(LanImageKind::Chip, other)))
        << "a file that is no picture is never loaded";
    save_picture("chips-light-en");
    // Removing a chip counts as an edit: with the revision one higher, a send captured earlier no
    // longer matches the composer. The thumbnail goes too, so attaching the same path again reads
    // the file anew.
    const std::uint64_t revision = lan().composer_revision;
    click("lan-file-remove:" + picture);
    EXPECT_EQ(lan().composer_files, std::vector<std::string>{other});
    EXPECT_EQ(lan().composer_revision, revision + 1);
    EXPECT_FALSE(lan().image_cache.contains(thumb));
    EXPECT_FALSE(element("lan-file-chip:" + picture).has_value());
}

TEST_F(LanComposerViewTest, CtrlOrSuperEnterSendsOnceAndOtherEntersGoToTheInput) {
    ASSERT_NO_FATAL_FAILURE(show(UiLanguageCode::English));
    set_sharing(true);
    with_lan([&](LanManagementPage& p, Context<LanManagementPage>& cx) {
        set_lan_composer_text(p, "hello", cx.app());
    });
    // The click gives the input the focus, so the key events below travel through it as they do
    // when a user types.
    click("lan-composer-input");
    struct Case {
        const char* name;
        uikit::Modifiers modifiers;
        bool held;
        bool sends;
    };
    // The held case comes before the two that send and differs from "Ctrl+Enter" only in the
    // repeat flag, so holding the keys down cannot send a message over and over.
    const Case cases[] = {
        {"Enter alone", {}, false, false},
        {"Shift+Enter", {.shift = true}, false, false},
        {"Ctrl+Enter held down", {.control = true}, true, false},
        {"Ctrl+Enter", {.control = true}, false, true},
        {"Super+Enter", {.platform = true}, false, true},
    };
    for (const Case& c : cases) {
        // Send is refused while an action runs, so busy is cleared before each key; otherwise one
        // case's action could decide the result of the next.
        with_lan([](LanManagementPage& p, Context<LanManagementPage>&) { p.busy = false; });
        // The generation changes when an action starts, so comparing it around the key press shows
        // a send at once, without waiting for the host's reply.
        const std::uint64_t before = lan().action_generation;
        dispatch(uikit::KeyDownEvent{uikit::Keystroke{c.modifiers, "enter", std::nullopt}, c.held});
        EXPECT_EQ(lan().action_generation != before, c.sends) << c.name;
    }
}

}  // namespace
}  // namespace qm::test
