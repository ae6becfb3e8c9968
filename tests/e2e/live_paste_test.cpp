// The real program started live on a private X server pasting stored items into terminals that
// run `cat > file` (an xterm, and terminals that paste with other keys than Ctrl+V): the file
// holds exactly what the paste typed.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/program_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x11_witness.h"

namespace qm {
namespace {

using test::Child;

TEST(LivePaste, ItemsArePastedIntoTheFocusedTerminal) {
    if (std::getenv("QM_LIVE_E2E") == nullptr) {
        GTEST_SKIP() << "runs only on the private X server of the desktop run";
    }
    test::TempFolder folder;
    test::ProgramHost host(folder / "data", {"--test-instance"});
    ASSERT_TRUE(host.ready());

    const Json added = host.ok("clip.items.addText", {{"text", "grüße\nzwei ✓ 😀\n"}});
    const std::string text_id = added.at("createdIds")[0];
    const Json end = host.ok("clip.items.addText", {{"text", "end\n"}});
    const std::string end_id = end.at("createdIds")[0];
    const std::filesystem::path listed = folder / "listed.txt";
    std::ofstream(listed) << "x";
    const Json files = {{"id", "file-item"},
                        {"kind", "FileClipItem"},
                        {"title", nullptr},
                        {"bodyText", nullptr},
                        {"htmlData", nullptr},
                        {"htmlSourceUrl", nullptr},
                        {"qqRichText", nullptr},
                        {"filePaths", {listed.string()}},
                        {"imagePath", nullptr},
                        {"isTop", false},
                        {"subIndex", 0},
                        {"createTime", "2024-05-01T08:09:10Z"},
                        {"updateTime", "2024-05-01T08:09:10Z"},
                        {"sourceProcessName", "files"},
                        {"contentHash", "file-hash"},
                        {"lastAccess", nullptr},
                        {"usageCount", 0},
                        {"executeParam", ""},
                        {"description", ""},
                        {"perceptualHash", ""}};
    Json html = files;
    html["id"] = "html-item";
    html["kind"] = "HtmlClipItem";
    html["bodyText"] = "bold words";
    html["htmlData"] = "<p><b>bold</b> words</p>";
    html["filePaths"] = Json::array();
    html["contentHash"] = "html-hash";
    ASSERT_TRUE(test::sqlite_output(
        folder / "data" / "userdata.db",
        "INSERT INTO clip_item (id, kind, body_text, html_data, create_time, update_time, "
        "source_process, content_hash, extra_json) VALUES ('html-item', 'HtmlClipItem', "
        "'bold words', '<p><b>bold</b> words</p>', 1714550950000, 1714550950000, 'browser', "
        "'html-hash', '" +
            dump_json_compact(html) +
            "'), ('file-item', 'FileClipItem', NULL, NULL, 1714550950000, 1714550950000, "
            "'files', 'file-hash', '" +
            dump_json_compact(files) + "')"));

    const std::filesystem::path typed = folder / "typed.txt";
    // An xterm whose Ctrl+V and Shift+Insert paste the CLIPBOARD, focused.
    test::XtermWitness witness({.title = "qm-paste-witness",
                                .resources = {"XTerm*VT100.translations: #override Ctrl <Key>v: "
                                              "insert-selection(CLIPBOARD) \\n Shift <Key>Insert: "
                                              "insert-selection(CLIPBOARD)"},
                                .cat_into = typed});
    ASSERT_TRUE(witness.ready()) << witness.error();

    host.ok("clip.items.paste", {{"id", text_id}});
    EXPECT_TRUE(test::wait_for_file_content(typed, "grüße\nzwei ✓ 😀\n"))
        << test::file_content(typed);

    // The HTML item pastes its plain text; a file item offers the terminal no text at all.
    host.ok("clip.items.paste", {{"id", "html-item"}});
    host.ok("clip.items.paste", {{"id", "file-item"}});
    host.ok("clip.items.paste", {{"id", end_id}});
    EXPECT_TRUE(test::wait_for_file_content(typed, "grüße\nzwei ✓ 😀\nbold wordsend\n"))
        << test::file_content(typed);

    // A paste counts one use of the item.
    const Json detail = host.ok("clip.items.detail.get", {{"id", end_id}});
    EXPECT_EQ(Json::parse(detail.value("rawJson", "{}")).value("usageCount", 0), 1)
        << detail.dump();

    // With the terminal gone nothing can receive the paste.
    witness.close();
    const Json refused = host.rpc("clip.items.paste", {{"id", text_id}});
    // The message is in the program's UI language.
    const std::string refusal = refused.at("error").value("message", "");
    EXPECT_TRUE(refusal == "找不到可接收输入的目标窗口。" ||
                refusal == "No window can take the input.")
        << refused.dump();
    EXPECT_EQ(test::file_content(typed), "grüße\nzwei ✓ 😀\nbold wordsend\n");

    host.process().send_signal(SIGTERM);
    EXPECT_EQ(host.process().exit_code(), 0) << host.process().err();
}

// The text with its control characters in caret notation (0x16 as ^V), line ends kept.
std::string with_carets(const std::string& text) {
    std::string shown;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 && c != '\n') {
            shown += '^';
            shown += static_cast<char>(c + 0x40);
        } else {
            shown += c;
        }
    }
    return shown;
}

