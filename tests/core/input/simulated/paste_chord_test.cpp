#include "core/input/simulated/paste_chord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/sim_clipboard.h"
#include "tests/core/input/target/input_test_desktop.h"

namespace qm {
namespace {

using platform::ClipboardEntry;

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
        // Ctrl+V types a literal ^V in urxvt: its default paste is Shift+Insert.
        {"urxvt", "URxvt", "", PasteChord::ShiftInsert},
        {"rxvt-unicode", "", "", PasteChord::ShiftInsert},
        {"urxvtd", "URxvt", "", PasteChord::ShiftInsert},
        // The terminals that typed ^V for Ctrl+V, by executable, and by class where the
        // executable is an interpreter (guake and terminator are Python programs).
        {"kgx", "Kgx", "", PasteChord::CtrlShiftV},
        {"ptyxis", "org.gnome.Ptyxis", "", PasteChord::CtrlShiftV},
        {"terminology", "terminology", "", PasteChord::CtrlShiftV},
        {"sakura", "Sakura", "", PasteChord::CtrlShiftV},
        {"tilda", "Tilda", "", PasteChord::CtrlShiftV},
        {"yakuake", "yakuake", "", PasteChord::CtrlShiftV},
        {"python3.11", "Guake", "", PasteChord::CtrlShiftV},
        {"python3.11", "Terminator", "", PasteChord::CtrlShiftV},
        {"tilix", "Tilix", "", PasteChord::CtrlShiftV},
        {"xfce4-terminal", "Xfce4-terminal", "", PasteChord::CtrlShiftV},
        {"mate-terminal", "Mate-terminal", "", PasteChord::CtrlShiftV},
        {"lxterminal", "Lxterminal", "", PasteChord::CtrlShiftV},
        {"konsole", "konsole", "", PasteChord::CtrlShiftV},
        {"alacritty", "Alacritty", "", PasteChord::CtrlShiftV},
        {"foot", "foot", "", PasteChord::CtrlShiftV},
        {"wezterm-gui", "org.wezfurlong.wezterm", "", PasteChord::CtrlShiftV},
        // A Python program that is no terminal pastes as any other program.
        {"python3.11", "Meld", "", PasteChord::CtrlV},
        // The user's list: separators ASCII and full-width, entries trimmed, ".exe" and case
        // ignored; it wins over the terminal rule.
        {"Emacs", "", "vim; emacs.EXE ", PasteChord::ShiftInsert},
        {"mousepad", "", "a，b；MOUSEPAD", PasteChord::ShiftInsert},
        {"konsole", "", "konsole", PasteChord::ShiftInsert},
        {"kgx", "", "kgx", PasteChord::ShiftInsert},
        {"mousepad", "", "mouse", PasteChord::CtrlV},
        // An unknown program never takes Shift+Insert, not even by its class.
        {"", "XTerm", "", PasteChord::CtrlV},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exe + " / " + c.window_class + " / " + c.list);
        EXPECT_EQ(paste_chord_for_process(c.exe, c.window_class, c.list), c.chord);
    }
}

