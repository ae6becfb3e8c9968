/*
 * Feeds small help sources to the parser and compares what comes out, from whole documents down to
 * single slugs, attributes and table cells. Block cases go through describe(), which parses a
 * source and flattens the nested variant blocks to text, while inline cases look at run offsets
 * and flags directly. The last tests load the embedded documents in both editions and hold their
 * table of contents, anchors, notes and live panels to fixed lists, so a new heading in a help
 * text needs a matching change here. The tests share no state and can run in any order.
 */
#include "ui/management/help_documents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::help {
namespace {

// One line per block, nested notes indented, so that a whole parse compares as one text.
void describe_into(const std::vector<HelpBlock>& blocks, const std::string& indent,
                   std::string& out) {
    // Joins the cells of a row with a bare pipe and does not escape pipes inside a cell. The cells
    // "A | B" and "C" therefore print as "A | B|C", where only the missing spaces tell the
    // separator from cell text.
    const auto cells = [](const std::vector<InlineText>& row) {
        std::string text;
        for (std::size_t i = 0; i < row.size(); ++i) {
            text += (i == 0 ? "" : "|") + row[i].text;
        }
        return text;
    };
    for (const HelpBlock& block : blocks) {
        out += indent;
        if (const auto* h = std::get_if<HeadingBlock>(&block.value)) {
            out += "H" + std::to_string(h->level) + " " + h->anchor + " " + h->text.text;
        } else if (const auto* p = std::get_if<ParagraphBlock>(&block.value)) {
            out += "P " + p->text.text;
        } else if (const auto* l = std::get_if<ListItemBlock>(&block.value)) {
            out += "L " + l->marker + " " + l->text.text;
        } else if (const auto* t = std::get_if<TableBlock>(&block.value)) {
            out += "T " + cells(t->header);
            for (const auto& row : t->rows) {
                out += " / " + cells(row);
            }
        } else if (const auto* n = std::get_if<NoteBlock>(&block.value)) {
            out += "N " + n->title + "\n";
            describe_into(n->children, indent + "  ", out);
            // The recursive call has already ended its last line, so the shared newline below is
            // skipped. Falling through would put an empty line after every note.
            continue;
        } else if (const auto* c = std::get_if<CodeBlock>(&block.value)) {
            out += "C " + c->text;
        } else if (std::holds_alternative<CommandCatalogBlock>(block.value)) {
            out += "CATALOG";
        } else if (std::holds_alternative<SoftwareInfoBlock>(block.value)) {
            out += "SOFTWARE";
        } else {
            // Whatever alternative was not tested above prints as DONATE. A new block type needs
            // its own branch before this one, or it would pass for the donation gallery.
            out += "DONATE";
        }
        out += "\n";
    }
}

// With the default id "d" a title gets the anchor "doc-d" and a deeper heading "d--" plus its
// slug, which is why those prefixes recur in the expected texts.
std::string describe(std::string_view source, std::string_view doc_id = "d") {
    std::string out;
    describe_into(parse_help_document(source, doc_id), "", out);
    return out;
}

// The expected side is the text describe() gives for the source, ending in a newline when there is
// at least one block. An empty string means that the source yields no block at all.
struct DispatchCase {
    const char* name;
    const char* source;
    const char* blocks;
};

class HelpLineDispatch : public testing::TestWithParam<DispatchCase> {};

TEST_P(HelpLineDispatch, ParsesTheSourceIntoTheseBlocks) {
    EXPECT_EQ(describe(GetParam().source), GetParam().blocks);
}

// Each row pins one rule of the line dispatch. Table rows are fitted to the header: under A and B
// the row "one" becomes "one|" with an empty second cell, and "1, 2, 3" loses its 3. A construct
// left open (note, fence, import without semicolon) takes every line to the end, and a note close
// outside an open note ends the document. Headings have one to six hashes followed by a space;
// anything else stays a paragraph. Blank lines separate nothing visible and give no block.
INSTANTIATE_TEST_SUITE_P(
    Cases, HelpLineDispatch,
    testing::Values(
        DispatchCase{"LinesStaySeparateParagraphs", "one\r\ntwo\r\n\r\nthree\r\n",
                     "P one\nP two\nP three\n"},
        DispatchCase{"MultiLineImportIsSkipped", "import {\r\n  A,\r\n  B } from \"x\";\r\nafter",
                     "P after\n"},
        DispatchCase{"ImportWithoutSemicolonSwallowsTheRest", "import a from \"x\"\nlost\nlost",
                     ""},
        DispatchCase{"NoteWithTitle", "<Note title=\"T\">\ninside\n</Note>\nafter",
                     "N T\n  P inside\nP after\n"},
        DispatchCase{"NoteWithoutTitleAttributeIsTitledHint", "<Note kind=\"x\">\ninside\n</Note>",
                     "N 提示\n  P inside\n"},
        DispatchCase{"UnterminatedNoteTakesTheRest", "<Note title=\"T\">\na\n## b",
                     "N T\n  P a\n  H2 d--b b\n"},
        DispatchCase{"NoteTagWithoutAttributesIsIgnoredAndItsCloseEndsTheDocument",
                     "<Note>\ninside\n</Note>\nnever", "P inside\n"},
        DispatchCase{"StrayNoteCloseEndsTheDocument", "a\n</Note>\nb", "P a\n"},
        DispatchCase{"HeadingLevelsAndNonHeadings", "# Title\n###### Six\n####### Seven\n#NoSpace",
                     "H1 doc-d Title\nH6 d--six Six\nP ####### Seven\nP #NoSpace\n"},
        DispatchCase{"BulletAndNumberedItems", "- first\n12. second\n1.5. third",
                     "L • first\nL 12. second\nP 1.5. third\n"},
        DispatchCase{"TableRowsArePaddedOrCut",
                     "| A | B |\n| :--- | ---: |\n| one |\n| 1 | 2 | 3 |\n\nafter",
                     "T A|B / one| / 1|2\nP after\n"},
        DispatchCase{"SeparatorOfTwoHyphensMakesNoTable", "| A | B |\n| -- | --- |",
                     "P | A | B |\nP | -- | --- |\n"},
        DispatchCase{"TableEndsAtTheFirstNonPipeLine", "| A |\n| --- |\n| 1 |\ntext",
                     "T A / 1\nP text\n"},
        DispatchCase{"EscapedPipeStaysInItsCell", "| A \\| B | C |\n| --- | --- |", "T A | B|C\n"},
        DispatchCase{"CodeFenceKeepsRawLines", "```text\n  raw **x**\n\nend\n```\nafter",
                     "C   raw **x**\n\nend\nP after\n"},
        DispatchCase{"UnterminatedFenceTakesTheRest", "```\na\nb", "C a\nb\n"},
        DispatchCase{"LivePanelsAreWholeLineTags",
                     "<DocCommandCatalog />\n<SoftwareInfoPanel />\n<DonateQrGallery />\n"
                     "<DonateQrGallery/>",
                     "CATALOG\nSOFTWARE\nDONATE\n"},
        DispatchCase{"WrapperAndClosingTagsAreIgnored",
                     "<DocExternalActions joined>\n</DocExternalActions>\n<b>x</b>", ""},
        DispatchCase{"LinkComponentOverSeveralLines",
                     "<ExternalLink href=\"https://a.example\">\nthe   docs\n</ExternalLink>",
                     "P the docs\n"}));

// Run offsets count in the text without its markup, and the end is exclusive: "bold" is 0 to 4, "
// plain " is 4 to 11 with both spaces, and "a**b" is 11 to 15. The asterisks inside the backticks
// are code text and start no bold run.
TEST(HelpInlineRuns, BoldPlainAndCodeWithAsterisksGiveThreeRuns) {
    const InlineText text = parse_inline_text("**bold** plain `a**b`");
    EXPECT_EQ(text.text, "bold plain a**b");
    ASSERT_EQ(text.runs.size(), 3U);
    EXPECT_EQ(text.runs[0], (InlineRun{.link = {}, .start = 0, .end = 4, .bold = true}));
    EXPECT_EQ(text.runs[1], (InlineRun{.link = {}, .start = 4, .end = 11}));
    EXPECT_EQ(text.runs[2], (InlineRun{.link = {}, .start = 11, .end = 15, .code = true}));
}

TEST(HelpInlineRuns, LinksKeepTheirTargetAndCombineWithBold) {
    const InlineText text = parse_inline_text("see [**the** doc](#about--支持作者) **[x](y)**");
    EXPECT_EQ(text.text, "see the doc x");
    // The five runs are "see ", bold "the" and plain " doc" with the same target, the single space
    // between the links, and bold "x" linked to "y". Bold may thus sit inside a link label or
    // around a whole link.
    ASSERT_EQ(text.runs.size(), 5U);
    EXPECT_EQ(text.runs[1].link, "#about--支持作者");
    EXPECT_TRUE(text.runs[1].bold);
    EXPECT_EQ(text.runs[2].link, "#about--支持作者");
    EXPECT_FALSE(text.runs[2].bold);
    EXPECT_FALSE(text.runs[3].link);
    EXPECT_EQ(text.runs[4].link, "y");
    EXPECT_TRUE(text.runs[4].bold);
}

TEST(HelpInlineRuns, UnclosedMarkupAndEscapesStayLiteral) {
    struct Case {
        const char* source;
        const char* text;
        std::size_t runs;
    };
    // An opening mark without its partner is ordinary text, so each source gives one run. A
    // backslash disappears only before a character it can escape: "\q" keeps it, and so does a
    // backslash at the very end. Inside backticks no escape is processed, so the code text of "\*"
    // is still two characters.
    for (const Case& c : {
             Case{"**open", "**open", 1},
             Case{"a `b", "a `b", 1},
             Case{"[no link", "[no link", 1},
             Case{"[a](b", "[a](b", 1},
             Case{"\\*\\*word\\*\\*", "**word**", 1},
             Case{"\\q \\\\ \\| end\\", "\\q \\ | end\\", 1},
             Case{"`\\*`", "\\*", 1},
         }) {
        const InlineText text = parse_inline_text(c.source);
        EXPECT_EQ(text.text, c.text) << c.source;
        EXPECT_EQ(text.runs.size(), c.runs) << c.source;
        for (const InlineRun& run : text.runs) {
            EXPECT_FALSE(run.bold) << c.source;
        }
    }
}

TEST(HelpInlineRuns, RunsCoverEveryByteAndNeverRepeatAttributes) {
    // The text without markup is six characters of three bytes each. The runs are 0 to 3 plain, 3
    // to 6 bold, 6 to 9 code, 9 to 15 for the two links and 15 to 18 plain.
    const InlineText text = parse_inline_text("中**文**`码`[链](u)[接](u)尾");
    std::size_t at = 0;
    for (std::size_t i = 0; i < text.runs.size(); ++i) {
        // A run has to start where the one before ended. Together with the size check after the
        // loop this rules out gaps, overlaps and uncovered bytes at the end.
        EXPECT_EQ(text.runs[i].start, at);
        at = text.runs[i].end;
        if (i > 0) {
            const InlineRun& a = text.runs[i - 1];
            const InlineRun& b = text.runs[i];
            // Neighbours must differ in at least one attribute; equal ones should have been merged
            // into a single run.
            EXPECT_FALSE(a.bold == b.bold && a.code == b.code && a.link == b.link);
        }
    }
    EXPECT_EQ(at, text.text.size());
    // The two links with one target touch, so they are one run.
    EXPECT_EQ(text.runs.size(), 5U);
}

TEST(HelpAnchors, SlugsFollowTheCharacterRules) {
    struct Case {
        const char* heading;
        const char* slug;
    };
    // A run of spaces gives one hyphen and outer spaces are trimmed, but punctuation is dropped
    // after the split: "Alpha / Beta" keeps a hyphen from each side of the slash, and the hyphen
    // in "Alpha - Beta" adds a third. Lowercasing reaches beyond ASCII, as É and Ⅻ show. A heading
    // with nothing usable falls back to "section", and a long one is cut.
    for (const Case& c : {
             Case{"扩展热键（CapsLock 引导）", "扩展热键capslock-引导"},
             Case{"Alpha / Beta", "alpha--beta"},
             Case{"Alpha - Beta", "alpha---beta"},
             Case{"  Two   Spaces  ", "two-spaces"},
             Case{"?!.", "section"},
             Case{"ÉTÉ ½ Ⅻ", "été-½-ⅻ"},
             Case{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                  "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
         }) {
        EXPECT_EQ(heading_slug(c.heading), c.slug) << c.heading;
    }
}

TEST(HelpAnchors, RepeatsAreNumberedAcrossNotesAndTitlesAreNotCounted) {
    // The title has the same text but takes "doc-d", so the first second-level "Same" still gets
    // the plain slug. The heading inside the note continues the document's count with "same-3"; a
    // count of its own would produce the anchor "d--same" twice.
    EXPECT_EQ(describe("# Same\n## Same\n## Same\n<Note title=\"n\">\n### Same\n</Note>\n## ?"),
              "H1 doc-d Same\nH2 d--same Same\nH2 d--same-2 Same\nN n\n  H3 d--same-3 Same\n"
              "H2 d--section ?\n");
}

// The row becomes one paragraph of four runs: the bold label, the plain gap after it, the link and
// the plain separator. The line break and indentation inside the link label shrink to one space.
TEST(HelpComponents, NoteRowGivesBoldLabelLinkAndSeparator) {
    const std::vector<HelpBlock> blocks = parse_help_document(
        "<DocNoteRow label=\"群\">\n"
        "  <ExternalLink href=\"https://g.example\">join\n  us</ExternalLink>\n"
        "  <span className=\"sep\">·</span>\n"
        "</DocNoteRow>\n"
        "after",
        "d");
    ASSERT_EQ(blocks.size(), 2U);
    const InlineText& text = std::get<ParagraphBlock>(blocks[0].value).text;
    EXPECT_EQ(text.text, "群: join us ·");
    ASSERT_EQ(text.runs.size(), 4U);
    EXPECT_TRUE(text.runs[0].bold);
    // Offsets are bytes, and the label character takes three, so the link starts at 5 and ends at
    // 12.
    EXPECT_EQ(text.text.substr(text.runs[2].start, text.runs[2].end - text.runs[2].start),
              "join us");
    EXPECT_EQ(text.runs[2].link, "https://g.example");
    EXPECT_FALSE(text.runs[3].link);
}

TEST(HelpComponents, ConstantsAreReadSortedAndSubstituted) {
    // Three constants survive, sorted by name and not in source order. The number and the indented
    // export are skipped, and the string without a closing quote runs to the end of its line,
    // without the carriage return.
    const auto constants = read_doc_constants(
        "// comment\r\n"
        "export const LINK = \"https://x.example\";\r\n"
        "export const GROUP = \"123\";\r\n"
        "export const OPEN = \"to the end\r\n"
        "export const NUMBER = 5;\r\n"
        " export const INDENTED = \"no\";\r\n");
    ASSERT_EQ(constants.size(), 3U);
    EXPECT_EQ(constants[0], (std::pair<std::string, std::string>{"GROUP", "123"}));
    EXPECT_EQ(constants[1], (std::pair<std::string, std::string>{"LINK", "https://x.example"}));
    EXPECT_EQ(constants[2], (std::pair<std::string, std::string>{"OPEN", "to the end"}));
    // A link component turns into inline link markup, which parse_inline_text() understands, and
    // constants are replaced in its label and target as well. A name that is not in the list keeps
    // its braces.
    EXPECT_EQ(expand_doc_components(
                  "{GROUP} <DocShellUriLink href={LINK}>go {GROUP}</DocShellUriLink> {UNKNOWN}",
                  constants),
              "123 [go 123](https://x.example) {UNKNOWN}");
    // A component without its closing tag stays as it is.
    EXPECT_EQ(expand_doc_components("<ExternalLink href=\"a\">open", constants),
              "<ExternalLink href=\"a\">open");
}

TEST(HelpComponents, AttributesAreDoubleQuotedOnly) {
    // A value in single quotes or braces, or one whose closing quote is missing, gives nullopt and
    // not a partial value.
    EXPECT_EQ(help_attribute("<Note title=\"A b\">", "title"), "A b");
    EXPECT_EQ(help_attribute("<Note title='A'>", "title"), std::nullopt);
    EXPECT_EQ(help_attribute("<Note title={A}>", "title"), std::nullopt);
    EXPECT_EQ(help_attribute("<Note title=\"open", "title"), std::nullopt);
}

TEST(HelpTables, CellsSplitAtUnescapedPipes) {
    // The outer pipes only frame the row and produce no cells. "\|" becomes a pipe within its
    // cell, while a backslash before another character stays.
    EXPECT_EQ(split_table_row("  | a | b \\| c | d\\x |  "),
              (std::vector<std::string>{"a", "b | c", "d\\x"}));
    // Between the two framing pipes lies one empty cell, so the result has one element and is not
    // empty.
    EXPECT_EQ(split_table_row("||"), (std::vector<std::string>{""}));
}

TEST(HelpDocuments, LinesSplitAtLineFeedsWithoutATrailingEmptyLine) {
    // The carriage return goes with the line feed, and an empty line in the middle is kept. The
    // final line feed ends "c" and starts no fifth line; an empty source has no lines.
    EXPECT_EQ(split_help_lines("a\r\nb\n\nc\r\n"),
              (std::vector<std::string_view>{"a", "b", "", "c"}));
    EXPECT_TRUE(split_help_lines("").empty());
}

TEST(HelpDocuments, EmbeddedDocumentsHaveTheirOutlineInBothEditions) {
    const auto [documents, toc] = load_help_documents(HelpEdition::Chinese);
    ASSERT_EQ(documents.size(), 4U);
    // The entries follow document order, then heading order. A title's anchor is "doc-" plus the
    // document id, and a lower heading's is the id, two hyphens and the slug of the Chinese
    // heading.
    const std::vector<TocEntry> expected = {
        {"doc-clip-usage", "剪贴板使用说明", 1},
        {"clip-usage--全局快捷键", "全局快捷键", 2},
        {"clip-usage--窗口内快捷键", "窗口内快捷键", 2},
        {"clip-usage--粘贴", "粘贴", 3},
        {"clip-usage--扩展热键capslock-引导", "扩展热键（CapsLock 引导）", 3},
        {"clip-usage--搜索", "搜索", 3},
        {"clip-usage--列表导航与选择", "列表导航与选择", 3},
        {"clip-usage--鼠标操作", "鼠标操作", 2},
        {"clip-usage--粘贴触发方式", "粘贴触发方式", 2},
        {"clip-usage--界面与常用功能", "界面与常用功能", 2},
        {"clip-usage--外观主题", "外观主题", 2},
        {"doc-commands", "命令调用", 1},
        {"commands--常用命令一览", "常用命令一览", 2},
        {"doc-software-info", "软件信息", 1},
        {"doc-about", "关于与作者", 1},
        {"about--支持作者", "支持作者", 2},
    };
    EXPECT_EQ(toc, expected);

    // The English edition: its own titles at the Chinese edition's anchors.
    const auto [english_documents, english_toc] = load_help_documents(HelpEdition::English);
    ASSERT_EQ(english_documents.size(), 4U);
    const std::vector<std::string> english_titles = {
        "Using the clipboard history",
        "Global shortcuts",
        "Shortcuts in the window",
        "Pasting",
        "Extended keys (CapsLock)",
        "Search",
        "Moving through the list",
        "Mouse actions",
        "Ways to paste",
        "Everyday features",
        "Appearance",
        "Commands",
        "Common commands",
        "Software information",
        "About",
        "Support the project",
    };
    // The loop matches the lists by position, so english_titles must keep the same order and
    // length as expected. The size check comes first because the loop also indexes english_toc.
    ASSERT_EQ(english_toc.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Anchor and level come from the Chinese list, so a link or a stored anchor means the same
        // place in either edition.
        EXPECT_EQ(english_toc[i],
                  (TocEntry{expected[i].anchor, english_titles[i], expected[i].level}));
    }
}

// The wording that differs between the editions; the structure checked with it is the same for
// both. The views point at string literals, which outlive the checks.
struct EditionTexts {
    HelpEdition edition;
    std::string_view last_note;
    std::string_view contact_note;
    std::string_view external_link;
};

// The live panels, the notes and the links of one edition.
void check_live_panels_and_notes(const EditionTexts& edition);

TEST(HelpDocuments, EmbeddedDocumentsCarryTheirLivePanelsAndNotesInBothEditions) {
    for (const EditionTexts& edition :
         {EditionTexts{HelpEdition::Chinese, "无法使用？", "联系与交流", "命令调用文档（外链）"},
          EditionTexts{HelpEdition::English, "Not working?", "Contact",
                       "Command documentation (external link)"}}) {
        check_live_panels_and_notes(edition);
    }
}

void check_live_panels_and_notes(const EditionTexts& edition) {
    const auto [documents, toc] = load_help_documents(edition.edition);
    ASSERT_EQ(documents.size(), 4U);
    const auto count = [](const HelpDocument& document, auto predicate) {
        return std::ranges::count_if(document.blocks, predicate);
    };
    // Takes an empty block value only for its type and returns a predicate that matches blocks
    // holding that alternative. The value itself is not used.
    const auto kind = [](auto tag) {
        return [](const HelpBlock& block) {
            return std::holds_alternative<decltype(tag)>(block.value);
        };
    };
    const auto note_titled = [](const HelpBlock& block, std::string_view title) {
        const auto* note = std::get_if<NoteBlock>(&block.value);
        return note != nullptr && note->title == title;
    };
    // Documents are addressed by position: 0 is clipboard usage, 1 commands, 2 software
    // information and 3 about. The usage document has to end with this note.
    EXPECT_TRUE(note_titled(documents[0].blocks.back(), edition.last_note));
    EXPECT_EQ(count(documents[1], kind(CommandCatalogBlock{})), 1);
    EXPECT_EQ(count(documents[2], kind(SoftwareInfoBlock{})), 1);
    EXPECT_EQ(count(documents[3], kind(DonationGalleryBlock{})), 1);
    EXPECT_EQ(count(documents[3], kind(CodeBlock{})), 1);

    // The about document's links became link runs, and its contact note holds two rows whose
    // constants were substituted.
    const auto contact = std::ranges::find_if(documents[3].blocks, [&](const HelpBlock& block) {
        return note_titled(block, edition.contact_note);
    });
    // Stops here when no note has that title, since the next line dereferences the iterator.
    ASSERT_NE(contact, documents[3].blocks.end());
    const auto& rows = std::get<NoteBlock>(contact->value).children;
    ASSERT_EQ(rows.size(), 2U);
    for (const HelpBlock& row : rows) {
        const InlineText& text = std::get<ParagraphBlock>(row.value).text;
        // An unknown constant keeps its braces, so a brace left in the text means that a
        // substitution did not happen.
        EXPECT_EQ(text.text.find('{'), std::string::npos) << text.text;
        EXPECT_TRUE(std::ranges::any_of(text.runs, [](const InlineRun& run) {
            return run.link.has_value() && !run.link->empty();
        })) << text.text;
    }
    // The index applies to the iterator find_if returns, so this is the block right after the
    // first paragraph. std::get throws if that block is not a paragraph itself, which also fails
    // the test.
    const InlineText& external =
        std::get<ParagraphBlock>(
            std::ranges::find_if(documents[1].blocks, kind(ParagraphBlock{}))[1].value)
            .text;
    EXPECT_EQ(external.text, edition.external_link);
    EXPECT_TRUE(external.runs.front().link.has_value());
}

}  // namespace
}  // namespace qm::help
