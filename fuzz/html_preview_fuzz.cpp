// Fuzz target: the HTML preview's document, from a clip's HTML (a CF_HTML document or plain
// markup, any bytes) through the bounded parse to the walked blocks. Besides not crashing,
// stalling or recursing without bound, the document keeps the preview's limits (blocks,
// characters, images) and holds only valid UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/util/utf.h"
#include "fuzz/fuzz_target.h"
#include "ui/html_preview/html_preview_blocks.h"
#include "ui/html_preview/html_preview_dom.h"
#include "ui/html_preview/html_preview_walk.h"

namespace qm::fuzz {

std::vector<std::string> generated_inputs() {
    std::string nested;
    for (int i = 0; i < 200000; ++i) {
        nested += i % 3 == 0 ? "<div>" : (i % 3 == 1 ? "<b>" : "<li>");
    }
    std::string siblings;
    for (int i = 0; i < 20000; ++i) {
        siblings += "<p>x</p>";
    }
    std::string tables;
    for (int i = 0; i < 2000; ++i) {
        tables += "<table><tr><td>";
    }
    std::string attributes = "<p";
    for (int i = 0; i < 20000; ++i) {
        attributes += " a" + std::to_string(i) + "=1";
    }
    return {nested, siblings, tables, attributes + ">x</p>",
            "<p style=\"color:" + std::string(300000, '#') + "\">x</p>",
            "Version:0.9\r\nStartHTML:99999999\r\nEndHTML:0\r\n<p>x</p>"};
}

}  // namespace qm::fuzz

namespace {

struct Counts {
    std::size_t blocks = 0;
    std::size_t characters = 0;
    std::size_t images = 0;
};

std::size_t scalar_values(std::string_view text) {
    std::size_t count = 0;
    for (const char byte : text) {
        if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

// Tables nest no deeper than the walk went, so this recursion is bounded by its depth limit.
void count_blocks(const std::vector<qm::HtmlPreviewBlock>& blocks, Counts& counts) {
    using qm::fuzz::fail;
    for (const qm::HtmlPreviewBlock& block : blocks) {
        ++counts.blocks;
        if (const auto* paragraph = std::get_if<qm::HtmlParagraph>(&block.value)) {
            for (const qm::HtmlInline& item : paragraph->inlines) {
                if (const auto* run = std::get_if<qm::HtmlPreviewRun>(&item)) {
                    if (run->text.empty()) {
                        fail("a text run is empty");
                    }
                    if (!qm::is_valid_utf8(run->text)) {
                        fail("a text run is not UTF-8:", run->text.c_str());
                    }
                    counts.characters += scalar_values(run->text);
                } else if (const auto* image = std::get_if<qm::HtmlImageInline>(&item)) {
                    if (!qm::is_valid_utf8(image->alt)) {
                        fail("an alt text is not UTF-8");
                    }
                    counts.characters += scalar_values(image->alt);
                    ++counts.images;
                }
            }
        } else if (const auto* table = std::get_if<qm::HtmlTable>(&block.value)) {
            if (table->rows.empty()) {
                fail("a table without rows was kept");
            }
            for (const auto& row : table->rows) {
                for (const qm::HtmlTableCell& cell : row) {
                    count_blocks(cell.blocks, counts);
                }
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qm::fuzz::fail;
    const std::string_view html(reinterpret_cast<const char*>(data), size);
    qm::HtmlPreviewInput input = qm::parse_html_preview_input(html);
    qm::HtmlPreviewBudget budget;
    budget.truncated = input.input_truncated;
    const std::vector<qm::HtmlPreviewBlock> blocks =
        qm::walk_preview_document(input.sink.document(), budget);
    Counts counts;
    count_blocks(blocks, counts);
    // Every block kept, in table cells too, used one of the budget's blocks; every character
    // of a run or an alt text one of its characters.
    if (counts.blocks > qm::kHtmlPreviewMaxBlocks) {
        fail("more blocks than the budget allows");
    }
    if (counts.characters > qm::kHtmlPreviewMaxChars) {
        fail("more characters than the budget allows");
    }
    if (counts.images > qm::kHtmlPreviewMaxImages) {
        fail("more images than the budget allows");
    }
    if (budget.nodes > qm::kHtmlPreviewMaxNodes) {
        fail("more nodes walked than the budget allows");
    }
    return 0;
}
