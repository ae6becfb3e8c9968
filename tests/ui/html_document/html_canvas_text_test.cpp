// The canvas text of HTML edit documents, its piece map, and block references.

#include "ui/html_document/html_canvas_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/ui/html_document/html_random_source_test_support.h"
#include "ui/html_document/html_scanner.h"
#include "ui/html_document/html_text_replace.h"

namespace qm {
namespace {

const std::string kImage = "\xEF\xBF\xBC";

// The pieces in a compact form: r<run>, i<image>, b<block>.<item> for a break, and for a block
// end e<block index> or e- for a reference without an index.
std::string describe_pieces(const HtmlCanvasText& canvas) {
    std::string out;
    for (const HtmlCanvasPiece& piece : canvas.pieces) {
        if (!out.empty()) {
            out += ' ';
        }
        if (const auto* run = piece.as_run()) {
            out += "r" + std::to_string(run->run);
        } else if (const auto* image = piece.as_image()) {
            out += "i" + std::to_string(image->image);
        } else if (const auto* line_break = piece.as_break()) {
            out += "b" + std::to_string(line_break->block) + "." +
                   std::to_string(line_break->item_index);
        } else if (const auto* end = piece.as_block_end()) {
            out += end->block.index ? "e" + std::to_string(*end->block.index) : "e-";
        }
    }
    return out;
}

// What every flattening must satisfy: the pieces tile the text in order, each piece's bytes are
// what it stands for, block ends chain each reference to the next and only the last is last.
void expect_consistent_map(const HtmlEditDocument& document, const HtmlCanvasText& canvas) {
    std::uint64_t at = 0;
    const HtmlCanvasBlockEnd* previous_end = nullptr;
    for (const HtmlCanvasPiece& piece : canvas.pieces) {
        ASSERT_EQ(piece.canvas_start, at);
        ASSERT_LE(piece.canvas_end, canvas.text.size());
        const std::string bytes =
            canvas.text.substr(piece.canvas_start, piece.canvas_end - piece.canvas_start);
        if (const auto* run = piece.as_run()) {
            ASSERT_LT(run->run, document.runs.size());
            EXPECT_EQ(bytes, document.runs[run->run].text);
        } else if (const auto* image = piece.as_image()) {
            ASSERT_LT(image->image, document.images.size());
            EXPECT_EQ(bytes, kImage);
        } else if (const auto* line_break = piece.as_break()) {
            EXPECT_EQ(bytes, "\n");
            bool recorded = false;
            for (const HtmlBreak& tag : document.breaks) {
                recorded = recorded || (tag.block == line_break->block &&
                                        tag.item_index == line_break->item_index &&
                                        tag.source_start == line_break->source_start &&
                                        tag.source_end == line_break->source_end);
            }
            EXPECT_TRUE(recorded) << "a break piece must carry a recorded break's tag range";
        } else if (const auto* end = piece.as_block_end()) {
            EXPECT_EQ(bytes, "\n");
            if (previous_end != nullptr) {
                EXPECT_FALSE(previous_end->is_last);
                ASSERT_TRUE(previous_end->next.has_value());
                EXPECT_EQ(*previous_end->next, end->block);
            }
            previous_end = end;
        }
        at = piece.canvas_end;
    }
    EXPECT_EQ(at, canvas.text.size());
    ASSERT_NE(previous_end, nullptr) << "the text must end with a block end";
    EXPECT_TRUE(previous_end->is_last);
    EXPECT_FALSE(previous_end->next.has_value());
    EXPECT_TRUE(canvas.pieces.back().as_block_end() != nullptr);
}

struct FlattenCase {
    std::string source;
    std::string text;
    std::string pieces;
};

TEST(HtmlCanvasText, FlattensSourcesToLinesAndPieces) {
    const std::vector<FlattenCase> cases = {
        {"<p>a</p><p>b</p>", "a\nb\n", "r0 e0 r1 e1"},
        {"", "\n", "e-"},
        {"plain words", "plain words\n", "r0 e0"},
        // The white space between the items of a list and the paragraphs of a div is hidden.
        {"<ul>\n<li>a</li>\n<li>b</li>\n</ul>", "a\nb\n", "r1 e1 r3 e3"},
        {"<div>\n  <p>a</p>\n  <p>b</p>\n</div>", "a\nb\n", "r1 e1 r3 e3"},
        // Text before, between and after nested blocks is put into source order.
        {"<div>a<p>b</p>c</div>", "a\nb\nc\n", "r0 e0 r1 e1 r2 e2"},
        {"<ol><li>a<ul><li>b</li></ul>c</li></ol>", "a\nb\nc\n", "r0 e0 r1 e1 r2 e2"},
        // Elements without content are empty lines in their place.
        {"<p></p>", "\n", "e-"},
        {"<p>a</p><p></p><p>b</p>", "a\n\nb\n", "r0 e0 e- r1 e1"},
        {"<ul><li>a</li><li></li></ul>", "a\n\n", "r0 e0 e-"},
        {"<h2></h2><p>x</p>", "\nx\n", "e- r0 e0"},
        // An empty element that also has a block (white space, a lone break) is one line.
        {"<p><br></p>", "\n", "e0"},
        {"<p> <br> </p>", " \n \n", "r0 b0.1 r1 e0"},
        // Line breaks inside a block; the last one adds nothing.
        {"<p>a<br>b</p>", "a\nb\n", "r0 b0.1 r1 e0"},
        {"<p>a<br></p>", "a\n", "r0 e0"},
        {"<p>a<br><br></p>", "a\n\n", "r0 b0.1 e0"},
        {"<p>x<img src='y'>z</p>", "x" + kImage + "z\n", "r0 i0 r1 e0"},
        {"<img src='a'><img src='b'>", kImage + kImage + "\n", "i0 i1 e0"},
        // A rule is two empty lines: its break and its block end.
        {"<hr>", "\n\n", "b0.0 e0"},
        {"<p>a</p><hr><p>b</p>", "a\n\n\nb\n", "r0 e0 b1.0 e1 r1 e2"},
        {"<p>a<hr>b</p>", "a\n\n\nb\n", "r0 e0 b1.0 e1 r1 e2"},
        // Preformatted white space is shown; source line breaks are never collapsed.
        {"<pre>  </pre>", "  \n", "r0 e0"},
        {"<p>a\nb</p>", "a\nb\n", "r0 e0"},
        {"<p>a\r\nb</p>", "a\nb\n", "r0 e0"},
        // A block of white space with nothing inside it is a line of its own.
        {"<p>   </p><p>x</p>", "   \nx\n", "r0 e0 r1 e1"},
        {"<div> </div>", " \n", "r0 e0"},
        // Only a block with items hides white space around it: an empty element does not, and
        // two white-space blocks over the same range do not hide each other.
        {"<div> <p></p> </div>", " \n\n \n", "r0 e0 e- r1 e1"},
        // Decoded references, hidden content.
        {"<p>a&amp;b &lt;</p>", "a&b <\n", "r0 e0"},
        {"<p>a<script>x</script>b</p>", "ab\n", "r0 r1 e0"},
        {"<p>a<!-- c -->b</p>", "ab\n", "r0 r1 e0"},
    };
    for (const FlattenCase& c : cases) {
        SCOPED_TRACE("source: " + c.source);
        const HtmlEditDocument document = make_html_document(c.source);
        const HtmlCanvasText canvas = flatten_html_model_to_canvas_text(document);
        EXPECT_EQ(canvas.text, c.text);
        EXPECT_EQ(describe_pieces(canvas), c.pieces);
        expect_consistent_map(document, canvas);
    }
}

// The block ends of the canvas name the blocks of their lines by index and exact source range,
// each pointing at the next line's block.
TEST(HtmlCanvasText, BlockEndsCarryReferencesToTheirAndTheNextBlock) {
    const HtmlEditDocument document = make_html_document("<p>a</p><p></p><h1>b</h1>");
    const HtmlCanvasText canvas = flatten_html_model_to_canvas_text(document);
    ASSERT_EQ(canvas.text, "a\n\nb\n");
    std::vector<HtmlCanvasBlockEnd> ends;
    for (const HtmlCanvasPiece& piece : canvas.pieces) {
        if (const auto* end = piece.as_block_end()) {
            ends.push_back(*end);
        }
    }
    const HtmlBlockRef first{0, 0, 8};
    const HtmlBlockRef empty{std::nullopt, 8, 15};
    const HtmlBlockRef heading{1, 15, 25};
    const std::vector<HtmlCanvasBlockEnd> expected = {
        {first, empty, false},
        {empty, heading, false},
        {heading, std::nullopt, true},
    };
    EXPECT_EQ(ends, expected);
}

TEST(HtmlCanvasText, EmptySourceIsOneLineWithAnEmptyReference) {
    const HtmlCanvasText canvas = flatten_html_model_to_canvas_text(make_html_document(""));
    const HtmlCanvasText expected{
        "\n", {{0, 1, HtmlCanvasBlockEnd{HtmlBlockRef{std::nullopt, 0, 0}, std::nullopt, true}}}};
    EXPECT_EQ(canvas, expected);
}

// Lines whose blocks share one element's range are ordered by their first content, and each
// keeps the reference of its own block.
TEST(HtmlCanvasText, BlocksSharingAnElementKeepTheirOwnReferences) {
    const std::string source = "<div>a<p>b</p>c</div>";
    const HtmlEditDocument document = make_html_document(source);
    const HtmlCanvasText canvas = flatten_html_model_to_canvas_text(document);
    ASSERT_EQ(canvas.text, "a\nb\nc\n");
    std::vector<HtmlBlockRef> references;
    for (const HtmlCanvasPiece& piece : canvas.pieces) {
        if (const auto* end = piece.as_block_end()) {
            references.push_back(end->block);
        }
    }
    const std::uint64_t whole = source.size();
    const std::vector<HtmlBlockRef> expected = {{0, 0, whole}, {1, 6, 14}, {2, 0, whole}};
    EXPECT_EQ(references, expected);
    for (const HtmlBlockRef& reference : references) {
        EXPECT_TRUE(resolve_html_block_ref(document, reference).has_value());
    }
}

// A hand-made document with one block per entry, each holding one run of the given text at the
// given source position; the source is spaces, so it holds no empty elements.
struct HandBlock {
    std::uint64_t start;
    std::uint64_t end;
    std::string text;
};

HtmlEditDocument hand_made_document(const std::vector<HandBlock>& blocks) {
    HtmlEditDocument document;
    document.source.assign(32, ' ');
    for (const HandBlock& hand : blocks) {
        const std::uint64_t index = document.blocks.size();
        HtmlTextRun run;
        run.text = hand.text;
        run.source_start = hand.start;
        run.source_end = hand.start + hand.text.size();
        run.block = index;
        HtmlBlock block;
        block.source_start = hand.start;
        block.source_end = hand.end;
        block.items.push_back({kHtmlItemTextRun, document.runs.size()});
        document.runs.push_back(run);
        document.run_segments.emplace_back();
        document.run_wrappers.emplace_back();
        document.blocks.push_back(block);
        document.block_wrappers.emplace_back();
        document.block_wrapper_starts.emplace_back();
    }
    return document;
}

struct NestingCase {
    std::string name;
    std::vector<HandBlock> blocks;
    std::string text;
};

// A white-space block is hidden exactly when a block with items lies strictly inside its range.
TEST(HtmlCanvasText, WhiteSpaceBlockHiddenOnlyByABlockStrictlyInside) {
    const std::vector<NestingCase> cases = {
        {"same start, earlier end", {{0, 10, " "}, {0, 5, "x"}}, "x\n"},
        {"later start, same end", {{0, 10, " "}, {3, 10, "x"}}, "x\n"},
        {"well inside", {{0, 10, " "}, {3, 6, "x"}}, "x\n"},
        {"identical range", {{0, 10, " "}, {0, 10, "x"}}, " \nx\n"},
        {"sticks out at the end", {{0, 10, " "}, {3, 11, "x"}}, " \nx\n"},
        {"starts before", {{2, 10, " "}, {0, 5, "x"}}, "x\n \n"},
        {"disjoint", {{0, 4, "\t\n"}, {5, 9, "x"}}, "\t\n\nx\n"},
        // The inner block need not be shown itself: any block with items hides the outer one.
        {"inside a white-space block", {{0, 10, " "}, {3, 6, "  "}}, "  \n"},
        {"outer block listed later", {{3, 6, "x"}, {0, 10, " "}}, "x\n"},
        {"text is never hidden", {{0, 10, "y"}, {3, 6, "x"}}, "y\nx\n"},
        {"no-break space is text", {{0, 10, "\xC2\xA0"}, {3, 6, "x"}}, "\xC2\xA0\nx\n"},
    };
    for (const NestingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const HtmlEditDocument document = hand_made_document(c.blocks);
        const HtmlCanvasText canvas = flatten_html_model_to_canvas_text(document);
        EXPECT_EQ(canvas.text, c.text);
        expect_consistent_map(document, canvas);
    }
}

// Items that point nowhere, and breaks that were never recorded, add nothing instead of reading
// out of the tables.
TEST(HtmlCanvasText, ItemsWithoutRecordsAddNothing) {
    HtmlEditDocument document = hand_made_document({{0, 10, "ab"}});
    HtmlBlock& block = document.blocks[0];
    block.items.push_back({kHtmlItemTextRun, 7});
    block.items.push_back({kHtmlItemImage, 3});
    block.items.push_back({kHtmlItemLineBreak, 0});  // no HtmlBreak recorded for it
    block.items.push_back({kHtmlItemRule, 0});       // nor for this one
    block.items.push_back({kHtmlItemLineBreak, 0});
    const HtmlCanvasText canvas = flatten_html_model_to_canvas_text(document);
    EXPECT_EQ(canvas.text, "ab\n");
    EXPECT_EQ(describe_pieces(canvas), "r0 e0");
}

struct ResolveCase {
    std::string name;
    std::string source;
    HtmlBlockRef reference;
    std::optional<HtmlBlock> block;
};

HtmlBlock empty_block(std::uint64_t start, std::uint64_t end) {
    HtmlBlock block;
    block.source_start = start;
    block.source_end = end;
    return block;
}

HtmlBlock formatted_block(std::uint64_t start, std::uint64_t end, std::uint8_t kind,
                          std::uint8_t heading_level, bool in_blockquote, bool preformatted,
                          std::uint8_t list, std::uint8_t indent) {
    HtmlBlock block = empty_block(start, end);
    block.kind = kind;
    block.heading_level = heading_level;
    block.in_blockquote = in_blockquote;
    block.preformatted = preformatted;
    block.list = list;
    block.indent = indent;
    return block;
}

// References without an index: the element at the range, formatted by the elements around it.
TEST(HtmlCanvasText, ResolvesEmptyElementsWithTheirFormat) {
    const std::vector<ResolveCase> cases = {
        {"paragraph", "<p></p>", {std::nullopt, 0, 7}, empty_block(0, 7)},
        {"paragraph after text", "<p>a</p><p></p>", {std::nullopt, 8, 15}, empty_block(8, 15)},
        {"bullet item",
         "<ul><li></li></ul>",
         {std::nullopt, 4, 13},
         formatted_block(4, 13, kHtmlBlockListItem, 0, false, false, kHtmlListBullet, 0)},
        {"ordered item in a quote",
         "<blockquote><ol><li></li></ol></blockquote>",
         {std::nullopt, 16, 25},
         formatted_block(16, 25, kHtmlBlockListItem, 0, true, false, kHtmlListOrdered, 0)},
        {"heading in a quote",
         "<blockquote><h3></h3></blockquote>",
         {std::nullopt, 12, 21},
         formatted_block(12, 21, kHtmlBlockHeading, 3, true, false, kHtmlListNone, 0)},
        {"indented paragraph",
         "<div class='ql-indent-1'><p class='ql-indent-3'></p></div>",
         {std::nullopt, 25, 52},
         formatted_block(25, 52, kHtmlBlockParagraph, 0, false, false, kHtmlListNone, 3)},
        {"paragraph with a break", "<p> <br> </p>", {std::nullopt, 0, 13}, empty_block(0, 13)},
        {"empty range", "<p>a</p>", {std::nullopt, 5, 5}, empty_block(5, 5)},
        {"empty range at the start of an empty source",
         "",
         {std::nullopt, 0, 0},
         empty_block(0, 0)},
        // What no longer names one closed element in well-nested markup does not resolve.
        {"end too short", "<p></p>", {std::nullopt, 0, 6}, std::nullopt},
        {"end too long", "<p></p> ", {std::nullopt, 0, 8}, std::nullopt},
        {"start is an end tag", "<p></p></p>", {std::nullopt, 3, 11}, std::nullopt},
        {"start is text", "x<p></p>", {std::nullopt, 0, 8}, std::nullopt},
        {"element never closes", "<p>", {std::nullopt, 0, 3}, std::nullopt},
        {"mis-nested before", "<div><b></div><p></p>", {std::nullopt, 14, 21}, std::nullopt},
        {"inside an unclosed comment", "<!-- <p></p>", {std::nullopt, 5, 12}, std::nullopt},
        {"range past the source", "<p></p>", {std::nullopt, 7, 14}, std::nullopt},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.name);
        const HtmlEditDocument document = make_html_document(c.source);
        EXPECT_EQ(resolve_html_block_ref(document, c.reference), c.block);
    }
}

// References with an index resolve only while the block keeps exactly that range.
TEST(HtmlCanvasText, IndexedReferencesGoStaleWhenTheirBlockMoves) {
    const HtmlEditDocument before = make_html_document("<p>a</p><h2>b</h2>");
    const HtmlBlockRef heading{1, 8, 18};
    const std::optional<HtmlBlock> resolved = resolve_html_block_ref(before, heading);
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ(*resolved, before.blocks[1]);
    EXPECT_EQ(resolved->kind, kHtmlBlockHeading);
    EXPECT_EQ(resolved->heading_level, 2);
    ASSERT_EQ(resolved->items.size(), 1u);

    // Text inserted earlier in the source shifts the heading's range.
    const HtmlEditDocument after = make_html_document("<p>ax</p><h2>b</h2>");
    EXPECT_EQ(resolve_html_block_ref(after, heading), std::nullopt);
    EXPECT_EQ(resolve_html_block_ref(after, HtmlBlockRef{1, 9, 19}), after.blocks[1]);

    EXPECT_EQ(resolve_html_block_ref(before, HtmlBlockRef{2, 8, 18}), std::nullopt);
    EXPECT_EQ(resolve_html_block_ref(before, HtmlBlockRef{1, 8, 17}), std::nullopt);
    EXPECT_EQ(resolve_html_block_ref(before, HtmlBlockRef{0, 8, 18}), std::nullopt);
}

struct BlockAtOffsetCase {
    std::string name;
    std::uint64_t offset;
    std::optional<HtmlBlockRef> reference;
};

TEST(HtmlCanvasText, ResolvesTheBlockEndingAtACanvasOffset) {
    // Canvas text: "a" LF, LF (the empty item), "b" LF "c" LF.
    const HtmlEditDocument document =
        make_html_document("<ul><li>a</li><li></li></ul><p>b<br>c</p>");
    ASSERT_EQ(flatten_html_model_to_canvas_text(document).text, "a\n\nb\nc\n");
    const std::vector<BlockAtOffsetCase> cases = {
        {"end of the first item", 1, HtmlBlockRef{0, 4, 14}},
        {"empty item", 2, HtmlBlockRef{std::nullopt, 14, 23}},
        {"end of the paragraph", 6, HtmlBlockRef{1, 28, 41}},
        {"inside a run", 0, std::nullopt},
        {"a line break is no block end", 4, std::nullopt},
        {"past the text", 7, std::nullopt},
        {"far past the text", 1000, std::nullopt},
    };
    for (const BlockAtOffsetCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<HtmlResolvedBlock> found =
            resolve_and_flatten_html_block(document, c.offset);
        ASSERT_EQ(found.has_value(), c.reference.has_value());
        if (found) {
            EXPECT_EQ(found->reference, *c.reference);
            EXPECT_EQ(found->block, resolve_html_block_ref(document, *c.reference));
        }
    }
    const std::optional<HtmlResolvedBlock> item = resolve_and_flatten_html_block(document, 2);
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->block.kind, kHtmlBlockListItem);
    EXPECT_EQ(item->block.list, kHtmlListBullet);
}

