// The editor window's visual HTML editor in the real program on a private X server, at 96 and
// 144 dpi and in both languages: an HTML clip stored as the capture keeps one is opened from its
// row's menu, lists are made and left with the keys a user types (xdotool), and what the store
// holds after Ctrl+S is read back through the loopback API. What the editor shows is read from
// the "editor" member of the history window's report (the editor probe snapshot).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_window_fixture.h"
#include "tests/e2e/stored_html_clip.h"
#include "ui/editor/model/rich_autofill_model.h"
#include "ui/html_document/html_canvas_text.h"
#include "ui/html_document/html_text_replace.h"

namespace qm {
namespace {

class LiveEditorHtml : public test::LiveWindow,
                       public ::testing::WithParamInterface<std::tuple<int, std::string>> {
protected:
    // Starts the program at the test's scaling and in its language with the HTML clip (and one text
    // clip, which makes the history window read the store again) and opens the editor on the HTML
    // clip from its row's menu; false with what was seen when a step fails.
    void open_editor(const std::string& html, const std::string& text) {
        keep_desktop_resources();
        set_dpi(std::get<0>(GetParam()));
        Json last;
        ASSERT_TRUE(start_in_background(last));
        host_->ok("clip.config.update", {{"uiLanguage", std::get<1>(GetParam())}});
        ASSERT_TRUE(test::sqlite_output(folder_ / "data" / "userdata.db",
                                        test::stored_html_clip_sql(false, html, text)));
        add_text("newest");
        press(test::kHistoryHotkey);
        const std::string row = "history-row-html-item";
        ASSERT_TRUE(wait_for_report(
            [&](const Json& r) {
                return shown(r) && mapped(window_of(r)) && r.value("total", 0u) == 2 &&
                       r.at("controls").contains(row);
            },
            &last))
            << last.dump(2);
        ASSERT_TRUE(click_at(*middle(last.at("controls"), row), 3));
        ASSERT_TRUE(wait_for_report(
            [](const Json& r) {
                return r.at("contextMenu").value("shown", false) &&
                       r.at("contextMenu").at("controls").contains("edit");
            },
            &last))
            << last.dump(2);
        ASSERT_TRUE(click_at(*middle(last.at("contextMenu").at("controls"), "edit"), 1));
        ASSERT_TRUE(wait_for_report(
            [](const Json& r) {
                const Json& editor = editor_of(r);
                return editor.is_object() && editor.at("target").value("id", "") == "html-item" &&
                       editor.value("saveState", "") == "editing" && editor.contains("paint") &&
                       editor.at("paint").value("paintCompleted", false);
            },
            &last))
            << editor_of(last).dump(2);
        editor_ = editor_of(last);
    }

    // The editor member of a report, or null.
    static const Json& editor_of(const Json& report) {
        static const Json none;
        const auto it = report.find("editor");
        return it == report.end() || !it->is_object() ? none : *it;
    }

    std::string stored_html() {
        return host_->ok("clip.items.detail.get", {{"id", "html-item"}}).value("htmlData", "");
    }

    // The visual editor's part of the editor member.
    static const Json& rich_of(const Json& report) { return editor_of(report).at("richEditor"); }
    static std::uint64_t undo_depth(const Json& report) {
        return rich_of(report).at("history").value("undoDepth", std::uint64_t{0});
    }
    static std::uint64_t canvas_length(const Json& report) {
        return rich_of(report).at("canvas").value("textLengthBytes", std::uint64_t{0});
    }
    // Whether the control `id` was painted enabled in the editor's last completed frame.
    static bool painted_enabled(const Json& report, std::string_view id) {
        const Json& paint = editor_of(report).at("paint");
        return paint.value("paintCompleted", false) && paint.at("controls").contains(id) &&
               paint.at("controls").at(std::string(id)).value("enabled", false);
    }

    // Keys as the user presses them in the visual editor, then the wait until the editor shows
    // `length` bytes of canvas text (its line feeds counted) and, with `command_after`, has taken
    // the last key as a command of its own into its undo history (a command is never merged
    // with the edits before it, as typing within a second is); the report seen last.
    ::testing::AssertionResult keys_then(std::string_view keys, std::uint64_t length, Json& last,
                                         std::optional<std::uint64_t> command_after = {}) {
        press(keys);
        if (wait_for_report(
                [&](const Json& r) {
                    return canvas_length(r) == length &&
                           (!command_after || undo_depth(r) > *command_after);
                },
                &last))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "after " << keys << ": " << rich_of(last).dump(2) << host_->process().err();
    }
    // Types the text and waits until the canvas shows `length` bytes.
    ::testing::AssertionResult typed_then(std::string_view text, std::uint64_t length, Json& last) {
        type(text);
        if (wait_for_report([&](const Json& r) { return canvas_length(r) == length; }, &last))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "after typing " << text << ": "
                                             << rich_of(last).dump(2) << host_->process().err();
    }

    // Clicks a tool of the visual editor's toolbar where the probe recorded it painted.
    ::testing::AssertionResult click_tool(std::string_view id) {
        Json last;
        const std::string control = "rich-tool-" + std::string(id);
        if (!wait_for_report([&](const Json& r) { return painted_enabled(r, control); }, &last))
            return ::testing::AssertionFailure() << "no tool " << control;
        const Json& b = editor_of(last).at("paint").at("controls").at(control).at("bounds");
        // The record is in the window's logical pixels: the editor window's origin and scale
        // make it a point of the screen.
        const std::uint64_t window = editor_of(last).value("hwnd", std::uint64_t{0});
        const double scale = editor_of(last).at("paint").value("scaleFactor", 1.0);
        const long x = geometry_value(window, "X") +
                       std::lround((b.value("x", 0.0) + b.value("width", 0.0) / 2) * scale);
        const long y = geometry_value(window, "Y") +
                       std::lround((b.value("y", 0.0) + b.value("height", 0.0) / 2) * scale);
        return click_at({x, y}, 1);
    }

    // After the last step: no refusal is shown and Close, Save and the page tabs can be used;
    // Ctrl+S then stores the document. The stored HTML read back as the editor reads it: the
    // list kind of each of its canvas lines.
    std::vector<std::uint8_t> expect_usable_then_save(std::string_view what) {
        Json last;
        EXPECT_TRUE(wait_for_report(
            [](const Json& r) {
                return !rich_of(r).value("hasError", true) && painted_enabled(r, "editor-close") &&
                       painted_enabled(r, "editor-save") && painted_enabled(r, "editor-props") &&
                       painted_enabled(r, "editor-html-tab");
            },
            &last))
            << what << ": " << editor_of(last).dump(2);
        screenshot(what);
        press("ctrl+s");
        EXPECT_TRUE(test::poll_until([&] { return stored_html() != stored_before_; }))
            << what << ": nothing stored " << host_->process().err();
        const HtmlEditDocument stored = html_document_from_source(stored_html());
        std::vector<std::uint8_t> lists;
        const std::string canvas = flatten_html_model_to_canvas_text(stored).text;
        std::uint64_t start = 0;
        for (std::uint64_t i = 0; i < canvas.size(); ++i) {
            if (canvas[i] == '\n') {
                const auto block = block_at_canvas_offset(stored, start);
                lists.push_back(block ? block->block.list : 255);
                start = i + 1;
            }
        }
        return lists;
    }

    Json editor_;
    std::string stored_before_;
};

// "1." and Space start a list on the second line; after "two", Enter gives an empty item and
// Enter again leaves the list there. The saved HTML holds "two" as the list's one item and the
// third line outside any list.
TEST_P(LiveEditorHtml, EnterOnTheEmptyItemOfAListTheEditorMadeLeavesIt) {
    ASSERT_NO_FATAL_FAILURE(open_editor("<p>first</p>", "first"));
    stored_before_ = stored_html();
    Json last;
    ASSERT_TRUE(keys_then("End Return", 7, last));
    // The marker and its space go as the line becomes the list's item.
    ASSERT_TRUE(typed_then("1. two", 10, last));
    ASSERT_TRUE(keys_then("Return", 11, last));
    ASSERT_TRUE(keys_then("Return", 11, last, undo_depth(last)));
    const std::vector<std::uint8_t> lists = expect_usable_then_save("enter-enter");
    EXPECT_EQ(lists, (std::vector<std::uint8_t>{kHtmlListNone, kHtmlListOrdered, kHtmlListNone}))
        << stored_html();
    EXPECT_NE(stored_html().find(">two<"), std::string::npos) << stored_html();
}

// Backspace at the start of the item the typed marker made leaves the list; the text stays.
TEST_P(LiveEditorHtml, BackspaceAtTheStartOfAListTheEditorMadeLeavesIt) {
    ASSERT_NO_FATAL_FAILURE(open_editor("<p>first</p>", "first"));
    stored_before_ = stored_html();
    Json last;
    ASSERT_TRUE(keys_then("End Return", 7, last));
    ASSERT_TRUE(typed_then("1. two", 10, last));
    press("Home");
    ASSERT_TRUE(keys_then("BackSpace", 10, last, undo_depth(last)));
    EXPECT_EQ(expect_usable_then_save("backspace"),
              (std::vector<std::uint8_t>{kHtmlListNone, kHtmlListNone}))
        << stored_html();
    EXPECT_NE(stored_html().find(">two<"), std::string::npos) << stored_html();
}

// The toolbar's numbered list on the second line, on, off and on again, then on the empty line
// Enter made inside that item: each is taken and leaves the window usable.
TEST_P(LiveEditorHtml, TheNumberedListButtonOnASecondLineGoesOnAndOff) {
    ASSERT_NO_FATAL_FAILURE(open_editor("<p>first</p>", "first"));
    stored_before_ = stored_html();
    Json last;
    ASSERT_TRUE(keys_then("End Return", 7, last));
    ASSERT_TRUE(typed_then("two", 10, last));
    for (int click = 0; click < 3; ++click) {
        const std::uint64_t depth = undo_depth(last);
        ASSERT_TRUE(click_tool("1."));
        ASSERT_TRUE(wait_for_report([&](const Json& r) { return undo_depth(r) > depth; }, &last))
            << "click " << click << ": " << rich_of(last).dump(2);
    }
    ASSERT_TRUE(keys_then("End Return", 11, last));
    const std::uint64_t depth = undo_depth(last);
    ASSERT_TRUE(click_tool("1."));
    ASSERT_TRUE(wait_for_report([&](const Json& r) { return undo_depth(r) > depth; }, &last))
        << rich_of(last).dump(2);
    EXPECT_EQ(expect_usable_then_save("list-button"),
              (std::vector<std::uint8_t>{kHtmlListNone, kHtmlListOrdered, kHtmlListNone}))
        << stored_html();
}

// A clip with a table: the visual view draws its cells apart, each in its column of its row (the
// canvas holds a line per cell, and every caret stop lies in its own cell's box); a click in a
// cell and typing there changes that cell, Delete at its end and Enter are refused with the
// message in the UI language, and the saved HTML is the table with that one cell changed.
TEST_P(LiveEditorHtml, ATableIsDrawnAsCellsAndACellIsEditedAsText) {
    const std::string table =
        "<table><tr><th>Name</th><th>Qty</th></tr><tr><td>Apples</td><td>12</td></tr></table>";
    ASSERT_NO_FATAL_FAILURE(open_editor(table, "Name\tQty\nApples\t12"));
    stored_before_ = stored_html();
    const std::string canvas_text = "Name\nQty\nApples\n12\n";
    Json last;
    ASSERT_TRUE(wait_for_report(
        [&](const Json& r) {
            const Json& canvas = rich_of(r).at("canvas");
            return canvas_length(r) == canvas_text.size() &&
                   canvas.value("paintCompleted", false) && canvas.at("tableCells").size() == 4 &&
                   canvas.at("caretStops").size() == canvas_text.size();
        },
        &last))
        << rich_of(last).dump(2);
    screenshot("table");
    const Json& canvas = rich_of(last).at("canvas");
    const Json& cells = canvas.at("tableCells");
    auto box = [&](std::size_t i, const char* name) {
        return cells.at(i).at("bounds").value(name, 0.0);
    };
    // Two rows of two equal columns side by side.
    EXPECT_NEAR(box(0, "y"), box(1, "y"), 0.5);
    EXPECT_NEAR(box(2, "y"), box(3, "y"), 0.5);
    EXPECT_NEAR(box(0, "x"), box(2, "x"), 0.5);
    EXPECT_NEAR(box(1, "x"), box(0, "x") + box(0, "width"), 0.5);
    EXPECT_NEAR(box(0, "width"), box(1, "width"), 0.5);
    EXPECT_NEAR(box(2, "y"), box(0, "y") + box(0, "height"), 0.5);
    // Each caret stop is in the box of the cell whose bytes hold it.
    for (const Json& stop : canvas.at("caretStops")) {
        const std::uint64_t at = stop.value("byte", std::uint64_t{0});
        bool inside = false;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const Json& range = cells.at(i).at("rangeBytes");
            if (at < range.at(0).get<std::uint64_t>() || at > range.at(1).get<std::uint64_t>())
                continue;
            const double x = stop.value("x", 0.0);
            const double y = stop.value("y", 0.0);
            inside = x >= box(i, "x") && x <= box(i, "x") + box(i, "width") && y >= box(i, "y") &&
                     y <= box(i, "y") + box(i, "height");
        }
        EXPECT_TRUE(inside) << stop.dump() << " " << cells.dump();
    }

