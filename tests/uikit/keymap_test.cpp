// Keystrokes, key names, key contexts and predicates, actions and the keymap's precedence.
#include <Qt>

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/util/expected.h"
#include "uikit/action.h"
#include "uikit/key_context.h"
#include "uikit/key_names.h"
#include "uikit/keymap.h"
#include "uikit/keystroke.h"

namespace qm::uikit {
namespace {

// Each list declares empty action types in the namespace given first, and that namespace becomes
// part of the name: "clip_preview::Next". The tests only name, compare, build and bind these
// actions; nothing here carries them out.
QM_UIKIT_ACTIONS(clip_preview, FocusSearch, Next, Previous, First, Last, RangeNext, RangePrevious,
                 RangeFirst, RangeLast, Close, Paste, Copy, Delete, Pin)
QM_UIKIT_ACTIONS(clip_search_input, MoveLeft, SelectAll, SelectToStart, SelectToEnd, Home, End)
QM_UIKIT_ACTIONS(test_actions, ChordDone, Global)

// An action with data, built from a keymap's JSON value.
struct ScrollBy : ActionBase<ScrollBy> {
    // The registry builds the action under this name, so keymaps must spell it exactly like this.
    static constexpr std::string_view kActionName = "test_actions::ScrollBy";
    int lines = 0;
    // Comparing through the `Action` base ends up here, so two scroll actions are equal only when
    // their line counts are.
    bool operator==(const ScrollBy&) const = default;

