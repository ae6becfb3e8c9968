#include "core/shell/process_names/process_names.h"

#include <gtest/gtest.h>

#include <string_view>

#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

TEST(ProcessExeName, TrimsAndAddsExeKeepingTheLetterCase) {
    struct Case {
        std::string_view name;
        std::string_view key;
    };
    const Case cases[] = {
        {"notepad", "notepad.exe"},
        {"notepad.exe", "notepad.exe"},
        {"Notepad.EXE", "Notepad.EXE"},
        {"Code.Exe", "Code.Exe"},
        {"\u3000 Code \t", "Code.exe"},        // Unicode white space at both ends
        {"\u00a0tool.exe\u2003", "tool.exe"},  // no-break and em spaces
        {"my app", "my app.exe"},              // inner blanks stay
        {"archive.exe.bak", "archive.exe.bak.exe"},
        {"tool.exe ", "tool.exe"},  // the suffix is tested after trimming
        {".exe", ".exe"},
        {"exe", "exe.exe"},
        {"tool.ex", "tool.ex.exe"},
        {"工具", "工具.exe"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalize_process_exe_name(c.name), c.key) << c.name;
    }
}

TEST(ProcessExeName, BlankNameGivesNoKey) {
    for (const std::string_view name : {"", " ", "\t\r\n", "\u3000\u00a0"}) {
        EXPECT_EQ(normalize_process_exe_name(name), "") << name;
    }
}

// The stored key keeps its ".exe"; the name shown is the program's Linux name.
TEST(ProcessDisplayName, DropsOneExeSuffixInAnyCaseAndTrims) {
    struct Case {
        std::string_view key;
        std::string_view shown;
    };
    const Case cases[] = {
        {"xclip.exe", "xclip"},
        {"thunar.exe", "thunar"},
        {"WINWORD.EXE", "WINWORD"},
        {"a.ExE", "a"},
        {" mousepad.exe\t", "mousepad"},
        {"firefox-bin", "firefox-bin"},  // a name without the suffix stays as it is
        {"app.exe.exe", "app.exe"},      // only the key's one suffix goes
        {"archive.exe.bak", "archive.exe.bak"},
        {".exe", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(process_display_name(c.key), c.shown) << c.key;
    }
}

// An item added by hand is said to be so in the UI language; a program keeps its name.
TEST(ClipSourceDisplayName, AnItemAddedByHandIsSaidSoInTheUiLanguage) {
    struct Case {
        UiLanguageCode language;
        std::string_view source;
        std::string_view shown;
    };
    const Case cases[] = {
        {UiLanguageCode::Chinese, "manual", "手动添加"},
        {UiLanguageCode::English, "manual", "Added by hand"},
        {UiLanguageCode::Chinese, "xterm.exe", "xterm"},
        {UiLanguageCode::English, "manualpages", "manualpages"},
    };
    for (const Case& c : cases) {
        const test::ScopedProcessLanguage speaking(c.language);
        EXPECT_EQ(clip_source_display_name(c.source), c.shown) << c.source;
    }
}

}  // namespace
}  // namespace qm