TEST(HtmlCanvasText, BlockAtOffsetFailsWhenTheReferenceDoesNotResolve) {
    // The empty paragraph shows as a line, but the markup before it is mis-nested, so the
    // element's format cannot be known.
    const HtmlEditDocument document = make_html_document("<div><b></div><p></p>");
    const HtmlCanvasText canvas = flatten_html_model_to_canvas_text(document);
    ASSERT_EQ(describe_pieces(canvas), "e-");
    EXPECT_EQ(canvas.pieces[0].as_block_end()->block, (HtmlBlockRef{std::nullopt, 14, 21}));
    EXPECT_EQ(resolve_and_flatten_html_block(document, 0), std::nullopt);
}

// Each position of the canvas belongs to exactly one piece; the text's end to none.
TEST(HtmlCanvasText, FindsThePieceHoldingEachPosition) {
    const HtmlCanvasText canvas =
        flatten_html_model_to_canvas_text(make_html_document("<p>ab<img src='y'>c<br>d</p>"));
    ASSERT_EQ(canvas.text, "ab" + kImage + "c\nd\n");
    // Per canvas byte, the index of its piece.
    const std::vector<std::size_t> expected = {0, 0, 1, 1, 1, 2, 3, 4, 5};
    ASSERT_EQ(expected.size(), canvas.text.size());
    for (std::uint64_t position = 0; position < expected.size(); ++position) {
        EXPECT_EQ(find_html_canvas_piece(canvas, position), expected[position])
            << "position " << position;
    }
    EXPECT_EQ(find_html_canvas_piece(canvas, canvas.text.size()), std::nullopt);
    EXPECT_EQ(find_html_canvas_piece(HtmlCanvasText{}, 0), std::nullopt);
}

