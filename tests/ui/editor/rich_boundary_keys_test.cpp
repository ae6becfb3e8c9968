// Leaving a list: the markup the editor writes itself (a block element inside the item, as the
// numbered-list button and the typed "1." marker write it, before and after Enter made a second
// line) and pasted lists (text right in the item), each with Enter on an empty item, Backspace at
// the start of an item and the list button switched off on that line. Every row must leave the
// list on that line only, with the visible text as it was.

#include "ui/editor/model/rich_boundary_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/editor/model/rich_autofill_model.h"
#include "ui/editor/model/rich_command_model.h"
#include "ui/html_document/html_canvas_text.h"
#include "ui/html_document/html_text_replace.h"

namespace qm {
namespace {

enum class ListKey { EnterOnEmpty, BackspaceAtStart, ListButton };

const char* list_key_name(ListKey key) {
    switch (key) {
        case ListKey::EnterOnEmpty:
            return "Enter on the empty item";
        case ListKey::BackspaceAtStart:
            return "Backspace at the item's start";
        case ListKey::ListButton:
            break;
    }
    return "the list button";
}

struct ListLeaveCase {
    std::string markup;
    std::uint64_t line_start;  // canvas offset where the line starts
    std::uint8_t list;         // 0 ordered, 1 bullet
};

std::string canvas_of(const HtmlEditDocument& document) {
    return flatten_html_model_to_canvas_text(document).text;
}

// The list kind of every canvas line, in order.
std::vector<std::uint8_t> line_lists(const HtmlEditDocument& document) {
    const std::string canvas = canvas_of(document);
    std::vector<std::uint8_t> lists;
    std::uint64_t start = 0;
    for (std::uint64_t i = 0; i < canvas.size(); ++i) {
        if (canvas[i] != '\n') {
            continue;
        }
        const auto block = block_at_canvas_offset(document, start);
        lists.push_back(block ? block->block.list : 255);
        start = i + 1;
    }
    return lists;
}

// Runs the key and says what went wrong, or nothing.
std::string press(HtmlEditDocument& document, ListKey key, const ListLeaveCase& c) {
    if (key == ListKey::ListButton) {
        auto done = apply_block_command_to_html(document, c.line_start, c.line_start,
                                                RichBlockCommand::List, c.list);
        return done ? "" : html_edit_error_message(done.error());
    }
    RichBoundaryOutcome outcome =
        rich_boundary_key(document, c.line_start, key == ListKey::BackspaceAtStart);
    if (outcome.result == RichBoundaryResult::Refused) {
        return html_edit_error_message(outcome.error);
    }
    if (outcome.result == RichBoundaryResult::NotHandled) {
        return "not handled: the key would be typed as text";
    }
    return outcome.caret == c.line_start ? "" : "the caret moved off the line";
}

TEST(RichBoundaryKeys, EveryListFormLeavesTheListOnThatLineOnly) {
    const std::vector<ListLeaveCase> with_empty_item = {
        // what the editor writes: Enter after "1. abc" makes a second paragraph of the item
        {"<ol><li><p>abc</p><p></p></li></ol>", 4, 0},
        {"<ol><li><p>abc</p><p><br></p></li></ol>", 4, 0},
        {"<p>x</p><ol><li><p>abc</p><p></p></li></ol>", 6, 0},
        {"<ul><li><p>abc</p><p></p></li></ul>", 4, 1},
        {"<ol><li><p>a</p></li><li><p></p></li></ol>", 2, 0},
        {"<ol><li><p>a</p></li><li><p><br></p></li><li><p>c</p></li></ol>", 2, 0},
        // pasted forms
        {"<ol><li>abc</li><li></li></ol>", 4, 0},
        {"<ol><li>abc</li><li><br></li></ol>", 4, 0},
        {"<ul><li>a</li><li></li><li>c</li></ul>", 2, 1},
    };
    const std::vector<ListLeaveCase> with_text = {
        // what the numbered-list button and the typed "1." marker write
        {"<ol><li><p>abc</p></li></ol>", 0, 0},
        {"<p>x</p><ol><li><p>abc</p></li></ol>", 2, 0},
        {"<ol><li><p>a</p><p>b</p></li></ol>", 2, 0},
        {"<ol><li><p>a</p><p>b</p><p>c</p></li></ol>", 2, 0},
        {"<ol><li><p>a</p></li><li><p>b</p></li><li><p>c</p></li></ol>", 2, 0},
        {"<ul><li><p>abc</p></li></ul>", 0, 1},
        // pasted forms
        {"<ol><li>abc</li></ol>", 0, 0},
        {"<ol><li>a</li><li>b</li><li>c</li></ol>", 2, 0},
    };
    struct Row {
        ListKey key;
        const std::vector<ListLeaveCase>* cases;
    };
    const std::vector<Row> rows = {
        {ListKey::EnterOnEmpty, &with_empty_item}, {ListKey::BackspaceAtStart, &with_empty_item},
        {ListKey::BackspaceAtStart, &with_text},   {ListKey::ListButton, &with_empty_item},
        {ListKey::ListButton, &with_text},
    };
    for (const Row& row : rows) {
        for (const ListLeaveCase& c : *row.cases) {
            SCOPED_TRACE(std::string(list_key_name(row.key)) + " at " +
                         std::to_string(c.line_start) + " of " + c.markup);
            HtmlEditDocument document = html_document_from_source(c.markup);
            const std::string canvas = canvas_of(document);
            std::vector<std::uint8_t> expected = line_lists(document);
            const std::size_t line = static_cast<std::size_t>(
                std::count(canvas.begin(), canvas.begin() + static_cast<long>(c.line_start), '\n'));
            ASSERT_LT(line, expected.size());
            ASSERT_EQ(expected[line], c.list) << "the fixture's line is not a list item";
            expected[line] = kHtmlListNone;

            EXPECT_EQ(press(document, row.key, c), "") << document.source;
            EXPECT_EQ(canvas_of(document), canvas) << document.source;
            EXPECT_EQ(line_lists(document), expected) << document.source;
        }
    }
}

// Enter on a list item with text and Backspace inside it stay plain typing.
TEST(RichBoundaryKeys, KeysInsideTextAreTyped) {
    for (const std::string& markup :
         {std::string("<ol><li><p>abc</p></li></ol>"), std::string("<ol><li>abc</li></ol>")}) {
        SCOPED_TRACE(markup);
        HtmlEditDocument document = html_document_from_source(markup);
        EXPECT_EQ(rich_boundary_key(document, 3, false).result, RichBoundaryResult::NotHandled);
        EXPECT_EQ(rich_boundary_key(document, 2, true).result, RichBoundaryResult::NotHandled);
        EXPECT_EQ(document.source, markup);
    }
}

}  // namespace
}  // namespace qm
