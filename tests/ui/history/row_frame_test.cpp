// The item row frame: its metrics by chrome, layout and density; a window of frames read back
// through inspection and pixels (selection, hover, the keyboard-current ring, pin marker,
// divider, a background picture); the relative time in both UI languages with an injected
// clock; and the two small colour helpers.
#include "ui/lists/row_frame.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/embedded_assets.h"
#include "core/host/service/ui_language_service.h"
#include "tests/uikit/view_window_fixture.h"
#include "ui/preview/design_tokens.h"
#include "ui/theme/theme_colors.h"
#include "uikit/div.h"

namespace qm::uikit {
namespace {

// ----- metrics

TEST(RowFrameMetrics, FollowChromeLayoutAndDensity) {
    struct Case {
        RowChrome chrome;
        bool minimal;
        bool relaxed;
        RowFrameMetrics metrics;
    };
    const Case cases[] = {
        {RowChrome::Rounded, false, false, {9, 6, 4, 1, 8, 0, 0, false}},
        {RowChrome::Rounded, false, true, {10, 7, 7, 1, 8, 0, 0, false}},
        {RowChrome::Rounded, true, false, {6, 4, 4, 1, 8, 0, 0, false}},
        {RowChrome::Rounded, true, true, {6, 4, 7, 1, 8, 0, 0, false}},
        {RowChrome::Hairline, false, false, {12, 8, 0, 0, 6, 2, 12, true}},
        {RowChrome::Hairline, true, false, {12, 8, 0, 0, 6, 2, 12, true}},
        {RowChrome::Hairline, false, true, {12, 11, 0, 0, 6, 2, 12, true}},
        {RowChrome::Hairline, true, true, {12, 11, 0, 0, 6, 2, 12, true}},
        {RowChrome::Flush, false, false, {9, 6, 1, 0, 6, 0, 0, false}},
        {RowChrome::Flush, false, true, {10, 7, 1, 0, 6, 0, 0, false}},
        {RowChrome::Flush, true, false, {6, 4, 1, 0, 6, 0, 0, false}},
        {RowChrome::Flush, true, true, {6, 4, 1, 0, 6, 0, 0, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "chrome " << int(c.chrome) << " minimal " << c.minimal
                                          << " relaxed " << c.relaxed);
        EXPECT_EQ(row_frame_metrics(c.chrome, c.minimal, c.relaxed), c.metrics);
    }
}

// ----- colour helpers

TEST(RowFrameColors, ParsesHexColorTextsLeniently) {
    struct Case {
        const char* text;
        ParsedHexColor color;
    };
    const Case cases[] = {
        {"", {0, 0, 0, 1}},
        {"###", {0, 0, 0, 1}},
        {"#FF8000", {255, 128, 0, 1}},
        {"##00ff00", {0, 255, 0, 1}},
        {"ff800080", {255, 128, 0, 128.0f / 255.0f}},
        {"#12345600", {0x12, 0x34, 0x56, 0}},
        {"#FFF", {0, 0x0F, 0xFF, 1}},  // a hex number, not CSS shorthand
        {"#1234567", {0x23, 0x45, 0x67, 1}},
        {"#zzzzzzzz", {0, 0, 0, 0}},  // eight characters, not hex
        {"#red", {0, 0, 0, 1}},
        {"#123456789", {0, 0, 0, 1}},  // more than eight digits
        {"#12 456", {0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_hex_color_text(c.text), c.color);
    }
}

void expect_near(Rgba actual, Rgba expected, float tolerance = 0.002f) {
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
    EXPECT_NEAR(actual.a, expected.a, tolerance);
}

TEST(RowFrameColors, MixesByAlphaWeightedShares) {
    // 93 % white with 7 % black: a grey with no hue or saturation.
    const Hsla grey = mix_theme_colors("#FFFFFF", "#000000", 0.93);
    EXPECT_EQ(grey.h, 0);
    EXPECT_EQ(grey.s, 0);
    EXPECT_NEAR(grey.l, 237.0f / 255.0f, 1e-6);
    EXPECT_EQ(grey.a, 1);
    // The weight belongs to the first colour; channels round to whole bytes.
    expect_near(mix_theme_colors("#FF0000", "#0000FF", 0.25), rgba(0x4000BFFF), 1e-5f);
    // A transparent colour adds nothing to the channels; the alpha is the weighted sum rounded
    // to a whole byte.
    const Hsla half = mix_theme_colors("#FF000080", "#0000FF00", 0.5);
    expect_near(half, Rgba{1, 0, 0, 64.0f / 255.0f}, 1e-5f);
    EXPECT_EQ(mix_theme_colors("#FF000000", "#0000FF00", 0.5), Hsla{});
    EXPECT_EQ(mix_theme_colors("#FF0000", "#0000FF", 0), theme_color_hsla("#0000FF"));
}

// ----- the frame in a window

struct FrameCase {
    ListAppearance appearance;
    RowFrameFlags flags;
};

ListAppearance appearance_of(ListAppearanceSlot slot, bool relaxed = false) {
    ListAppearance appearance;
    appearance.slot = slot;
    appearance.relaxed = relaxed;
    return appearance;
}

ListAppearance custom_appearance(RowChrome chrome, bool minimal) {
    ListAppearance appearance = appearance_of(ListAppearanceSlot::Custom);
    appearance.custom.chrome = chrome;
    appearance.custom.minimal = minimal;
    return appearance;
}

constexpr float kListPadding = 10;
constexpr float kContentHeight = 20;
constexpr float kWindowWidth = 300;

class RowFrameWindow : public test_support::ViewWindowTest {
protected:
    void SetUp() override {
        auto tokens = load_design_tokens(assets::design_tokens_document());
        ASSERT_TRUE(tokens.has_value()) << tokens.error();
        tokens_ = *tokens;
    }

    // A white list of the frames "row-0", "row-1", ..., each around a transparent content box.
    void show(std::vector<FrameCase> rows, bool dark = false) {
        rows_ = std::move(rows);
        dark_ = dark;
        open_view(
            [this](Window&, App&) -> AnyElement {
                Div list = div();
                list.id("list").size_full().flex().flex_col().p(px(kListPadding)).bg(kWhite);
                for (std::size_t i = 0; i < rows_.size(); ++i) {
                    const std::string id = "row-" + std::to_string(i);
                    list.child(build_item_row_frame(id, id + "-group", rows_[i].appearance, tokens_,
                                                    dark_, rows_[i].flags)
                                   .child(div().id("content").w_full().h(px(kContentHeight))));
                }
                return list;
            },
            {kWindowWidth, 400});
        draw_window();
    }

    std::optional<InspectedElement> element(const std::string& id) {
        for (auto& e : with_window([](Window& window) { return window.inspect(); }))
            if (e.id == id || e.id.ends_with("/" + id))
                return e;
        return std::nullopt;
    }
    InspectedElement must(const std::string& id) {
        auto found = element(id);
        EXPECT_TRUE(found.has_value()) << id;
        return found.value_or(InspectedElement{});
    }
    // The ids of the frame's own layers, in paint order.
    std::vector<std::string> layers(std::size_t row) {
        const std::string prefix = "row-" + std::to_string(row) + "/";
        std::vector<std::string> ids;
        for (auto& e : with_window([](Window& window) { return window.inspect(); })) {
            const auto at = e.id.find(prefix);
            if (at != std::string::npos && !e.id.ends_with("/content"))
                ids.push_back(e.id.substr(at + prefix.size()));
        }
        return ids;
    }
    void hover(Point p) {
        with_window([&](Window& window) {
            window.dispatch_input(MouseMoveEvent{p, std::nullopt, {}}, app_);
        });
        draw_window();
    }
    Rgba pixel(float x, float y) {
        const RgbaImage image =
            with_window([](Window& window) { return window.render_to_image(); });
        const float scale = with_window([](Window& window) { return window.scale_factor(); });
        return image.color_at(static_cast<int>(x * scale), static_cast<int>(y * scale));
    }
    const ThemeTokens& palette() const {
        return dark_ ? tokens_.themes.dark : tokens_.themes.light;
    }
    Rgba token(const std::string& text) const { return theme_color_hsla(text); }

    DesignTokens tokens_;
    std::vector<FrameCase> rows_;
    bool dark_ = false;
};

TEST_F(RowFrameWindow, RoundedRowsTakePaddingBorderAndGapAndTheSurface) {
    show({{appearance_of(ListAppearanceSlot::Standard), {}},
          {appearance_of(ListAppearanceSlot::Standard, true), {}},
          {appearance_of(ListAppearanceSlot::Standard), {}}});
    const auto first = must("row-0");
    const auto content = must("row-0/content");
    EXPECT_EQ(first.bounds.left(), kListPadding);
    EXPECT_EQ(first.bounds.size.width, kWindowWidth - 2 * kListPadding);
    EXPECT_EQ(content.bounds.left() - first.bounds.left(), 1 + 9);  // border + padding X
    EXPECT_EQ(content.bounds.top() - first.bounds.top(), 1 + 6);    // border + padding Y
    EXPECT_EQ(first.bounds.size.height, kContentHeight + 2 * (1 + 6));
    const auto relaxed = must("row-1");
    EXPECT_EQ(relaxed.bounds.top(), first.bounds.bottom() + 4);  // compact gap below
    EXPECT_EQ(relaxed.bounds.size.height, kContentHeight + 2 * (1 + 7));
    EXPECT_EQ(must("row-1/content").bounds.left() - relaxed.bounds.left(), 1 + 10);
    EXPECT_EQ(must("row-2").bounds.top(), relaxed.bounds.bottom() + 7);  // relaxed gap below
    expect_near(first.background.value_or(kTransparent), token(palette().surface));
    EXPECT_TRUE(layers(0).empty());
}

TEST_F(RowFrameWindow, HoverTintsRowsThatAreNeitherSelectedNorHoverOff) {
    show({{appearance_of(ListAppearanceSlot::Standard), {}},
          {appearance_of(ListAppearanceSlot::Standard), {.selected = true}},
          {appearance_of(ListAppearanceSlot::Standard), {.hover_off = true}},
          {custom_appearance(RowChrome::Flush, false), {}}});
    const Rgba rounded_hover = mix_theme_colors(palette().surface, palette().text, 0.93);
    const Rgba selection = token(palette().neutral_active);

    hover(must("row-0").bounds.center());
    expect_near(must("row-0").background.value_or(kTransparent), rounded_hover);
    hover(must("row-1").bounds.center());
    expect_near(must("row-1").background.value_or(kTransparent), selection);
    expect_near(must("row-0").background.value_or(kTransparent), token(palette().surface));
    hover(must("row-2").bounds.center());
    expect_near(must("row-2").background.value_or(kTransparent), token(palette().surface));
    // Flush rows are transparent until hovered, then take the border-secondary mix.
    EXPECT_FALSE(must("row-3").background.has_value());
    hover(must("row-3").bounds.center());
    expect_near(must("row-3").background.value_or(kTransparent),
                mix_theme_colors(palette().surface, palette().border_secondary, 0.91));
}

TEST_F(RowFrameWindow, ABackgroundPictureUsesTheHoverTokenAndAFainterSelection) {
    show({{appearance_of(ListAppearanceSlot::Standard), {.background_image = true}},
          {appearance_of(ListAppearanceSlot::Standard),
           {.selected = true, .background_image = true}},
          {appearance_of(ListAppearanceSlot::Simple), {.selected = true, .background_image = true}},
          {appearance_of(ListAppearanceSlot::Standard), {.selected = true}}});
    hover(must("row-0").bounds.center());
    expect_near(must("row-0").background.value_or(kTransparent), token(palette().hover));
    const Rgba selection = token(palette().neutral_active);
    expect_near(must("row-1").background.value_or(kTransparent), selection.opacity(0.85f));
    expect_near(must("row-2/frame-layer").background.value_or(kTransparent),
                selection.opacity(0.85f));
    expect_near(must("row-3").background.value_or(kTransparent), selection);
}

TEST_F(RowFrameWindow, HairlineRowsDrawThroughAnInsetLayerWithADividerBelow) {
    show({{appearance_of(ListAppearanceSlot::Simple), {}},
          {appearance_of(ListAppearanceSlot::Simple, true), {.selected = true}},
          {appearance_of(ListAppearanceSlot::Simple), {.hover_off = true}},
          {appearance_of(ListAppearanceSlot::Simple), {.last = true}}});
    const auto frame = must("row-0");
    EXPECT_FALSE(frame.background.has_value());
    EXPECT_EQ(must("row-0/content").bounds.left() - frame.bounds.left(), 12);
    EXPECT_EQ(must("row-0/content").bounds.top() - frame.bounds.top(), 8);
    EXPECT_EQ(must("row-1").bounds.top(), frame.bounds.bottom());  // no gap below
    EXPECT_EQ(must("row-1/content").bounds.top() - must("row-1").bounds.top(), 11);
    EXPECT_EQ(must("row-1/content").bounds.left() - must("row-1").bounds.left(), 12);

    const auto layer = must("row-0/frame-layer");
    EXPECT_EQ(layer.bounds.left(), frame.bounds.left() + 2);
    EXPECT_EQ(layer.bounds.right(), frame.bounds.right() - 2);
    EXPECT_EQ(layer.bounds.top(), frame.bounds.top());
    EXPECT_EQ(layer.bounds.bottom(), frame.bounds.bottom());
    EXPECT_FALSE(layer.background.has_value());

    const auto line = must("row-0/divider");
    EXPECT_EQ(line.bounds.left(), frame.bounds.left() + 12);
    EXPECT_EQ(line.bounds.right(), frame.bounds.right() - 12);
    EXPECT_EQ(line.bounds.bottom(), frame.bounds.bottom());
    EXPECT_EQ(line.bounds.size.height, 1);
    expect_near(line.background.value_or(kTransparent), token(palette().border).opacity(0.7f));

    // Selected: the layer takes the selection and the divider goes; the last row has none.
    expect_near(must("row-1/frame-layer").background.value_or(kTransparent),
                token(palette().neutral_active));
    EXPECT_EQ(layers(1), std::vector<std::string>{"frame-layer"});
    EXPECT_EQ(layers(3), std::vector<std::string>{"frame-layer"});
    EXPECT_EQ(layers(2), (std::vector<std::string>{"frame-layer", "divider"}));

    // The layer follows the pointer anywhere over the row (its hover group).
    hover(must("row-0/content").bounds.center());
    expect_near(must("row-0/frame-layer").background.value_or(kTransparent),
                mix_theme_colors(palette().surface, palette().border_secondary, 0.91));
    EXPECT_FALSE(must("row-0").background.has_value());
    hover(must("row-2/content").bounds.center());
    EXPECT_FALSE(must("row-2/frame-layer").background.has_value());
    EXPECT_FALSE(must("row-0/frame-layer").background.has_value());
}

TEST_F(RowFrameWindow, TheCurrentRowIsRingedUnlessTheHairlineSelectionFillsIt) {
    show({{appearance_of(ListAppearanceSlot::Simple), {.current = true, .hover_off = true}},
          {appearance_of(ListAppearanceSlot::Simple), {.selected = true, .current = true}},
          {custom_appearance(RowChrome::Flush, false), {.current = true}},
          {custom_appearance(RowChrome::Flush, false), {}}});
    const Rgba white = kWhite;
    // Hairline, current, hover off: a ring at the layer's edge over a clear inside.
    const auto ringed = must("row-0/frame-layer");
    const float mid0 = ringed.bounds.center().y;
    const Rgba edge = pixel(ringed.bounds.left() + 0.5f, mid0);
    EXPECT_NE(edge, white);
    EXPECT_EQ(pixel(ringed.bounds.left() + 3.5f, mid0), white);
    // Hairline, selected and current: only the selection fill, no ring, no divider.
    const auto filled = must("row-1/frame-layer");
    const float mid1 = filled.bounds.center().y;
    EXPECT_EQ(pixel(filled.bounds.left() + 0.5f, mid1), pixel(filled.bounds.left() + 3.5f, mid1));
    EXPECT_EQ(layers(1), std::vector<std::string>{"frame-layer"});
    // Flush and current: a ring layer over the whole frame.
    const auto flush = must("row-2");
    EXPECT_EQ(must("row-2/frame-layer").bounds, flush.bounds);
    EXPECT_NE(pixel(flush.bounds.left() + 0.5f, flush.bounds.center().y), white);
    EXPECT_TRUE(layers(3).empty());
    EXPECT_EQ(pixel(must("row-3").bounds.left() + 0.5f, must("row-3").bounds.center().y), white);
}

TEST_F(RowFrameWindow, ARoundedRowThatIsCurrentAndSelectedGetsAnOuterRing) {
    show({{appearance_of(ListAppearanceSlot::Standard), {.selected = true, .current = true}},
          {appearance_of(ListAppearanceSlot::Standard), {.current = true}},
          {appearance_of(ListAppearanceSlot::Standard), {.selected = true}}});
    for (std::size_t row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        const auto frame = must("row-" + std::to_string(row));
        const Rgba outside = pixel(frame.bounds.left() - 0.5f, frame.bounds.center().y);
        if (row == 0)
            EXPECT_NE(outside, Rgba(kWhite));
        else
            EXPECT_EQ(outside, Rgba(kWhite));
    }
    // The current row's border is the focus colour, a selected one's borderSecondary.
    const auto current = must("row-1");
    const auto selected = must("row-2");
    const Rgba current_border = pixel(current.bounds.left() + 0.5f, current.bounds.center().y);
    const Rgba selected_border = pixel(selected.bounds.left() + 0.5f, selected.bounds.center().y);
    EXPECT_NE(current_border, selected_border);
    expect_near(selected_border, token(palette().border_secondary), 0.01f);
}

TEST_F(RowFrameWindow, PinnedRowsShowTheMarkerOnlyInTheStandardLayout) {
    show({{appearance_of(ListAppearanceSlot::Standard), {.pinned = true}},
          {appearance_of(ListAppearanceSlot::Simple), {.pinned = true}},
          {custom_appearance(RowChrome::Rounded, true), {.pinned = true}},
          {custom_appearance(RowChrome::Hairline, false), {.current = true, .pinned = true}}});
    // The marker sits at the left of the frame's inside (within its border, none for hairline),
    // 8 px off its top and bottom edges.
    struct Marked {
        std::size_t row;
        float border;
    };
    for (const Marked m : {Marked{0, 1}, Marked{3, 0}}) {
        SCOPED_TRACE(m.row);
        const auto frame = must("row-" + std::to_string(m.row));
        const auto marker = must("row-" + std::to_string(m.row) + "/pin-marker");
        EXPECT_EQ(marker.bounds.left(), frame.bounds.left() + m.border);
        EXPECT_EQ(marker.bounds.size.width, 3);
        EXPECT_EQ(marker.bounds.top(), frame.bounds.top() + m.border + 8);
        EXPECT_EQ(marker.bounds.bottom(), frame.bounds.bottom() - m.border - 8);
        expect_near(marker.background.value_or(kTransparent), token(palette().pin));
    }
    EXPECT_EQ(layers(1), (std::vector<std::string>{"frame-layer", "divider"}));
    EXPECT_TRUE(layers(2).empty());
    // The frame's own layers come first, in order: inner layer, pin marker, divider.
    EXPECT_EQ(layers(3), (std::vector<std::string>{"frame-layer", "pin-marker", "divider"}));
}

TEST_F(RowFrameWindow, TheDarkFlagPicksTheDarkPalette) {
    show({{appearance_of(ListAppearanceSlot::Standard), {}},
          {appearance_of(ListAppearanceSlot::Standard), {.selected = true}}},
         true);
    ASSERT_NE(tokens_.themes.dark.surface, tokens_.themes.light.surface);
    expect_near(must("row-0").background.value_or(kTransparent),
                token(tokens_.themes.dark.surface));
    expect_near(must("row-1").background.value_or(kTransparent),
                token(tokens_.themes.dark.neutral_active));
}

// ----- relative time

using Texts = std::pair<std::string, std::string>;  // Chinese, English

class RelativeTime : public ::testing::Test {
protected:
    void SetUp() override {
        saved_language_ = process_resolved_ui_language();
        if (const char* tz = std::getenv("TZ"))
            saved_tz_ = tz;
        set_zone("UTC0");
    }
    void TearDown() override {
        set_process_resolved_ui_language(saved_language_);
        if (saved_tz_)
            setenv("TZ", saved_tz_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    static void set_zone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }
    // The relative text of `timestamp` at 2024-06-15T12:00:00Z in both languages.
    static Texts both(const std::string& timestamp) {
        const qm::Instant now = parse_rfc3339("2024-06-15T12:00:00Z").value();
        set_process_resolved_ui_language(UiLanguageCode::Chinese);
        std::string chinese = format_relative_time("", timestamp, now).relative;
        set_process_resolved_ui_language(UiLanguageCode::English);
        std::string english = format_relative_time("", timestamp, now).relative;
        return {chinese, english};
    }

    UiLanguageCode saved_language_ = UiLanguageCode::English;
    std::optional<std::string> saved_tz_;
};

TEST_F(RelativeTime, ReadsMinutesHoursDaysAndDatesInBothLanguages) {
    struct Case {
        const char* timestamp;
        const char* chinese;
        const char* english;
    };
    const Case cases[] = {
        {"2024-06-15T12:00:00Z", "刚刚", "Just now"},
        {"2024-06-15T11:59:40Z", "刚刚", "Just now"},            // 20 s old: 0 minutes
        {"2024-06-15T12:00:29Z", "刚刚", "Just now"},            // 29 s ahead
        {"2024-06-15T11:59:29Z", "1分钟前", "1 minute ago"},     // 31 s old
        {"2024-06-15T12:00:31Z", "1分钟后", "In 1 minute"},      // 31 s ahead
        {"2024-06-15T11:55:00Z", "5分钟前", "5 minutes ago"},    // plural
        {"2024-06-15T11:00:10Z", "60分钟前", "60 minutes ago"},  // under an hour, rounds up
        {"2024-06-15T10:30:00Z", "1小时前", "1 hour ago"},       // exactly 90 min old
        {"2024-06-15T13:30:00Z", "2小时后", "In 2 hours"},       // exactly 90 min ahead
        {"2024-06-15T01:00:00Z", "11小时前", "11 hours ago"},
        {"2024-06-14T00:00:00Z", "昨天", "Yesterday"},   // 36 h old
        {"2024-06-13T23:00:00Z", "前天", "2 days ago"},  // 37 h old
        {"2024-06-16T18:00:00Z", "明天", "Tomorrow"},    // 30 h ahead
        {"2024-06-17T00:00:00Z", "后天", "In 2 days"},   // 36 h ahead
        {"2024-06-10T12:00:00Z", "5天前", "5 days ago"},
        {"2024-07-14T12:00:00Z", "29天后", "In 29 days"},
        {"2024-05-15T12:00:00Z", "5月15日", "May 15"},  // 31 days old
        {"2024-12-31T12:00:00Z", "12月31日", "Dec 31"},
        {"2023-05-12T08:00:00Z", "2023年5月12日", "May 12, 2023"},
        {"2025-01-03T00:00:00Z", "2025年1月3日", "Jan 3, 2025"},
        // Other RFC 3339 forms: an offset, a space or a small "t" as separator, a fraction.
        {"2024-06-15 19:59:40+08:00", "刚刚", "Just now"},
        {"2024-06-15t10:30:00.5-00:00", "1小时前", "1 hour ago"},
        // Not RFC 3339: no relative text.
        {"2024-06-15 12:00", "", ""},
        {"2024-06-15T11:00:00", "", ""},
        {"yesterday", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timestamp);
        const auto [chinese, english] = both(c.timestamp);
        EXPECT_EQ(chinese, c.chinese);
        EXPECT_EQ(english, c.english);
    }
}

TEST_F(RelativeTime, DatesAreLocalDatesAndTheYearIsTheLocalOne) {
    set_zone("CST-8");  // eight hours east of UTC
    // 20:00 UTC is already the next day in that zone.
    EXPECT_EQ(both("2024-05-14T20:00:00Z"), Texts("5月15日", "May 15"));
    // New Year's Eve in UTC is New Year's Day there: the current year, shown without it.
    EXPECT_EQ(both("2023-12-31T20:00:00Z"), Texts("1月1日", "Jan 1"));
    set_zone("UTC0");
    EXPECT_EQ(both("2023-12-31T20:00:00Z"), Texts("2023年12月31日", "Dec 31, 2023"));
}

TEST_F(RelativeTime, KeepsTheTrimmedLabelAndTheGivenTimestamp) {
    const qm::Instant now = parse_rfc3339("2024-06-15T12:00:00Z").value();
    set_process_resolved_ui_language(UiLanguageCode::English);
    EXPECT_EQ(format_relative_time("  Code.exe\n", "2024-06-15T11:55:00Z", now),
              (RelativeTimeText{"Code.exe", "2024-06-15T11:55:00Z", "5 minutes ago"}));
    EXPECT_EQ(format_relative_time("\xE3\x80\x80", " not a time ", now),
              (RelativeTimeText{"", " not a time ", ""}));
    // Without an injected clock: the current time.
    EXPECT_EQ(format_relative_time("x", format_rfc3339_utc(now_utc())).relative, "Just now");
}

}  // namespace
}  // namespace qm::uikit