// The canvas text a document keeps must be, whenever it is used, the flattening of the document
// as it is then. `document` gets its kept text (worked out now when it has none).
void expect_kept_canvas_text_is_fresh(HtmlEditDocument& document) {
    HtmlEditDocument plain = clone_html_document(document);
    plain.canvas_cache = {};
    const HtmlCanvasText expected = flatten_html_model_to_canvas_text(plain);
    EXPECT_TRUE(flatten_html_model_to_canvas_text(document) == expected) << expected.text;
    const std::shared_ptr<const HtmlCanvasText> kept = html_canvas_text(document);
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(*kept == expected) << kept->text << " vs " << expected.text;
    EXPECT_EQ(kept_html_canvas_text(document), kept.get()) << "kept for the next reader";
    EXPECT_TRUE(flatten_html_model_to_canvas_text(make_html_document(document.source)) == expected);
}

// Over chains of random edits (replacements, which keep the new canvas text in the document, and
// splices, which do not), of copies that share the kept text with the document they came from,
// and of fresh scans, the kept canvas text is always that of a plain flattening.
TEST(HtmlCanvasTextKept, IsTheFlatteningOfTheDocumentAsItIsWhenRead) {
    const char* const pieces[] = {"<p>",           "</p>",
                                  "<b>",           "</b>",
                                  "text ",         "<br>",
                                  "<li>",          "</li>",
                                  "<ul>",          "</ul>",
                                  "<h2>",          "</h2>",
                                  "<p></p>",       "<img src=\"a.png\">",
                                  "<pre>",         "</pre>",
                                  "\xE4\xB8\xAD",  " ",
                                  "<p> <br> </p>", "x&amp;y"};
    const char* const texts[] = {"", "a", "xy", "\n", "a\nb", "\xE4\xB8\xAD", "<&>"};
    const auto boundary = [](const std::string& text, std::uint64_t at) {
        while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            --at;
        return at;
    };
    for (std::uint32_t seed = 1; seed <= 150; ++seed) {
        std::mt19937 rng(seed);
        const std::string source = html_test::random_source(rng, pieces, 2, 20);
        HtmlEditDocument document = make_html_document(source);
        std::optional<HtmlEditDocument> earlier;
        for (int step = 0; step < 14; ++step) {
            const std::uint32_t kind = rng() % 5;
            SCOPED_TRACE(testing::Message() << "seed " << seed << " step " << step << " kind "
                                            << kind << " source " << document.source);
            if (kind == 0 || kind == 1) {
                // Typing or deleting: the edit reads the kept text and keeps the new one.
                const std::string canvas = flatten_html_model_to_canvas_text(document).text;
                std::uint64_t start = rng() % (canvas.size() + 1);
                std::uint64_t end = kind == 0 ? start : rng() % (canvas.size() + 1);
                if (end < start)
                    std::swap(start, end);
                (void)replace_html_text_range(document, start, end,
                                              texts[rng() % std::size(texts)]);
            } else if (kind == 2) {
                // A splice of the source: new tables, the kept text left behind.
                std::uint64_t start =
                    boundary(document.source, rng() % (document.source.size() + 1));
                std::uint64_t end = boundary(document.source, rng() % (document.source.size() + 1));
                if (end < start)
                    std::swap(start, end);
                splice_and_rescan_html_source(document, start, end,
                                              pieces[rng() % std::size(pieces)]);
            } else if (kind == 3) {
                // A copy made now shares the kept text; the document goes on changing.
                (void)html_canvas_text(document);
                earlier = clone_html_document(document);
            } else {
                document = make_html_document(document.source);
            }
            expect_kept_canvas_text_is_fresh(document);
            if (earlier) {
                SCOPED_TRACE("the earlier copy");
                expect_kept_canvas_text_is_fresh(*earlier);
            }
        }
    }
}

