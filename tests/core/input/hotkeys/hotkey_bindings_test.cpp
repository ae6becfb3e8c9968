/*
 * Builds the list of global-hotkey bindings from settings texts, feeds made-up registration
 * answers back into it, and checks the states, chords and notices that result. The path is
 * build_hotkey_bindings, then parse_hotkey_list for what is to be registered, then
 * apply_hotkey_registration_results for what came back. The five bindings keep a fixed order:
 * clipboard, favorites, quick paste, the Win+V switch, super menu. Registration ids leave out
 * quick paste, so ids 1, 2, 3 and 4 belong to indexes 0, 1, 3 and 4, and the tests use both
 * numberings.
 */
#include "core/input/hotkeys/hotkey_bindings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/config/ui_language/process_ui_language.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

// A blank text switches its command off, so a test passes "" for the commands it wants out of the
// way. A default GlobalHotkeys{} is different: it carries chords of its own, such as Ctrl+` for
// the clipboard and Ctrl+Shift+` for favorites.
GlobalHotkeys hotkeys(std::string clip, std::string favor, std::string quick, std::string super) {
    GlobalHotkeys value;
    value.hotkey_show_clipboard = std::move(clip);
    value.hotkey_favor_toggle = std::move(favor);
    value.hotkey_quick_paste = std::move(quick);
    value.hotkey_super_menu = std::move(super);
    return value;
}

// Keeps index order, so one comparison covers the whole list and also fails if the number of
// bindings changes.
std::vector<HotkeyBindingState> states(const std::vector<HotkeyBinding>& bindings) {
    std::vector<HotkeyBindingState> result;
    for (const HotkeyBinding& binding : bindings) {
        result.push_back(binding.state);
    }
    return result;
}

using enum HotkeyBindingState;

// Every notice a binding can carry is worded in English too, and the form is handed the one of
// the UI language.
TEST(HotkeyBindings, NoticesSpeakTheUiLanguage) {
    // The two flags are the Win+V switch and whether a listener exists. Ctrl+` is given twice, so
    // the favorites binding at index 1 is already a duplicate before any answer arrives.
    std::vector<HotkeyBinding> bindings =
        build_hotkey_bindings(hotkeys("Ctrl+`", "Ctrl+`", "Alt+`", "Super+`"), true, true);
    // Id 1 succeeds; id 3, the Win+V switch at index 3, is refused as taken. Id 2 has no answer
    // because the duplicate at index 1 is not registered at all.
    apply_hotkey_registration_results(bindings, std::vector<HotkeyRegistrationResult>{
                                                    {1, 0}, {3, kHotkeyAlreadyRegisteredError}});
    std::vector<HotkeyBinding> off = build_hotkey_bindings(hotkeys("", "", "", ""), false, false);
    // Appending puts the switched-off notices behind index 4, so the loop covers them while
    // indexes 1 and 3 keep their meaning for the checks at the end.
    bindings.insert(bindings.end(), off.begin(), off.end());
    for (const UiLanguageCode language : {UiLanguageCode::English, UiLanguageCode::Chinese}) {
        // The scope has to surround the hotkey_notice_json call, since the language is chosen
        // there; the bindings were built earlier and hold both wordings.
        const test::ScopedProcessLanguage scope(language);
        for (const HotkeyBinding& binding : bindings) {
            const std::string text = hotkey_notice_json(binding).at("text");
            EXPECT_EQ(text, language == UiLanguageCode::Chinese ? binding.notice
                                                                : binding.notice_english);
            // Works on UTF-8 bytes: CJK characters start with a byte of 0xE3 or more (显 is E6 98
            // BE), while ASCII and continuation bytes lie below it. The cast matters because a
            // signed char would make such bytes negative and the test false.
            const bool has_cjk = std::ranges::any_of(
                text, [](char c) { return static_cast<unsigned char>(c) >= 0xE3; });
            EXPECT_EQ(has_cjk, language == UiLanguageCode::Chinese) << text;
        }
    }
    EXPECT_EQ(bindings[1].notice_english,
              "Favorites panel: the shortcut Ctrl+` is taken by another command and was not "
              "registered.");
    EXPECT_EQ(bindings[3].notice_english,
              "Super+V opens the clipboard: the shortcut Super+V is held by another program and "
              "could not be registered.");
}

