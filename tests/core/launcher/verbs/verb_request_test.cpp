#include "core/launcher/verbs/verb_request.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qm {
namespace {

using Args = std::vector<std::string>;

VerbRequest parsed(std::string_view line) {
    auto request = parse_verb_command_line(line);
    EXPECT_TRUE(request.has_value()) << line << ": " << (request ? "" : request.error());
    return request ? *request : VerbRequest{};
}

template <typename T>
T parsed_as(std::string_view line) {
    const VerbRequest request = parsed(line);
    EXPECT_TRUE(std::holds_alternative<T>(request)) << line << " gave kind " << request.index();
    return std::holds_alternative<T>(request) ? std::get<T>(request) : T{};
}

struct SplitCase {
    std::string line;
    Args args;
};

TEST(SplitVerbCommandLine, FollowsTheWindowsCommandLineRules) {
    const std::vector<SplitCase> cases = {
        {"", {}},
        {"clip", {"clip"}},
        {"clip show  -t\tclip", {"clip", "show", "-t", "clip"}},
        {"clip show   ", {"clip", "show"}},
        {R"(clip "a b" c)", {"clip", "a b", "c"}},
        {R"(clip "")", {"clip", ""}},
        {R"(clip "" x)", {"clip", "", "x"}},
        {R"(clip a"b c"d)", {"clip", "ab cd"}},
        // Backslashes are literal unless a quote follows them.
        {R"(clip a\b c\\d)", {"clip", R"(a\b)", R"(c\\d)"}},
        {R"(clip a\"b)", {"clip", R"(a"b)"}},
        {R"(clip a\\"b c")", {"clip", R"(a\b c)"}},
        {R"(clip a\\\"b)", {"clip", R"(a\"b)"}},
        {R"(clip "a\\" b)", {"clip", R"(a\)", "b"}},
        // Quote runs: a quote inside quotes followed by another is a literal quote and leaves
        // quoting.
        {R"(clip "a""b" c)", {"clip", R"(a"b c)"}},
        {R"(clip "a""b c)", {"clip", R"(a"b)", "c"}},
        {R"(clip "a"""b" c)", {"clip", R"(a"b)", "c"}},
        {R"(clip a""b)", {"clip", "ab"}},
        {R"(clip """a")", {"clip", R"("a)"}},
        {R"(clip "unterminated x)", {"clip", "unterminated x"}},
        // The first token follows the program-name rules.
        {R"("clip show" hide)", {"clip show", "hide"}},
        {R"("clip"show)", {"clip", "show"}},
        {R"("clip)", {"clip"}},
        {R"(cl"ip show)", {R"(cl"ip)", "show"}},
        {R"(a\"b c)", {R"(a\"b)", "c"}},
        {R"("" clip)", {"", "clip"}},
        {" clip", {"", "clip"}},
        // Only space and tab separate; other white space is part of an argument.
        {"clip a\nb", {"clip", "a\nb"}},
        {"clip \xE3\x80\x80x", {"clip", "\xE3\x80\x80x"}},
        {"clip \"\xE4\xB8\xAD \xE6\x96\x87\"", {"clip", "\xE4\xB8\xAD \xE6\x96\x87"}},
        // Malformed UTF-8 becomes U+FFFD; the line ends at a NUL.
        {"clip \xFF", {"clip", "\xEF\xBF\xBD"}},
        {std::string("clip a\0b c", 10), {"clip", "a"}},
    };
    for (const auto& [line, args] : cases) {
        EXPECT_EQ(split_verb_command_line(line), args) << line;
    }
}

struct ErrorCase {
    std::string line;
    std::string error;
};

TEST(ParseVerbCommandLine, RefusesMalformedLinesWithTheirTexts) {
    const std::vector<ErrorCase> cases = {
        {"clip bogus", "clip verb parse errors: bogus"},
        {"clip BoGus -t x", "clip verb parse errors: BoGus"},
        {R"(clip "")", "clip verb parse errors: "},
        {"favor Nope", "favor verb parse errors: Nope"},
        {R"(favor "" x)", "favor verb parse errors: "},
        {"search bogus favor", "favor verb parse errors: bogus"},
        {"search bogus", "clip verb parse errors: bogus"},
        {"collect photo", "collect verb parse errors: photo"},
        {"collect PHOTO", "collect verb parse errors: photo"},
        {R"(collect "")", "collect verb parse errors: "},
        {"paste --index", "paste verb parse errors: index"},
        {"paste -i x", "paste verb parse errors: index"},
        {"paste -i +", "paste verb parse errors: index"},
        {"paste -i 2147483648", "paste verb parse errors: index"},
        {"paste -i 3 -i", "paste verb parse errors: index"},
        {"paste -n", "paste verb parse errors: num"},
        {"paste --num 1.5", "paste verb parse errors: num"},
        {"paste -n -", "paste verb parse errors: num"},
        {"paste -n -2147483648", "paste verb parse errors: num"},
    };
    for (const auto& [line, error] : cases) {
        const auto request = parse_verb_command_line(line);
        ASSERT_FALSE(request.has_value()) << line;
        EXPECT_EQ(request.error(), error) << line;
    }
}

TEST(ParseVerbCommandLine, BlankLinesAreEmpty) {
    for (const std::string_view line : {"", "   ", "\t \n", "\xE3\x80\x80"}) {
        EXPECT_TRUE(std::holds_alternative<verbs::Empty>(parsed(line))) << line;
    }
}

struct ClipCase {
    std::string line;
    verbs::Clip clip;
};

TEST(ParseVerbCommandLine, ClipVerb) {
    using enum VerbAction;
    const std::vector<ClipCase> cases = {
        {"clip", {}},
        {"CLIP Show", {.action = Show}},
        {"clip SHOW", {.action = Show}},
        {"  clip show  ", {.action = Show}},
        {"clip import_old_data", {.action = None}},
        {"clip --Focus-Search", {}},
        {"clip -t favor", {.tab = "favor"}},
        {"clip show favor -t clip", {.action = Show, .tab = "clip"}},
        {"clip show -t clip favor", {.action = Show, .tab = "clip"}},
        {"clip show first second", {.action = Show, .tab = "first"}},
        {"clip show -t", {.action = Show}},
        {"clip show -t --focus-search", {.action = Show, .tab = "--focus-search"}},
        {"clip show --tab x --loc Center --focus-search -f",
         {.action = Show,
          .tab = "x",
          .location = "Center",
          .focus_search = true,
          .fold_hide = true}},
        {"clip hide --fold", {.action = Hide, .fold_hide = true}},
        {"clip toggle --fold-hide", {.action = Toggle, .fold_hide = true}},
        {"clip show --pin TOGGLE", {.action = Show, .pin = PinChange::Toggle}},
        {"clip show -p", {.action = Show}},
        {"clip -p on", {.pin = PinChange::Pin}},
        {"clip -p 1", {.pin = PinChange::Pin}},
        {"clip -p True", {.pin = PinChange::Pin}},
        {"clip -p off", {.pin = PinChange::Unpin}},
        {"clip -p 0", {.pin = PinChange::Unpin}},
        {"clip -p FALSE", {.pin = PinChange::Unpin}},
        {"clip -p yes", {}},
        {"clip -s", {.pin = PinChange::Pin}},
        {"clip -s -p", {}},
        {"clip -p off -s", {.pin = PinChange::Pin}},
        {"clip --weird show", {.tab = "show"}},
        {"clip show_or_hide", {.action = ShowOrHide}},
        {"clip start_or_stop", {.action = StartOrStop}},
        {"clip handle", {.action = Handle}},
        {"clip close", {.action = Close}},
    };
    for (const auto& [line, clip] : cases) {
        EXPECT_EQ(parsed_as<verbs::Clip>(line), clip) << line;
    }
}

TEST(ParseVerbCommandLine, SearchShortcutRewritesToClipOrFavor) {
    struct SearchCase {
        std::string line;
        std::string same_as;
    };
    const std::vector<SearchCase> cases = {
        {"search", "clip show -t clip --focus-search"},
        {"SEARCH", "clip show -t clip --focus-search"},
        {"search Clip", "clip show -t clip --focus-search"},
        {"search FAVOR", "favor show --focus-search"},
        {"search hide", "clip hide -t clip"},
        {"search show", "clip show -t clip --focus-search"},
        {"search Show_Or_Hide", "clip Show_Or_Hide -t clip --focus-search"},
        {"search show favor --all", "favor show --focus-search --all"},
        {"search toggle favor 12", "favor toggle 12"},
        {"search show clip -f", "clip show -t clip --focus-search -f"},
        {"search show other", "clip show -t clip --focus-search other"},
        {"search show --loc x", "clip show -t clip --focus-search --loc x"},
        {"search show other -t mine", "clip show -t mine --focus-search"},
    };
    for (const auto& [line, same_as] : cases) {
        EXPECT_EQ(parsed(line), parsed(same_as)) << line;
    }
}

struct FavorCase {
    std::string line;
    VerbRequest request;
};

TEST(ParseVerbCommandLine, FavorVerb) {
    using enum VerbAction;
    const std::vector<FavorCase> cases = {
        {"favor", verbs::Favor{}},
        {"favor show_or_hide", verbs::Favor{.action = ShowOrHide}},
        {"favor show 12 --id 34", verbs::Favor{.action = Show, .id = "34"}},
        {"favor show 12 13 -a", verbs::Favor{.action = Show, .id = "12", .all = true}},
        {"favor show --all --focus-search",
         verbs::Favor{.action = Show, .all = true, .focus_search = true}},
        {"favor -i 5 extra", verbs::Favor{.id = "5"}},
        {"favor --ALL", verbs::Favor{}},
        {"favor sync", verbs::FavorSync{.action_word = "check"}},
        {"favor Sync push --FORCE", verbs::FavorSync{.action_word = "push", .force = true}},
        {"favor sync --force", verbs::FavorSync{.action_word = "--force", .force = true}},
        {"favor SYNC Pull", verbs::FavorSync{.action_word = "Pull"}},
    };
    for (const auto& [line, request] : cases) {
        EXPECT_EQ(parsed(line), request) << line;
    }
}

TEST(ParseVerbCommandLine, SyncVerb) {
    const std::vector<FavorCase> cases = {
        {"sync", verbs::Sync{.action_word = "check"}},
        {"sync --all", verbs::Sync{.action_word = "--all", .all = true}},
        {"sync push oru.favor --Force other", verbs::Sync{.action_word = "push",
                                                          .arguments = {"oru.favor", "other"},
                                                          .first_argument = "oru.favor",
                                                          .force = true}},
        {R"(sync Push "" --ALL -x b)",
         verbs::Sync{
             .action_word = "Push", .arguments = {"", "b"}, .first_argument = "", .all = true}},
    };
    for (const auto& [line, request] : cases) {
        EXPECT_EQ(parsed(line), request) << line;
    }
}

TEST(ParseVerbCommandLine, PanelMenuAndOtherVerbs) {
    using enum VerbAction;
    const std::vector<FavorCase> cases = {
        {"panel", verbs::Panel{.action = Show}},
        {"panel bogus", verbs::Empty{}},
        {R"(panel "")", verbs::Empty{}},
        {"panel toggle p1", verbs::Panel{.action = Toggle, .id = "p1"}},
        {"panel hide p1 --id p2", verbs::Panel{.action = Hide, .id = "p2"}},
        {"panel --id p3", verbs::Panel{.action = Show, .id = "p3"}},
        {"panel hide -x p4", verbs::Panel{.action = Hide}},
        {"  Menu  open  x ", verbs::Menu{"Menu  open  x"}},
        {"Hello World", verbs::OtherVerb{"hello", "Hello World"}},
        {"settings clip", verbs::OtherVerb{"settings", "settings clip"}},
    };
    for (const auto& [line, request] : cases) {
        EXPECT_EQ(parsed(line), request) << line;
    }
}

TEST(ParseVerbCommandLine, PasteVerb) {
    const std::vector<FavorCase> cases = {
        {"paste", verbs::Paste{}},
        {"paste 3", verbs::Paste{.index = 3}},
        {"paste +3", verbs::Paste{.index = 3}},
        {"paste -n 3", verbs::Paste{.index = 2}},
        {"paste -n 0", verbs::Paste{.index = -1}},
        {"paste --index -4", verbs::Paste{.index = -4}},
        {"paste -i +7 --num 2", verbs::Paste{.index = 1}},
        {"paste x", verbs::Paste{}},
        {"paste + 5x 99999999999", verbs::Paste{}},
        {R"(paste -c --current "" --other 4)", verbs::Paste{.index = 4}},
        {"paste --next --ui", verbs::Paste{.pinned_first = true, .next = true}},
        {"paste --pinned-first 2", verbs::Paste{.index = 2, .pinned_first = true}},
    };
    for (const auto& [line, request] : cases) {
        EXPECT_EQ(parsed(line), request) << line;
    }
}

TEST(ParseVerbCommandLine, CollectVerb) {
    const std::vector<FavorCase> cases = {
        {"collect", verbs::Collect{.kind = "clip"}},
        {"collect File", verbs::Collect{.kind = "file"}},
        {"collect clipboard", verbs::Collect{.kind = "clipboard"}},
        {"collect text hello -t Title",
         verbs::Collect{.kind = "text", .title = "Title", .data = "hello"}},
        {"collect link a b --data c", verbs::Collect{.kind = "link", .data = "c"}},
        {"collect -d x -t", verbs::Collect{.kind = "clip", .data = "x"}},
        {"collect icon --title", verbs::Collect{.kind = "icon"}},
    };
    for (const auto& [line, request] : cases) {
        EXPECT_EQ(parsed(line), request) << line;
    }
}

TEST(ParseVerbCommandLine, SettingVerb) {
    const std::vector<FavorCase> cases = {
        {"setting Menu.Global", verbs::Settings{"Menu.Global", "/main/settings/menu_global"}},
        {"SETTING global", verbs::Settings{"global", "/main/settings/global"}},
        {"setting quickpaste", verbs::Settings{"quickpaste", "/main/settings/quickPaste"}},
        {"setting", verbs::Settings{"", "/main/settings"}},
        {"  setting  ", verbs::Settings{"", "/main/settings"}},
        {"Setting foo  bar", verbs::OtherVerb{"setting", "Setting foo bar"}},
        {R"(setting "" x)", verbs::OtherVerb{"setting", "setting  x"}},
    };
    for (const auto& [line, request] : cases) {
        EXPECT_EQ(parsed(line), request) << line;
    }
}

TEST(SettingsPages, NormaliseAndRoute) {
    struct PageCase {
        std::string page;
        std::string normalized;
        bool known;
        std::string route;
    };
    const std::vector<PageCase> cases = {
        {"clip", "clip", true, "/main/settings/clip"},
        {"Clip.Filter", "clip_filter", true, "/main/settings/clip"},
        {"user", "user", true, "/main/settings/user"},
        {"EXPLORER", "explorer", true, "/main/settings/user"},
        {"menu", "menu", true, "/main/settings/menu_global"},
        {"menu_window", "menu_window", true, "/main/settings/menu_global"},
        {"menu.favor", "menu_favor", true, "/main/settings/menu_global"},
        {" menu_global\t", "menu_global", true, "/main/settings/menu_global"},
        {"panel", "panel", true, "/main/settings/panel"},
        {"global", "global", true, "/main/settings/global"},
        {"trigger", "trigger", true, "/main/settings/trigger"},
        {"HotKeys", "hotkeys", true, "/main/settings/trigger"},
        {"menu.file", "menu_file", true, "/main/settings/menu_file"},
        {"QuickPaste", "quickpaste", true, "/main/settings/quickPaste"},
        {"TextAction", "textaction", true, "/main/settings/textAction"},
        {"DataLocation", "datalocation", true, "/main/settings/dataLocation"},
        {"", "", false, "/main/settings"},
        {"quick_paste", "quick_paste", false, "/main/settings"},
        {"menu-file", "menu-file", false, "/main/settings"},
    };
    for (const auto& [page, normalized, known, route] : cases) {
        EXPECT_EQ(normalize_settings_page(page), normalized) << page;
        EXPECT_EQ(is_known_settings_page(page), known) << page;
        EXPECT_EQ(settings_route(page), route) << page;
    }
}

TEST(VerbWords, ActionsAndPinChangesRoundTripToTheirNames) {
    for (const std::string_view word : {"none", "show", "hide", "toggle", "show_or_hide", "start",
                                        "stop", "start_or_stop", "close", "handle"}) {
        const auto action = parse_verb_action(word);
        ASSERT_TRUE(action.has_value()) << word;
        EXPECT_EQ(verb_action_name(*action), word);
    }
    EXPECT_EQ(parse_verb_action("Import_Old_Data"), VerbAction::None);
    EXPECT_EQ(parse_verb_action(""), std::nullopt);
    EXPECT_EQ(parse_verb_action(" show"), std::nullopt);
    EXPECT_EQ(pin_change_name(parse_pin_change("on")), "true");
    EXPECT_EQ(pin_change_name(parse_pin_change("Off")), "false");
    EXPECT_EQ(pin_change_name(parse_pin_change("toggle")), "toggle");
    EXPECT_EQ(pin_change_name(parse_pin_change("")), "none");
}

TEST(MergeOkReply, PutsOkFirstAndKeepsMemberOrder) {
    EXPECT_EQ(merge_ok_reply(Json::parse(R"({"ok": false, "a": 1})")).dump(),
              R"({"ok":false,"a":1})");
    EXPECT_EQ(merge_ok_reply(Json::parse(R"({"b": 2, "a": 1, "ok": "x"})")).dump(),
              R"({"ok":"x","b":2,"a":1})");
    EXPECT_EQ(merge_ok_reply(Json::object()).dump(), R"({"ok":true})");
    EXPECT_EQ(merge_ok_reply(Json("x")).dump(), R"({"ok":true})");
    EXPECT_EQ(merge_ok_reply(Json::parse("[1, 2]")).dump(), R"({"ok":true})");
    EXPECT_EQ(merge_ok_reply(Json()).dump(), R"({"ok":true})");
}

TEST(ParseRunContext, ReadsBothKeyFormsWithCamelCaseFirst) {
    EXPECT_EQ(parse_run_context(nullptr), std::nullopt);
    const Json null_value;
    EXPECT_EQ(parse_run_context(&null_value), std::nullopt);

    const Json full = Json::parse(
        R"({"actionId": "a1", "targetWindowHandle": 4660, "isAutomaticRun": true,
            "triggerType": "Keyboard"})");
    EXPECT_EQ(
        parse_run_context(&full),
        (RunContext{
            .action_id = "a1", .target_window = 4660, .automatic_run = true, .trigger_type = 2}));

    const Json pascal = Json::parse(
        R"({"ActionId": "b", "TargetWindowHandle": 18446744073709551615, "IsAutomaticRun": false,
            "TriggerType": 1})");
    EXPECT_EQ(parse_run_context(&pascal),
              (RunContext{
                  .action_id = "b", .target_window = 18446744073709551615ULL, .trigger_type = 1}));

