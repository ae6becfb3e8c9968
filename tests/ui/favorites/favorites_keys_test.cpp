#include "ui/favorites/favorites_keys.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "uikit/keystroke.h"

namespace qm {
namespace {

using KeyAction = FavoritesKeyAction;
using ClickThen = FavoriteRowClickDecision::Then;
using namespace std::chrono_literals;

uikit::KeyDownEvent key_event(const std::string& text, bool held = false) {
    auto keystroke = uikit::parse_keystroke(text);
    EXPECT_TRUE(keystroke) << text;
    return uikit::KeyDownEvent{keystroke ? *keystroke : uikit::Keystroke{}, held};
}

// The page's own focus, nothing open, no drag.
FavoritesKeyState keys_on_view() {
    FavoritesKeyState state;
    state.view_focused = true;
    return state;
}

FavoritesKeyState keys_on_search() {
    FavoritesKeyState state;
    state.search_focused = true;
    return state;
}

struct KeyCase {
    const char* name;
    const char* keys;
    bool held;
    FavoritesKeyState state;
    KeyAction action;
};

void expect_key_cases(const std::vector<KeyCase>& cases) {
    for (const KeyCase& c : cases)
        EXPECT_EQ(decide_favorites_key(key_event(c.keys, c.held), c.state), c.action) << c.name;
}

TEST(FavoritesKeys, PlainKeysOnTheView) {
    expect_key_cases({
        {"up", "up", false, keys_on_view(), KeyAction::CursorUp},
        {"down", "down", false, keys_on_view(), KeyAction::CursorDown},
        {"held down keeps moving", "down", true, keys_on_view(), KeyAction::CursorDown},
        {"home", "home", false, keys_on_view(), KeyAction::CursorFirst},
        {"end", "end", false, keys_on_view(), KeyAction::CursorLast},
        {"left", "left", false, keys_on_view(), KeyAction::StepLeft},
        {"right", "right", false, keys_on_view(), KeyAction::StepRight},
        {"enter", "enter", false, keys_on_view(), KeyAction::PasteCurrent},
        {"held enter pastes once", "enter", true, keys_on_view(), KeyAction::NotHandled},
        {"delete", "delete", false, keys_on_view(), KeyAction::DeleteCurrent},
        {"held delete", "delete", true, keys_on_view(), KeyAction::NotHandled},
        {"escape hides the window", "escape", false, keys_on_view(), KeyAction::HideWindow},
        {"other keys go on", "a", false, keys_on_view(), KeyAction::NotHandled},
        {"page down goes on", "pagedown", false, keys_on_view(), KeyAction::NotHandled},
        {"space goes on", "space", false, keys_on_view(), KeyAction::NotHandled},
    });
}

TEST(FavoritesKeys, ModifiedKeys) {
    FavoritesKeyState undo = keys_on_view();
    undo.undo_available = true;
    FavoritesKeyState searched = keys_on_view();
    searched.search_has_text = true;
    expect_key_cases({
        {"ctrl-a selects the search text", "ctrl-a", false, searched, KeyAction::SelectSearchText},
        {"ctrl-a without a search", "ctrl-a", false, keys_on_view(), KeyAction::NotHandled},
        {"held ctrl-a", "ctrl-a", true, searched, KeyAction::NotHandled},
        {"ctrl-c copies", "ctrl-c", false, keys_on_view(), KeyAction::CopyCurrent},
        {"held ctrl-c", "ctrl-c", true, keys_on_view(), KeyAction::NotHandled},
        {"ctrl-shift-c: other modifiers are not examined", "ctrl-shift-c", false, keys_on_view(),
         KeyAction::CopyCurrent},
        {"ctrl-f focuses the search", "ctrl-f", false, keys_on_view(), KeyAction::FocusSearch},
        {"held ctrl-f", "ctrl-f", true, keys_on_view(), KeyAction::NotHandled},
        {"ctrl-z undoes the drag", "ctrl-z", false, undo, KeyAction::UndoDrag},
        {"held ctrl-z undoes again", "ctrl-z", true, undo, KeyAction::UndoDrag},
        {"ctrl-z without an undoable drag", "ctrl-z", false, keys_on_view(), KeyAction::NotHandled},
        {"ctrl-v", "ctrl-v", false, keys_on_view(), KeyAction::NotHandled},
        {"ctrl-up", "ctrl-up", false, keys_on_view(), KeyAction::NotHandled},
        {"shift-down", "shift-down", false, keys_on_view(), KeyAction::NotHandled},
        {"alt-enter", "alt-enter", false, keys_on_view(), KeyAction::NotHandled},
        {"super-escape", "super-escape", false, keys_on_view(), KeyAction::NotHandled},
        {"fn-delete", "fn-delete", false, keys_on_view(), KeyAction::NotHandled},
        {"alt-c is no copy", "alt-c", false, keys_on_view(), KeyAction::NotHandled},
    });
}

TEST(FavoritesKeys, TabLeavesThePageFromTheViewOrTheSearch) {
    FavoritesKeyState composing = keys_on_search();
    composing.search_composing = true;
    FavoritesKeyState elsewhere;  // the focus is neither on the view nor in its search
    expect_key_cases({
        {"tab on the view", "tab", false, keys_on_view(), KeyAction::EmitTab},
        {"shift-tab behaves like tab", "shift-tab", false, keys_on_view(), KeyAction::EmitTab},
        {"tab in the search", "tab", false, keys_on_search(), KeyAction::EmitTab},
        {"tab while composing", "tab", false, composing, KeyAction::NotHandled},
        {"held tab", "tab", true, keys_on_view(), KeyAction::NotHandled},
        {"ctrl-tab", "ctrl-tab", false, keys_on_view(), KeyAction::NotHandled},
        {"ctrl-tab in the search", "ctrl-tab", false, keys_on_search(), KeyAction::NotHandled},
        {"tab with the focus elsewhere", "tab", false, elsewhere, KeyAction::NotHandled},
    });
}

TEST(FavoritesKeys, TheSearchInputKeepsItsKeys) {
    expect_key_cases({
        {"up", "up", false, keys_on_search(), KeyAction::NotHandled},
        {"enter", "enter", false, keys_on_search(), KeyAction::NotHandled},
        {"ctrl-c", "ctrl-c", false, keys_on_search(), KeyAction::NotHandled},
        {"escape", "escape", false, keys_on_search(), KeyAction::NotHandled},
        {"delete", "delete", false, keys_on_search(), KeyAction::NotHandled},
    });
}

TEST(FavoritesKeys, DragDialogAndListSettingsComeFirst) {
    FavoritesKeyState dragging = keys_on_view();
    dragging.drag_active = true;
    FavoritesKeyState dialog = dragging;
    dialog.dialog_open = true;
    FavoritesKeyState dialog_only = keys_on_view();
    dialog_only.dialog_open = true;
    FavoritesKeyState settings = keys_on_view();
    settings.list_settings_open = true;
    FavoritesKeyState search_drag = keys_on_search();
    search_drag.drag_active = true;
    expect_key_cases({
        {"escape during a drag cancels it", "escape", false, dragging, KeyAction::CancelDrag},
        {"also under a dialog", "escape", false, dialog, KeyAction::CancelDrag},
        {"also from the search", "escape", false, search_drag, KeyAction::CancelDrag},
        {"other keys during a drag", "down", false, dragging, KeyAction::CursorDown},
        {"dialog: escape is the dialog's", "escape", false, dialog_only, KeyAction::NotHandled},
        {"dialog: enter", "enter", false, dialog_only, KeyAction::NotHandled},
        {"dialog: tab", "tab", false, dialog_only, KeyAction::NotHandled},
        {"dialog: ctrl-c", "ctrl-c", false, dialog_only, KeyAction::NotHandled},
        {"list settings: escape closes them", "escape", false, settings,
         KeyAction::CloseListSettings},
        {"list settings: held escape", "escape", true, settings, KeyAction::NotHandled},
        {"list settings: down", "down", false, settings, KeyAction::NotHandled},
        {"list settings: tab", "tab", false, settings, KeyAction::NotHandled},
    });
}

TEST(FavoritesKeys, EscapeAfterACancelledDragHidesTheWindow) {
    FavoritesKeyState state = keys_on_view();
    state.drag_active = true;
    EXPECT_EQ(decide_favorites_key(key_event("escape"), state), KeyAction::CancelDrag);
    state.drag_active = false;  // the cancel ended the gesture
    EXPECT_EQ(decide_favorites_key(key_event("escape"), state), KeyAction::HideWindow);
}

// ----- Row clicks

const FavoritesClock::time_point kClickNow = FavoritesClock::time_point() + 1h;

FavoriteRowClick clicked_item_row() {
    FavoriteRowClick click;
    click.index = 2;
    click.favorite_id = "item-1";
    click.rows_generation = 7;
    return click;
}

FavoriteRowClickState idle_click_state(std::int32_t mode, std::size_t clicks = 1) {
    FavoriteRowClickState state;
    state.click_count = clicks;
    state.now = kClickNow;
    state.page_active = true;
    state.rows_generation = 7;
    state.current_id = "item-1";
    state.execute_mode = mode;
    return state;
}

TEST(FavoriteRowClick, ItemRowsFollowTheExecuteMode) {
    struct Case {
        std::int32_t mode;
        std::size_t clicks;
        bool keyboard;
        ClickThen then;
    };
    const std::vector<Case> cases{
        {1, 1, false, ClickThen::Paste},   {1, 2, false, ClickThen::Nothing},
        {1, 1, true, ClickThen::Paste},    {2, 1, false, ClickThen::Copy},
        {2, 2, false, ClickThen::Paste},   {2, 3, false, ClickThen::Paste},
        {2, 1, true, ClickThen::Copy},     {3, 1, false, ClickThen::Nothing},
        {3, 2, false, ClickThen::Paste},   {3, 1, true, ClickThen::Nothing},
        {0, 1, false, ClickThen::Nothing}, {4, 2, false, ClickThen::Nothing},
        {2, 2, true, ClickThen::Copy},  // a keyboard activation counts as one click
    };
    for (const Case& c : cases) {
        FavoriteRowClickState state = idle_click_state(c.mode, c.clicks);
        state.keyboard = c.keyboard;
        EXPECT_EQ(decide_favorite_row_click(clicked_item_row(), state),
                  (FavoriteRowClickDecision{true, true, c.then}))
            << "mode " << c.mode << " clicks " << c.clicks << " keyboard " << c.keyboard;
    }
}

TEST(FavoriteRowClick, FolderRowsOpenInListsAndToggleInTrees) {
    FavoriteRowClick folder = clicked_item_row();
    folder.is_folder = true;
    folder.expandable = true;
    struct Case {
        std::uint8_t layout;
        bool expandable;
        ClickThen then;
    };
    for (const Case& c :
         {Case{0, true, ClickThen::OpenFolder}, Case{3, true, ClickThen::OpenFolder},
          Case{1, true, ClickThen::ToggleExpansion}, Case{2, true, ClickThen::ToggleExpansion},
          Case{1, false, ClickThen::Nothing}}) {
        FavoriteRowClick click = folder;
        click.expandable = c.expandable;
        FavoriteRowClickState state = idle_click_state(3);
        state.layout = c.layout;
        EXPECT_EQ(decide_favorite_row_click(click, state),
                  (FavoriteRowClickDecision{true, true, c.then}))
            << "layout " << int(c.layout);
    }
}

TEST(FavoriteRowClick, StaleOrBlockedClicksAreDroppedWhole) {
    struct Case {
        const char* name;
        void (*change)(FavoriteRowClickState&);
    };
    const std::vector<Case> cases{
        {"a drag in progress", [](FavoriteRowClickState& s) { s.drag_active = true; }},
        {"150 ms after a drag ended",
         [](FavoriteRowClickState& s) { s.click_blocked_until = kClickNow + 50ms; }},
        {"page hidden", [](FavoriteRowClickState& s) { s.page_active = false; }},
        {"a command runs", [](FavoriteRowClickState& s) { s.busy = true; }},
        {"a dialog is open", [](FavoriteRowClickState& s) { s.dialog_open = true; }},
        {"a menu is open", [](FavoriteRowClickState& s) { s.menu_open = true; }},
        {"drawn before a reload", [](FavoriteRowClickState& s) { s.rows_generation = 8; }},
        {"another row at the index", [](FavoriteRowClickState& s) { s.current_id = "item-2"; }},
        {"the index is past the rows", [](FavoriteRowClickState& s) { s.current_id.reset(); }},
    };
    for (const Case& c : cases) {
        FavoriteRowClickState state = idle_click_state(1);
        c.change(state);
        EXPECT_EQ(decide_favorite_row_click(clicked_item_row(), state), FavoriteRowClickDecision{})
            << c.name;
    }
}

TEST(FavoriteRowClick, TheSuppressionWindowEndsAtItsDeadline) {
    FavoriteRowClickState state = idle_click_state(1);
    state.click_blocked_until = kClickNow;
    EXPECT_EQ(decide_favorite_row_click(clicked_item_row(), state).then, ClickThen::Paste);
    state.click_blocked_until = kClickNow + 1ms;
    EXPECT_EQ(decide_favorite_row_click(clicked_item_row(), state).then, ClickThen::Nothing);
}

TEST(FavoriteRowClick, TreeRowsAreCheckedByPath) {
    FavoriteRowClick click = clicked_item_row();
    click.path = {"f1", "item-1"};
    FavoriteRowClickState state = idle_click_state(1);
    state.layout = 1;
    state.current_path = {"f1", "item-1"};
    EXPECT_EQ(decide_favorite_row_click(click, state).then, ClickThen::Paste);
    // The same favorite under another folder now stands at that index.
    state.current_path = {"f2", "item-1"};
    EXPECT_EQ(decide_favorite_row_click(click, state), FavoriteRowClickDecision{});
}

TEST(FavoriteRowClick, ModifierClicksOnlyEndTheHover) {
    for (const char* name : {"control", "shift", "alt", "platform", "function"}) {
        FavoriteRowClickState state = idle_click_state(1);
        uikit::Modifiers& m = state.modifiers;
        const std::string which = name;
        m.control = which == "control";
        m.shift = which == "shift";
        m.alt = which == "alt";
        m.platform = which == "platform";
        m.function = which == "function";
        EXPECT_EQ(decide_favorite_row_click(clicked_item_row(), state),
                  (FavoriteRowClickDecision{true, false, ClickThen::Nothing}))
            << name;
        // A keyboard activation is no mouse click: its modifiers do not matter.
        state.keyboard = true;
        EXPECT_EQ(decide_favorite_row_click(clicked_item_row(), state).then, ClickThen::Paste)
            << name;
    }
}

TEST(FavoritesMouseDown, PressesCloseTheListSettingsOrFocusTheView) {
    EXPECT_EQ(decide_favorites_mouse_down(false, false, false), FavoritesMouseDownDecision{});
    EXPECT_EQ(decide_favorites_mouse_down(true, true, true),
              (FavoritesMouseDownDecision{true, false, false}));
    EXPECT_EQ(decide_favorites_mouse_down(true, false, true),
              (FavoritesMouseDownDecision{true, true, false}));
    EXPECT_EQ(decide_favorites_mouse_down(true, false, false),
              (FavoritesMouseDownDecision{true, false, true}));
}

TEST(FavoritesMissingReference, RemovalNeedsAParentAndAnIdleView) {
    EXPECT_EQ(decide_missing_reference_removal(false, "folder-a", "gone-1"),
              (MissingReferenceRemoval{"folder-a", "gone-1"}));
    EXPECT_EQ(decide_missing_reference_removal(true, "folder-a", "gone-1"), std::nullopt);
    EXPECT_EQ(decide_missing_reference_removal(false, "", "gone-1"), std::nullopt);
}

}  // namespace
}  // namespace qm
