/*
 * Assembles preview content from the inside out: inlines make a paragraph, a paragraph becomes a
 * block, blocks fill a cell, and rows of cells become a table block that can itself go into a
 * cell. Arguments are taken by value and moved on.
 */
#pragma once
// Small builders of HTML preview blocks for the tests of the walk, the view and the build.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ui/html_preview/html_preview_blocks.h"

namespace qm::html_blocks {

inline HtmlParagraph paragraph(std::vector<HtmlInline> inlines, ListMarker marker = {},
                               std::uint32_t indent = 0, std::uint32_t quote_depth = 0) {
    HtmlParagraph p;
    p.inlines = std::move(inlines);
    p.marker = marker;
    p.indent = indent;
    p.quote_depth = quote_depth;
    return p;
}

inline HtmlPreviewBlock block(HtmlParagraph p) {
    return HtmlPreviewBlock{std::move(p)};
}

inline HtmlTableCell cell(std::vector<HtmlPreviewBlock> blocks, bool header = false) {
    return HtmlTableCell{std::move(blocks), header};
}

inline HtmlPreviewBlock table(std::vector<std::vector<HtmlTableCell>> rows) {
    return HtmlPreviewBlock{HtmlTable{std::move(rows)}};
}

// Wraps the path as given, without checking that such a file exists.
inline HtmlImageSource local(std::string path) {
    return HtmlImageLocal{std::move(path)};
}

}  // namespace qm::html_blocks
