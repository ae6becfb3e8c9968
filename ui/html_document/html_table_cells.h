#pragma once
// Where the shown blocks of an HTML edit document sit in its tables, and the column rule that
// every view of an HTML table shares. A table is drawn as a grid of equal-width columns, as many
// as its longest row has cells; each cell takes one column, in the order of its row.
//
// A block lies in a cell when a `<td>` or `<th>` is open around it (or is its own element); the
// cell is the innermost one, its row the innermost `<tr>` around that cell and its table the
// innermost `<table>` around the row. Elements are named by the `<` of their start tags, which
// is what every lookup here compares.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "ui/html_document/html_canvas_text.h"
#include "ui/html_document/html_document.h"

namespace qm {

// The equal columns of a table `width` wide: `share` is the width divided by the column count
// (one column at least), `width` the share but never less than 1 px (a NaN share gives 1 too).
struct HtmlTableColumns {
    float share = 0;
    float width = 0;

    bool operator==(const HtmlTableColumns&) const = default;
};
HtmlTableColumns html_table_columns(float width, std::size_t columns);

// The elements a block of a table cell lies in.
struct HtmlTableCellPlace {
    std::uint64_t table_start = 0;  // the table, or the row when no table is open around it
    std::uint64_t row_start = 0;    // the row, or the cell when no row is open around it
    std::uint64_t cell_start = 0;
    bool header = false;            // the cell is a `<th>`

    bool operator==(const HtmlTableCellPlace&) const = default;
};

// The cell a block lies in; nothing outside tables and for a reference that no longer
// resolves.
std::optional<HtmlTableCellPlace> html_table_cell_place(const HtmlEditDocument& document,
                                                        const HtmlBlockRef& reference);

// A shown block's place in the grid of its table.
struct HtmlTableGridCell {
    HtmlTableCellPlace place;
    std::size_t row = 0;      // the row's position in its table, from 0
    std::size_t column = 0;   // the cell's position in its row, from 0
    std::size_t columns = 1;  // the table's column count: the most cells of one of its rows

    bool operator==(const HtmlTableGridCell&) const = default;
};

// For every block end of the canvas text, in canvas order, the grid cell of its block (nothing
// for a block outside tables). The lines of one table follow each other; a table's rows and a
// row's cells are counted as the canvas shows them.
std::vector<std::optional<HtmlTableGridCell>> html_canvas_table_cells(
    const HtmlEditDocument& document, const HtmlCanvasText& canvas);

// The cell of the block whose line holds the canvas position (its block end included);
// nothing outside tables.
std::optional<HtmlTableCellPlace> html_table_cell_at(const HtmlEditDocument& document,
                                                     const HtmlCanvasText& canvas,
                                                     std::uint64_t position);

}  // namespace qm