// Only a document whose tables are its scan cache's keeps a canvas text: not one built by hand,
// nor one whose source was changed behind the scanner's back.
TEST(HtmlCanvasTextKept, NothingIsKeptForTablesTheScanDidNotLeave) {
    HtmlEditDocument scanned = make_html_document("<p>ab</p><p>c</p>");
    ASSERT_NE(html_canvas_text(scanned), nullptr);
    ASSERT_NE(kept_html_canvas_text(scanned), nullptr);

    HtmlEditDocument changed = clone_html_document(scanned);
    changed.source += "<p>d</p>";
    EXPECT_EQ(kept_html_canvas_text(changed), nullptr);
    HtmlEditDocument plain = clone_html_document(changed);
    plain.canvas_cache = {};
    EXPECT_TRUE(*html_canvas_text(changed) == flatten_html_model_to_canvas_text(plain));

    HtmlEditDocument hand_made = hand_made_document({{0, 10, "ab"}});
    const std::shared_ptr<const HtmlCanvasText> first = html_canvas_text(hand_made);
    EXPECT_EQ(first->text, "ab\n");
    EXPECT_EQ(kept_html_canvas_text(hand_made), nullptr);
    hand_made.runs[0].text = "xyz";
    EXPECT_EQ(html_canvas_text(hand_made)->text, "xyz\n");
}

}  // namespace
}  // namespace qm