    // A click in the middle of the "Apples" cell, End, and typing there.
    const std::uint64_t window = editor_of(last).value("hwnd", std::uint64_t{0});
    const double scale = canvas.value("scaleFactor", 1.0);
    const long x = geometry_value(window, "X") +
                   std::lround((box(2, "x") + box(2, "width") / 2) * scale);
    const long y = geometry_value(window, "Y") +
                   std::lround((box(2, "y") + box(2, "height") / 2) * scale);
    ASSERT_TRUE(click_at({x, y}, 1));
    press("End");
    ASSERT_TRUE(typed_then(" pie", canvas_text.size() + 4, last));

    // Delete at the cell's end and Enter in it change nothing and say why.
    const std::string refusal =
        std::get<1>(GetParam()) == "en"
            ? "Table cells cannot be joined or split: edit the text inside a cell"
            : "表格的单元格不能合并或拆分，请在单元格内编辑文字";
    for (const char* key : {"Delete", "Return"}) {
        press(key);
        ASSERT_TRUE(wait_for_report(
            // Nothing is held back: the window asks for no attention and can still save.
            [&](const Json& r) {
                return rich_of(r).value("hasError", false) &&
                       rich_of(r).value("errorText", "") == refusal &&
                       !editor_of(r).value("hasError", true) && painted_enabled(r, "editor-save");
            },
            &last))
            << key << ": " << editor_of(last).dump(2);
        EXPECT_EQ(canvas_length(last), canvas_text.size() + 4) << key;
        EXPECT_TRUE(rich_of(last).at("unappliedError").is_null()) << key;
    }
    screenshot("table-refused");
    ASSERT_TRUE(typed_then("s", canvas_text.size() + 5, last));
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) {
            return !rich_of(r).value("hasError", true) && painted_enabled(r, "editor-close") &&
                   painted_enabled(r, "editor-save");
        },
        &last))
        << editor_of(last).dump(2);
    screenshot("table-edited");
    press("ctrl+s");
    ASSERT_TRUE(test::poll_until([&] { return stored_html() != stored_before_; }))
        << host_->process().err();
    const std::string saved = stored_html();
    std::string expected = table;
    expected.insert(expected.find("Apples") + 6, " pies");
    EXPECT_NE(saved.find(expected), std::string::npos) << saved;
}

INSTANTIATE_TEST_SUITE_P(Dpi, LiveEditorHtml,
                         ::testing::Combine(::testing::Values(96, 144),
                                            ::testing::Values(std::string("en"),
                                                              std::string("zh-CN"))));

}  // namespace
}  // namespace qm
