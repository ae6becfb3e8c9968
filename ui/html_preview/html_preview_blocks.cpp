/*
 * Compares preview blocks by content, reduces text styles to run styles, and finds the images a
 * block tree refers to. Blocks nest through tables, since a cell holds blocks again, so both
 * equality and the image walk recurse from block to table to cell and back.
 */
#include "ui/html_preview/html_preview_blocks.h"

#include <utility>

namespace qm {

bool HtmlTableCell::operator==(const HtmlTableCell& other) const {
    return header == other.header && blocks == other.blocks;
}

bool HtmlTable::operator==(const HtmlTable& other) const {
    return rows == other.rows;
}

// Blocks holding different alternatives are unequal before any content is compared; two tables
// compare cell by cell through the operators above.
bool HtmlPreviewBlock::operator==(const HtmlPreviewBlock& other) const {
    return value == other.value;
}

// Copies field by field, so a field added to both styles reaches the runs only once it is listed
// here.
HtmlRunStyle html_run_style(const HtmlTextStyle& style) {
    return HtmlRunStyle{.font_family = style.font_family,
                        .font_size = style.font_size,
                        .weight = style.weight,
                        .italic = style.italic,
                        .underline = style.underline,
                        .strikethrough = style.strikethrough,
                        .color = style.color,
                        .background = style.background};
}

std::optional<std::string> html_image_key(const HtmlImageSource& source) {
    if (const auto* local = std::get_if<HtmlImageLocal>(&source)) {
        return local->path;
    }
    if (const auto* data = std::get_if<HtmlImageData>(&source)) {
        return data->uri;
    }
    // Any other kind of source has no key, so callers must handle the empty result.
    return std::nullopt;
}

namespace {

void collect_sources_into(const std::vector<HtmlPreviewBlock>& blocks,
                          std::vector<HtmlImageSource>& sources) {
    // Tables nest at most as deep as the walk went (96), so recursion is bounded.
    for (const HtmlPreviewBlock& block : blocks) {
        if (const auto* paragraph = std::get_if<HtmlParagraph>(&block.value)) {
            for (const HtmlInline& item : paragraph->inlines) {
                if (const auto* image = std::get_if<HtmlImageInline>(&item)) {
                    // Duplicates stay: a paragraph with image A, then a table row with B and A,
                    // gives A, B, A.
                    sources.push_back(image->source);
                }
            }
        } else if (const auto* table = std::get_if<HtmlTable>(&block.value)) {
            for (const auto& row : table->rows) {
                for (const HtmlTableCell& cell : row) {
                    collect_sources_into(cell.blocks, sources);
                }
            }
        }
    }
}

}  // namespace

std::vector<HtmlImageSource> collect_html_image_sources(
    const std::vector<HtmlPreviewBlock>& blocks) {
    std::vector<HtmlImageSource> sources;
    collect_sources_into(blocks, sources);
    return sources;
}

}  // namespace qm
