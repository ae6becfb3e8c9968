#include "core/commands/service/selection/selection_text_actions.h"
#include "core/shell/service/shell_file_operations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/commands/service/verbs/collect_verb.h"
#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/host/process_mode.h"
#include "core/input/service/desktop_paste_input.h"
#include "core/input/simulated/simulated_input.h"
#include "core/input/target/paste_target.h"
#include "core/launcher/launcher_expressions.h"
#include "core/launcher/launcher_sessions.h"
#include "core/launcher/service/launcher_calls.h"
#include "platform/api/clipboard.h"
#include "platform/sim/sim_desktop.h"
#include "tests/core/clipboard/write/write_test_helpers.h"
#include "tests/core/commands/service/text_action_desktop.h"
#include "tests/core/input/target/input_test_desktop.h"
#include "tests/support/host_fakes.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

using test::file_drop_of;
using test::send_action;

constexpr platform::ProcessId kTerminalProcess = 4444;
constexpr platform::WindowId kTerminal = 520;

// The selection's desktop with a terminal behind the editor; the connected launcher's two
// methods answer as the test sets them.
class SelectionActions : public test::TextActionDesktop {
public:
    SelectionActions()
        : TextActionDesktop(
              {{.handle = kTerminal, .rect = {0, 0, 10, 10}, .process_id = kTerminalProcess},
               editor_window(),
               own_window(kHistoryWindow)}) {
        link_->on_call_launcher_method =
            [this](std::string_view, std::string_view method, const Json& payload,
                   std::chrono::milliseconds) -> Expected<Json, std::string> {
            if (method == "ulvoran.invokeAction" && on_invoke) {
                QM_TRY(on_invoke(payload.at("ActionId").get<std::string>(),
                                 payload.at("UlvoranInParams").get<std::string>()));
                return Json();
            }
            if (method == "ulvoran.evaluateExpression" && on_expression) {
                return on_expression(payload.at("Expression").get<std::string>(),
                                     Json::parse(payload.at("ParametersJson").get<std::string>()));
            }
            return std::unexpected(std::string("unexpected launcher call"));
        };
    }

    Expected<MenuActionResult, std::string> run(std::string_view id) {
        return run_selection_text_action(host_, Json{{"actionId", id}}, 0);
    }

    // What the connected launcher does for an action and answers for an expression.
    std::function<Expected<void, std::string>(std::string_view id, std::string_view input)>
        on_invoke;
    std::function<Expected<Json, std::string>(std::string_view expression, const Json& parameters)>
        on_expression;
};

TEST_F(SelectionActions, TheActionIdIsAPositionInTheList) {
    set_actions({send_action("first"), send_action("second"), send_action("third")});
    for (const std::string id : {"2", " 2 ", "+2", "\t+2\n", "0002"}) {
        SCOPED_TRACE(id);
        const auto result = run(id);
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(*result, kClosed);
        EXPECT_EQ(clipboard_text(), "third");
    }
    for (const std::string id :
         {"-2", "2.0", "3", "", "+", "++2", "1 1", "0x1", "18446744073709551618"}) {
        SCOPED_TRACE(id);
        const auto result = run(id);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), kTextActionNotFoundText);
    }
    for (const Json& params : {Json{{"actionId", 2}}, Json::object(), Json("2"), Json()}) {
        SCOPED_TRACE(params.dump());
        const auto result = run_selection_text_action(host_, params, 0);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), kTextActionNotFoundText);
    }
}

TEST_F(SelectionActions, SendPastesItsTextWithoutCopyingTheSelection) {
    set_actions({send_action("hello")});
    ASSERT_TRUE(run("0").has_value());
    EXPECT_EQ(sent(), std::vector<std::string>{"paste"});
    EXPECT_EQ(clipboard_text(), "hello");
}

TEST_F(SelectionActions, PairWrapsTheCopiedSelectionAndPastesItBack) {
    on_copy = [this] { clipboard().copy_from(kEditorProcess, text_content("x\r\ny")); };
    set_actions(
        {Json{{"Type", 6}, {"Data", {{"Prefix", "\""}, {"Suffix", "\""}, {"MultiLines", true}}}}});
    const auto before = std::chrono::steady_clock::now();

    const auto result = run("0");

    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, kClosed);
    EXPECT_EQ(sent(), (std::vector<std::string>{"copy", "paste"}));
    EXPECT_EQ(clipboard_text(), "\"x\"\r\n\"y\"");
    EXPECT_TRUE(toasts().empty());
    // The copy is the program's own: the monitor ignores what it put on the clipboard.
    const auto suppressed = host_.state->lock()->capture_suppressed_until;
    EXPECT_GT(*suppressed->lock(), before);
}

