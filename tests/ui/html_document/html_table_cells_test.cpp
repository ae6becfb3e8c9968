// The tables of an HTML edit document: every shown block's place in its table's grid (row,
// column, column count, header), edits inside one cell that change only that cell's markup, and
// the edits that would join or split cells refused with the document left as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/html_document/html_canvas_text.h"
#include "ui/html_document/html_scanner.h"
#include "ui/html_document/html_table_cells.h"
#include "ui/html_document/html_text_replace.h"

namespace qm {
namespace {

// Every line's grid place: "rRcC/N" (th added for a header cell), "-" outside tables.
std::vector<std::string> grid_of(const HtmlEditDocument& document) {
    // The cell lookup needs the canvas beside the document. Its result holds one entry per canvas
    // line, empty for a line outside tables, so a cell with two paragraphs gives the same place
    // twice.
    const HtmlCanvasText canvas = flatten_html_model_to_canvas_text(document);
    std::vector<std::string> out;
    for (const auto& cell : html_canvas_table_cells(document, canvas)) {
        if (!cell) {
            out.push_back("-");
            continue;
        }
        // Row and column count from 0. The column count belongs to the whole table, not to the
        // row: the colspan cell in table_cases() reads "r0c0/2" though it is alone in its row.
        out.push_back("r" + std::to_string(cell->row) + "c" + std::to_string(cell->column) + "/" +
                      std::to_string(cell->columns) + (cell->place.header ? " th" : ""));
    }
    return out;
}

// One row drives two checks: how the source reads as canvas text and grid, then what one edit of
// that canvas text does to the source.
struct TableCase {
    std::string name;
    std::string source;
    std::string canvas;              // the canvas text: one line per cell
    std::vector<std::string> grid;   // per line
    // A typed edit in one cell: canvas start, end, text, and the source after it.
    std::uint64_t start = 0;
    // Equal to start for a plain insertion, otherwise the range [start, end) is replaced. In
    // "Name\nQty\n" the range 5 to 8 covers "Qty", which becomes "Count".
    std::uint64_t end = 0;
    std::string text;
    std::string edited;
};

// Offsets count canvas bytes, with one LF after each line. In "before\none\ntwo\n3\nafter\n" the
// "3" is at 15, so typing "4" at 16 still lands in that cell, just before its LF, and gives "34".
const std::vector<TableCase>& table_cases() {
    static const std::vector<TableCase> cases = {
        {"plain rows",
         "<table><tr><td>Name</td><td>Qty</td></tr><tr><td>Apples</td><td>12</td></tr></table>",
         "Name\nQty\nApples\n12\n",
         {"r0c0/2", "r0c1/2", "r1c0/2", "r1c1/2"},
         9,
         9,
         "Green ",
         "<table><tr><td>Name</td><td>Qty</td></tr><tr><td>Green Apples</td><td>12</td></tr>"
         "</table>"},
        {"head and body with header cells",
         "<table><thead><tr><th>Name</th><th>Qty</th></tr></thead>"
         "<tbody><tr><td>Pears</td><td>3</td></tr></tbody></table>",
         "Name\nQty\nPears\n3\n",
         {"r0c0/2 th", "r0c1/2 th", "r1c0/2", "r1c1/2"},
         5,
         8,
         "Count",
         "<table><thead><tr><th>Name</th><th>Count</th></tr></thead>"
         "<tbody><tr><td>Pears</td><td>3</td></tr></tbody></table>"},
        {"a cell with inline formatting and white space between the tags",
         "<table>\n  <tr>\n    <td><b>Big</b> pears</td>\n    <td>7</td>\n  </tr>\n</table>",
         "Big pears\n7\n",
         {"r0c0/2", "r0c1/2"},
         4,
         9,
         "plums",
         "<table>\n  <tr>\n    <td><b>Big</b> plums</td>\n    <td>7</td>\n  </tr>\n</table>"},
        {"an empty cell takes its column and takes typing",
         "<table><tr><td></td><td>x</td></tr></table>",
         "\nx\n",
         {"r0c0/2", "r0c1/2"},
         0,
         0,
         "y",
         "<table><tr><td>y</td><td>x</td></tr></table>"},
        {"a spanning cell takes one column, as the preview draws it",
         "<table><tr><td colspan=\"2\">wide</td></tr><tr><td>a</td><td>b</td></tr></table>",
         "wide\na\nb\n",
         {"r0c0/2", "r1c0/2", "r1c1/2"},
         8,
         8,
         "c",
         "<table><tr><td colspan=\"2\">wide</td></tr><tr><td>a</td><td>bc</td></tr></table>"},
        {"paragraphs in a cell stay in it; text around the table is no cell",
         "<p>before</p><table><tr><td><p>one</p><p>two</p></td><td>3</td></tr></table>"
         "<p>after</p>",
         "before\none\ntwo\n3\nafter\n",
         {"-", "r0c0/2", "r0c0/2", "r0c1/2", "-"},
         16,
         16,
         "4",
         "<p>before</p><table><tr><td><p>one</p><p>two</p></td><td>34</td></tr></table>"
         "<p>after</p>"},
    };
    return cases;
}

TEST(HtmlTableCells, EveryLineHasItsPlaceInTheGridAndAnEditChangesOnlyItsCell) {
    for (const TableCase& c : table_cases()) {
        SCOPED_TRACE(c.name);
        // The edit changes the document in place, so each row scans its own.
        HtmlEditDocument document = make_html_document(c.source);
        // Checked ahead of the edit, because the row's offsets only mean something if the canvas
        // text is the listed one.
        EXPECT_EQ(flatten_html_model_to_canvas_text(document).text, c.canvas);
        EXPECT_EQ(grid_of(document), c.grid);
        const auto caret = replace_html_text_range(document, c.start, c.end, c.text);
        ASSERT_TRUE(caret.has_value()) << static_cast<int>(caret.error());
        // The caret stands behind the typed text in the new canvas: "Green " typed at 9 gives 9 +
        // 6 = 15. The plain size is enough here because no row types a CR LF, which would count as
        // one line end.
        EXPECT_EQ(*caret, c.start + c.text.size());
        EXPECT_EQ(document.source, c.edited);
        // The edited document reads as a fresh scan of its source: the same grid.
        EXPECT_EQ(grid_of(document), grid_of(make_html_document(c.edited)));
    }
}

// The LF between two canvas lines stands for a cell or table border here, so an edit that removes
// one or adds one inside a cell has to fail with TableCellBoundary.
TEST(HtmlTableCells, KeysThatWouldJoinOrSplitCellsAreRefused) {
    const std::string source =
        "<p>before</p><table><tr><td>Name</td><td>Qty</td></tr><tr><td>Apples</td><td>12</td>"
        "</tr></table><p>after</p>";
    // before\nName\nQty\nApples\n12\nafter\n
    struct Refused {
        std::string name;
        std::uint64_t start;
        std::uint64_t end;
        std::string text;
    };
    // The LFs of this canvas are at 6, 11, 15, 22, 25 and 31. Deleting 11 to 12 would join "Name"
    // with "Qty", and 25 to 26 would pull "after" into the cell "12". The selection 9 to 14 covers
    // "me\nQt", so it is refused although its replacement holds no line break.
    const std::vector<Refused> refused = {
        {"Delete at the end of a cell", 11, 12, ""},
        {"Backspace at the start of the next row's cell", 15, 16, ""},
        {"Enter inside a cell", 9, 9, "\n"},
        {"Enter at the end of a cell", 11, 11, "\n"},
        {"a pasted line break in a cell", 13, 13, "x\ny"},
        {"typing over a selection across two cells", 9, 14, "z"},
        {"Delete at the end of the paragraph before the table", 6, 7, ""},
        {"Backspace at the start of the paragraph after the table", 25, 26, ""},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        HtmlEditDocument document = make_html_document(source);
        ASSERT_EQ(flatten_html_model_to_canvas_text(document).text,
                  "before\nName\nQty\nApples\n12\nafter\n");
        const auto caret = replace_html_text_range(document, r.start, r.end, r.text);
        ASSERT_FALSE(caret.has_value()) << document.source;
        EXPECT_EQ(caret.error(), HtmlEditError::TableCellBoundary);
        // A refused edit must not have written a part of its changes before it failed.
        EXPECT_EQ(document.source, source);
    }
    // Inside one cell every edit goes on, at the cell's last character and its end too.
    HtmlEditDocument document = make_html_document(source);
    // Removes the "e" of "Name". That leaves "Nam", so offset 10 is now the end of the cell, and
    // the next insertion there must still go in before the closing tag.
    ASSERT_TRUE(replace_html_text_range(document, 10, 11, "").has_value());
    ASSERT_TRUE(replace_html_text_range(document, 10, 10, "m!").has_value());
    EXPECT_EQ(document.source,
              "<p>before</p><table><tr><td>Namm!</td><td>Qty</td></tr><tr><td>Apples</td>"
              "<td>12</td></tr></table><p>after</p>");
}

TEST(HtmlTableCells, TheColumnRuleSharesTheWidthEqually) {
    EXPECT_EQ(html_table_columns(300, 3), (HtmlTableColumns{100, 100}));
    // No columns counts as one, which also keeps the share from being a division by zero.
    EXPECT_EQ(html_table_columns(300, 0), (HtmlTableColumns{300, 300}));
    // The equal share is 1 / 4 = 0.25, but the second value is held at 1 and does not shrink with
    // it.
    EXPECT_EQ(html_table_columns(1, 4), (HtmlTableColumns{0.25f, 1}));
    // Only the width is compared: NaN is unequal to itself, so comparing the whole struct would
    // fail if its other value were NaN.
    EXPECT_EQ(html_table_columns(std::nanf(""), 2).width, 1);
}

}  // namespace
}  // namespace qm