TEST(HotkeyBindings, AllBlankGivesFiveSwitchedOffBindings) {
    // The favorites text is a single space, which must count as blank just like the empty text.
    const auto bindings = build_hotkey_bindings(hotkeys("", " ", "", ""), false, true);
    ASSERT_EQ(bindings.size(), 5u);
    EXPECT_EQ(states(bindings), (std::vector{Off, Off, Off, Off, Off}));
    // Names and notices are matched by position, so a reordering of the bindings fails here first.
    const std::vector<std::string> names = {"HotkeyClipToggle", "HotkeyFavorToggle",
                                            "HotkeyQuickPaste", "UseWinVShortcut",
                                            "HotkeySuperMenu"};
    const std::vector<std::string> notices = {
        "显示/隐藏剪贴板窗口 全局快捷键已禁用。", "收藏面板 全局快捷键已禁用。",
        "便捷粘贴全局快捷键已禁用。", "Super+V 打开剪贴板已关闭。", "超级菜单 全局快捷键已禁用。"};
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        EXPECT_EQ(bindings[i].setting_name, names[i]);
        EXPECT_EQ(bindings[i].notice, notices[i]);
        EXPECT_TRUE(bindings[i].hotkey.empty());
    }
    // The listener flag is true here, so the list is empty because the bindings are off and not
    // for lack of a listener.
    EXPECT_TRUE(parse_hotkey_list(bindings).empty());
}

TEST(HotkeyBindings, FirstBindingWinsACollision) {
    // The two texts differ in case and in the key's name, but both reduce to Ctrl+Shift+Oem3, so
    // the collision is found on the canonical form. The lower index wins: 0 stays Active and 4
    // gets the warning.
    const auto bindings = build_hotkey_bindings(
        hotkeys("Ctrl+Shift+Oem3", "", "", "ctrl+shift+backquote"), false, true);
    EXPECT_EQ(states(bindings), (std::vector{Active, Off, Off, Off, Warning}));
    EXPECT_EQ(bindings[0].hotkey, "Ctrl+Shift+Oem3");
    EXPECT_EQ(bindings[0].notice, "显示/隐藏剪贴板窗口 快捷键已注册为 Ctrl+Shift+`。");
    // The loser keeps its chord, which its notice quotes; it is the Warning state that keeps it
    // out of the registration list.
    EXPECT_EQ(bindings[4].hotkey, "Ctrl+Shift+Oem3");
    EXPECT_EQ(bindings[4].notice, "超级菜单 快捷键 Ctrl+Shift+` 与其他命令重复，未注册。");
    // 0x6 is the Ctrl and Shift bits together (2 + 4) and 0xC0 is the code of Oem3. Only id 1 is
    // left, as id 4 lost the collision.
    EXPECT_EQ(parse_hotkey_list(bindings), (std::vector<HotkeyRegistration>{{1, 0x6, 0xC0}}));
}

TEST(HotkeyBindings, QuickPasteDuplicateTurnsTheTriggerOff) {
    const auto bindings = build_hotkey_bindings(hotkeys("Alt+Oem3", "", "alt+`", ""), false, true);
    EXPECT_EQ(bindings[2].state, Warning);
    EXPECT_EQ(bindings[2].notice, "便捷粘贴快捷键 Alt+` 与其他命令重复，未启用。");

    // The third argument is false, yet the binding is Active: quick paste is not among the chords
    // handed over for registration.
    const auto enabled = build_hotkey_bindings(hotkeys("", "", "Alt+Oem3", ""), false, false);
    EXPECT_EQ(enabled[2].state, Active) << "the quick-paste binding does not need the listener";
    EXPECT_EQ(enabled[2].notice,
              "便捷粘贴已启用（按住 Alt 连按 ` 切换，按 1/2 选操作，D 删除，E 粘贴并回车，Q "
              "连续粘贴，松开 Alt 粘贴）。");
}