TEST_F(SelectionActions, ACopyThatBringsNoTextIsToldAndWritesNothing) {
    struct Case {
        const char* name;
        std::function<void(SelectionActions&)> arrange;
        std::string_view toast;
    };
    const std::vector<Case> cases = {
        {"the clipboard does not change", [](SelectionActions& t) { t.on_copy = nullptr; },
         kSelectionTextMissingText},
        {"the copy holds no text",
         [](SelectionActions& t) {
             t.on_copy = [&t] {
                 t.clipboard().copy_from(kEditorProcess, {{"PNG", std::string("\x89PNG", 4)}});
             };
         },
         kSelectionTextMissingText},
        {"the editor loses the focus while the program waits",
         [](SelectionActions& t) { t.on_copy = [&t] { t.desktop_.set_foreground(kTerminal); }; },
         kTargetNotFocusedText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop_.set_foreground(kEditor);
        clipboard().copy_from(kOtherProgram, text_content("before"));
        c.arrange(*this);
        set_actions({Json{{"Type", "Pair"}, {"Data", {{"Prefix", "<"}}}}});

        const auto result = run("0");

        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(*result, kClosed);
        EXPECT_EQ(sent().back(), "copy");
        const auto shown = toasts();
        ASSERT_EQ(shown.size(), 1U);
        EXPECT_EQ(shown[0].at("kind"), "warning");
        EXPECT_EQ(shown[0].at("title"), "Warning");
        EXPECT_EQ(shown[0].at("message"), c.toast);
        EXPECT_EQ(shown[0].at("durationMs"), 4200);
    }
}

TEST(SelectionActionsFresh, AnUnreadableClipboardStopsBeforeTheCopy) {
    platform::SimDesktop desktop;
    desktop.add_window(SelectionActions::editor_window());
    desktop.set_foreground(SelectionActions::kEditor);
    HostCore host = assemble_host_core(HostState{}, 0);
    host.platform = desktop.platform();
    host.process_mode = std::make_shared<ProcessMode>(nullptr);
    host.state->lock()->text_actions = {Json{{"Type", "Pair"}}};
    ASSERT_EQ(desktop.clipboard().sequence_number(), 0U);

    const auto result = run_selection_text_action(host, Json{{"actionId", "0"}}, 0);

    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, SelectionActions::kClosed);
    EXPECT_TRUE(desktop.sent_input().empty());
    const auto events = drain_host_events(*host.state->lock());
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].payload.at("message"), kClipboardStateUnreadableText);
}

TEST_F(SelectionActions, AClipboardChangedAfterTheCopyIsNeverOverwritten) {
    // The launcher action gets the selection; meanwhile another program copies something.
    std::string handed;
    on_invoke = [&](std::string_view id, std::string_view input) {
        EXPECT_EQ(id, "act-1");
        handed = std::string(input);
        clipboard().copy_from(kOtherProgram, text_content("user copy"));
        return Expected<void, std::string>();
    };
    set_actions({Json{{"Type", "UlvoranAction"}, {"Data", {{"Id", " act-1 "}}}},
                 Json{{"Type", "UlvoranAction"},
                      {"Data", {{"Id", "act-1"}}},
                      {"Simulate", true},
                      {"SimulateDelay", 1}}});
    for (const std::string id : {"0", "1"}) {
        SCOPED_TRACE(id);
        const auto result = run(id);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), kSelectionChangedText);
        EXPECT_EQ(handed, "selected");
        EXPECT_EQ(clipboard_text(), "user copy");
        EXPECT_EQ(sent().back(), "copy");
    }
}

TEST_F(SelectionActions, TheLauncherActionWritesTheSelectionBackUnchanged) {
    on_invoke = [](std::string_view, std::string_view) { return Expected<void, std::string>(); };
    set_actions({Json{{"Type", "UlvoranAction"}, {"Data", {{"Id", "a"}}}}});
    ASSERT_TRUE(run("0").has_value());
    EXPECT_EQ(sent(), (std::vector<std::string>{"copy", "paste"}));
    EXPECT_EQ(clipboard_text(), "selected");
}

