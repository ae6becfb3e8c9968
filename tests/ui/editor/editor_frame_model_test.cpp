// The frame's enabled controls, its save status and the kind it shows.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/config/ui_language/process_ui_language.h"
#include "tests/support/scoped_ui_language.h"
#include "ui/editor/model/editor_frame_model.h"

namespace qm {
namespace {

// Runs tables of inputs through the frame's model functions without opening a window: the kind a
// detail shows as, the controls a state enables, and the status word, dot and text. The flag and
// status tables spell a state as a string of names, which frame_state turns into an
// EditorFrameState, so the same string also labels a failure. The status wording is checked in
// English and in Chinese, with the process language held by a scoped object.
TEST(EditorFrameKind, AFavoriteFolderShowsAsTheFolderKindOnlyForFavorites) {
    // This detail is used in two rows: under a favorite it gives "FavoriteClipItem", under history
    // its own "TextClipItem". The flag has to be the boolean true; the string "true" leaves the
    // kind as it is.
    const Json folder{{"kind", "TextClipItem"}, {"isFolder", true}};
    const struct {
        const char* what;
        // No detail and an empty object are separate inputs, and both give an empty kind.
        std::optional<Json> detail;
        bool favorite;
        std::string kind;
    } cases[] = {
        {"favorite folder", folder, true, "FavoriteClipItem"},
        {"same detail as history", folder, false, "TextClipItem"},
        {"isFolder not a boolean", Json{{"kind", "LinkClipItem"}, {"isFolder", "true"}}, true,
         "LinkClipItem"},
        {"isFolder false", Json{{"kind", "LinkClipItem"}, {"isFolder", false}}, true,
         "LinkClipItem"},
        {"kind not a string", Json{{"kind", 7}}, false, ""},
        {"no kind", Json::object(), true, ""},
        {"detail not an object", Json::array({1}), true, ""},
        {"no detail", std::nullopt, false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(editor_frame_kind(c.detail, c.favorite), c.kind) << c.what;
}

// The state row of a table: only the flags named are set.
EditorFrameState frame_state(std::string_view flags) {
    EditorFrameState s;
    // A substring search, so order and separators don't matter, but no flag name may be part of
    // another. "item dirty" sets has_item and dirty, and an empty string sets nothing.
    const auto has = [&](std::string_view name) {
        return flags.find(name) != std::string_view::npos;
    };
    s.has_item = has("item");
    s.loading = has("loading");
    s.saving = has("saving");
    s.closing = has("closing");
    s.composing = has("composing");
    s.rich_error = has("rich");
    s.dirty = has("dirty");
    s.has_notice = has("notice");
    s.is_favorite = has("favorite");
    return s;
}

// Save needs an item with unsaved changes and goes off while loading or saving. Saving also dims
// Cancel but leaves Close alone. Composing or closing turns off all four. A rich error does the
// same, except that a favorite keeps Cancel until it is saving: "item dirty rich favorite" gives
// false, false, false, true.
TEST(EditorFrameFlagsTable, DimsWhatCannotActInEachState) {
    const struct {
        const char* state;
        bool tabs, save, close, cancel;
    } cases[] = {
        {"", false, false, true, true},
        {"loading", false, false, true, true},
        {"item", true, false, true, true},
        {"item dirty", true, true, true, true},
        {"item dirty saving", true, false, true, false},
        {"item dirty composing", false, false, false, false},
        {"item dirty closing", false, false, false, false},
        {"item dirty rich", false, false, false, false},
        {"item dirty rich favorite", false, false, false, true},
        {"item dirty rich favorite saving", false, false, false, false},
        {"item dirty loading", false, false, true, true},
        {"item dirty notice", true, true, true, true},
    };
    for (const auto& c : cases) {
        const EditorFrameFlags flags = editor_frame_flags(frame_state(c.state));
        EXPECT_EQ(flags.tabs_enabled, c.tabs) << c.state;
        EXPECT_EQ(flags.save_enabled, c.save) << c.state;
        EXPECT_EQ(flags.close_enabled, c.close) << c.state;
        EXPECT_EQ(flags.cancel_enabled, c.cancel) << c.state;
    }
}

// For the word, loading beats saving, saving beats a notice and a notice beats unsaved changes.
// The dot takes no account of saving: "item saving notice" reads Saving with the error dot, "item
// saving dirty" reads Saving with the accent dot.
TEST(EditorFrameStatus, TheWordTakesTheFirstRuleThatAppliesAndTheDotItsOwn) {
    const struct {
        const char* state;
        EditorStatusWord word;
        EditorStatusDot dot;
        const char* english;
        const char* chinese;
    } cases[] = {
        {"item", EditorStatusWord::Saved, EditorStatusDot::Muted, "Saved", "已保存"},
        {"item dirty", EditorStatusWord::Unsaved, EditorStatusDot::Accent, "Unsaved", "未保存"},
        {"item dirty notice", EditorStatusWord::NeedsAttention, EditorStatusDot::Error,
         "Needs attention", "需处理"},
        {"item saving notice", EditorStatusWord::Saving, EditorStatusDot::Error, "Saving…",
         "保存中…"},
        {"item saving dirty", EditorStatusWord::Saving, EditorStatusDot::Accent, "Saving…",
         "保存中…"},
        {"loading saving", EditorStatusWord::Loading, EditorStatusDot::Muted, "Loading…",
         "加载中…"},
        {"", EditorStatusWord::Saved, EditorStatusDot::Muted, "Saved", "已保存"},
    };
    for (const auto& c : cases) {
        const EditorFrameState state = frame_state(c.state);
        EXPECT_EQ(editor_status_word(state), c.word) << c.state;
        EXPECT_EQ(editor_status_dot(state), c.dot) << c.state;
        {
            // editor_status_text receives the word alone, so the language has to come from the
            // process-wide setting. Separate blocks end the English scope before the Chinese one
            // starts.
            test::ScopedProcessLanguage english(UiLanguageCode::English);
            EXPECT_EQ(editor_status_text(c.word), c.english) << c.state;
        }
        {
            test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
            EXPECT_EQ(editor_status_text(c.word), c.chinese) << c.state;
        }
    }
}

}  // namespace
}  // namespace qm
