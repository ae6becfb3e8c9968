// The context menu's action tiles: unpin labels, the icon and short label of each action id in
// both UI languages, and tiles drawn in a window (size, icon above the label, the danger and
// ordinary colours, a tile without an icon).
#include "ui/lists/action_tiles.h"

#include <algorithm>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "assets/embedded_assets.h"
#include "core/host/service/ui_language_service.h"
#include "tests/uikit/view_window_fixture.h"
#include "ui/preview/design_tokens.h"

namespace qm::uikit {
namespace {

// Switches the process-wide resolved UI language for one block. The destructor puts the earlier
// value back even when an ASSERT returns from the test early, so one test's language does not leak
// into the next.
class UiLanguageScope {
public:
    // The initializer list runs before the body, so saved_ holds the language in force before the
    // switch. This also lets scopes nest, as each one restores what it found.
    explicit UiLanguageScope(UiLanguageCode code) : saved_(process_resolved_ui_language()) {
        set_process_resolved_ui_language(code);
    }
    ~UiLanguageScope() { set_process_resolved_ui_language(saved_); }
    // A copy would write the saved language back a second time, possibly after a later switch.
    UiLanguageScope(const UiLanguageScope&) = delete;
    UiLanguageScope& operator=(const UiLanguageScope&) = delete;

private:
    UiLanguageCode saved_;
};

// The whole label has to match: letter case is ignored for the English word, but surrounding
// spaces, a longer phrase or an empty string give false.
TEST(ActionTiles, TellsUnpinLabelsFromOthers) {
    struct Case {
        const char* label;
        bool unpin;
    };
    const Case cases[] = {
        {"取消置顶", true},    {"取消", true},        {"置顶", false},
        {"取消或置顶", false},  // a choice, not an unpin
        {"置顶或取消", false}, {"unpin", true},       {"UNPIN", true},
        {"UnPin", true},       {"Unpin item", false},  // longer labels that merely begin with unpin
        {"unpin ", false},     {" unpin", false},     {"pin", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(is_unpin_label(c.label), c.unpin);
    }
}

// The id alone picks the icon and the short label, except for pin-toggle, where the item's label
// decides between the pin and the unpin variant.
TEST(ActionTiles, GivesEachActionItsIconAndShortLabel) {
    struct Case {
        const char* id;
        const char* label;
        // nullopt stands for an id that has no icon, which differs from naming an icon that the
        // map lacks.
        std::optional<std::string_view> icon;
        const char* chinese;
        const char* english;
    };
    // Where both language columns repeat the item's label, the id has no short label of its own
    // and the label passes through untranslated. The delete row shows it: 删除 stays 删除 under
    // English too.
    const Case cases[] = {
        {"paste", "粘贴到目标窗口", "paste", "粘贴", "Paste"},
        {"pin-toggle", "取消置顶", "unpin-top", "取消置顶", "Unpin"},
        {"pin-toggle", "UNPIN", "unpin-top", "取消置顶", "Unpin"},
        {"pin-toggle", "置顶", "pin-top", "置顶", "Pin"},
        {"pin-toggle", "Unpin item", "pin-top", "置顶", "Pin"},
        {"fifo-paste", "Paste in sequence", "paste", "连续粘贴", "Sequential paste"},
        {"paste-plain-text", "Paste as plain text", "text", "纯文本", "Plain text"},
        {"paste-standard-text", "Paste normalized text", "code", "规范粘贴", "Normalized"},
        {"lan-share", "Share on the LAN", "cloud", "局域网", "LAN"},
        {"edit", "Edit", "edit", "Edit", "Edit"},
        {"delete", "删除", "delete", "删除", "删除"},
        {"favorite", "Favorite", "star", "Favorite", "Favorite"},
        {"distinct", "Remove duplicates", "broom", "Remove duplicates", "Remove duplicates"},
        {"add-text", "Add text", "text", "Add text", "Add text"},
        {"add-link", "Add link", "link", "Add link", "Add link"},
        {"copy-only", "Copy", "copy", "Copy", "Copy"},
        {"add-files", "Add files", "file", "Add files", "Add files"},
        {"reveal-file", "Show file", "file", "Show file", "Show file"},
        {"reveal-folder", "Show folder", "folder-open", "Show folder", "Show folder"},
        {"add-directories", "Add folders", "folder-open", "Add folders", "Add folders"},
        {"add-clipboard", "Add clipboard", "clipboard", "Add clipboard", "Add clipboard"},
        {"add-batch-text", "Add lines", "list", "Add lines", "Add lines"},
        {"pin-pixpin", "Pin to screen", "pin", "Pin to screen", "Pin to screen"},
        {"pin-snipaste", "Pin to screen", "pin", "Pin to screen", "Pin to screen"},
        {"scroll-top", "Top", "level-up", "Top", "Top"},
        {"new-folder", "New folder", "folder-closed", "New folder", "New folder"},
        {"new-root-folder", "New root", "folder-closed", "New root", "New root"},
        {"add-action", "Add action", "play", "Add action", "Add action"},
        {"add-action-hint", "Actions", "play", "Actions", "Actions"},
        {"copy-as-gif", "Copy as GIF", "image", "Copy as GIF", "Copy as GIF"},
        {"split-lines", "Split lines", "broom", "Split lines", "Split lines"},
        {"split-files", "Split files", "broom", "Split files", "Split files"},
        {"reverse-paste", "Reverse", "sort", "Reverse", "Reverse"},
        {"clear-history", "Clear history", std::nullopt, "Clear history", "Clear history"},
        {"Paste", "Paste", std::nullopt, "Paste", "Paste"},  // ids are exact
        {"", "Nothing", std::nullopt, "Nothing", "Nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " / " + c.label);
        // One item serves both language blocks below, so the short label has to be looked up when
        // action_tile_label is called, not when the item is built.
        const ActionTileItem item{c.label, c.id, false};
        EXPECT_EQ(action_tile_icon(item), c.icon);
        {
            UiLanguageScope chinese(UiLanguageCode::Chinese);
            EXPECT_EQ(action_tile_label(item), c.chinese);
        }
        {
            UiLanguageScope english(UiLanguageCode::English);
            EXPECT_EQ(action_tile_label(item), c.english);
        }
    }
}

// Ties the icon names given by action_tile_icon to the icons in the embedded tokens document. A
// name without an entry there would draw no icon, which the label tests alone would not notice.
TEST(ActionTiles, EveryIconOfTheTableIsInTheTokensMap) {
    auto tokens = load_design_tokens(assets::design_tokens_document());
    // Fatal on failure, because tokens is dereferenced in the loop and after it.
    ASSERT_TRUE(tokens.has_value());
    for (const char* id : {"edit",
                           "paste",
                           "delete",
                           "favorite",
                           "distinct",
                           "add-text",
                           "add-link",
                           "copy-only",
                           "lan-share",
                           "add-files",
                           "reveal-file",
                           "reveal-folder",
                           "add-directories",
                           "add-clipboard",
                           "add-batch-text",
                           "paste-standard-text",
                           "fifo-paste",
                           "pin-pixpin",
                           "scroll-top",
                           "new-folder",
                           "add-action",
                           "copy-as-gif",
                           "split-lines",
                           "reverse-paste",
                           "paste-plain-text"}) {
        SCOPED_TRACE(id);
        // An empty label is enough here, since none of the listed ids chooses its icon by label.
        const auto icon = action_tile_icon({"", id, false});
        ASSERT_TRUE(icon.has_value());
        EXPECT_TRUE(render_tile_icon(tokens->icons, *icon, kBlack, 18).has_value());
    }
    // This name comes only from a pin-toggle item with an unpin label, which the loop does not
    // cover, so it is looked up directly.
    EXPECT_TRUE(render_tile_icon(tokens->icons, "unpin-top", kBlack, 18).has_value());
    // An unknown name and an empty map both give an empty result, which is what lets a tile fall
    // back to its label.
    EXPECT_FALSE(render_tile_icon(tokens->icons, "no-such-icon", kBlack, 18).has_value());
    EXPECT_FALSE(render_tile_icon({}, "paste", kBlack, 18).has_value());
}

// Tiles on white, in pure colours, so that strokes can be told apart by their hue.
class ActionTileWindow : public test_support::ViewWindowTest {
protected:
    static constexpr float kTileWidth = 80;
    static constexpr float kLeft = 10;
    static constexpr float kTop = 10;

    // A fatal failure here makes GoogleTest skip the test body, so the tests can rely on icons_
    // being loaded.
    void SetUp() override {
        auto tokens = load_design_tokens(assets::design_tokens_document());
        ASSERT_TRUE(tokens.has_value()) << tokens.error();
        icons_ = tokens->icons;
    }
    // Both arguments are taken by value because callers pass icons_ itself: the parameter is then
    // a separate copy that can be moved back into the member. The members are set before the
    // window opens, as the view callback reads them through this, and the draw at the end gives
    // the inspections a finished frame.
    void show(ActionTileItem item, TileIconMap icons) {
        item_ = std::move(item);
        icons_ = std::move(icons);
        open_view(
            [this](Window&, App&) -> AnyElement {
                // items_start stops the flex row from stretching the tile to the window's height,
                // so the measured height is the tile's own.
                return div()
                    .size_full()
                    .flex()
                    .items_start()
                    .bg(kWhite)
                    .pl(px(kLeft))
                    .pt(px(kTop))
                    .child(div().id("tile").child(
                        render_action_tile(item_, colors_, icons_, kTileWidth)));
            },
            {200, 100});
        draw_window();
    }
    // Matches a full id or the last segment of a path. The slash matters: an id ending in
    // "/tile-label" is not taken for "tile". The first match wins.
    std::optional<InspectedElement> element(const std::string& id) {
        for (auto& e : with_window([](Window& window) { return window.inspect(); }))
            if (e.id == id || e.id.ends_with("/" + id))
                return e;
        return std::nullopt;
    }
    // How many pixels of `bounds` are strongly of one channel: 0 red, 1 green, 2 blue.
    int tinted_pixels(Bounds bounds, int channel) {
        const RgbaImage image =
            with_window([](Window& window) { return window.render_to_image(); });
        // Bounds are in logical pixels but the image is in device pixels. At a scale of 2, a tile
        // from x = 10 to 90 covers image columns 20 to 179.
        const float scale = with_window([](Window& window) { return window.scale_factor(); });
        int count = 0;
        for (int y = int(bounds.top() * scale); y < int(bounds.bottom() * scale); ++y) {
            for (int x = int(bounds.left() * scale); x < int(bounds.right() * scale); ++x) {
                const Rgba c = image.color_at(x, y);
                const float v[3] = {c.r, c.g, c.b};
                // The channel must beat the stronger of the other two by more than 0.5. White
                // scores 0, and pure blue blended half and half with white is (0.5, 0.5, 1), which
                // scores exactly 0.5 and is not counted, so faint antialiased edges drop out.
                const float others = std::max(v[(channel + 1) % 3], v[(channel + 2) % 3]);
                if (v[channel] - others > 0.5f)
                    ++count;
            }
        }
        return count;
    }
    // The tile's icon row: from its padding down to the label.
    Bounds icon_band() {
        // Stopping at the label's top keeps the label's pixels out of the icon counts. value()
        // throws if either element was not drawn.
        const auto tile = element("tile").value();
        const auto label = element("tile-label").value();
        return Bounds::from_corners({tile.bounds.left(), tile.bounds.top()},
                                    {tile.bounds.right(), label.bounds.top()});
    }

    ActionTileItem item_;
    TileIconMap icons_;
    // In order: accent blue, error red and text green, matching channels 2, 0 and 1 of
    // tinted_pixels.
    ActionTileColors colors_{rgb(0x0000FF), rgb(0xFF0000), rgb(0x00FF00)};
};

TEST_F(ActionTileWindow, AnOrdinaryTileShowsTheAccentIconAboveItsLabel) {
    UiLanguageScope english(UiLanguageCode::English);
    show({"Pin to the top", "pin-toggle", false}, icons_);
    const auto tile = element("tile").value();
    EXPECT_EQ(tile.bounds.size.width, kTileWidth);
    EXPECT_EQ(tile.bounds.size.height, 46);
    // For example, a label 12 px high makes a stack of 18 + 3 + 12 = 33 px, which starts 6.5 px
    // down and puts the label's top at 27.5, beyond the 22 px checked below.
    const auto label = element("tile-label").value();
    EXPECT_EQ(label.text, "Pin");
    // The icon (18 px) and a 3 px gap above the label, the pair centred in the 46 px box.
    EXPECT_GT(label.bounds.top(), tile.bounds.top() + 4 + 18);
    EXPECT_NEAR(label.bounds.center().x, tile.bounds.center().x, 0.5f);
    EXPECT_GT(tinted_pixels(icon_band(), 2), 0);  // accent icon
    EXPECT_EQ(tinted_pixels(icon_band(), 0), 0);
    EXPECT_GT(tinted_pixels(label.bounds, 1), 0);  // text-coloured label
    EXPECT_EQ(tinted_pixels(label.bounds, 0), 0);
}

// Needs no language scope, as the delete id keeps the item's own label in either language.
TEST_F(ActionTileWindow, ADangerTileDrawsIconAndLabelInTheErrorColour) {
    show({"Delete", "delete", true}, icons_);
    const auto label = element("tile-label").value();
    EXPECT_EQ(label.text, "Delete");
    EXPECT_GT(tinted_pixels(icon_band(), 0), 0);
    EXPECT_EQ(tinted_pixels(icon_band(), 2), 0);
    EXPECT_GT(tinted_pixels(label.bounds, 0), 0);
    EXPECT_EQ(tinted_pixels(label.bounds, 1), 0);
}

TEST_F(ActionTileWindow, ATileWithoutAnIconShowsItsLabelAlone) {
    show({"Clear history", "clear-history", false}, icons_);
    const auto tile = element("tile").value();
    const auto label = element("tile-label").value();
    EXPECT_EQ(label.text, "Clear history");
    // Centred on its own, and clipped to the tile's inside.
    EXPECT_NEAR(label.bounds.center().y, tile.bounds.center().y, 0.5f);
    // The 8 px are 4 px of padding on each side, leaving 72 of the 80 px for text.
    EXPECT_LE(label.bounds.size.width, kTileWidth - 8);
    // The label is green, so any blue within the tile could only come from an icon.
    EXPECT_EQ(tinted_pixels(tile.bounds, 2), 0);
}

// Unlike clear-history, this id does have an icon name, but the empty map cannot supply it. The
// short label must still be used.
TEST_F(ActionTileWindow, AnIconMissingFromTheMapLeavesTheLabelOnly) {
    UiLanguageScope chinese(UiLanguageCode::Chinese);
    show({"粘贴到目标窗口", "paste", false}, TileIconMap{});
    const auto tile = element("tile").value();
    const auto label = element("tile-label").value();
    EXPECT_EQ(label.text, "粘贴");
    // Shows that no room is kept for the absent icon: an empty 18 px slot with its 3 px gap would
    // push the label's centre down by 10.5 px.
    EXPECT_NEAR(label.bounds.center().y, tile.bounds.center().y, 0.5f);
    EXPECT_EQ(tinted_pixels(tile.bounds, 2), 0);
}

}  // namespace
}  // namespace qm::uikit
