// The block format commands: whole documents before and after one command on one canvas line,
// the toggles, the marker that must leave no trace, the first block of an empty document, and
// the refusals that leave the document as it was.

#include "ui/html_document/html_block_commands.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/html_document/html_canvas_text.h"
#include "ui/html_document/html_scanner.h"

namespace qm {
namespace {

// The reference carried by the block end of canvas line `line` (0 for the first).
HtmlBlockRef block_command_line_ref(const HtmlEditDocument& document, std::size_t line) {
    // The canvas text is flattened anew on each call, so the reference describes the document
    // exactly as it stands at that moment. The tests fetch it right before each command, since a
    // reference that no block end carries any more is refused.
    const HtmlCanvasText canvas = flatten_html_model_to_canvas_text(document);
    std::size_t seen = 0;
    for (const HtmlCanvasPiece& piece : canvas.pieces) {
        // Only block ends count as lines. Other pieces, such as the text inside a block, are
        // passed over, so a paragraph with bold text in it is still one line.
        if (const auto* end = piece.as_block_end()) {
            if (seen++ == line) {
                return end->block;
            }
        }
    }
    // A fatal assertion cannot be used in a function that returns a value, so this records the
    // failure and goes on. The caller then runs its command with a default reference, and a second
    // failure there may only be a result of this one.
    ADD_FAILURE() << "no canvas line " << line << " in " << document.source;
    return {};
}

// One command on one canvas line. The meaning of the parameter depends on the kind: the level for
// a heading, the number in the class name for an indent, and for a list 1 gives ul and 0 gives ol.
// Paragraph, quote and preformatted rows pass 0.
struct BlockCommandRewriteCase {
    std::string name;
    std::string source;
    std::size_t line;
    BlockFormatKind kind;
    std::uint8_t parameter;
    std::string expected;  // the whole source afterwards
};

// Each row is checked in three ways: the exact source, the unchanged canvas text, and a model
// equal to a new scan of that source. A new row has to satisfy all three, so a change that alters
// the visible text does not belong in this table.
TEST(HtmlBlockCommands, RewriteGivesTheLineItsFormat) {
    const std::vector<BlockCommandRewriteCase> cases = {
        {"paragraph", "<p>abc</p>", 0, BlockFormatKind::Paragraph, 0, "<div>abc</div>"},
        {"paragraph splits a list", "<ul><li>a</li><li>b</li><li>c</li></ul>", 1,
         BlockFormatKind::Paragraph, 0, "<ul><li>a</li></ul><div>b</div><ul><li>c</li></ul>"},
        {"heading keeps attributes", "<p class=\"a\">abc</p>", 0, BlockFormatKind::Heading, 2,
         "<h2 class=\"a\">abc</h2>"},
        {"same heading toggles off", "<h2>abc</h2>", 0, BlockFormatKind::Heading, 2,
         "<div>abc</div>"},
        {"other heading level", "<h3>abc</h3>", 0, BlockFormatKind::Heading, 2, "<h2>abc</h2>"},
        {"quote", "<p>a</p>", 0, BlockFormatKind::Quote, 0, "<blockquote><p>a</p></blockquote>"},
        // A blockquote around nothing but the block loses its format in place.
        {"quote off in place", "<blockquote><p>a</p></blockquote>", 0, BlockFormatKind::Quote, 0,
         "<div><p>a</p></div>"},
        // A blockquote shared with another block is split around the block.
        {"quote off splits", "<blockquote><p>a</p><p>b</p></blockquote>", 1, BlockFormatKind::Quote,
         0, "<blockquote><p>a</p></blockquote><div><p>b</p></div><blockquote></blockquote>"},
        {"bullet list", "<p>a</p>", 0, BlockFormatKind::List, 1, "<ul><li><p>a</p></li></ul>"},
        {"bullet list off", "<ul><li>a</li></ul>", 0, BlockFormatKind::List, 1,
         "<div><li>a</li></div>"},
        {"preformatted", "<p>a b</p>", 0, BlockFormatKind::Preformatted, 0, "<pre>a b</pre>"},
        {"preformatted off", "<pre>a b</pre>", 0, BlockFormatKind::Preformatted, 0,
         "<div>a b</div>"},
        {"indent", "<p>a</p>", 0, BlockFormatKind::Indent, 2, "<p class=\"ql-indent-2\">a</p>"},
        {"indent keeps other classes", "<p class=\"x ql-indent-1\">a</p>", 0,
         BlockFormatKind::Indent, 3, "<p class=\"x ql-indent-3\">a</p>"},
        // Text around the block and after other blocks stays byte for byte.
        {"second line only", "<p>one &amp; two</p><p>b<b>c</b></p>", 1, BlockFormatKind::Heading, 1,
         "<p>one &amp; two</p><h1>b<b>c</b></h1>"},
        // A block that holds only a placeholder `<br>` keeps it.
        {"placeholder kept", "<p><br></p>", 0, BlockFormatKind::Heading, 1, "<h1><br></h1>"},
        // An empty element gets a `<br>` so that its line stays.
        {"empty paragraph", "<p></p>", 0, BlockFormatKind::Heading, 1, "<h1><br></h1>"},
        {"empty document", "", 0, BlockFormatKind::Heading, 1, "<h1><br></h1>"},
        {"document without blocks", "<html><body></body></html>", 0, BlockFormatKind::Heading, 1,
         "<html><body><h1><br></h1></body></html>"},
    };
    for (const BlockCommandRewriteCase& c : cases) {
        HtmlEditDocument document = make_html_document(c.source);
        // The command edits the document in place, so the text to compare with has to be taken
        // before it runs.
        const std::string canvas_before = flatten_html_model_to_canvas_text(document).text;
        // The reference is worked out as an argument, before the command starts, and so still
        // matches the unedited document.
        const auto result = rewrite_html_block(document, block_command_line_ref(document, c.line),
                                               c.kind, c.parameter);
        // A refusal ends the whole test here and later rows do not run, while the checks below let
        // the loop go on. The scope of a failure is told by the row name in the message.
        ASSERT_TRUE(result.has_value()) << c.name << ": error " << static_cast<int>(result.error());
        EXPECT_EQ(document.source, c.expected) << c.name;
        // A format change may alter tags but not what the user reads. This also covers leftovers:
        // the empty blockquote behind a split quote must add no canvas line, and the br put into
        // an empty paragraph must add no text.
        EXPECT_EQ(flatten_html_model_to_canvas_text(document).text, canvas_before) << c.name;
        // The document is a fresh scan of its source (apart from the caret hint).
        HtmlEditDocument rescanned = make_html_document(document.source);
        // The hint is set by the command and cannot be found by scanning the source, so it is
        // copied over. Without this the comparison would also test the hint, which has its own
        // test below.
        rescanned.caret_hint = document.caret_hint;
        EXPECT_EQ(document, rescanned) << c.name;
    }
}

struct BlockCommandCaretCase {
    std::string source;
    std::size_t line;
    std::string expected;
    // An offset into the rewritten source, not into the canvas text. In the second row the
    // untouched first paragraph takes 8 bytes and the h1 start tag 4, which gives 12, although b
    // stands at offset 2 on the canvas.
    std::uint64_t caret_hint;
};

TEST(HtmlBlockCommands, CaretHintIsWhereTheBlockTextStarts) {
    // In the empty document the hint of 4 lies between the h1 start tag and the br that was put
    // in, so the caret lands in front of the placeholder.
    const std::vector<BlockCommandCaretCase> cases = {
        {"<p>abc</p>", 0, "<h1>abc</h1>", 4},
        {"<p>a</p><p>b</p>", 1, "<p>a</p><h1>b</h1>", 12},
        {"", 0, "<h1><br></h1>", 4},
    };
    for (const BlockCommandCaretCase& c : cases) {
        HtmlEditDocument document = make_html_document(c.source);
        ASSERT_TRUE(rewrite_html_block(document, block_command_line_ref(document, c.line),
                                       BlockFormatKind::Heading, 1)
                        .has_value())
            << c.source;
        EXPECT_EQ(document.source, c.expected);
        EXPECT_EQ(document.caret_hint, c.caret_hint) << c.source;
    }
}

struct BlockCommandRefusedCase {
    std::string name;
    std::string source;
    // A row gives its own reference only to test a stale one. The others use a current reference,
    // so that their refusal comes from the structure or the parameter and not from the lookup.
    std::optional<HtmlBlockRef> ref;  // absent: the first canvas line's
    BlockFormatKind kind;
    std::uint8_t parameter;
    HtmlEditError error;
};

TEST(HtmlBlockCommands, RefusalsLeaveTheDocumentAsItWas) {
    // The last row is the counterpart of the canvas text check in the rewrite test: a change that
    // would alter the visible text is refused rather than carried out.
    const std::vector<BlockCommandRefusedCase> cases = {
        {"table cell", "<table><tr><td>a</td></tr></table>", std::nullopt, BlockFormatKind::Heading,
         1, HtmlEditError::UnsafeBlockStructure},
        {"text outside blocks", "abc", std::nullopt, BlockFormatKind::Quote, 0,
         HtmlEditError::UnsafeBlockStructure},
        {"block holding blocks", "<div>a<p>b</p>c</div>", std::nullopt, BlockFormatKind::Heading, 1,
         HtmlEditError::UnsafeBlockStructure},
        {"heading level 7", "<p>a</p>", std::nullopt, BlockFormatKind::Heading, 7,
         HtmlEditError::InvalidHeadingLevel},
        // A stale reference: no block end of the canvas text carries it.
        {"stale reference", "<p>a</p>", HtmlBlockRef{0, 0, 99}, BlockFormatKind::Heading, 1,
         HtmlEditError::StaleSourceSelection},
        {"stale empty reference", "<p>a</p>", HtmlBlockRef{std::nullopt, 0, 0},
         BlockFormatKind::Heading, 1, HtmlEditError::StaleSourceSelection},
        // Taking the `pre` off would hide the white-space line after the paragraph.
        {"visible text would change", "<pre><p>a</p> </pre>", std::nullopt,
         BlockFormatKind::Preformatted, 0, HtmlEditError::UnsafeBlockStructure},
    };
    for (const BlockCommandRefusedCase& c : cases) {
        HtmlEditDocument document = make_html_document(c.source);
        // This separate copy is needed because the command works on the document itself. Comparing
        // against it at the end shows that a refused command leaves no partial edit behind,
        // however late the reason for refusing is found.
        const HtmlEditDocument before = clone_html_document(document);
        const HtmlBlockRef ref = c.ref ? *c.ref : block_command_line_ref(document, 0);
        const auto result = rewrite_html_block(document, ref, c.kind, c.parameter);
        ASSERT_FALSE(result.has_value()) << c.name << ": gave " << document.source;
        EXPECT_EQ(result.error(), c.error) << c.name;
        EXPECT_EQ(document, before) << c.name;
    }
}

struct BlockCommandModeCase {
    std::string name;
    std::string source;
    std::size_t line;
    // The mode carries its own level or list kind, so these rows have no separate parameter.
    HtmlBlockFormatMode mode;
    std::string expected;
};

TEST(HtmlBlockCommands, ApplyModes) {
    // Results can differ from the plain rewrite of the same block. Turning a bullet list off gives
    // a div around the li there, but here the ul is split around the item, leaving an empty ul on
    // both sides. For the list kind, 3 has bit 0 set and so acts like 1, a bullet list. Clearing
    // the indent empties the class attribute but does not remove it.
    const std::vector<BlockCommandModeCase> cases = {
        {"heading on", "<p>a</p>", 0, HtmlBlockFormatMode::toggle_heading(2), "<h2>a</h2>"},
        {"heading off", "<h2>a</h2>", 0, HtmlBlockFormatMode::toggle_heading(2), "<div>a</div>"},
        {"heading level change", "<h3>a</h3>", 0, HtmlBlockFormatMode::toggle_heading(2),
         "<h2>a</h2>"},
        {"bullet list on", "<p>a</p>", 0, HtmlBlockFormatMode::toggle_list(1, false),
         "<ul><li><p>a</p></li></ul>"},
        {"bullet list off", "<ul><li>a</li></ul>", 0, HtmlBlockFormatMode::toggle_list(1, false),
         "<ul></ul><div><div>a</div></div><ul></ul>"},
        {"bullet to ordered", "<ul><li>a</li></ul>", 0, HtmlBlockFormatMode::toggle_list(0, false),
         "<ul></ul><ol><li>a</li></ol><ul></ul>"},
        // Only bit 0 of the list kind counts.
        {"list kind bit", "<p>a</p>", 0, HtmlBlockFormatMode::toggle_list(3, false),
         "<ul><li><p>a</p></li></ul>"},
        {"list clears indent", "<p class=\"ql-indent-2\">a</p>", 0,
         HtmlBlockFormatMode::toggle_list(1, true), "<ul><li><p class=\"\">a</p></li></ul>"},
        {"list keeps indent", "<p class=\"ql-indent-2\">a</p>", 0,
         HtmlBlockFormatMode::toggle_list(1, false),
         "<ul><li><p class=\"ql-indent-2\">a</p></li></ul>"},
        {"indent set", "<p>a</p>", 0, HtmlBlockFormatMode::set_indent(4),
         "<p class=\"ql-indent-4\">a</p>"},
        {"indent inside indented div", "<div class=\"ql-indent-1\"><p>a</p></div>", 0,
         HtmlBlockFormatMode::set_indent(3),
         "<div class=\"ql-indent-1\"><p class=\"ql-indent-3\">a</p></div>"},
        // Level 0 under an indented `div`: the own class is emptied and the `div` is split so
        // that the block really ends up at level 0.
        {"indent zero under indented div", "<div class=\"ql-indent-1\"><p>a</p></div>", 0,
         HtmlBlockFormatMode::set_indent(0),
         "<div class=\"ql-indent-1\"></div><div class=\"\"><p class=\"\">a</p></div>"
         "<div class=\"ql-indent-1\"></div>"},
        {"toggle quote", "<p>a</p>", 0, HtmlBlockFormatMode::toggle(BlockFormatKind::Quote, 0),
         "<blockquote><p>a</p></blockquote>"},
        {"toggle ordered list", "<p>a</p>", 0,
         HtmlBlockFormatMode::toggle(BlockFormatKind::List, 0), "<ol><li><p>a</p></li></ol>"},
    };
    for (const BlockCommandModeCase& c : cases) {
        HtmlEditDocument document = make_html_document(c.source);
        // This test compares the source only; the canvas text and the rescanned model are checked
        // for the rewrite command above.
        const auto result =
            apply_html_block_format(document, block_command_line_ref(document, c.line), c.mode);
        ASSERT_TRUE(result.has_value()) << c.name << ": error " << static_cast<int>(result.error());
        EXPECT_EQ(document.source, c.expected) << c.name;
    }
}

TEST(HtmlBlockCommands, ApplyRefusesOtherModesAndNestedBlocks) {
    HtmlEditDocument unknown = make_html_document("<p>a</p>");
    // The reference is current and the paragraph is one that the other modes accept, so the
    // refusal can only come from the mode.
    const auto bad_mode = apply_html_block_format(unknown, block_command_line_ref(unknown, 0),
                                                  HtmlBlockFormatMode{7, 0, 0});
    ASSERT_FALSE(bad_mode.has_value());
    EXPECT_EQ(bad_mode.error(), HtmlEditError::UnsafeBlockStructure);

    HtmlEditDocument stale = make_html_document("<p>a</p>");
    // For a reference that the document does not have, this command answers BlockGone, where the
    // rewrite command answers StaleSourceSelection. Code that handles both commands has to know
    // both errors.
    const auto gone = apply_html_block_format(stale, HtmlBlockRef{4, 0, 8},
                                              HtmlBlockFormatMode::toggle_heading(1));
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(gone.error(), HtmlEditError::BlockGone);
}

struct BlockCommandBrCase {
    std::string tag;
    bool is_br;
};

TEST(HtmlBlockCommands, BrTag) {
    // The name must match as a whole and in either case, with attributes or a closing slash
    // allowed. A longer name that merely begins with br does not count, nor does an end tag.
    const std::vector<BlockCommandBrCase> cases = {
        {"<br>", true},   {"<br/>", true},  {"<BR class=\"x\" >", true},
        {"</br>", false}, {"<bra>", false}, {"<b>", false},
    };
    for (const BlockCommandBrCase& c : cases) {
        const auto tag = parse_html_tag(c.tag, 0);
        // The end tag and the other names have to parse too. Their false therefore comes from the
        // br test itself and not from a failed parse, and the tag can be dereferenced on the next
        // line.
        ASSERT_TRUE(tag.has_value()) << c.tag;
        EXPECT_EQ(is_br_tag(*tag), c.is_br) << c.tag;
    }
}

}  // namespace
}  // namespace qm