    const Json both = Json::parse(
        R"({"TriggerType": 2, "triggerType": "mouse", "ActionId": "p", "actionId": "c"})");
    EXPECT_EQ(parse_run_context(&both), (RunContext{.action_id = "c", .trigger_type = 1}));

    // Values of the wrong kind fall back to the defaults.
    const Json wrong = Json::parse(
        R"({"actionId": 5, "targetWindowHandle": -1, "isAutomaticRun": "true",
            "triggerType": 3})");
    EXPECT_EQ(parse_run_context(&wrong), RunContext{});
    for (const std::string_view text :
         {R"({"targetWindowHandle": 12.5})", R"({"targetWindowHandle": "12"})",
          R"({"triggerType": "touch"})", R"({"triggerType": 1.0})", "5", "[]"}) {
        const Json value = Json::parse(text);
        EXPECT_EQ(parse_run_context(&value), RunContext{}) << text;
    }
    const Json text_two = Json::parse(R"({"triggerType": "2"})");
    EXPECT_EQ(parse_run_context(&text_two)->trigger_type, 2);
    // An empty action id is none; a trigger text is trimmed before it is read.
    const Json mixed = Json::parse(
        R"({"ActionId": "", "triggerType": "  KeyBoard ", "targetWindowHandle": "12"})");
    EXPECT_EQ(parse_run_context(&mixed), (RunContext{.trigger_type = 2}));
}

}  // namespace
}  // namespace qm