TEST(HotkeyBindings, WinVSwitchTakesWinVBeforeTheSuperMenu) {
    // The switch sits at index 3 and the super menu at 4, so the usual first-wins rule gives the
    // chord to the switch. The stored text says Win+V while the notice says Super+V.
    const auto bindings = build_hotkey_bindings(hotkeys("", "", "", "Win+V"), true, true);
    EXPECT_EQ(bindings[3].state, Active);
    EXPECT_EQ(bindings[3].hotkey, "Win+V");
    EXPECT_EQ(bindings[3].notice, "Super+V 打开剪贴板 快捷键已注册为 Super+V。");
    EXPECT_EQ(bindings[4].state, Warning);
}

TEST(HotkeyBindings, NoListenerMarksRegisteredBindings) {
    // With default settings and the switch off, the bindings that need registering (0, 1 and 4)
    // fall to Warning, quick paste stays Active and the switch is simply Off.
    const auto bindings = build_hotkey_bindings(GlobalHotkeys{}, false, false);
    EXPECT_EQ(states(bindings), (std::vector{Warning, Warning, Active, Off, Warning}));
    EXPECT_EQ(bindings[1].notice, "收藏面板 快捷键 Ctrl+Shift+` 注册失败：监听器未初始化。");
    EXPECT_TRUE(parse_hotkey_list(bindings).empty());
}

TEST(HotkeyBindings, RegistrationsCarryModifierBitsAndNoRepeatForTheSuperMenu) {
    const auto bindings = build_hotkey_bindings(
        hotkeys("Ctrl+Oem3", "Ctrl+Shift+Oem3", "Alt+Oem3", "Win+Alt+F2"), true, true);
    // Four entries come from five active bindings, because quick paste at index 2 gets no id. Id 3
    // is Win+V (0x56 is V) and id 4 ends in F2 (0x70 + 1). The no-repeat bit appears on id 4
    // alone.
    const std::vector<HotkeyRegistration> expected = {
        {1, kHotkeyModControl, 0xC0},
        {2, kHotkeyModControl | kHotkeyModShift, 0xC0},
        {3, kHotkeyModWin, 0x56},
        {4, kHotkeyModWin | kHotkeyModAlt | kHotkeyModNoRepeat, 0x71},
    };
    EXPECT_EQ(parse_hotkey_list(bindings), expected);
}

TEST(HotkeyBindings, FoldsRegistrationAnswers) {
    auto bindings = build_hotkey_bindings(GlobalHotkeys{}, true, true);
    // Covers success, a chord already taken and another error code; id 4 is left out on purpose of
    // the check on missing answers. Index 2 must stay Active, since no id stands for it.
    const std::vector<HotkeyRegistrationResult> answers = {
        {1, 0}, {2, kHotkeyAlreadyRegisteredError}, {3, 5}};
    apply_hotkey_registration_results(bindings, answers);
    EXPECT_EQ(states(bindings), (std::vector{Active, Warning, Active, Warning, Warning}));
    EXPECT_EQ(bindings[0].notice, "显示/隐藏剪贴板窗口 快捷键已注册为 Ctrl+`。");
    EXPECT_EQ(bindings[1].notice, "收藏面板 快捷键 Ctrl+Shift+` 已被其他程序占用，注册失败。");
    EXPECT_EQ(bindings[3].notice, "Super+V 打开剪贴板 快捷键 Super+V 注册失败（Win32=5）。");
    EXPECT_EQ(bindings[4].notice, "超级菜单 快捷键 Super+` 注册未确认：未收到注册结果。");
}

TEST(HotkeyBindings, ChordTheKeyboardCannotTypeSaysSo) {
    auto bindings = build_hotkey_bindings(GlobalHotkeys{}, true, true);
    // This error code has its own wording, where an unknown one such as 5 is quoted by number.
    const std::vector<HotkeyRegistrationResult> answers = {
        {1, kHotkeyKeyNotOnKeyboardError}, {2, 0}, {3, 0}, {4, 0}};
    apply_hotkey_registration_results(bindings, answers);
    EXPECT_EQ(states(bindings), (std::vector{Warning, Active, Active, Active, Active}));
    EXPECT_EQ(bindings[0].notice,
              "显示/隐藏剪贴板窗口 快捷键 Ctrl+` 注册失败：当前键盘布局没有这个按键。");
}

