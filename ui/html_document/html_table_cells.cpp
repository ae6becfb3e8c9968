// Table cells of an HTML edit document (see html_table_cells.h).

#include "ui/html_document/html_table_cells.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "ui/html_document/html_scanner.h"

namespace qm {

namespace {

// The elements open around a block, outermost first, with the block's own element last when it
// has one: (start, lower-case name).
std::vector<std::pair<std::uint64_t, std::string>> table_open_elements(
    const HtmlEditDocument& document, const HtmlBlockRef& reference) {
    // Entries are listed from the outside in, because the caller searches from the back for the
    // innermost match.
    std::vector<std::pair<std::uint64_t, std::string>> open;
    const std::string_view source = document.source;
    if (reference.index) {
        const std::uint64_t index = *reference.index;
        // Names and starts come from two parallel lists, paired by position. If the index is out
        // of range or the lengths differ, the list stays empty and only the block's own tag below
        // can still be added.
        if (index < document.block_wrappers.size() &&
            index < document.block_wrapper_starts.size() &&
            document.block_wrappers[index].size() == document.block_wrapper_starts[index].size()) {
            for (std::size_t i = 0; i < document.block_wrappers[index].size(); ++i) {
                open.emplace_back(document.block_wrapper_starts[index][i],
                                  document.block_wrappers[index][i].name);
            }
        }
    } else if (const auto starts = open_elements_at(source, reference.source_start)) {
        // A block without an index has no recorded wrappers, so its open elements are read from
        // the source. Nothing is added when the nesting before it is broken.
        for (const std::uint64_t start : *starts) {
            if (const auto tag = parse_html_tag(source, start)) {
                open.emplace_back(start, tag->name);
            }
        }
    }
    // This finds a cell whose block is the `<td>` itself. Comparing starts avoids listing the
    // element twice when it is already the last entry.
    if (reference.source_start < source.size() && source[reference.source_start] == '<') {
        if (const auto tag = parse_html_tag(source, reference.source_start); tag && !tag->is_end) {
            if (open.empty() || open.back().first != reference.source_start) {
                open.emplace_back(reference.source_start, tag->name);
            }
        }
    }
    return open;
}

}  // namespace

// A 300 px table with 4 columns gives 75 for both values; a 2 px one gives a share of 0.5 but a
// width of 1. Zero columns count as one, which avoids dividing by zero.
HtmlTableColumns html_table_columns(float width, std::size_t columns) {
    const float share = width / static_cast<float>(std::max<std::size_t>(columns, 1));
    // max(1, x) also turns a NaN width into 1 px.
    return HtmlTableColumns{share, std::max(1.0f, share)};
}

std::optional<HtmlTableCellPlace> html_table_cell_place(const HtmlEditDocument& document,
                                                        const HtmlBlockRef& reference) {
    const std::optional<HtmlBlock> block = resolve_html_block_ref(document, reference);
    if (!block || block->table_cell == kHtmlTableNoCell) {
        return std::nullopt;
    }
    const auto open = table_open_elements(document, reference);
    // `i` is one past the element under test, so 0 means that none matched. The three searches
    // share it and it only moves outward, which keeps the row outside the cell and the table
    // outside the row.
    std::size_t i = open.size();
    while (i > 0 && open[i - 1].second != "td" && open[i - 1].second != "th") {
        --i;
    }
    if (i == 0) {
        return std::nullopt;
    }
    HtmlTableCellPlace place;
    place.cell_start = open[i - 1].first;
    place.header = open[i - 1].second == "th";
    place.row_start = place.cell_start;
    // Stopping at `table` as well keeps a cell from taking a row of an outer table. With table,
    // tr, td, table, td open, the inner cell has no row of its own and stands in as its row.
    while (i > 0 && open[i - 1].second != "tr" && open[i - 1].second != "table") {
        --i;
    }
    if (i > 0 && open[i - 1].second == "tr") {
        place.row_start = open[i - 1].first;
    }
    place.table_start = place.row_start;
    while (i > 0 && open[i - 1].second != "table") {
        --i;
    }
    if (i > 0) {
        place.table_start = open[i - 1].first;
    }
    return place;
}

// The first pass adds one entry per block end, empty ones included, so the result lines up with
// the canvas lines. A row with cells A and B followed by a row with C gives (0,0), (0,1) and
// (1,0), all with 2 columns.
std::vector<std::optional<HtmlTableGridCell>> html_canvas_table_cells(
    const HtmlEditDocument& document, const HtmlCanvasText& canvas) {
    std::vector<std::optional<HtmlTableGridCell>> cells;
    for (const HtmlCanvasPiece& piece : canvas.pieces) {
        if (const HtmlCanvasBlockEnd* end = piece.as_block_end()) {
            std::optional<HtmlTableGridCell> cell;
            if (const auto place = html_table_cell_place(document, end->block)) {
                cell = HtmlTableGridCell{*place};
            }
            cells.push_back(std::move(cell));
        }
    }
    // Number the rows and cells of each run of lines of one table, then give every line of the
    // table the column count of its longest row.
    std::size_t i = 0;
    while (i < cells.size()) {
        if (!cells[i]) {
            ++i;
            continue;
        }
        const std::uint64_t table = cells[i]->place.table_start;
        std::size_t end = i;
        std::size_t row = 0;
        std::size_t column = 0;
        std::size_t columns = 1;
        std::optional<std::uint64_t> last_row;
        std::optional<std::uint64_t> last_cell;
        // The entry at `i` always matches itself, so `end` moves at least one step and the outer
        // loop advances.
        while (end < cells.size() && cells[end] && cells[end]->place.table_start == table) {
            HtmlTableGridCell& cell = *cells[end];
            // A new row is tested before a new cell, so its first cell stays at column 0. Two
            // paragraphs in one cell share a cell start and so keep the same column.
            if (last_row && cell.place.row_start != *last_row) {
                ++row;
                column = 0;
                last_cell.reset();
            } else if (last_cell && cell.place.cell_start != *last_cell) {
                ++column;
            }
            last_row = cell.place.row_start;
            last_cell = cell.place.cell_start;
            cell.row = row;
            cell.column = column;
            columns = std::max(columns, column + 1);
            ++end;
        }
        // The widest row is known only once the whole run has been read, hence this second loop.
        for (std::size_t k = i; k < end; ++k) {
            cells[k]->columns = columns;
        }
        i = end;
    }
    return cells;
}

// The binary search relies on the pieces being ordered by `canvas_end`. A position equal to a
// piece's end belongs to the next piece: with ends 5 and 6, position 5 finds the second.
std::optional<HtmlTableCellPlace> html_table_cell_at(const HtmlEditDocument& document,
                                                     const HtmlCanvasText& canvas,
                                                     std::uint64_t position) {
    // The first piece that ends after the position, then on to its line's block end.
    auto it = std::upper_bound(
        canvas.pieces.begin(), canvas.pieces.end(), position,
        [](std::uint64_t p, const HtmlCanvasPiece& piece) { return p < piece.canvas_end; });
    for (; it != canvas.pieces.end(); ++it) {
        if (const HtmlCanvasBlockEnd* end = it->as_block_end()) {
            // The first block end reached decides the answer, even when its block lies in no cell.
            return html_table_cell_place(document, end->block);
        }
    }
    // Reached when no block end follows, as for a position at or past the end of the last piece.
    return std::nullopt;
}

}  // namespace qm
