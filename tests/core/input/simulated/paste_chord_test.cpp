#include "core/input/simulated/paste_chord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

TEST(PasteChord, ByApplication) {
    struct Case {
        std::string exe;
        std::string window_class;
        std::string list;
        PasteChord chord;
    };
    const std::vector<Case> cases = {
        {"gedit", "Gedit", "", PasteChord::CtrlV},
        {"xterm", "XTerm", "", PasteChord::ShiftInsert},
        {"uxterm", "", "", PasteChord::ShiftInsert},
        {"launcher-wrapper", "UXTerm", "", PasteChord::ShiftInsert},
        {"gnome-terminal-server", "Gnome-terminal", "", PasteChord::CtrlShiftV},
        {"kitty", "kitty", "", PasteChord::CtrlShiftV},
        {"urxvt", "URxvt", "", PasteChord::CtrlV},
        // The user's list: separators ASCII and full-width, entries trimmed, ".exe" and case
        // ignored; it wins over the terminal rule.
        {"Emacs", "", "vim; emacs.EXE ", PasteChord::ShiftInsert},
        {"mousepad", "", "a，b；MOUSEPAD", PasteChord::ShiftInsert},
        {"konsole", "", "konsole", PasteChord::ShiftInsert},
        {"mousepad", "", "mouse", PasteChord::CtrlV},
        // An unknown program never takes Shift+Insert, not even by its class.
        {"", "XTerm", "", PasteChord::CtrlV},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exe + " / " + c.window_class + " / " + c.list);
        EXPECT_EQ(paste_chord_for_process(c.exe, c.window_class, c.list), c.chord);
    }
}

TEST(PasteChord, DelayByApplication) {
    struct Case {
        std::int32_t configured;
        std::string exe;
        std::uint32_t delay;
    };
    const std::vector<Case> cases = {
        {50, "gedit", 50},       {0, "gedit", 0},      {-1, "gedit", 50},   {50, "WeChat", 100},
        {50, "wechat.exe", 100}, {300, "wechat", 300}, {-5, "wechat", 100}, {50, "wechat2", 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exe + " " + std::to_string(c.configured));
        EXPECT_EQ(paste_delay_for_process(c.configured, c.exe), c.delay);
    }
}

}  // namespace
}  // namespace qm