TEST(HotkeyBindings, EmptyAnswerLeavesEveryRegisteredBindingUnconfirmed) {
    auto bindings = build_hotkey_bindings(GlobalHotkeys{}, false, true);
    // A missing answer counts as a failure and not as success, so indexes 0, 1 and 4 turn to
    // Warning. Quick paste and the switched-off binding were not waiting for an answer and keep
    // their states.
    apply_hotkey_registration_results(bindings, {});
    EXPECT_EQ(states(bindings), (std::vector{Warning, Warning, Active, Off, Warning}));
    EXPECT_EQ(bindings[0].notice, "显示/隐藏剪贴板窗口 快捷键 Ctrl+` 注册未确认：未收到注册结果。");
}

TEST(HotkeyBindings, SettingsChangedComparesCanonicalTextsPerForm) {
    // Clipboard and super menu change in spelling only (Win+Oem3 and Win+tilde are one chord);
    // favorites and quick paste really change.
    const GlobalHotkeys before = hotkeys("ctrl+a", "Ctrl+B", "Alt+Oem3", "Win+Oem3");
    GlobalHotkeys after = hotkeys("Ctrl+A", "Ctrl+C", "Ctrl+Oem3", "Win+tilde");
    // The two flags are the Win+V switch before and after. The last argument names the form and
    // limits the answer: "trigger" leaves out the changed quick-paste text, which "quickPaste"
    // alone reports below.
    EXPECT_EQ(hotkey_settings_changed(before, after, false, true, "trigger"),
              (std::vector<std::string>{"HotkeyFavorToggle", "UseWinVShortcut"}));
    EXPECT_EQ(hotkey_settings_changed(before, after, true, true, "hotkeys"),
              (std::vector<std::string>{"HotkeyFavorToggle"}));
    EXPECT_EQ(hotkey_settings_changed(before, after, false, true, "quickPaste"),
              (std::vector<std::string>{"HotkeyQuickPaste"}));
    EXPECT_TRUE(hotkey_settings_changed(before, after, false, true, "clip").empty());
    // Two texts that do not parse count as unchanged.
    EXPECT_TRUE(hotkey_settings_changed(hotkeys("Ctrl+Option+A", "", "", ""),
                                        hotkeys("nonsense", "", "", ""), false, false, "trigger")
                    .empty());
}

TEST(HotkeyBindings, ChangeNoticesOrderChangedWarningsFirst) {
    auto bindings = build_hotkey_bindings(GlobalHotkeys{}, false, true);
    // Leaves index 0 Active and indexes 1 and 4 as warnings. The switch is off, so id 3 does not
    // occur.
    apply_hotkey_registration_results(
        bindings,
        std::vector<HotkeyRegistrationResult>{{1, 0}, {2, kHotkeyAlreadyRegisteredError}, {4, 7}});

    // Nothing changed: the existing warnings alone give no notice.
    EXPECT_TRUE(hotkey_change_notices(bindings, {}).empty());

    // The first name is in lower case: names are matched without regard to case, and the notice
    // still carries the binding's own spelling in fieldKey.
    const std::vector<std::string> changed = {"hotkeysupermenu", "HotkeyClipToggle"};
    const auto notices = hotkey_change_notices(bindings, changed);
    // The order is changed warnings, then changed successes, then warnings on unchanged bindings:
    // super menu, clipboard, favorites. Unchanged bindings without a warning give nothing.
    ASSERT_EQ(notices.size(), 3u);
    // Comparing the dumped text also pins the order of the JSON keys.
    EXPECT_EQ(
        notices[0].dump(),
        R"({"level":"warning","text":"Super menu: the shortcut Super+` could not be registered (error 7).","fieldKey":"HotkeySuperMenu"})");
    {
        const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
        EXPECT_EQ(
            hotkey_change_notices(bindings, changed)[0].dump(),
            R"({"level":"warning","text":"超级菜单 快捷键 Super+` 注册失败（Win32=7）。","fieldKey":"HotkeySuperMenu"})");
    }
    EXPECT_EQ(notices[1]["fieldKey"], "HotkeyClipToggle");
    EXPECT_EQ(notices[1]["level"], "info");
    EXPECT_EQ(notices[2]["fieldKey"], "HotkeyFavorToggle");
    EXPECT_EQ(notices[2]["level"], "warning");

    EXPECT_TRUE(hotkey_change_notices({}, changed).empty());
}

}  // namespace
}  // namespace qm
