/*
 * Turns key presses into stored hotkey texts and checks every stage, from plain functions up to a
 * live form window. The first tests call the naming, outcome and display functions directly and
 * read the names back through the hotkey grammar. HotkeyFieldTest then sends key events to a
 * hidden window and compares the form's value, the core's stored value and the logged writes.
 * Those writes run on the background executor, so a test settles the form before it reads the log
 * or the stored value. The last test builds its own app, so that a key binding competes with the
 * recorder for the same key.
 */
#include "ui/settings/hotkey_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/input/hotkeys/hotkey_text.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/ui/settings/form_window_test_support.h"
#include "ui/app/window_hosts/core_settings_host.h"
#include "ui/settings/settings_form_model.h"
#include "ui/settings/settings_write_queue.h"
#include "uikit/action.h"
#include "uikit/key_names.h"
#include "uikit/keymap.h"

// Declared outside namespace qm, so the code below names the action with its full
// hotkey_recorder_test:: prefix.
QM_UIKIT_ACTIONS(hotkey_recorder_test, DeleteItem)

namespace qm {
namespace {

using Kind = HotkeyKeyOutcome::Kind;

// A text that does not parse is reported but does not stop the test: the caller gets an empty
// keystroke. An ASSERT cannot stand here, because it needs a function that returns void.
uikit::Keystroke hotkey_keystroke(std::string_view text) {
    auto parsed = uikit::parse_keystroke(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(uikit::Keystroke{});
}

// Collects 85 key names (26 letters, 10 digits, 24 function keys, 14 named keys, 11 punctuation
// marks) and takes each through hotkey_key_name and back through lookup_key_name and parse_hotkey.
TEST(HotkeyKeyName, EveryKeyOfTheFrameworkGetsANameTheGrammarReadsBack) {
    std::vector<std::string> ui_keys;
    for (char c = 'a'; c <= 'z'; ++c) {
        // The arguments are a count and a character, so 'a' becomes the one-letter string "a".
        ui_keys.emplace_back(1, c);
    }
    for (char c = '0'; c <= '9'; ++c) {
        ui_keys.emplace_back(1, c);
    }
    // 24 is the last function key with a stored name; the next test expects f25 to have none.
    for (int n = 1; n <= 24; ++n) {
        ui_keys.push_back("f" + std::to_string(n));
    }
    // Kept as a list of its own because the loop below checks these keys in a different way from
    // the others.
    const std::vector<std::string> punctuation = {"'", ",", "-",  ".", "/", ";",
                                                  "=", "[", "\\", "]", "`"};
    for (const char* key : {"up", "down", "left", "right", "home", "end", "pageup", "pagedown",
                            "insert", "delete", "backspace", "tab", "space", "enter"}) {
        ui_keys.emplace_back(key);
    }
    ui_keys.insert(ui_keys.end(), punctuation.begin(), punctuation.end());

    for (const std::string& ui_key : ui_keys) {
        SCOPED_TRACE(ui_key);
        // The UI framework itself names the key this way.
        EXPECT_TRUE(uikit::is_key_name(ui_key));
        const auto name = hotkey_key_name(ui_key);
        // The name is dereferenced from here on, so a missing one ends the whole test and the keys
        // after it are not checked.
        ASSERT_TRUE(name.has_value());
        // The stored name is the grammar's name of that very key: punctuation is shown back as
        // the character the framework named, every other key is the key the grammar reads the
        // framework's name as.
        const auto stored = lookup_key_name(*name);
        ASSERT_TRUE(stored.has_value());
        // For example "`" is stored as Oem3, and the label of Oem3 must be "`" again. "backspace"
        // is stored as Back, a different spelling, so for such keys the two names are compared by
        // the virtual key they resolve to.
        if (std::ranges::find(punctuation, ui_key) != punctuation.end()) {
            EXPECT_EQ(hotkey_display_label(*name), ui_key);
        } else {
            const auto read = lookup_key_name(ui_key);
            ASSERT_TRUE(read.has_value());
            EXPECT_EQ(read->virtual_key, stored->virtual_key);
        }
        // Compared after ASCII lowercasing.
        std::string upper = ui_key;
        // Changes ASCII letters only: "f1" becomes "F1", while digits and punctuation stay as they
        // are and are simply looked up a second time.
        for (char& c : upper) {
            c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        }
        EXPECT_EQ(hotkey_key_name(upper), name);
        // The grammar reads it back alone and after every modifier.
        EXPECT_TRUE(parse_hotkey(*name).has_value());
        // For "`" this parses "Ctrl+Alt+Shift+Win+Oem3". All four modifiers must be set and the
        // virtual key must be the same as without them.
        const auto chord = parse_hotkey("Ctrl+Alt+Shift+Win+" + std::string(*name));
        ASSERT_TRUE(chord.has_value());
        EXPECT_TRUE(chord->ctrl && chord->alt && chord->shift && chord->win);
        EXPECT_EQ(chord->virtual_key, stored->virtual_key);
    }
    // The names the hotkey texts of the settings file spell.
    EXPECT_EQ(hotkey_key_name("`"), "Oem3");
    // A digit is stored with a D in front, so "1" on its own is not the stored spelling.
    EXPECT_EQ(hotkey_key_name("1"), "D1");
    EXPECT_EQ(hotkey_key_name("backspace"), "Back");
    EXPECT_EQ(hotkey_key_name("enter"), "Enter");
}

// The result must be an empty optional, not an empty name. f0, f25 and f01 mark the limits of the
// function keys: numbers 1 to 24, with no leading zero. "ab" and "ä" show that neither two letters
// nor a letter outside ASCII counts as a key.
TEST(HotkeyKeyName, OtherKeysHaveNoStoredName) {
    for (std::string_view key :
         {"escape", "f25", "f35", "f0", "f01", "shift", "control", "alt", "platform", "function",
          "capslock", "numlock", "scrolllock", "printscreen", "pause", "menu", "", "ä", "ab"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(hotkey_key_name(key).has_value());
    }
}

// Feeds single keystrokes to hotkey_key_outcome with no form behind it. In "ctrl-control" the last
// part is the key and the part before it a held modifier, which is how a modifier pressed alone is
// written here.
TEST(HotkeyKeyOutcome, RecordsTheModifiersInTheGrammarsOrder) {
    struct Case {
        std::string_view keystroke;
        // The text is filled for Record alone; Cancel, Clear and Ignore are expected with an empty
        // one.
        HotkeyKeyOutcome outcome;
    };
    const std::vector<Case> cases = {
        {"ctrl-shift-`", {Kind::Record, "Ctrl+Shift+Oem3"}},
        // Whatever the order of pressing, the text is Ctrl, Alt, Shift, Win.
        {"super-alt-1", {Kind::Record, "Alt+Win+D1"}},
        {"shift-super-alt-ctrl-f12", {Kind::Record, "Ctrl+Alt+Shift+Win+F12"}},
        {"a", {Kind::Record, "A"}},
        {"f13", {Kind::Record, "F13"}},
        {"shift-a", {Kind::Record, "Shift+A"}},
        {"super-.", {Kind::Record, "Win+OemPeriod"}},
        // Fn is neither written nor counted as held.
        {"fn-f5", {Kind::Record, "F5"}},
        {"fn-backspace", {Kind::Clear, ""}},
        {"fn-escape", {Kind::Cancel, ""}},
        // Escape, Backspace and Delete alone end the recording.
        {"escape", {Kind::Cancel, ""}},
        {"backspace", {Kind::Clear, ""}},
        {"delete", {Kind::Clear, ""}},
        // With a modifier they are keys like the others, Escape has no name.
        {"shift-backspace", {Kind::Record, "Shift+Back"}},
        {"ctrl-alt-delete", {Kind::Record, "Ctrl+Alt+Delete"}},
        {"ctrl-escape", {Kind::Ignore, ""}},
        // Bare modifiers and keys without a name keep the recording on.
        {"shift", {Kind::Ignore, ""}},
        {"ctrl-control", {Kind::Ignore, ""}},
        {"capslock", {Kind::Ignore, ""}},
        {"f25", {Kind::Ignore, ""}},
        {"ctrl-printscreen", {Kind::Ignore, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keystroke);
        const HotkeyKeyOutcome outcome = hotkey_key_outcome(hotkey_keystroke(c.keystroke));
        EXPECT_EQ(outcome, c.outcome);
        // The other kinds carry no text, so there is nothing for the grammar to read back.
        if (outcome.kind == Kind::Record) {
            // Stored as the grammar's canonical order already.
            EXPECT_EQ(canonical_hotkey_text(outcome.text), canonical_hotkey_text(c.outcome.text));
            EXPECT_TRUE(parse_hotkey(outcome.text).has_value());
        }
    }
}

// Covers the display side. Spaces around the parts are dropped and Win is shown as Super, so " Win
// + OemPlus " reads "Super + =". Part names are matched by case: "ctrl+d1" is shown unchanged,
// although "D1" would be shown as 1. An empty string and a null value both read "Not set".
TEST(HotkeyFieldText, ShowsEachPartByTheCharacterItTypes) {
    struct Case {
        Json value;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"Ctrl+Shift+Oem3", "Ctrl + Shift + `"},
        {"Alt+D1", "Alt + 1"},
        {" Win + OemPlus ", "Super + ="},
        {"Ctrl+OemPipe", "Ctrl + \\"},
        // Aliases and unknown parts show themselves.
        {"Ctrl+Enter", "Ctrl + Enter"},
        {"ctrl+d1", "ctrl + d1"},
        {"Ctrl+Nope", "Ctrl + Nope"},
        {"", "Not set"},
        {nullptr, "Not set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // The second argument tells whether the field is recording, the last one picks the
        // language: 2 gives the English texts, 1 the Chinese ones.
        EXPECT_EQ(hotkey_field_text(Json{{"key", "K"}, {"value", c.value}}, false, 2), c.shown);
    }
    // While recording, the prompt replaces the value, here "A".
    EXPECT_EQ(hotkey_field_text(Json{{"key", "K"}, {"value", "A"}}, true, 2),
              "Press a shortcut (Esc cancels, Backspace clears)");
}

TEST(HotkeyFieldText, ChineseTexts) {
    EXPECT_EQ(hotkey_field_text(Json{{"key", "K"}, {"value", ""}}, false, 1), "未设置");
    // The field has no "value" member at all; the prompt must not depend on one.
    EXPECT_EQ(hotkey_field_text(Json{{"key", "K"}}, true, 1),
              "请按下快捷键（Esc 取消，Backspace 清除）");
}

// The core calls of one form's writes, as its queue made them (on the background executor).
struct HotkeyWriteLog {
    // Guards requests, which the background executor appends to while the test thread reads.
    std::mutex lock;
    std::vector<Json> requests;

    // Returns a copy made under the lock, so the caller can go through it while further writes are
    // logged.
    std::vector<Json> taken() {
        std::lock_guard guard(lock);
        return requests;
    }
};

// Opens the "trigger" form offscreen with a logging step in front of its core writes, and sends
// synthetic keys to the window.
class HotkeyFieldTest : public settings_test::FormWindowFixture {
protected:
    // The hook goes in after open(), which builds a new form and would leave a hook on the former
    // one behind. Loading is over by then, so the log holds just the writes made afterwards.
    void open_trigger() {
        ASSERT_NO_FATAL_FAILURE(open({.config_id = "trigger"}));
        // The log is captured as a shared pointer of its own. A test may then put a new log in
        // log_ while a call of the former form still writes to the old one.
        with_form([log = log_](SettingsForm& form, uikit::Window&, uikit::Context<SettingsForm>&) {
            form.write_queue->update_call = [log](const SettingsHost& host, const Json& request) {
                {
                    // The lock is released before the core is called, so taken() never waits for a
                    // write to finish.
                    std::lock_guard guard(log->lock);
                    log->requests.push_back(request);
                }
                // Passes the request on to the real update, so the stored value changes as it
                // would without the log.
                return core_settings_form_update(host, request);
            };
        });
    }
    // One key press as the window gets it; true when a listener took it.
    bool key(std::string_view keystroke) {
        const auto parsed = uikit::parse_keystroke(keystroke);
        EXPECT_TRUE(parsed.has_value()) << keystroke;
        // The update gives back the result of the dispatch. If the window could not be updated,
        // the key counts as not taken.
        const bool taken =
            window_->any()
                .update(*app_,
                        [&](uikit::Window& w, uikit::App& app) {
                            return w.dispatch_input(uikit::KeyDownEvent{*parsed}, app);
                        })
                .value_or(false);
        // Drawn after the press, so that shows_text and the next key meet the form in its new
        // state.
        draw();
        return taken;
    }
    std::optional<std::string> recording() { return form().recording_key; }

    // Must be set before open_trigger() runs, because the hook copies the pointer at that moment.
    std::shared_ptr<HotkeyWriteLog> log_ = std::make_shared<HotkeyWriteLog>();
};

// Follows one chord from the click to the stored value. The form shows the new value as soon as
// the chord ends the recording; the core's copy is checked after settle().
TEST_F(HotkeyFieldTest, RecordsAChordAndWritesItOnce) {
    ASSERT_NO_FATAL_FAILURE(open_trigger());
    ASSERT_NO_FATAL_FAILURE(click("hotkey-HotkeyClipToggle"));
    EXPECT_EQ(recording(), "HotkeyClipToggle");
    EXPECT_TRUE(shows_text("Press a shortcut (Esc cancels, Backspace clears)"));
    save_picture("hotkey-recording");

    // The modifier goes down first, alone: it is not a chord yet.
    EXPECT_TRUE(key("ctrl-control"));
    // Alt goes down while Ctrl is held. The recorder takes the key, which is why true is expected,
    // but goes on recording.
    EXPECT_TRUE(key("alt-ctrl-alt"));
    EXPECT_TRUE(key("ctrl-alt-d"));
    EXPECT_EQ(recording(), std::nullopt);
    EXPECT_EQ(field_value("HotkeyClipToggle"), "Ctrl+Alt+D");
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(stored_value("HotkeyClipToggle"), "Ctrl+Alt+D");
    const std::vector<Json> requests = log_->taken();
    // Stops the test here if the count is wrong, since the first request is read next.
    ASSERT_EQ(requests.size(), 1U);
    // The request names the form and the one changed key, not the whole form.
    EXPECT_EQ(dump_json_compact(requests[0]),
              R"({"configId":"trigger","values":{"HotkeyClipToggle":"Ctrl+Alt+D"}})");
    EXPECT_TRUE(shows_text("Ctrl + Alt + D"));
    save_picture("hotkey-recorded");
}

// Runs the outcomes through a real form: which keys end the recording, and what reaches the core.
// The cases share one host, so a case starts from the value the one before it stored.
TEST_F(HotkeyFieldTest, KeysEndTheRecordingOrKeepItOn) {
    struct Case {
        std::vector<std::string_view> keys;
        // An empty string differs from none: it means that the field was cleared and the empty
        // text was written. The "delete" case follows "backspace", so it clears a field that is
        // already empty and still expects one request.
        std::optional<std::string> written;  // none: nothing written
        bool still_recording = false;
    };
    const std::vector<Case> cases = {
        {{"escape"}, std::nullopt, false},
        {{"backspace"}, "", false},
        {{"delete"}, "", false},
        {{"shift-backspace"}, "Shift+Back", false},
        {{"shift-shift"}, std::nullopt, true},
        {{"shift-shift", "shift-a"}, "Shift+A", false},
        {{"f25"}, std::nullopt, true},
        {{"ctrl-escape"}, std::nullopt, true},
        {{"ctrl-shift-`"}, "Ctrl+Shift+Oem3", false},
        {{"super-alt-1"}, "Alt+Win+D1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.keys));
        // A new log for each case, made before the form is opened. With a shared one the counts
        // would add up and the second written case would see 2 requests instead of 1.
        log_ = std::make_shared<HotkeyWriteLog>();
        ASSERT_NO_FATAL_FAILURE(open_trigger());
        // Read again in each case because earlier cases have changed the stored value.
        const Json before = field_value("HotkeyFavorToggle");
        ASSERT_NO_FATAL_FAILURE(click("hotkey-HotkeyFavorToggle"));
        for (std::string_view k : c.keys) {
            // While a field records every key is the recorder's.
            EXPECT_TRUE(key(k)) << k;
        }
        EXPECT_EQ(recording().has_value(), c.still_recording);
        // Also needed where nothing is expected: a write still on its way would be missed by the
        // check for an empty log.
        ASSERT_NO_FATAL_FAILURE(settle());
        const std::vector<Json> requests = log_->taken();
        if (c.written) {
            EXPECT_EQ(field_value("HotkeyFavorToggle"), *c.written);
            EXPECT_EQ(stored_value("HotkeyFavorToggle"), *c.written);
            EXPECT_EQ(requests.size(), 1U);
        } else {
            // After a cancel, or while the recording still runs, the form keeps its former value
            // and the core is not called.
            EXPECT_EQ(field_value("HotkeyFavorToggle"), before);
            EXPECT_TRUE(requests.empty());
        }
    }
}

// The second click comes while the first field still records. The recording moves over, the chord
// goes to the second field alone, and the abandoned field causes no write: one request in all.
TEST_F(HotkeyFieldTest, ASecondFieldTakesTheRecordingOver) {
    ASSERT_NO_FATAL_FAILURE(open_trigger());
    const Json first = field_value("HotkeyClipToggle");
    ASSERT_NO_FATAL_FAILURE(click("hotkey-HotkeyClipToggle"));
    ASSERT_NO_FATAL_FAILURE(click("hotkey-HotkeySuperMenu"));
    EXPECT_EQ(recording(), "HotkeySuperMenu");
    EXPECT_TRUE(key("ctrl-f8"));
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(field_value("HotkeySuperMenu"), "Ctrl+F8");
    EXPECT_EQ(field_value("HotkeyClipToggle"), first);
    EXPECT_EQ(log_->taken().size(), 1U);
}

// Ends a recording by moving the focus away, then changes the value behind the form's back to see
// that a refresh still reaches the field.
TEST_F(HotkeyFieldTest, AClickOnAnotherControlEndsTheRecordingAndTheRefreshResumes) {
    ASSERT_NO_FATAL_FAILURE(open_trigger());
    // The next line takes the first entry, so the map must not be empty.
    ASSERT_FALSE(form().choice_states.empty());
    const std::string other = form().choice_states.begin()->first;
    ASSERT_NO_FATAL_FAILURE(click("hotkey-HotkeyClipToggle"));
    ASSERT_TRUE(shows_text("Press a shortcut (Esc cancels, Backspace clears)"));

    // The click moves the keyboard focus to the other field's trigger.
    ASSERT_NO_FATAL_FAILURE(click("choice-trigger-" + other));
    draw();
    EXPECT_EQ(recording(), std::nullopt);
    EXPECT_FALSE(shows_text("Press a shortcut (Esc cancels, Backspace clears)"));
    // Finds the field's own JSON to work out the text it should show when it is not recording, so
    // the test does not depend on the default chord.
    for (const Json& field : form().fields) {
        if (field_key(field) == "HotkeyClipToggle") {
            EXPECT_TRUE(shows_text(hotkey_field_text(field, false, form().language)));
        }
    }

    // A value stored behind the form reaches the field once it no longer records.
    auto stored = update_settings_form(
        host_.core,
        Json{{"configId", "trigger"}, {"values", {{"HotkeyClipToggle", "Ctrl+Shift+F9"}}}});
    ASSERT_TRUE(stored.has_value()) << stored.error().message;
    with_form([](SettingsForm& f, uikit::Window&, uikit::Context<SettingsForm>&) {
        // Only marks the form for a refresh. The new value arrives later, hence the wait on the
        // next step.
        f.refresh_all = true;
    });
    ASSERT_TRUE(wait_until([&] { return field_value("HotkeyClipToggle") == "Ctrl+Shift+F9"; }));
    draw();
    EXPECT_TRUE(shows_text("Ctrl + Shift + F9"));
}

// The lock is set while a field is already recording, the harder case: keys must then pass through
// untaken, and neither a chord nor Backspace may change the value or cause a write.
TEST_F(HotkeyFieldTest, ALockedFormRecordsNothingAndLeavesTheKeysAlone) {
    ASSERT_NO_FATAL_FAILURE(open_trigger());
    const Json before = field_value("HotkeyClipToggle");
    ASSERT_NO_FATAL_FAILURE(click("hotkey-HotkeyClipToggle"));
    with_form([](SettingsForm& form, uikit::Window&, uikit::Context<SettingsForm>& cx) {
        form.locked = true;
        ++form.lock_count;
        cx.notify();
    });
    draw();
    EXPECT_FALSE(key("ctrl-alt-d"));
    EXPECT_FALSE(key("backspace"));
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(field_value("HotkeyClipToggle"), before);
    EXPECT_TRUE(log_->taken().empty());

    // A click on a locked form starts nothing.
    with_form([](SettingsForm& form, uikit::Window&, uikit::Context<SettingsForm>& cx) {
        // Cleared by hand, so that the empty recording key checked after the click shows that the
        // click itself started nothing.
        form.recording_key.reset();
        cx.notify();
    });
    draw();
    ASSERT_NO_FATAL_FAILURE(click("hotkey-HotkeySuperMenu"));
    EXPECT_EQ(recording(), std::nullopt);
}

// Uses open() without the log, since Escape ends each recording and no write is checked. The dark
// case is also the Chinese one, so two pictures cover both themes and both languages.
TEST_F(HotkeyFieldTest, HotkeyBoxesDrawInBothThemesAndLanguages) {
    struct Case {
        bool dark;
        UiLanguageCode language;
        std::string prompt;
    };
    const std::vector<Case> cases = {
        {false, UiLanguageCode::English, "Press a shortcut (Esc cancels, Backspace clears)"},
        {true, UiLanguageCode::Chinese, "请按下快捷键（Esc 取消，Backspace 清除）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prompt);
        ASSERT_NO_FATAL_FAILURE(
            open({.config_id = "trigger", .dark = c.dark, .language = c.language}));
        ASSERT_NO_FATAL_FAILURE(click("hotkey-HotkeySuperMenu"));
        EXPECT_TRUE(shows_text(c.prompt));
        save_picture(std::string("hotkey-fields-") + (c.dark ? "dark" : "light") + "-" +
                     (c.language == UiLanguageCode::English ? "en" : "zh"));
        EXPECT_TRUE(key("escape"));
        EXPECT_FALSE(shows_text(c.prompt));
    }
}

// A root that binds Delete to an action of its own, as the history window does for its items.
struct BoundKeyRoot {
    std::optional<uikit::Entity<SettingsForm>> form;
    // Counts how often the action ran. It is shared with the test, which reads it after the window
    // has taken its own copy.
    std::shared_ptr<int> deletes;

    uikit::AnyElement render(uikit::Window&, uikit::Context<BoundKeyRoot>&) {
        // The key context must be the same text as the one given to the binding in the test below,
        // or Delete would not be bound here.
        uikit::Div root = uikit::div().size_full().key_context("HotkeyBoundRoot");
        root.on_action<hotkey_recorder_test::DeleteItem>(
            [deletes = deletes](const hotkey_recorder_test::DeleteItem&, uikit::Window&,
                                uikit::App&) { ++*deletes; });
        if (form)
            root.child(uikit::AnyView(*form));
        return root;
    }
};

// Cannot use the fixture, whose root has no key context and no action. It builds host, app and
// window itself and presses Delete twice: once with nothing recording, once while a field records.
TEST(HotkeyRecorderKeys, AKeyBoundToAnActionIsRecordedInsteadOfRunningTheAction) {
    const test::ScopedProcessLanguage english(UiLanguageCode::English);
    test::SettingsTestHost host;
    auto tokens = load_design_tokens(assets::design_tokens_document());
    ASSERT_TRUE(tokens.has_value());
    uikit::App app;
    app.actions().add_all<hotkey_recorder_test::DeleteItem>();
    auto binding =
        uikit::KeyBinding::make("delete", hotkey_recorder_test::DeleteItem{}, "HotkeyBoundRoot");
    ASSERT_TRUE(binding.has_value()) << binding.error();
    app.keymap().add_binding(std::move(*binding));

    auto deletes = std::make_shared<int>(0);
    std::optional<uikit::Entity<SettingsForm>> form;
    uikit::WindowOptions options;
    options.centered_size = uikit::Size{640, 900};
    auto opened = app.open_window<BoundKeyRoot>(options, [&](uikit::Window& window, uikit::App& a) {
        // Made inside the window's build callback because the form needs the handle of the window
        // that hosts it.
        form = new_settings_form(a, window.handle(), core_settings_host(host.core), *tokens, false,
                                 std::nullopt);
        return a.make<BoundKeyRoot>([&](uikit::Context<BoundKeyRoot>&) {
            return BoundKeyRoot{form, deletes};
        });
    });
    ASSERT_TRUE(opened.has_value()) << opened.error();
    const uikit::AnyWindowHandle window = opened->any();
    // Runs a function with both the window and the app, which the input, drawing and inspection
    // calls below need.
    const auto in_window = [&](auto&& fn) {
        return window.update(app, [&](uikit::Window& w, uikit::App& a) { return fn(w, a); });
    };
    (void)in_window([&](uikit::Window& w, uikit::App& a) {
        a.update(*form, [&](SettingsForm& f, uikit::Context<SettingsForm>& cx) {
            ASSERT_TRUE(load_settings_form(f, "trigger", w, cx).has_value());
            f.write_queue->update_call = [](const SettingsHost& h, const Json& request) {
                return core_settings_form_update(h, request);
            };
        });
        w.draw(a);
    });
    // Reads the value from the form and not from the core; a field that is not found gives null.
    const auto value = [&] {
        const Json* field = find_form_field(form->read(app), "HotkeyClipToggle");
        return field != nullptr ? field->value("value", Json()) : Json();
    };
    const auto press = [&](std::string_view keystroke) {
        (void)in_window([&](uikit::Window& w, uikit::App& a) {
            (void)w.dispatch_input(uikit::KeyDownEvent{*uikit::parse_keystroke(keystroke)}, a);
            w.draw(a);
        });
    };
    // The bound key runs its action while nothing records.
    press("delete");
    // Proves that the binding works. Without this, a count that stays the same later on would say
    // nothing about the recorder.
    EXPECT_EQ(*deletes, 1);

    std::optional<uikit::Point> box;
    (void)in_window([&](uikit::Window& w, uikit::App&) {
        // Compares the end of the id, so an element whose full id has something in front of the
        // name is found too.
        for (const uikit::InspectedElement& e : w.inspect())
            if (e.id.ends_with("hotkey-HotkeyClipToggle"))
                box = e.bounds.center();
    });
    ASSERT_TRUE(box.has_value());
    (void)in_window([&](uikit::Window& w, uikit::App& a) {
        (void)w.dispatch_input(uikit::MouseMoveEvent{*box, std::nullopt, {}}, a);
        (void)w.dispatch_input(uikit::MouseDownEvent{uikit::MouseButton::Left, *box, {}, 1, false},
                               a);
        (void)w.dispatch_input(uikit::MouseUpEvent{uikit::MouseButton::Left, *box, {}, 1}, a);
        w.draw(a);
    });
    ASSERT_EQ(form->read(app).recording_key, "HotkeyClipToggle");
    // The default must not be empty, or the empty value after Delete would not show that anything
    // was cleared.
    ASSERT_NE(value(), "");

    // While recording, Delete clears the field and the action does not run.
    press("delete");
    // Still 1 from the first press: the recorder got the key before the binding could run its
    // action.
    EXPECT_EQ(*deletes, 1);
    EXPECT_EQ(value(), "");
    EXPECT_EQ(form->read(app).recording_key, std::nullopt);
    // Lets the write that Delete caused finish before the app and the host go out of scope, for at
    // most 10 seconds.
    app.foreground().run_until(
        [&] {
            return !settings_form_saving(form->read(app)) && app.background().jobs_in_flight() == 0;
        },
        std::chrono::seconds(10));
}

}  // namespace
}  // namespace qm