TEST_F(SelectionActions, AnEmptyResultLeavesTheSelectionAsItWas) {
    on_copy = [this] { clipboard().copy_from(kEditorProcess, text_content("\r\n\n")); };
    set_actions({Json{{"Type", "Internal"}}});
    const auto result = run("0");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, kClosed);
    EXPECT_EQ(sent(), std::vector<std::string>{"copy"});
    EXPECT_EQ(clipboard_text(), "\r\n\n");
}

TEST_F(SelectionActions, ActionErrorsEndTheActionAndWriteNothing) {
    struct Case {
        const char* name;
        Json action;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"no replace runner in this process", Json{{"Type", "SingleReplace"}},
         "Running a replace text action is not available in this process."},
        {"the runner fails", Json{{"Type", "Internal"}, {"Data", {{"Type", "Nope"}}}},
         "Unsupported internal text action: Nope"},
        {"a blank launcher id", Json{{"Type", "UlvoranAction"}, {"Data", {{"Id", "  "}}}},
         std::string(launcher_action_id_missing_text())},
        {"an expression value of another kind",
         Json{{"Type", "ZExpression"}, {"Data", {{"Expresstion", "$={text}.Trim()"}}}},
         std::string(expression_result_kind_text())},
        {"the launcher's own error",
         Json{{"Type", "ZExpression"}, {"Data", {{"Expresstion", "$=fail({text})"}}}},
         "launcher says no"},
    };
    on_expression = [](std::string_view expression, const Json&) -> Expected<Json, std::string> {
        if (expression.starts_with("$=fail")) {
            return std::unexpected(std::string("launcher says no"));
        }
        return Json("{}");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_actions({c.action});
        const std::size_t batches = desktop_.sent_input().size();
        const auto result = run("0");
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.error);
        EXPECT_EQ(sent().back(), "copy");
        EXPECT_EQ(desktop_.sent_input().size(), batches + 1);
    }
}

TEST_F(SelectionActions, ExpressionsCopyOnlyWhenTheyUseTheSelection) {
    std::vector<Json> seen;
    on_expression = [&](std::string_view expression, const Json& parameters) {
        seen.push_back(Json{{"expression", expression}, {"parameters", parameters}});
        return Expected<Json, std::string>(Json(R"(["a","2"])"));
    };
    on_copy = [this] { clipboard().copy_from(kEditorProcess, text_content("l1\r\n\r\nl2")); };
    struct Case {
        Json action;
        std::vector<std::string> sent;
        Json seen;
    };
    const Json selection_parameters = Json::parse(R"({"text":"l1\r\n\r\nl2","list":["l1","l2"]})");
    const std::vector<Case> cases = {
        {Json{{"Type", "ZExpression"}, {"Data", {{"Expresstion", "$=1+1"}}}},
         {"paste"},
         Json::parse(R"({"expression":"$=1+1","parameters":{"text":"","list":[]}})")},
        {Json{{"Type", "ZExpression"}, {"Data", {{"Expresstion", "$={text}.Trim()"}}}},
         {"copy", "paste"},
         Json{{"expression", "$={text}.Trim()"}, {"parameters", selection_parameters}}},
        {Json{{"type", "zexpression"}, {"data", {{"Expression", "$=join({list})"}}}},
         {"copy", "paste"},
         Json{{"expression", "$=join({list})"}, {"parameters", selection_parameters}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action.dump());
        desktop_.set_foreground(kEditor);
        const std::size_t batches = desktop_.sent_input().size();
        set_actions({c.action});
        seen.clear();
        ASSERT_TRUE(run("0").has_value());
        std::vector<std::string> all = sent();
        EXPECT_EQ(
            std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(batches), all.end()),
            c.sent);
        ASSERT_EQ(seen.size(), 1U);
        EXPECT_EQ(seen[0], c.seen);
        EXPECT_EQ(clipboard_text(), "a\r\n2");
    }
}

TEST_F(SelectionActions, SimulateTypesTheResultInsteadOfPasting) {
    set_actions({Json{{"Type", "Pair"},
                      {"Data", {{"Prefix", "<"}, {"Suffix", ">"}}},
                      {"Simulate", true},
                      {"SimulateDelay", 1}}});
    ASSERT_TRUE(run("0").has_value());
    const std::vector<std::string> all = sent();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front(), "copy");
    EXPECT_EQ(all.size(), 1U + std::string("<selected>").size());
    EXPECT_EQ(std::count(all.begin(), all.end(), "paste"), 0);
    EXPECT_EQ(clipboard_text(), "selected");
}