    // The registry calls this with the value from the keymap entry and puts the action's name in
    // front of the error text.
    static Expected<ScrollBy, std::string> from_json(const Json& data) {
        // Strings, fractions and a missing value are turned away here, before `get` is asked for
        // an `int`.
        if (!data.is_number_integer())
            return std::unexpected(std::string("lines must be an integer"));
        ScrollBy action;
        action.lines = data.get<int>();
        return action;
    }
};

// Builds modifiers from letters in any order: "cs" is control and shift. Letters that stand for no
// modifier are ignored.
Modifiers mods(std::string_view letters) {
    Modifiers m;
    for (char c : letters) {
        // Or-ing keeps what earlier letters have set. A plain assignment would clear control again
        // when the "s" of "cs" is read.
        m.control |= c == 'c';
        m.alt |= c == 'a';
        m.shift |= c == 's';
        m.platform |= c == 'p';
        m.function |= c == 'f';
    }
    return m;
}

// A key press as the window would report it: the modifiers held, the unshifted key name and, where
// the key produced one, the character typed. Shift and the key "=" give the character "+".
Keystroke typed(std::string_view modifier_letters, std::string key,
                std::optional<std::string> key_char = std::nullopt) {
    return Keystroke{mods(modifier_letters), std::move(key), std::move(key_char)};
}

// Builds a focus path from the outermost context to the focused one, an order on which the depth
// rules depend.
std::vector<KeyContext> path(std::vector<std::string_view> texts) {
    std::vector<KeyContext> contexts;
    for (std::string_view text : texts) {
        auto context = KeyContext::parse(text);
        EXPECT_TRUE(context.has_value()) << text;
        // A text that does not parse fails the test but still adds an empty context, so the levels
        // after it keep their depth.
        contexts.push_back(context.value_or(KeyContext()));
    }
    return contexts;
}

// ---- keystrokes ----

TEST(Keystroke, ParsesModifiersAndKeys) {
    struct Case {
        std::string_view text;
        std::string_view modifiers;
        std::string_view key;
        std::string_view canonical;
    };
    // Modifiers may come in any order and by several names, but print as ctrl, alt, shift, super,
    // fn. A dash is both separator and key: in "ctrl--" the first one ends the modifier and the
    // second is the key. A modifier name on its own, such as "shift", is the key itself.
    const Case cases[] = {
        {"ctrl-shift-home", "cs", "home", "ctrl-shift-home"},
        {"shift-ctrl-home", "cs", "home", "ctrl-shift-home"},
        {"alt-`", "a", "`", "alt-`"},
        {"shift-=", "s", "=", "shift-="},
        {"f24", "", "f24", "f24"},
        {"f1", "", "f1", "f1"},
        {"-", "", "-", "-"},
        {"ctrl--", "c", "-", "ctrl--"},
        {"ctrl-alt-shift-super-fn-a", "caspf", "a", "ctrl-alt-shift-super-fn-a"},
        {"control-platform-x", "cp", "x", "ctrl-super-x"},
        {"pagedown", "", "pagedown", "pagedown"},
        {"\\", "", "\\", "\\"},
        {"ctrl-[", "c", "[", "ctrl-["},
        {"shift", "", "shift", "shift"},
        {"ß", "", "ß", "ß"},
    };
    for (const Case& c : cases) {
        auto parsed = parse_keystroke(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error();
        EXPECT_EQ(parsed->modifiers, mods(c.modifiers)) << c.text;
        EXPECT_EQ(parsed->key, c.key) << c.text;
        // A parsed binding has no typed character; that part comes with real key presses.
        EXPECT_FALSE(parsed->key_char.has_value());
        EXPECT_EQ(keystroke_text(*parsed), c.canonical) << c.text;
        // Text written from a keystroke must read back as the same keystroke, so that saved or
        // displayed bindings can be parsed again.
        EXPECT_EQ(parse_keystroke(keystroke_text(*parsed)), parsed) << c.text;
    }
}

TEST(Keystroke, RejectsBadTextWithAClearMessage) {
    struct Case {
        std::string_view text;
        std::string_view message_part;
    };
    // Aliases count as one modifier: "cmd" and "win" both mean the platform key, so the second is
    // a repeat, and the message quotes it as the user wrote it. Function keys are checked as whole
    // names: "f0", "f36" and "f25x" are refused although "f25" is a key.
    const Case cases[] = {
        {"", "empty keystroke"},
        {"ctrl-", "has no key"},
        {"ctl-a", "unknown modifier \"ctl\""},
        {"ctrl-ctrl-a", "modifier \"ctrl\" is given twice"},
        {"cmd-win-q", "modifier \"win\" is given twice"},
        {"ctrl-foo", "unknown key \"foo\""},
        {"ctrl-A", "key names are lower case"},
        {"f25x", "unknown key"},
        {"f0", "unknown key"},
        {"f36", "unknown key"},
        {"--a", "empty modifier"},
        {"ctrl a", "white space"},
    };
    for (const Case& c : cases) {
        auto parsed = parse_keystroke(c.text);
        ASSERT_FALSE(parsed.has_value()) << c.text;
        // Only the telling part of each message is compared, so the wording around it can change
        // without breaking the test.
        EXPECT_NE(parsed.error().find(c.message_part), std::string::npos)
            << c.text << " -> " << parsed.error();
    }
}

TEST(Keystroke, ParsesSequencesSeparatedBySingleSpaces) {
    auto sequence = parse_keystrokes("ctrl-k ctrl-c");
    ASSERT_TRUE(sequence.has_value());
    ASSERT_EQ(sequence->size(), 2u);
    EXPECT_EQ(keystrokes_text(*sequence), "ctrl-k ctrl-c");
    // Spaces are strict separators. A double, leading or trailing one leaves an empty keystroke
    // between or beside the others, and that is an error, as is an empty sequence.
    EXPECT_FALSE(parse_keystrokes("ctrl-k  ctrl-c").has_value());
    EXPECT_FALSE(parse_keystrokes(" a").has_value());
    EXPECT_FALSE(parse_keystrokes("a ").has_value());
    EXPECT_FALSE(parse_keystrokes("").has_value());
}

TEST(Keystroke, MatchesBindingsAgainstTypedKeys) {
    struct Case {
        std::string_view binding;
        Keystroke typed;
        bool matches;
    };
    // A binding matches when modifiers and key agree, or when its key is the character typed;
    // shift then counts as used up by that character. For "ctrl-?" the press is ctrl and shift
    // with "/", typing "?": the character agrees and ctrl is what remains, so it matches. Plain
    // "?" fails because ctrl is left over, and "a" fails because shift-a types "A".
    const Case cases[] = {
        {"shift-=", typed("s", "=", "+"), true},
        {"=", typed("s", "=", "+"), false},  // shift is part of the keystroke
        {"shift-=", typed("", "=", "="), false},
        {"+", typed("s", "=", "+"), true},  // a shifted character bound as itself
        {"ctrl-?", typed("cs", "/", "?"), true},
        {"?", typed("cs", "/", "?"), false},  // ctrl is still required to match
        {"a", typed("s", "a", "A"), false},
        {"ctrl-a", typed("c", "a"), true},
        {"ctrl-a", typed("ca", "a"), false},
        {"shift", typed("s", "shift"), false},  // shift pressed alone reports shift held
        {"shift-shift", typed("s", "shift"), true},
    };
    for (const Case& c : cases) {
        auto binding = parse_keystroke(c.binding);
        ASSERT_TRUE(binding.has_value()) << c.binding;
        EXPECT_EQ(keystroke_matches(*binding, c.typed), c.matches)
            << c.binding << " vs " << keystroke_text(c.typed);
    }
}

// ---- key names ----

TEST(KeyNames, NamesTheUnshiftedKeyFromQtKeyCodes) {
    struct Case {
        int qt_key;
        std::string_view text;
        std::string_view name;
    };
    // Qt reports the shifted symbol, so the table leads back to the key it sits on in the US
    // layout: "+" to "=", "!" to "1". Both enter keys share one name, and a back-tab is the tab
    // key. A code outside the table falls back on the lower-case form of the text, and without
    // text the name is empty.
    const Case cases[] = {
        {Qt::Key_A, "a", "a"},
        {Qt::Key_Z, "Z", "z"},
        {Qt::Key_1, "1", "1"},
        {Qt::Key_Exclam, "!", "1"},
        {Qt::Key_ParenRight, ")", "0"},
        {Qt::Key_Plus, "+", "="},
        {Qt::Key_Equal, "=", "="},
        {Qt::Key_Underscore, "_", "-"},
        {Qt::Key_AsciiTilde, "~", "`"},
        {Qt::Key_QuoteLeft, "`", "`"},
        {Qt::Key_BraceLeft, "{", "["},
        {Qt::Key_Bar, "|", "\\"},
        {Qt::Key_Colon, ":", ";"},
        {Qt::Key_QuoteDbl, "\"", "'"},
        {Qt::Key_Less, "<", ","},
        {Qt::Key_Greater, ">", "."},
        {Qt::Key_Question, "?", "/"},
        {Qt::Key_Return, "\r", "enter"},
        {Qt::Key_Enter, "\r", "enter"},
        {Qt::Key_Escape, "\x1b", "escape"},
        {Qt::Key_Tab, "\t", "tab"},
        {Qt::Key_Backtab, "", "tab"},
        {Qt::Key_Backspace, "\b", "backspace"},
        {Qt::Key_Delete, "", "delete"},
        {Qt::Key_Insert, "", "insert"},
        {Qt::Key_Home, "", "home"},
        {Qt::Key_End, "", "end"},
        {Qt::Key_PageUp, "", "pageup"},
        {Qt::Key_PageDown, "", "pagedown"},
        {Qt::Key_Left, "", "left"},
        {Qt::Key_Right, "", "right"},
        {Qt::Key_Up, "", "up"},
        {Qt::Key_Down, "", "down"},
        {Qt::Key_Space, " ", "space"},
        {Qt::Key_F1, "", "f1"},
        {Qt::Key_F24, "", "f24"},
        {Qt::Key_F25, "", "f25"},
        {Qt::Key_Shift, "", "shift"},
        {Qt::Key_Control, "", "control"},
        {Qt::Key_Alt, "", "alt"},
        {Qt::Key_Meta, "", "platform"},
        {Qt::Key_Super_L, "", "platform"},
        {Qt::Key_CapsLock, "", "capslock"},
        {Qt::Key_Adiaeresis, "Ä", "ä"},
        {Qt::Key_unknown, "é", "é"},
        {Qt::Key_unknown, "", ""},
    };
    for (const Case& c : cases) {
        // With zero for the two middle arguments, the name has to come from the Qt key code and
        // the text.
        const std::string name = key_name_from_qt(c.qt_key, 0, 0, c.text);
        EXPECT_EQ(name, c.name) << std::hex << c.qt_key;
        // An empty name means that the key cannot be named, so there is nothing to bind. Any other
        // name must be accepted by the keystroke parser, or a binding for the key could not be
        // written.
        if (!name.empty()) {
            EXPECT_TRUE(is_key_name(name)) << name;
            EXPECT_TRUE(parse_keystroke("ctrl-" + name).has_value()) << name;
        }
    }
}

TEST(KeyNames, ModifierOnlyKeysAreRecognisable) {
    // These are names of keys, not the modifier spellings of a keystroke: the control key is
    // "control", while its modifier prints as "ctrl".
    for (std::string_view name : {"shift", "control", "alt", "platform", "function", "capslock"})
        EXPECT_TRUE(is_modifier_key_name(name)) << name;
    // Lock and level keys such as "numlock" and "altgr" are not counted as modifiers, though
    // "capslock" is.
    for (std::string_view name : {"a", "enter", "f1", "altgr", "numlock"})
        EXPECT_FALSE(is_modifier_key_name(name)) << name;
}

TEST(KeyNames, OffscreenResolverFallsBackToTheQtTable) {
    // Under the offscreen platform there is no X keyboard to ask, so the resolver goes by Qt's key
    // code alone and must still turn "+" into "=".
    KeyNameResolver resolver;
    EXPECT_FALSE(resolver.uses_xkb());
    EXPECT_EQ(resolver.key_name(Qt::Key_Plus, 21, '+', "+"), "=");
}

// X keycodes are evdev codes + 8: KEY_EQUAL 13, KEY_1 2, KEY_A 30, KEY_GRAVE 41, KEY_Y 21,
// KEY_MINUS 12, KEY_KP1 79, KEY_LEFTSHIFT 42, KEY_F24 194, KEY_ENTER 28, KEY_LEFTMETA 125.
TEST(KeyNames, XkbLevelZeroNamesTheUnshiftedKeyOfTheLayout) {
    // `for_layout` loads a named layout without a display, which makes the results independent of
    // the keyboard of the machine that runs the tests.
    auto us = KeyNameResolver::for_layout("us");
    ASSERT_NE(us, nullptr);
    ASSERT_TRUE(us->uses_xkb());
    struct Case {
        std::uint32_t keycode;
        int qt_key;  // what Qt reports with shift held (or Num Lock on for the keypad)
        std::string_view name;
    };
    // Each row gives the shifted Qt code together with the keycode, and the keycode decides.
    // Keycode 21 is 13 + 8, the "=" key, so the name is "=" although Qt says plus. Keycode 87 is
    // 79 + 8, keypad 1, and is named like the digit.
    const Case us_cases[] = {
        {21, Qt::Key_Plus, "="},
        {10, Qt::Key_Exclam, "1"},
        {38, Qt::Key_A, "a"},
        {49, Qt::Key_AsciiTilde, "`"},
        {50, Qt::Key_Shift, "shift"},
        {87, Qt::Key_1, "1"},
        {202, Qt::Key_F24, "f24"},
        {36, Qt::Key_Return, "enter"},
        {133, Qt::Key_Meta, "platform"},
    };
    for (const Case& c : us_cases)
        EXPECT_EQ(us->key_name(c.qt_key, c.keycode, 0, ""), c.name) << c.keycode;

    // A second layout group is chosen by bits 13-14 of the event state.
    auto us_de = KeyNameResolver::for_layout("us,de");
    ASSERT_NE(us_de, nullptr);
    // Keycode 29 is 21 + 8, the same physical key in all three of its uses: "y" in the first group
    // and "z" in the second, because German keyboards swap the two letters.
    EXPECT_EQ(us_de->key_name(Qt::Key_Y, 29, 0, "y", 0), "y");
    EXPECT_EQ(us_de->key_name(Qt::Key_Z, 29, 0, "z", 1u << 13), "z");
    // The lowest state bit is shift. It must not affect the name: the key that types "?" here is
    // still called "ß".
    EXPECT_EQ(us_de->key_name(Qt::Key_Question, 20, 0, "?", (1u << 13) | 1u), "ß");
    // An unknown layout gives a null pointer, so callers have to check before use.
    EXPECT_EQ(KeyNameResolver::for_layout("no-such-layout-xx"), nullptr);
}

// Keys without a character of their own (dead keys, media keys) are named by their keysym; a
// keystroke of such a key must print to text that parses back, or it could never be bound.
TEST(KeyNames, EveryResolvedNameRoundTripsThroughKeystrokeText) {
    auto de = KeyNameResolver::for_layout("de");
    ASSERT_NE(de, nullptr);
    // KEY_GRAVE 41 is a dead circumflex on a German layout, KEY_PLAYPAUSE 164 a media key.
    for (std::uint32_t keycode : {49u, 21u, 172u, 38u, 20u}) {
        // With no Qt key and no text, the name can come from the keycode and the layout alone.
        const std::string name = de->key_name(0, keycode, 0, "");
        ASSERT_FALSE(name.empty()) << keycode;
        EXPECT_TRUE(is_key_name(name)) << name;
        // Two modifiers are added so that the round trip also covers a key name placed behind
        // dashes, as in "ctrl-shift-dead_circumflex".
        const Keystroke typed{Modifiers{.control = true, .shift = true}, name, std::nullopt};
        const auto parsed = parse_keystroke(keystroke_text(typed));
        ASSERT_TRUE(parsed.has_value()) << parsed.error();
        EXPECT_EQ(*parsed, typed);
    }
    EXPECT_EQ(de->key_name(0, 49, 0, ""), "dead_circumflex");
    // Only names the resolver gives are accepted: aliases, typos and upper case are refused.
    for (std::string_view bad :
         {"return", "entr", "dead_circumflexx", "Dead_circumflex", "kp_1", "f36"}) {
        EXPECT_FALSE(is_key_name(bad)) << bad;
    }
    EXPECT_FALSE(is_key_name("\xc2\xa0"));  // no-break space names nothing visible
    // The resolver and `is_key_name` must agree: the name refused above is not handed out here
    // either, and the key stays unnamed.
    EXPECT_EQ(key_name_from_qt(Qt::Key_nobreakspace, 0, 0, "\xc2\xa0"), "");
}

// ---- key contexts and predicates ----

TEST(KeyContext, ParsesIdentifiersAndPairs) {
    // Two spaces in a row are accepted between entries, unlike in key sequences, and quotes allow
    // a space inside a value.
    auto context = KeyContext::parse("ClipPreview mode=full  Editor kind='a b'");
    ASSERT_TRUE(context.has_value()) << context.error();
    EXPECT_TRUE(context->contains("ClipPreview"));
    EXPECT_TRUE(context->contains("Editor"));
    EXPECT_TRUE(context->contains("mode"));  // a key counts as present
    // A value is not an identifier, so a predicate "full" does not hold merely because mode has
    // that value.
    EXPECT_FALSE(context->contains("full"));
    EXPECT_EQ(context->get("mode"), "full");
    EXPECT_EQ(context->get("kind"), "a b");
    // An identifier without a value is present but has nothing to return, so `get` cannot be used
    // to test for presence.
    EXPECT_EQ(context->get("Editor"), std::nullopt);
    EXPECT_EQ(KeyContext::parse(context->text()), context);

    // In turn: a key without value, a second equals sign, a character not allowed in a name, an
    // unclosed quote and a value without key.
    for (std::string_view bad : {"a=", "a=b=c", "a b!", "x='open", "=v"}) {
        auto parsed = KeyContext::parse(bad);
        EXPECT_FALSE(parsed.has_value()) << bad;
    }
    // Empty text is a valid context with nothing in it, not an error.
    EXPECT_TRUE(KeyContext::parse("")->empty());
}

TEST(KeyBindingContextPredicate, EvaluatesAgainstTheContextPath) {
    struct Case {
        std::string_view predicate;
        std::vector<std::string_view> path;
        bool holds;
    };
    // A name holds when any level of the path has it, so a window's bindings also work inside its
    // children, and "!" asks that no level has it. In "A > B" the A must sit on a level above B,
    // though others may lie between. A key that is absent differs from every value, so "mode !=
    // full" holds for a plain "P".
    const Case cases[] = {
        {"ClipPreview", {"ClipPreview"}, true},
        {"ClipPreview", {"ClipPreview", "ClipSearchInput"}, true},
        {"ClipPreview", {"Other"}, false},
        {"ClipPreview && !ClipSearchInput", {"ClipPreview"}, true},
        {"ClipPreview && !ClipSearchInput", {"ClipPreview", "List"}, true},
        {"ClipPreview && !ClipSearchInput", {"ClipPreview", "ClipSearchInput"}, false},
        {"ClipPreview && !ClipSearchInput", {"ClipSearchInput"}, false},
        {"!A", {}, true},
        {"A", {}, false},
        {"A || B && C", {"A"}, true},  // && binds tighter than ||
        {"(A || B) && C", {"A"}, false},
        {"(A || B) && C", {"B", "C"}, true},
        {"mode == full", {"P mode=full"}, true},
        {"mode == full", {"P mode=full", "Q mode=compact"}, false},  // innermost value counts
        {"mode == full", {"P"}, false},
        {"mode != full", {"P"}, true},
        {"mode != full", {"P mode=compact"}, true},
        {"mode != full", {"P mode=full"}, false},
        {"mode == 'two words'", {"P mode='two words'"}, true},
        {"A > B", {"A", "B"}, true},
        {"A > B", {"A", "X", "B"}, true},
        {"A > B", {"B", "A"}, false},
        {"A > B", {"A B"}, false},           // needs two levels
        {"A > B && C", {"A", "B C"}, true},  // > is the loosest operator
        {"A > B && C", {"A", "B"}, false},
        {"A > B > C", {"A", "B", "C"}, true},
        {"A > B > C", {"B", "A", "C"}, false},
        {"!(A > B)", {"B", "A"}, true},
    };
    for (const Case& c : cases) {
        auto predicate = KeyBindingContextPredicate::parse(c.predicate);
        ASSERT_TRUE(predicate.has_value()) << c.predicate << ": " << predicate.error();
        const auto contexts = path(c.path);
        EXPECT_EQ(predicate->eval(contexts), c.holds) << c.predicate;
        // Printing and parsing again gives the same predicate.
        auto reparsed = KeyBindingContextPredicate::parse(predicate->text());
        ASSERT_TRUE(reparsed.has_value()) << predicate->text();
        EXPECT_EQ(*reparsed, *predicate) << predicate->text();
    }
}

TEST(KeyBindingContextPredicate, PrintsCanonicalText) {
    struct Case {
        std::string_view in;
        std::string_view out;
    };
    // Brackets are printed where the tree needs them. "b && c" inside "||" binds tighter anyway
    // and loses its pair. In "a && (b && c)" they stay, because without them the text would be
    // read from the left as "(a && b) && c", a different tree.
    const Case cases[] = {
        {"ClipPreview&&!ClipSearchInput", "ClipPreview && !ClipSearchInput"},
        {"(a)", "a"},
        {"a || (b && c)", "a || b && c"},
        {"(a || b) && c", "(a || b) && c"},
        {"a && (b && c)", "a && (b && c)"},
        {"!(a || b)", "!(a || b)"},
        {"a == b", "a == b"},
        {"a > (b > c)", "a > (b > c)"},
    };
    for (const Case& c : cases) {
        auto predicate = KeyBindingContextPredicate::parse(c.in);
        ASSERT_TRUE(predicate.has_value()) << c.in;
        EXPECT_EQ(predicate->text(), c.out);
    }
}

TEST(KeyBindingContextPredicate, RejectsMalformedPredicates) {
    // Operators must be complete: a single "=", "&" or a stray third "|" is an error and not a
    // guess at what was meant. Two names side by side need an operator as well.
    for (std::string_view bad : {"", "&&", "a &&", "(a", "a)", "a b", "!", "a ==", "a = b", "a & b",
                                 "a ||| b", "> a", "a == 'x"}) {
        auto predicate = KeyBindingContextPredicate::parse(bad);
        ASSERT_FALSE(predicate.has_value()) << bad;
        EXPECT_NE(predicate.error().find("invalid key context predicate"), std::string::npos);
    }
}

TEST(KeyBindingContextPredicate, DepthIsTheLevelFromWhichItHoldsToTheLeaf) {
    struct Case {
        std::string_view predicate;
        std::vector<std::string_view> path;
        std::optional<std::size_t> depth;
    };
    // Depth is the number of levels, counted from the outside, from which the predicate holds and
    // goes on holding down to the focused one. "ClipPreview && !ClipSearchInput" holds at level 1,
    // but inside the search input it fails at level 2 and so has no depth. "!X" holds from the
    // first level, which gives 1, and an empty path gives 0. The keymap ranks bindings by this
    // number.
    const Case cases[] = {
        {"ClipPreview", {"ClipPreview", "ClipSearchInput"}, 1},
        {"ClipSearchInput", {"ClipPreview", "ClipSearchInput"}, 2},
        {"ClipPreview && ClipSearchInput", {"ClipPreview", "ClipSearchInput"}, 2},
        {"ClipPreview && !ClipSearchInput", {"ClipPreview", "List"}, 1},
        {"ClipPreview && !ClipSearchInput", {"ClipPreview", "ClipSearchInput"}, std::nullopt},
        {"A > B", {"A", "B", "C"}, 2},
        {"!X", {"A", "B"}, 1},
        {"!X", {}, 0},
    };
    for (const Case& c : cases) {
        auto predicate = KeyBindingContextPredicate::parse(c.predicate);
        ASSERT_TRUE(predicate.has_value());
        EXPECT_EQ(predicate->depth_of(path(c.path)), c.depth) << c.predicate;
    }
}

// ---- actions ----

TEST(Action, MacroDeclaresNamedEmptyActions) {
    const clip_search_input::MoveLeft move_left;
    const clip_preview::Next next;
    EXPECT_EQ(move_left.name(), "clip_search_input::MoveLeft");
    EXPECT_EQ(next.name(), "clip_preview::Next");
    EXPECT_EQ(test_actions::Global::kActionName, "test_actions::Global");

    // Seen through the base class, actions of different types are unequal and empty actions of one
    // type are equal.
    const Action& a = move_left;
    EXPECT_TRUE(a == clip_search_input::MoveLeft{});
    EXPECT_FALSE(a == clip_search_input::SelectAll{});
    EXPECT_FALSE(a == next);
    // The clone keeps the concrete type, so name, comparison and cast work on it as on the
    // original.
    auto clone = a.boxed_clone();
    EXPECT_TRUE(*clone == a);
    EXPECT_EQ(clone->name(), "clip_search_input::MoveLeft");
    EXPECT_NE(action_cast<clip_search_input::MoveLeft>(*clone), nullptr);
    // A cast to another action type gives a null pointer and does not throw.
    EXPECT_EQ(action_cast<clip_search_input::SelectAll>(*clone), nullptr);
}

TEST(Action, ActionsWithDataCompareTheirData) {
    ScrollBy one;
    one.lines = 1;
    ScrollBy two;
    two.lines = 2;
    const Action& a = one;
    EXPECT_FALSE(a == two);
    EXPECT_TRUE(a == *one.boxed_clone());
    ASSERT_NE(action_cast<ScrollBy>(*two.boxed_clone()), nullptr);
    // The cast points into the temporary clone, which lives until the end of the full expression.
    // The pointer must therefore be used at once and not stored.
    EXPECT_EQ(action_cast<ScrollBy>(*two.boxed_clone())->lines, 2);
}

TEST(ActionRegistry, BuildsActionsByName) {
    ActionRegistry registry;
    registry.add_all<clip_preview::Next, clip_preview::Close, ScrollBy>();
    EXPECT_TRUE(registry.contains("clip_preview::Next"));
    // Names come back sorted and not in the order they were added: Close stands before Next.
    EXPECT_EQ(registry.names(),
              (std::vector<std::string>{"clip_preview::Close", "clip_preview::Next",
                                        "test_actions::ScrollBy"}));

    auto next = registry.build("clip_preview::Next");
    ASSERT_TRUE(next.has_value());
    EXPECT_TRUE(**next == clip_preview::Next{});
    // An empty action ignores the JSON value of a keymap entry.
    auto with_value = registry.build("clip_preview::Next", Json{{"count", 3}});
    ASSERT_TRUE(with_value.has_value());
    EXPECT_TRUE(**with_value == **next);

    // The JSON value goes to `from_json`, whereas the empty actions above accept and ignore it.
    auto scroll = registry.build("test_actions::ScrollBy", Json(5));
    ASSERT_TRUE(scroll.has_value());
    EXPECT_EQ(action_cast<ScrollBy>(**scroll)->lines, 5);
    auto bad_scroll = registry.build("test_actions::ScrollBy", Json("x"));
    ASSERT_FALSE(bad_scroll.has_value());
    // The registry's own text comes first and the message of `from_json` after the colon, so the
    // user sees both the action and the reason.
    EXPECT_EQ(bad_scroll.error(),
              "cannot build action \"test_actions::ScrollBy\": lines must be an integer");

    auto unknown = registry.build("clip_preview::Nope");
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error(), "unknown action \"clip_preview::Nope\"");
}

// ---- keymap ----

KeyBinding bind(std::string_view keys, const Action& action,
                std::optional<std::string_view> context = std::nullopt) {
    // Without a context the binding applies everywhere at depth 0, below any binding whose context
    // matches a level of the path.
    auto binding = KeyBinding::make(keys, action, context);
    EXPECT_TRUE(binding.has_value()) << keys;
    // A text that does not parse has been recorded as a failure by now, and an empty binding takes
    // its place.
    return binding.value_or(KeyBinding{});
}

// Keeps the order of the match, best binding first, so the tests check precedence as well as
// content.
std::vector<std::string> names_of(const KeymapMatch& match) {
    std::vector<std::string> names;
    for (const KeyBinding& binding : match.bindings)
        names.emplace_back(binding.action->name());
    return names;
}

// The history window's bindings plus the search input's own.
Keymap history_keymap() {
    // The input's bindings are added first on purpose for the checks: at equal depth the later
    // window bindings would win, so "home" going to the input shows that depth counts before
    // order.
    Keymap keymap;
    keymap.add_bindings({
        bind("left", clip_search_input::MoveLeft{}, "ClipSearchInput"),
        bind("ctrl-a", clip_search_input::SelectAll{}, "ClipSearchInput"),
        bind("home", clip_search_input::Home{}, "ClipSearchInput"),
        bind("shift-home", clip_search_input::SelectToStart{}, "ClipSearchInput"),
        bind("shift-end", clip_search_input::SelectToEnd{}, "ClipSearchInput"),
    });
    // The range keys exclude the search input, where shift with home or end selects text. Plain
    // "home" has no such condition and stays available there as the second choice.
    keymap.add_bindings({
        bind("ctrl-f", clip_preview::FocusSearch{}, "ClipPreview"),
        bind("down", clip_preview::Next{}, "ClipPreview"),
        bind("up", clip_preview::Previous{}, "ClipPreview"),
        bind("home", clip_preview::First{}, "ClipPreview"),
        bind("end", clip_preview::Last{}, "ClipPreview"),
        bind("ctrl-c", clip_preview::Copy{}, "ClipPreview"),
        bind("delete", clip_preview::Delete{}, "ClipPreview"),
        bind("ctrl-p", clip_preview::Pin{}, "ClipPreview"),
        bind("shift-down", clip_preview::RangeNext{}, "ClipPreview && !ClipSearchInput"),
        bind("shift-up", clip_preview::RangePrevious{}, "ClipPreview && !ClipSearchInput"),
        bind("shift-home", clip_preview::RangeFirst{}, "ClipPreview && !ClipSearchInput"),
        bind("shift-end", clip_preview::RangeLast{}, "ClipPreview && !ClipSearchInput"),
    });
    return keymap;
}

TEST(Keymap, ResolvesTheHistoryWindowKeysByFocus) {
    const Keymap keymap = history_keymap();
    // The cases below hold pointers to these two paths, so both must live as long as the table.
    const auto in_list = path({"ClipPreview", "List"});
    const auto in_search = path({"ClipPreview", "ClipSearchInput"});
    struct Case {
        std::string_view keys;
        const std::vector<KeyContext>* where;
        std::vector<std::string> actions;
    };
    // In the search input "home" matches twice: ClipSearchInput at depth 2 and ClipPreview at
    // depth 1. "ctrl-a" belongs to the input alone and therefore finds nothing in the list.
    const Case cases[] = {
        {"shift-down", &in_list, {"clip_preview::RangeNext"}},
        {"shift-down", &in_search, {}},                // range keys are off inside the search input
        {"down", &in_search, {"clip_preview::Next"}},  // the list still moves
        {"shift-home", &in_list, {"clip_preview::RangeFirst"}},
        {"shift-home", &in_search, {"clip_search_input::SelectToStart"}},
        // The input's binding is deeper, so it ranks before the window's.
        {"home", &in_search, {"clip_search_input::Home", "clip_preview::First"}},
        {"home", &in_list, {"clip_preview::First"}},
        {"ctrl-a", &in_list, {}},
        {"ctrl-f", &in_search, {"clip_preview::FocusSearch"}},
    };
    for (const Case& c : cases) {
        auto keys = parse_keystrokes(c.keys);
        ASSERT_TRUE(keys.has_value());
        const KeymapMatch match = keymap.bindings_for_input(*keys, *c.where);
        EXPECT_EQ(names_of(match), c.actions) << c.keys;
        // No binding of this keymap has more than one stroke, so there is nothing to wait for.
        EXPECT_FALSE(match.pending);
    }
}

TEST(Keymap, LaterBindingsWinAtTheSameDepthAndDeeperOnesWinOverall) {
    Keymap keymap;
    keymap.add_binding(bind("ctrl-k", clip_preview::Copy{}, "Editor"));
    keymap.add_binding(bind("ctrl-k", clip_preview::Delete{}, "Workspace"));
    keymap.add_binding(bind("ctrl-k", clip_preview::Pin{}, "Editor"));
    keymap.add_binding(bind("ctrl-k", test_actions::Global{}));
    keymap.add_binding(bind("ctrl-k", clip_preview::Close{}, "Other"));
    // Pin and Copy both hold at depth 3, where Pin was added later and wins. Delete follows from
    // Workspace at depth 1, then the binding without context at depth 0. Close needs "Other",
    // which is not on the path, and drops out.
    const auto keys = parse_keystrokes("ctrl-k").value();
    const KeymapMatch match =
        keymap.bindings_for_input(keys, path({"Workspace", "Pane", "Editor"}));
    EXPECT_EQ(names_of(match),
              (std::vector<std::string>{"clip_preview::Pin", "clip_preview::Copy",
                                        "clip_preview::Delete", "test_actions::Global"}));
    // With nothing focused only the context-free binding applies.
    EXPECT_EQ(names_of(keymap.bindings_for_input(keys, {})),
              std::vector<std::string>{"test_actions::Global"});
}

TEST(Keymap, ReportsPendingMultiStrokeBindings) {
    Keymap keymap;
    keymap.add_binding(bind("ctrl-k", clip_preview::Copy{}, "Workspace"));
    keymap.add_binding(bind("ctrl-k ctrl-c", test_actions::ChordDone{}, "Editor"));
    keymap.add_binding(bind("ctrl-x ctrl-s", clip_preview::Pin{}, "Workspace"));
    const auto ctrl_k = parse_keystroke("ctrl-k").value();
    const auto ctrl_c = parse_keystroke("ctrl-c").value();
    const auto editor = path({"Workspace", "Editor"});
    const auto workspace = path({"Workspace"});

    // In the editor the chord ranks first: wait, but report the single-stroke fallback.
    KeymapMatch first = keymap.bindings_for_input(std::vector{ctrl_k}, editor);
    // The chord has depth 2 and the single-stroke Copy depth 1, so the better choice is not
    // complete yet. Copy is reported along with `pending` for a caller that stops waiting.
    EXPECT_TRUE(first.pending);
    EXPECT_EQ(names_of(first), std::vector<std::string>{"clip_preview::Copy"});

    // The caller passes all strokes typed so far. A binding must match them all, so the single
    // "ctrl-k" no longer counts at the second stroke.
    KeymapMatch second = keymap.bindings_for_input(std::vector{ctrl_k, ctrl_c}, editor);
    EXPECT_FALSE(second.pending);
    EXPECT_EQ(names_of(second), std::vector<std::string>{"test_actions::ChordDone"});

    // Outside the editor the chord is not live: ctrl-k is final.
    KeymapMatch outside = keymap.bindings_for_input(std::vector{ctrl_k}, workspace);
    // The chord's Editor context is not on this path, and a chord that cannot complete must not
    // delay the shorter binding.
    EXPECT_FALSE(outside.pending);
    EXPECT_EQ(names_of(outside), std::vector<std::string>{"clip_preview::Copy"});

    // A prefix with no single-stroke binding is pending with no match.
    KeymapMatch prefix =
        keymap.bindings_for_input(std::vector{parse_keystroke("ctrl-x").value()}, workspace);
    // Here `pending` with no bindings means that the stroke has to be kept: it is the start of
    // "ctrl-x ctrl-s" and not an unknown key.
    EXPECT_TRUE(prefix.pending);
    EXPECT_TRUE(prefix.bindings.empty());

    // A pending chord ranked below an exact deeper binding does not hold the key back.
    keymap.add_binding(bind("ctrl-k", clip_preview::Delete{}, "Editor"));
    KeymapMatch shadowed = keymap.bindings_for_input(std::vector{ctrl_k}, editor);
    EXPECT_FALSE(shadowed.pending);
    EXPECT_EQ(names_of(shadowed),
              (std::vector<std::string>{"clip_preview::Delete", "clip_preview::Copy"}));
}

TEST(Keymap, FindsTheBindingsOfAnAction) {
    const Keymap keymap = history_keymap();
    // The reverse lookup, from action to keys, obeys the contexts too. On the path with the search
    // input the same action has no usable key, so the result is empty.
    const auto bindings =
        keymap.bindings_for_action(clip_preview::RangeFirst{}, path({"ClipPreview"}));
    ASSERT_EQ(bindings.size(), 1u);
    EXPECT_EQ(keystrokes_text(bindings[0].keystrokes), "shift-home");
    EXPECT_TRUE(keymap
                    .bindings_for_action(clip_preview::RangeFirst{},
                                         path({"ClipPreview", "ClipSearchInput"}))
                    .empty());
}

TEST(Keymap, BindingTextErrorsAreReported) {
    // Errors in the key text and in the context come back through the same result, each with the
    // message of its own parser.
    auto bad_keys = KeyBinding::make("ctrl-nope", clip_preview::Next{});
    ASSERT_FALSE(bad_keys.has_value());
    EXPECT_NE(bad_keys.error().find("unknown key \"nope\""), std::string::npos);
    auto bad_context = KeyBinding::make("down", clip_preview::Next{}, "ClipPreview &&");
    ASSERT_FALSE(bad_context.has_value());
    EXPECT_NE(bad_context.error().find("invalid key context predicate"), std::string::npos);
}

TEST(Keymap, ReadsKeymapsWrittenAsJson) {
    ActionRegistry registry;
    registry.add_all<clip_preview::Next, clip_preview::Close, ScrollBy>();
    // A section without "context" applies everywhere. An entry is an action name, or a pair of
    // name and value for actions with data.
    auto bindings = parse_keymap_json(R"([
        {"context": "ClipPreview", "bindings": {"down": "clip_preview::Next",
                                                "escape": ["clip_preview::Close", {"x": 1}]}},
        {"bindings": {"ctrl-k ctrl-d": ["test_actions::ScrollBy", 3]}}
    ])",
                                      registry);
    ASSERT_TRUE(bindings.has_value()) << bindings.error();
    // Bindings are counted over all sections: two from the first and one from the second, in the
    // order used by the indexes below.
    ASSERT_EQ(bindings->size(), 3u);
    EXPECT_TRUE(*(*bindings)[1].action == clip_preview::Close{});  // the value is ignored
    EXPECT_EQ((*bindings)[1].predicate->text(), "ClipPreview");
    // No predicate at all, which is different from an empty one: an empty predicate text would be
    // refused by the parser.
    EXPECT_FALSE((*bindings)[2].predicate.has_value());
    EXPECT_EQ(action_cast<ScrollBy>(*(*bindings)[2].action)->lines, 3);

    struct Case {
        std::string_view json;
        std::string_view message_part;
    };
    // One bad entry fails the whole keymap, and where a binding is at fault the message gives the
    // section's index and the key text. A context is checked even when its section binds nothing.
    // A key given twice in one object is an error, since keeping either entry would silently drop
    // the other.
    const Case cases[] = {
        {R"({"bindings": {}})", "must be a JSON array"},
        {R"([{"bindings": {"down": "clip_preview::Gone"}}])",
         "keymap section 0, \"down\": unknown action \"clip_preview::Gone\""},
        {R"([{"bindings": {"ctrl-": "clip_preview::Next"}}])", "has no key"},
        {R"([{"context": "A &&", "bindings": {}}])", "invalid key context predicate"},
        {R"([{"bindings": {"down": 5}}])", "must be a name or [name, value]"},
        {R"([{"bindings": {"down": "clip_preview::Next", "down": "clip_preview::Close"}}])",
         "not valid JSON"},
    };
    for (const Case& c : cases) {
        auto result = parse_keymap_json(c.json, registry);
        ASSERT_FALSE(result.has_value()) << c.json;
        EXPECT_NE(result.error().find(c.message_part), std::string::npos) << result.error();
    }
}

}  // namespace
}  // namespace qm::uikit
