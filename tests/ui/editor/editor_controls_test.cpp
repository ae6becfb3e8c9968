// The editor's buttons: the eased hover value (its reversal half-way, its motion-off switch),
// when the frame keeps asking for frames, and the hover fade of the footer's buttons in an
// offscreen window on a stepped clock.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/config/ui_language/process_ui_language.h"
#include "tests/ui/editor/editor_window_test_support.h"
#include "tests/uikit/rgba_near.h"
#include "ui/editor/editor_controls.h"
#include "ui/editor/model/editor_controls_model.h"
#include "ui/widgets/tween.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

const uikit::Instant kControlsStart = std::chrono::steady_clock::time_point(100s);

float hover_at(KeyedTweens<std::string>& store, uikit::Instant now, float target,
               bool motion_off = false) {
    return animate_hover_value(store, "editor-save", kEditorHoverFade, now, target, motion_off);
}

TEST(EditorHoverValue, AReversalContinuesFromTheValueReachedForAFullFade) {
    KeyedTweens<std::string> store;
    // First sight: at rest on the target at once.
    EXPECT_FLOAT_EQ(hover_at(store, kControlsStart, 0), 0);
    // The pointer enters: the fade starts from 0.
    EXPECT_FLOAT_EQ(hover_at(store, kControlsStart, 1), 0);
    const float halfway = hover_at(store, kControlsStart + 60ms, 1);
    EXPECT_GT(halfway, 0.2f);
    EXPECT_LT(halfway, 0.95f);
    // It leaves 60 ms in: the fade back starts at the value reached, not at 1.
    EXPECT_FLOAT_EQ(hover_at(store, kControlsStart + 60ms, 0), halfway);
    const float back = hover_at(store, kControlsStart + 120ms, 0);
    EXPECT_LT(back, halfway);
    EXPECT_GT(back, 0);
    // ...and lasts a full 120 ms from the reversal.
    EXPECT_GT(hover_at(store, kControlsStart + 179ms, 0), 0);
    EXPECT_FLOAT_EQ(hover_at(store, kControlsStart + 180ms, 0), 0);
    EXPECT_EQ(store.at("editor-save").duration, kEditorHoverFade);
}

TEST(EditorHoverValue, MotionOffSwitchesAtOnce) {
    KeyedTweens<std::string> store;
    EXPECT_FLOAT_EQ(hover_at(store, kControlsStart, 0, true), 0);
    EXPECT_FLOAT_EQ(hover_at(store, kControlsStart + 1ms, 1, true), 1);
    EXPECT_FALSE(hover_animations_running(store, kControlsStart + 2ms));
    EXPECT_FLOAT_EQ(hover_at(store, kControlsStart + 3ms, 0, true), 0);
}

TEST(EditorHoverValue, FramesAreAskedForOnlyWhileSomeFadeMoves) {
    const auto tween = [](float from, float to, std::chrono::milliseconds duration) {
        return BezierTween{kControlsStart, duration, kEaseCurve, from, to};
    };
    const struct {
        const char* what;
        BezierTween tween;
        uikit::Instant now;
        bool running;
    } cases[] = {
        {"moving", tween(0, 1, 120ms), kControlsStart + 60ms, true},
        {"before its start", tween(0, 1, 120ms), kControlsStart - 5ms, true},
        {"at its end", tween(0, 1, 120ms), kControlsStart + 120ms, false},
        {"at rest", tween(1, 1, 120ms), kControlsStart + 10ms, false},
        {"no duration", tween(0, 1, 0ms), kControlsStart, false},
    };
    for (const auto& c : cases) {
        KeyedTweens<std::string> store{{"a", c.tween}};
        EXPECT_EQ(hover_animations_running(store, c.now), c.running) << c.what;
    }
    KeyedTweens<std::string> mixed{{"a", tween(1, 1, 120ms)}, {"b", tween(0, 1, 120ms)}};
    EXPECT_TRUE(hover_animations_running(mixed, kControlsStart + 1ms));
}

class EditorButtons : public editor_test::EditorWindowFixture {
protected:
    void SetUp() override {
        EditorWindowFixture::SetUp();
        set_process_resolved_ui_language(UiLanguageCode::English);
        open(EditorItemKey{false, "h1"});
        EditorDraft draft;
        draft.body_text = "changed";
        show_item(EditorItemKey{false, "h1"}, Json{{"id", "h1"}, {"kind", "TextClipItem"}}, draft);
    }
    uikit::Rgba background_of(std::string_view id) {
        const auto found = element(id);
        EXPECT_TRUE(found && found->background) << id;
        return found && found->background ? *found->background : uikit::Rgba{};
    }
};

TEST_F(EditorButtons, TheFooterButtonsFadeToTheirHoverColours) {
    const ThemeTokens& light = tokens_.themes.light;
    const uikit::Hsla accent = theme_color_hsla(light.accent);
    EXPECT_TRUE(test::rgba_near(background_of("editor-save"), accent, 1e-3f));
    EXPECT_TRUE(test::rgba_near(background_of("editor-cancel"), rgba(light.surface), 1e-3f));

    const auto save = element("editor-save");
    ASSERT_TRUE(save.has_value());
    move_to(save->bounds.center());
    draw();
    EXPECT_TRUE(editor().hovered_buttons.contains("editor-save"));
    // The fade has just started: still the base colour, and frames are asked for.
    EXPECT_TRUE(hover_animations_running(editor().hover_animations, now_));
    now_ += 60ms;
    draw();
    const uikit::Rgba middle = background_of("editor-save");
    EXPECT_FALSE(test::rgba_near(middle, accent, 1e-3f));
    now_ += 60ms;
    draw();
    EXPECT_TRUE(test::rgba_near(background_of("editor-save"), lighten_for_hover(accent), 1e-3f));
    EXPECT_FALSE(hover_animations_running(editor().hover_animations, now_));

    // Over the secondary button: the primary fades back, the secondary towards `hover`.
    const auto cancel = element("editor-cancel");
    ASSERT_TRUE(cancel.has_value());
    move_to(cancel->bounds.center());
    draw();
    EXPECT_FALSE(editor().hovered_buttons.contains("editor-save"));
    EXPECT_TRUE(editor().hovered_buttons.contains("editor-cancel"));
    now_ += 120ms;
    draw();
    EXPECT_TRUE(test::rgba_near(background_of("editor-save"), accent, 1e-3f));
    EXPECT_TRUE(test::rgba_near(background_of("editor-cancel"), rgba(light.hover), 1e-3f));
}

TEST_F(EditorButtons, ButtonsTakeTheControlSizesAndTheirLabels) {
    const auto save = element("editor-save");
    const auto close = element("editor-close");
    ASSERT_TRUE(save && close);
    EXPECT_FLOAT_EQ(save->bounds.size.height, 30);
    EXPECT_FLOAT_EQ(close->bounds.size.height, 30);
    EXPECT_FLOAT_EQ(close->bounds.size.width, 30);
    EXPECT_EQ(texts_in("editor-save"), "Save");
    EXPECT_EQ(texts_in("editor-close"), "");
}

}  // namespace
}  // namespace qm