TEST_F(SelectionActions, TheSelectionComesFromTheWindowTheUserCameFrom) {
    // The history window is in front: the selection is the editor's, which is brought back.
    host_.state->lock()->input_routing.last_external_window = kEditor;
    desktop_.set_foreground(kHistoryWindow);
    set_actions({Json{{"Type", "Pair"}, {"Data", {{"Prefix", "-"}}}}});
    const auto result = run("0");
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(desktop_.platform()->windows->foreground_window(), kEditor);
    EXPECT_EQ(clipboard_text(), "-selected");

    // Any other application in front is the one whose selection is taken.
    desktop_.set_foreground(kTerminal);
    const auto target = resolve_selection_target(host_, 0);
    ASSERT_TRUE(target.has_value()) << target.error();
    EXPECT_EQ(target->window, kTerminal);
}

TEST_F(SelectionActions, TheCollectedSelectionBecomesAnItemAsACaptureBuildsIt) {
    const ForegroundPageCollectSources sources(nullptr, nullptr);
    const auto item = sources.capture_selection_item(host_);
    ASSERT_TRUE(item.has_value()) << item.error();
    ASSERT_TRUE(item->has_value());
    EXPECT_EQ((*item)->kind, ClipKind::TextClipItem);
    EXPECT_EQ((*item)->body_text, std::optional<std::string>("selected"));
    EXPECT_EQ(sent(), std::vector<std::string>{"copy"});

    on_copy = nullptr;
    const auto none = sources.capture_selection_item(host_);
    ASSERT_TRUE(none.has_value()) << none.error();
    EXPECT_FALSE(none->has_value());
    EXPECT_TRUE(toasts().empty());
}

// The files the file manager copies, moved into a folder.
class MoveSelectedFiles : public SelectionActions {
public:
    MoveSelectedFiles() {
        std::filesystem::create_directories(source_);
        std::filesystem::create_directories(folder_);
    }
    std::string make_file(const std::filesystem::path& path, std::string_view content) {
        std::ofstream(path) << content;
        return path.string();
    }
    static std::string content_of(const std::filesystem::path& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    test::TempFolder temp_;
    std::filesystem::path source_ = temp_.path() / "source";
    std::filesystem::path folder_ = temp_.path() / "folder";
};

TEST_F(MoveSelectedFiles, MovesInOrderAndNeverReplacesAFileOfTheSameName) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    const std::string a = make_file(source_ / "a.txt", "a");
    const std::string b = make_file(source_ / "b.txt", "new b");
    const std::string c = make_file(source_ / "c.txt", "c");
    make_file(folder_ / "b.txt", "the user's b");
    on_copy = [&] {
        clipboard().copy_from(kEditorProcess,
                              {{std::string(platform::kFileDropFormat), file_drop_of({a, b, c})}});
    };

    const auto moved = move_selected_files_to_folder(host_, folder_.string(), 0);

    ASSERT_FALSE(moved.has_value());
    EXPECT_TRUE(moved.error().starts_with("移动失败：")) << moved.error();
    EXPECT_EQ(content_of(folder_ / "a.txt"), "a");
    EXPECT_FALSE(std::filesystem::exists(a));
    EXPECT_EQ(content_of(folder_ / "b.txt"), "the user's b");
    EXPECT_EQ(content_of(b), "new b");
    EXPECT_TRUE(std::filesystem::exists(c));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "c.txt"));
    EXPECT_TRUE(toasts().empty());
}

TEST_F(MoveSelectedFiles, NoCopiedSelectionIsAnErrorToastNotAFailure) {
    on_copy = nullptr;
    const auto moved = move_selected_files_to_folder(host_, folder_.string(), 0);
    ASSERT_TRUE(moved.has_value()) << moved.error();
    const auto shown = toasts();
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown[0].at("kind"), "error");
    EXPECT_EQ(shown[0].at("title"), "Error");
    EXPECT_EQ(shown[0].at("message"), kSelectedFilesMissingText);
    EXPECT_EQ(shown[0].at("durationMs"), 5200);
}

TEST_F(MoveSelectedFiles, PathsThatNameNoFileAreRefused) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    struct Case {
        std::string path;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"  ", "路径不能为空。"},
        {"relative/a.txt", "需要绝对路径（例如 /home/user/file.txt）。"},
        {std::string("/tmp/a\0b", 8), "路径无效：包含空字符。"},
        {"/", "无法解析文件名。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto moved = move_file_into_folder(*host_.services->shell, c.path, folder_.string());
        ASSERT_FALSE(moved.has_value());
        EXPECT_EQ(moved.error(), c.error);
    }
}

}  // namespace
}  // namespace qm