// A terminal never gets Ctrl+C (its program's interrupt): the terminals that paste with
// Ctrl+Shift+V copy with Ctrl+Shift+C, the xterm-like ones and the programs of the user's list
// copy only by selecting, and a terminal whose executable is unknown is still known by its class.
TEST(PasteChord, CopyChordByApplication) {
    struct Case {
        std::string exe;
        std::string window_class;
        std::string list;
        CopyChord chord;
    };
    const std::vector<Case> cases = {
        {"mousepad", "Mousepad", "", CopyChord::CtrlC},
        {"thunar", "Thunar", "", CopyChord::CtrlC},
        {"", "", "", CopyChord::CtrlC},
        {"xterm", "XTerm", "", CopyChord::None},
        {"xterm", "TrapTerm", "", CopyChord::None},
        {"urxvt", "URxvt", "", CopyChord::None},
        {"", "XTerm", "", CopyChord::None},
        {"gnome-terminal-server", "Gnome-terminal", "", CopyChord::CtrlShiftC},
        {"kgx", "Kgx", "", CopyChord::CtrlShiftC},
        {"ptyxis", "", "", CopyChord::CtrlShiftC},
        {"python3.11", "Guake", "", CopyChord::CtrlShiftC},
        {"", "Terminator", "", CopyChord::CtrlShiftC},
        {"konsole", "konsole", "", CopyChord::CtrlShiftC},
        {"kitty", "kitty", "", CopyChord::CtrlShiftC},
        {"sakura", "Sakura", "", CopyChord::CtrlShiftC},
        {"Emacs", "Emacs", "emacs", CopyChord::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exe + " / " + c.window_class + " / " + c.list);
        EXPECT_EQ(copy_chord_for_process(c.exe, c.window_class, c.list), c.chord);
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

// A stock xterm inserts PRIMARY with Shift+Insert: that chord first makes the paste's write the
// PRIMARY selection, so the leftover selection of another program is not what arrives; the
// clipboard chords leave PRIMARY alone.
class PasteChordSend : public ::testing::Test, protected test::InputDesktopFixture {
protected:
    platform::SimClipboard& clipboard() { return sim.clipboard(); }
    std::uint32_t write(std::string text) {
        return *clipboard().write({{"CF_UNICODETEXT", std::move(text)}}, std::nullopt);
    }
    const std::vector<ClipboardEntry> leftover{{"CF_UNICODETEXT", "leftover"}};
};

TEST_F(PasteChordSend, ShiftInsertOffersThePastesWriteAsPrimaryFirst) {
    EXPECT_TRUE(paste_chord_reads_primary(PasteChord::ShiftInsert));
    clipboard().select_from(kOtherProcess, leftover);
    const std::uint32_t written = write("clip");
    ASSERT_TRUE(send_paste_chord(desktop, PasteChord::ShiftInsert, written));
    EXPECT_EQ(clipboard().primary_entries(),
              (std::vector<ClipboardEntry>{{"CF_UNICODETEXT", "clip"}}));
    EXPECT_EQ(clipboard().primary_owner(),
              (platform::ClipboardOwner{platform::SimDesktop::kOwnProcessId, true}));
    EXPECT_EQ(sent_events().size(), 4u);
    // The sequence number is the clipboard's alone: a guard on the write still holds.
    EXPECT_EQ(clipboard().sequence_number(), written);
}

TEST_F(PasteChordSend, ClipboardChordsLeaveTheSelectionAlone) {
    for (const PasteChord chord : {PasteChord::CtrlV, PasteChord::CtrlShiftV}) {
        EXPECT_FALSE(paste_chord_reads_primary(chord));
        clipboard().select_from(kOtherProcess, leftover);
        ASSERT_TRUE(send_paste_chord(desktop, chord, write("clip")));
        EXPECT_EQ(clipboard().primary_entries(), leftover);
    }
}

TEST_F(PasteChordSend, NoKeyGoesWhenTheClipboardNoLongerHoldsThePastesWrite) {
    struct Case {
        const char* name;
        std::function<std::optional<std::uint32_t>()> arrange;
    };
    const std::vector<Case> cases = {
        {"another program copied after the write",
         [&]() -> std::optional<std::uint32_t> {
             const std::uint32_t written = write("clip");
             clipboard().copy_from(kOtherProcess, {{"CF_UNICODETEXT", "theirs"}});
             return written;
         }},
        {"a newer write of ours",
         [&]() -> std::optional<std::uint32_t> {
             const std::uint32_t written = write("clip");
             write("newer");
             return written;
         }},
        {"no number given, another program owns the clipboard",
         [&]() -> std::optional<std::uint32_t> {
             clipboard().copy_from(kOtherProcess, {{"CF_UNICODETEXT", "theirs"}});
             return std::nullopt;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clipboard().select_from(kOtherProcess, leftover);
        const std::size_t sent_before = sent_events().size();
        const auto sent = send_paste_chord(desktop, PasteChord::ShiftInsert, c.arrange());
        ASSERT_FALSE(sent);
        EXPECT_EQ(sent.error(), kClipboardChangedText);
        EXPECT_EQ(sent_events().size(), sent_before);
        EXPECT_EQ(clipboard().primary_entries(), leftover);
    }
}

}  // namespace
}  // namespace qm