// Terminals that paste with other keys than Ctrl+V, and type Ctrl+V as the character ^V: urxvt
// pastes PRIMARY with Shift+Insert, sakura (a VTE terminal) the clipboard with Ctrl+Shift+V. A
// text another program copied, pasted with the verb `paste 0`, arrives whole and alone. The
// terminal's line discipline runs without its literal-next key (stty -iexten), which would
// otherwise swallow a ^V the terminal types; so a wrong key shows in the file as the byte 0x16.
TEST(LivePaste, TheNewestCopyIsPastedIntoTerminalsWithTheirOwnPasteKey) {
    if (std::getenv("QM_LIVE_E2E") == nullptr) {
        GTEST_SKIP() << "runs only on the private X server of the desktop run";
    }
    test::TempFolder folder;
    test::ProgramHost host(folder / "data", {"--test-instance"});
    ASSERT_TRUE(host.ready());
    const std::string session = host.ok("clip.webSession.create").at("sessionId");
    const auto newest_text = [&] {
        const Json found = host.ok("clip.items.search", {{"webSessionId", session}});
        const Json& rows = found.at("items");
        return rows.empty() ? std::string() : rows.at(0).value("displayText", "");
    };

    struct Terminal {
        std::string name;
        test::TerminalProgram program;
        std::string klass;
        std::vector<std::string> resources;
    };
    const Terminal terminals[] = {
        // urxvt asks before it pastes a text that holds a line end (its confirm-paste
        // extension), and takes the next key as the answer; this one pastes as it is asked to.
        {"urxvt",
         test::TerminalProgram::Urxvt,
         "qm-paste-urxvt",
         {"URxvt.perl-ext-common: default,-confirm-paste"}},
        {"sakura", test::TerminalProgram::Sakura, "QmPasteSakura", {}},
    };
    for (const Terminal& terminal : terminals) {
        SCOPED_TRACE(terminal.name);
        const std::string line = "grüße ✓ " + terminal.name;
        const std::string text = line + "\n";
        const std::filesystem::path copied = folder / (terminal.name + "-copied.txt");
        std::ofstream(copied, std::ios::binary) << text;
        // Another program copies the text and keeps serving it; the history takes it as its
        // newest row (shown without its line end).
        test::BackgroundProgram copier(
            {"xclip", "-selection", "clipboard", "-quiet", "-i", copied.string()});
        ASSERT_TRUE(copier.started());
        ASSERT_TRUE(test::poll_until([&] { return newest_text() == line; }))
            << "the history's newest row is '" << newest_text() << "'";

        const std::filesystem::path typed = folder / (terminal.name + "-typed.txt");
        test::XtermWitness witness({.program = terminal.program,
                                    .klass = terminal.klass,
                                    .resources = terminal.resources,
                                    .settings_folder = folder / (terminal.name + "-settings"),
                                    .utf8 = true,
                                    .command = "stty -iexten",
                                    .cat_into = typed});
        ASSERT_TRUE(witness.ready()) << witness.error();

        const test::RouteReply pasted =
            host.request("POST", "/api/host/verb", R"({"line":"paste 0"})");
        EXPECT_EQ(pasted.status, 200) << pasted.body;
        EXPECT_TRUE(test::wait_for_file_content(typed, text))
            << "the terminal got '" << with_carets(witness.typed()) << "'";
        // Ctrl+D hands cat what its line holds and then ends its input: a ^V typed after the
        // text (or in its place) reaches the file.
        ASSERT_TRUE(test::command_output("xdotool key ctrl+d"));
        EXPECT_TRUE(witness.wait_until_cat_ended())
            << "cat never ended; the terminal got '" << with_carets(witness.typed()) << "'";
        const std::string got = witness.typed();
        EXPECT_EQ(got, text);
        EXPECT_EQ(got.find('\x16'), std::string::npos)
            << "the terminal got a ^V: '" << with_carets(got) << "'";
    }

    host.process().send_signal(SIGTERM);
    EXPECT_EQ(host.process().exit_code(), 0) << host.process().err();
}

}  // namespace
}  // namespace qm
