// The editor's file-paths page in the real program on a private X server: a file clip of
// Report.txt (copied as a URI list with xclip) is opened from the history window, the clipboard
// then holds report.txt, another file of this case-sensitive file system, and a file whose name
// holds a backslash; the page's "Import clipboard" adds both, and the saved item, read back
// through the loopback API, lists all three. What the editor shows is read from the "editor"
// member of the history window's report; screenshots stay under the test root's artefacts.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_window_fixture.h"

namespace qm {
namespace {

class LiveEditorPaths : public test::LiveWindow {
protected:
    static const Json& editor_of(const Json& report) {
        static const Json none;
        const auto it = report.find("editor");
        return it == report.end() || !it->is_object() ? none : *it;
    }

    // The screen point in the middle of an editor control, from its bounds in the editor
    // window's logical pixels.
    static std::optional<std::pair<long, long>> editor_control(const Json& report,
                                                               std::string_view id) {
        const Json& editor = editor_of(report);
        if (!editor.is_object() || !editor.contains("controls") ||
            !editor.at("controls").is_object() || !editor.at("controls").contains(id))
            return std::nullopt;
        const Json& bounds = editor.at("controls").at(id).at("bounds");
        const std::uint64_t window = editor.value("hwnd", std::uint64_t{0});
        const double scale = editor.at("paint").value("scaleFactor", 1.0);
        const double x = bounds.value("x", 0.0) + bounds.value("width", 0.0) / 2;
        const double y = bounds.value("y", 0.0) + bounds.value("height", 0.0) / 2;
        return std::pair<long, long>{geometry_value(window, "X") + std::lround(x * scale),
                                     geometry_value(window, "Y") + std::lround(y * scale)};
    }

    // The file paths the store holds for the item, through the API.
    std::vector<std::string> stored_paths(const std::string& id) {
        for (const Json& row : items()) {
            if (row.value("id", "") == id && row.contains("filePaths"))
                return row.at("filePaths").get<std::vector<std::string>>();
        }
        return {};
    }
};

TEST_F(LiveEditorPaths, AFileThatDiffersOnlyInCaseIsAddedAndABackslashStaysInItsName) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    const std::filesystem::path docs = folder_ / "home" / "docs";
    std::filesystem::create_directories(docs);
    const std::string upper = (docs / "Report.txt").string();
    const std::string lower = (docs / "report.txt").string();
    const std::string slashed = (docs / "a\\b.txt").string();
    for (const std::string& path : {upper, lower, slashed})
        test::write_test_file(path, "text of " + path);

    const std::filesystem::path list = folder_ / "uri-list.txt";
    test::write_test_file(list, "file://" + upper + "\r\n");
    ASSERT_TRUE(test::command_succeeds("xclip -selection clipboard -t text/uri-list -i '" +
                                       list.string() + "' >/dev/null 2>&1"));
    ASSERT_TRUE(test::poll_until([&] {
        const std::vector<Json> rows = items();
        return !rows.empty() && rows.front().value("kind", "") == "FileClipItem";
    })) << dump_json_compact(Json(items()));
    const std::string id = items().front().value("id", "");
    ASSERT_EQ(stored_paths(id), std::vector<std::string>{upper});

    press(test::kHistoryHotkey);
    ASSERT_TRUE(wait_for_report(
        [&](const Json& r) {
            return shown(r) && mapped(window_of(r)) && r.at("controls").contains("history-edit");
        },
        &last))
        << last.dump(2);
    ASSERT_TRUE(click_at(*middle(last.at("controls"), "history-edit"), 1));
    ASSERT_TRUE(wait_for_report(
        [&](const Json& r) {
            const Json& editor = editor_of(r);
            return editor.is_object() && editor.at("target").value("id", "") == id &&
                   editor.value("saveState", "") == "editing" &&
                   editor.value("documentKind", "") == "FileClipItem" &&
                   editor_control(r, "paths-clipboard").has_value();
        },
        &last))
        << editor_of(last).dump(2);

    // The clipboard now holds the two other paths, one a line.
    const std::string pasted = lower + "\n" + slashed;
    copy_text(pasted);
    ASSERT_TRUE(test::poll_until(
        [&] { return test::output_of("xclip -selection clipboard -o 2>/dev/null") == pasted; }));
    ASSERT_TRUE(click_at(*editor_control(last, "paths-clipboard"), 1));
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) { return editor_of(r).value("editVersion", 0u) > 0; }, &last))
        << editor_of(last).dump(2);
    screenshot("imported");
    press("ctrl+s");
    EXPECT_TRUE(test::poll_until([&] {
        return stored_paths(id) == std::vector<std::string>{upper, lower, slashed};
    })) << dump_json_compact(Json(stored_paths(id)))
        << "; screenshot " << screenshot("stored");
}

}  // namespace
}  // namespace qm
