// The rich editor's toolbar rules: the buttons of each row by mode with their labels in both
// languages, the block tests behind the block buttons, the level the indent buttons set, the
// tool button background and the toolbar's sizes.

#include "ui/editor/model/rich_command_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/html_document/html_canvas_text.h"
#include "ui/html_document/html_scanner.h"

namespace qm {
namespace {

// Checks the toolbar's button tables, the rules that light a button, and the edits behind the
// buttons on HTML and messenger documents. A button carries a command and a parameter; one group
// of tests matches these against a block found through the canvas pieces, and a later group
// applies such commands to a document and reads the result back as short shape strings. Block
// commands take canvas offsets, while image edits take an index and object moves take a node id.
// The UI language is process-wide state, so it has to be set before labels are read.
std::vector<std::string> rich_button_ids(int row, bool html) {
    std::vector<std::string> ids;
    for (const RichToolButton& button : rich_toolbar_buttons(row, html)) {
        ids.push_back(button.id);
    }
    return ids;
}

TEST(RichToolbarButtons, RowsByMode) {
    // The language outlasts a test, so it is fixed here instead of depending on which test ran
    // before.
    set_process_resolved_ui_language(UiLanguageCode::English);
    const std::vector<std::string> html_first = {
        "B",           "I",         "U",         "S",      "x\u2082", "x\u00B2",
        "rich-color",  "rich-bg",   "rich-link", "P",      "H1",      "H2",
        "H3",          "1.",        "\u2022",    "\u275D", "pre",     "rich-outdent",
        "rich-indent", "rich-clean"};
    EXPECT_EQ(rich_button_ids(1, true), html_first);
    EXPECT_EQ(rich_button_ids(1, false), (std::vector<std::string>{"im-text", "im-up", "im-down"}));
    EXPECT_EQ(rich_button_ids(2, true),
              (std::vector<std::string>{"rich-image", "rich-path", "rich-delete"}));
    EXPECT_EQ(rich_button_ids(2, false),
              (std::vector<std::string>{"rich-image", "rich-path", "rich-delete", "rich-file"}));
}

// A labelled button in both languages; every other button's label is its id.
struct RichLabelCase {
    std::string id;
    int row;
    bool html;
    std::string chinese;
    std::string english;
};

TEST(RichToolbarButtons, LabelsFollowTheUiLanguage) {
    const std::vector<RichLabelCase> cases = {
        {"rich-color", 1, true, "文字色", "Color"},
        {"rich-bg", 1, true, "背景色", "Background"},
        {"rich-link", 1, true, "链接", "Link"},
        {"rich-outdent", 1, true, "\u2190", "\u2190"},
        {"rich-indent", 1, true, "\u2192", "\u2192"},
        {"rich-clean", 1, true, "清除格式", "Clear format"},
        {"im-text", 1, false, "添加文本", "Add text"},
        {"im-up", 1, false, "\u2191", "\u2191"},
        {"im-down", 1, false, "\u2193", "\u2193"},
        {"rich-image", 2, false, "添加图片引用", "Add image reference"},
        {"rich-path", 2, false, "更新引用", "Update reference"},
        {"rich-delete", 2, false, "删除对象", "Remove object"},
        {"rich-file", 2, false, "添加文件引用", "Add file reference"},
        {"H2", 1, true, "H2", "H2"},
    };
    // Asks for the row again on each call, so the label comes from the language set just before
    // it. The marker text returned for an absent id makes the comparison fail with a readable
    // value.
    const auto label_of = [](const RichLabelCase& c) {
        for (const RichToolButton& button : rich_toolbar_buttons(c.row, c.html)) {
            if (button.id == c.id) {
                return button.label;
            }
        }
        return std::string("<missing>");
    };
    for (const RichLabelCase& c : cases) {
        // Both languages are checked for each row, so a label stuck in one language fails even if
        // that one is right. The arrows and H2 are expected to be the same in both.
        set_process_resolved_ui_language(UiLanguageCode::Chinese);
        EXPECT_EQ(label_of(c), c.chinese) << c.id;
        set_process_resolved_ui_language(UiLanguageCode::English);
        EXPECT_EQ(label_of(c), c.english) << c.id;
    }
}

TEST(RichToolbarButtons, ClicksAndActiveRules) {
    // Returns a copy, so the button outlives the list made for the loop. ADD_FAILURE is used
    // because the fatal ASSERT macros need a function returning void; after it a default button is
    // returned and the caller's checks go on.
    const auto find = [](int row, bool html, std::string_view id) {
        for (const RichToolButton& button : rich_toolbar_buttons(row, html)) {
            if (button.id == id) {
                return button;
            }
        }
        ADD_FAILURE() << "no button " << id;
        return RichToolButton{};
    };
    const RichToolButton sub = find(1, true, "x\u2082");
    EXPECT_EQ(sub.action, RichToolAction::InlineFormat);
    EXPECT_EQ(sub.format, InlineFormatKind::Subscript);
    EXPECT_EQ(sub.active, RichToolActiveRule::InlineFormat);
    // A link button is never drawn active, unlike subscript, which follows the inline format at
    // the selection.
    EXPECT_EQ(find(1, true, "rich-link").active, RichToolActiveRule::Never);
    const RichToolButton h3 = find(1, true, "H3");
    EXPECT_EQ(h3.block_command, RichBlockCommand::Heading);
    EXPECT_EQ(h3.parameter, 3);
    EXPECT_EQ(h3.active, RichToolActiveRule::Blocks);
    const RichToolButton bullet = find(1, true, "\u2022");
    EXPECT_EQ(bullet.block_command, RichBlockCommand::List);
    // For the List command the parameter is the list kind itself, so one command serves both list
    // buttons, just as the heading buttons differ by level.
    EXPECT_EQ(bullet.parameter, kHtmlListBullet);
    const RichToolButton clean = find(1, true, "rich-clean");
    EXPECT_EQ(clean.block_command, RichBlockCommand::ClearFormatting);
    EXPECT_EQ(clean.active, RichToolActiveRule::Never);
    EXPECT_EQ(find(1, true, "rich-outdent").delta, -1);
    EXPECT_EQ(find(1, false, "im-down").action, RichToolAction::MoveObject);
    EXPECT_EQ(find(1, false, "im-down").delta, 1);
    EXPECT_EQ(find(2, false, "rich-file").action, RichToolAction::InsertFileReference);
}

// The first block of a document against each block button.
struct RichBlockTestCase {
    std::string source;
    // The ids are joined without a separator, so a heading inside a quote gives H1 directly
    // followed by the quote button's id.
    std::string active;  // the ids of the block buttons drawn active, in toolbar order
};

// The P button stays dark for a paragraph inside a quote and for a list item, whereas a heading
// keeps its own button lit beside the quote's.
TEST(RichBlockButtons, ActiveOnlyForTheBlocksFormat) {
    const std::vector<RichBlockTestCase> cases = {
        {"<p>a</p>", "P"},
        {"<h2>a</h2>", "H2"},
        {"<ol><li>a</li></ol>", "1."},
        {"<ul><li>a</li></ul>", "\u2022"},
        {"<blockquote><p>a</p></blockquote>", "\u275D"},
        {"<pre>a</pre>", "pre"},
        {"<blockquote><h1>a</h1></blockquote>", "H1\u275D"},
    };
    for (const RichBlockTestCase& c : cases) {
        const HtmlEditDocument document = make_html_document(c.source);
        const HtmlCanvasText canvas = flatten_html_model_to_canvas_text(document);
        // Each source holds one block, so the last canvas piece must be that block's end, and its
        // reference leads back to the block in the model.
        const auto* end = canvas.pieces.back().as_block_end();
        ASSERT_NE(end, nullptr) << c.source;
        const auto block = resolve_html_block_ref(document, end->block);
        ASSERT_TRUE(block.has_value()) << c.source;
        std::string active;
        for (const RichToolButton& button : rich_toolbar_buttons(1, true)) {
            // The rule is tested first, so buttons that don't follow the blocks are left out. The
            // parameter then separates buttons sharing a command: on an h2 block H2 lights, H1 and
            // H3 don't.
            if (button.active == RichToolActiveRule::Blocks &&
                rich_block_button_active(*block, button.block_command, button.parameter)) {
                active += button.id;
            }
        }
        EXPECT_EQ(active, c.active) << c.source;
    }
}

// Indent matches the exact level, so a block at 3 doesn't count as having level 0. Clearing
// formats is not a state a block can be in, and asking this heading for the list kind "none" is
// answered with false as well.
TEST(RichBlockButtons, HasFormatForEachCommand) {
    HtmlBlock block;
    block.kind = kHtmlBlockHeading;
    block.heading_level = 2;
    block.indent = 3;
    EXPECT_TRUE(rich_block_has_format(block, RichBlockCommand::Heading, 2));
    EXPECT_FALSE(rich_block_has_format(block, RichBlockCommand::Heading, 1));
    EXPECT_FALSE(rich_block_has_format(block, RichBlockCommand::Paragraph, 0));
    EXPECT_TRUE(rich_block_has_format(block, RichBlockCommand::Indent, 3));
    EXPECT_FALSE(rich_block_has_format(block, RichBlockCommand::Indent, 0));
    EXPECT_FALSE(rich_block_has_format(block, RichBlockCommand::List, kHtmlListNone));
    EXPECT_FALSE(rich_block_has_format(block, RichBlockCommand::ClearFormatting, 0));
    // The same block is reused: its kind and list change, while heading level 2 and indent 3 stay
    // from above and must not disturb the list answers.
    block.list = kHtmlListOrdered;
    block.kind = kHtmlBlockListItem;
    EXPECT_TRUE(rich_block_has_format(block, RichBlockCommand::List, kHtmlListOrdered));
    EXPECT_FALSE(rich_block_has_format(block, RichBlockCommand::List, kHtmlListBullet));
}

// The levels are those of the touched blocks in order, and the result is one level for them
// together.
struct RichIndentCase {
    std::string name;
    std::vector<std::uint8_t> levels;
    int delta;
    std::uint8_t level;
};

// The delta is added to a base level. For 2, 3 and for 2, 2, 3 the base is 2, giving 3; for 2, 3,
// 2 and for 2, 3, 3 it is 0, giving 1. Order therefore counts, not just which levels occur. No
// blocks also means base 0. The result is held between 0 and 8, so outdenting at 0 and indenting
// at 8 change nothing.
TEST(RichIndentLevel, BaseAndClamp) {
    const std::vector<RichIndentCase> cases = {
        {"2 and 3", {2, 3}, 1, 3},
        {"2, 3 and 2", {2, 3, 2}, 1, 1},
        {"2, 3 and 3 repeats a seen level", {2, 3, 3}, 1, 1},
        {"2, 2 and 3", {2, 2, 3}, 1, 3},
        {"a zero among others", {4, 0, 4}, 1, 1},
        {"no block", {}, 1, 1},
        {"outdent at 0", {0}, -1, 0},
        {"indent at 8", {8}, 1, 8},
        {"outdent", {5, 5}, -1, 4},
    };
    for (const RichIndentCase& c : cases) {
        EXPECT_EQ(rich_shifted_indent_level(c.levels, c.delta), c.level) << c.name;
    }
}

// Compares within a small tolerance because mixing rounds. Hue is compared as a plain number, so 0
// and 1 would differ here although they are the same colour.
void expect_hsla_near(uikit::Hsla actual, uikit::Hsla expected, const char* what) {
    EXPECT_NEAR(actual.h, expected.h, 1e-5f) << what;
    EXPECT_NEAR(actual.s, expected.s, 1e-5f) << what;
    EXPECT_NEAR(actual.l, expected.l, 1e-5f) << what;
    EXPECT_NEAR(actual.a, expected.a, 1e-5f) << what;
}

// The last two arguments are the active and hover amounts. Both are clamped to 0 to 1, so 7 and -3
// act as 1 and 0 and give the selected colour.
TEST(RichToolBackground, MixesActiveThenHover) {
    const uikit::Hsla secondary{0.9f, 0.2f, 0.4f, 1.0f};
    const uikit::Hsla selected{0.1f, 0.6f, 0.8f, 1.0f};
    const uikit::Hsla hover{0.5f, 0.0f, 0.0f, 0.5f};
    expect_hsla_near(rich_tool_background(secondary, selected, hover, 0, 0), secondary, "rest");
    expect_hsla_near(rich_tool_background(secondary, selected, hover, 1, 0), selected, "active");
    expect_hsla_near(rich_tool_background(secondary, selected, hover, 7, -3), selected, "clamped");
    const uikit::Hsla half = rich_tool_background(secondary, selected, hover, 0.5f, 0);
    // From 0.9 to 0.1 the shorter way passes 0: half way is 0.0.
    EXPECT_NEAR(half.h, 0.0f, 1e-5f);
    // Saturation and lightness are plain halves: 0.2 and 0.6 give 0.4, 0.4 and 0.8 give 0.6.
    EXPECT_NEAR(half.s, 0.4f, 1e-5f);
    EXPECT_NEAR(half.l, 0.6f, 1e-5f);
    // At full hover the hover colour replaces the base, its alpha of 0.5 included; it is not laid
    // over the opaque secondary colour.
    const uikit::Hsla hovered = rich_tool_background(secondary, selected, hover, 0, 1);
    EXPECT_NEAR(hovered.a, 0.5f, 1e-5f);
    EXPECT_NEAR(hovered.h, 0.5f, 1e-5f);
    // A transparent start takes the other colour's hue, saturation and lightness.
    const uikit::Hsla clear{0.3f, 0.3f, 0.3f, 0.0f};
    // Alpha still runs evenly from 0 to 1 and reaches 0.5, but the hue must be 0.1 at once; an
    // even mix of 0.3 and 0.1 would give 0.2.
    const uikit::Hsla from_clear = rich_tool_background(clear, selected, hover, 0.5f, 0);
    EXPECT_NEAR(from_clear.h, selected.h, 1e-5f);
    EXPECT_NEAR(from_clear.a, 0.5f, 1e-5f);
}

// The values read must equal the struct's own defaults, so changing a default in one place and not
// the other fails here.
TEST(RichToolbarTokens, BuiltInValues) {
    const RichToolbarTokens tokens = read_rich_toolbar_tokens();
    EXPECT_EQ(tokens, RichToolbarTokens{});
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// An empty error means that the value must be accepted.
struct RichFormatValueCase {
    std::string name;
    InlineFormat format;
    std::optional<HtmlEditError> error;
};

// A semicolon in a colour would end its declaration and begin another, so that value is refused as
// a colour, while a script link is refused as a reference. The two errors are told apart.
TEST(RichFormatValue, ScratchDocumentCatchesUnsafeValues) {
    const std::vector<RichFormatValueCase> cases = {
        {"bold", {InlineFormatKind::Bold, std::nullopt}, std::nullopt},
        {"hex colour", {InlineFormatKind::Color, "#ff0000"}, std::nullopt},
        {"named background", {InlineFormatKind::Background, "yellow"}, std::nullopt},
        {"colour with an expression",
         {InlineFormatKind::Color, "red;background:url(x)"},
         HtmlEditError::UnsafeColor},
        {"safe link", {InlineFormatKind::Link, "https://example.org/a"}, std::nullopt},
        {"script link",
         {InlineFormatKind::Link, "javascript:alert(1)"},
         HtmlEditError::UnsafeReference},
    };
    for (const RichFormatValueCase& c : cases) {
        const auto checked = check_inline_format_value(c.format);
        EXPECT_EQ(checked.has_value(), !c.error.has_value()) << c.name;
        // The error is read only when the check did fail, since reading it from a successful
        // result is not defined.
        if (!checked && c.error) {
            EXPECT_EQ(checked.error(), *c.error) << c.name;
        }
    }
}

struct RichImageSourceCase {
    std::string name;
    std::string source;
    std::string value;
    std::string after;
};

// Existing quotes are kept and the value is escaped to suit: in single quotes, the ampersand and
// the apostrophe both become entities. An unquoted value gains double quotes, because the space in
// the new path would otherwise end it. A missing attribute is added at the end of the tag, before
// the slash if there is one; the space already there stays, hence two spaces in the last row.
TEST(RichImageSource, RewritesTheSourceAttributeInPlace) {
    const std::vector<RichImageSourceCase> cases = {
        {"double quoted", "<p><img alt=a src=\"old.png\"></p>", "new.png",
         "<p><img alt=a src=\"new.png\"></p>"},
        {"single quoted", "<p><img src='old.png' alt=a></p>", "n&'.png",
         "<p><img src='n&amp;&#39;.png' alt=a></p>"},
        {"unquoted", "<p><img src=old.png></p>", "C:\\x y.png", "<p><img src=\"C:\\x y.png\"></p>"},
        {"no value", "<p><img SRC alt=a></p>", "b.png", "<p><img SRC=\"b.png\" alt=a></p>"},
        {"no attribute", "<p><img alt=a></p>", "b.png", "<p><img alt=a src=\"b.png\"></p>"},
        {"self closing", "<p><img alt=a /></p>", "b.png", "<p><img alt=a  src=\"b.png\"/></p>"},
    };
    for (const RichImageSourceCase& c : cases) {
        HtmlEditDocument document = make_html_document(c.source);
        const auto rewritten = rewrite_html_image_source(document, 0, c.value);
        ASSERT_TRUE(rewritten.has_value()) << c.name;
        EXPECT_EQ(document.source, c.after) << c.name;
        ASSERT_EQ(document.images.size(), 1u) << c.name;
        // The model must follow the source within the same call and hold the plain value, with
        // n&'.png unescaped.
        EXPECT_EQ(document.images[0].src, c.value) << c.name;
    }
}

TEST(RichImageSource, RefusesUnsafeSourcesAndMissingImages) {
    HtmlEditDocument document = make_html_document("<p><img src=\"a.png\"></p>");
    // One copy serves both refusals: the comparison at the end fails if either call left a trace
    // in the document.
    const HtmlEditDocument before = document;
    const auto unsafe = rewrite_html_image_source(document, 0, "javascript:x");
    ASSERT_FALSE(unsafe.has_value());
    EXPECT_EQ(unsafe.error(), HtmlEditError::UnsafeReference);
    // Index 1 is one past the only image, and the result is an error, not a new image.
    const auto missing = rewrite_html_image_source(document, 1, "b.png");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), HtmlEditError::ImageGone);
    EXPECT_EQ(document, before);
}

// A step is counted in shown nodes. If the blanks counted, moving a file down by one would merely
// pass a space and look like no move at all.
TEST(RichImObjectMove, StepsOverHiddenNodes) {
    // Nodes: image a, blank, file b, blank, emoji c; the blanks are hidden.
    const auto parsed = parse_rich_edit_document(
        "<QQRichEditFormat><EditElement type='1' filepath='a.png'/> "
        "<EditElement type='4' filepath='b.txt'/> <EditElement type='6'>c</EditElement>"
        "</QQRichEditFormat>",
        ImRichFamily::Qq);
    ASSERT_TRUE(parsed.has_value());
    std::vector<std::uint64_t> shown;
    for (const RichEditNode& node : parsed->nodes) {
        if (!node.is_decoration) {
            shown.push_back(node.id);
        }
    }
    ASSERT_EQ(shown.size(), 3u);
    using Anchor = std::optional<std::optional<std::uint64_t>>;
    // The two layers of optional mean different things. An empty outer one says there is no move,
    // as for the first object going up, the last going down or an unknown id. An id inside names
    // the node to go in front of, so moving a down past b gives c. An empty inner one means the
    // end, as when b moves down past c.
    EXPECT_EQ(im_object_move_anchor(*parsed, shown[0], -1), Anchor{});
    EXPECT_EQ(im_object_move_anchor(*parsed, shown[0], 1), Anchor{shown[2]});
    EXPECT_EQ(im_object_move_anchor(*parsed, shown[1], 1), Anchor{std::optional<std::uint64_t>{}});
    EXPECT_EQ(im_object_move_anchor(*parsed, shown[1], -1), Anchor{shown[0]});
    EXPECT_EQ(im_object_move_anchor(*parsed, shown[2], 1), Anchor{});
    EXPECT_EQ(im_object_move_anchor(*parsed, 9999, 1), Anchor{});
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// The touched blocks' formats after a block command, one text per canvas line: "p", "h2",
// "li0" (ordered), "li1" (bullet), "pre", with "+q" when quoted and "+iN" for indent N.
std::string rich_block_shapes(const HtmlEditDocument& document) {
    const HtmlCanvasText canvas = flatten_html_model_to_canvas_text(document);
    std::string shapes;
    for (const HtmlCanvasPiece& piece : canvas.pieces) {
        const auto* end = piece.as_block_end();
        // A canvas line ends with one block end, so skipping the other pieces gives one shape for
        // each line.
        if (end == nullptr) {
            continue;
        }
        const auto block = resolve_html_block_ref(document, end->block);
        if (!shapes.empty()) {
            shapes += " ";
        }
        // An unresolved block still takes its place as a question mark, so the shapes stay in step
        // with the lines and the comparison fails visibly.
        if (!block) {
            shapes += "?";
            continue;
        }
        // The first match wins, so a preformatted block or a heading inside a list is written
        // without its list. Quote and indent are added afterwards in that order, for example
        // p+q+i3.
        if (block->preformatted) {
            shapes += "pre";
        } else if (block->kind == kHtmlBlockHeading) {
            shapes += "h" + std::to_string(block->heading_level);
        } else if (block->list != kHtmlListNone) {
            shapes += "li" + std::to_string(block->list);
        } else {
            shapes += "p";
        }
        if (block->in_blockquote) {
            shapes += "+q";
        }
        if (block->indent != 0) {
            shapes += "+i" + std::to_string(block->indent);
        }
    }
    return shapes;
}

// The start and end are canvas offsets, and equal ones stand for a caret. The parameter is a
// heading level, list kind or indent level, and 0 where the command needs none.
struct RichBlockCommandCase {
    std::string name;
    std::string source;
    std::uint64_t start;
    std::uint64_t end;
    RichBlockCommand command;
    std::uint8_t parameter;
    int times;
    std::string shapes;
};

// In the mixed source the blocks start at 0, 2 and 4, so 0 to 5 touches all three and a caret at 4
// touches only c. A heading applied to a partly matching selection makes the blocks alike; applied
// again it takes the format off. Changing the middle list item must leave its neighbours in their
// list.
TEST(RichBlockCommand, AppliesToEveryTouchedBlock) {
    // "a\nb\nc\n"
    const std::string mixed = "<p>a</p><h2>b</h2><p>c</p>";
    const std::vector<RichBlockCommandCase> cases = {
        {"heading 2 on a mixed selection", mixed, 0, 5, RichBlockCommand::Heading, 2, 1,
         "h2 h2 h2"},
        {"heading 2 twice", mixed, 0, 5, RichBlockCommand::Heading, 2, 2, "p p p"},
        {"caret takes its block", mixed, 4, 4, RichBlockCommand::Heading, 1, 1, "p h2 h1"},
        {"paragraph on a list item", "<ul><li>a</li><li>b</li><li>c</li></ul>", 2, 2,
         RichBlockCommand::Paragraph, 0, 1, "li1 p li1"},
        {"ordered list", "<p>a</p><p>b</p>", 0, 3, RichBlockCommand::List, 0, 1, "li0 li0"},
        {"bullet list toggled off", "<ul><li>a</li></ul>", 0, 0, RichBlockCommand::List, 1, 1, "p"},
        {"indent", "<p>a</p><p>b</p>", 0, 3, RichBlockCommand::Indent, 3, 1, "p+i3 p+i3"},
        {"quote", "<p>a</p>", 0, 0, RichBlockCommand::Quote, 0, 1, "p+q"},
        {"preformatted", "<p>a</p>", 0, 0, RichBlockCommand::Preformatted, 0, 1, "pre"},
        {"empty document heading", "", 0, 0, RichBlockCommand::Heading, 1, 1, "h1"},
        {"clear formatting",
         "<blockquote><ul><li><b><a href=\"x.html\">one</a></b></li></ul>"
         "</blockquote>",
         0, 3, RichBlockCommand::ClearFormatting, 0, 1, "p"},
    };
    for (const RichBlockCommandCase& c : cases) {
        HtmlEditDocument document = make_html_document(c.source);
        const std::string before = flatten_html_model_to_canvas_text(document).text;
        // Repeating with the same offsets works because these commands leave the canvas text
        // unchanged, which is checked after the loop.
        for (int i = 0; i < c.times; ++i) {
            const auto applied =
                apply_block_command_to_html(document, c.start, c.end, c.command, c.parameter);
            ASSERT_TRUE(applied.has_value())
                << c.name << ": error " << static_cast<int>(applied.error());
        }
        EXPECT_EQ(rich_block_shapes(document), c.shapes) << c.name << " in " << document.source;
        EXPECT_EQ(flatten_html_model_to_canvas_text(document).text, before) << c.name;
    }
}

// Choosing Paragraph on a paragraph also switches it off, and the block becomes a div. The source
// is compared because the shape strings have no separate form for a div.
TEST(RichBlockCommand, ParagraphOnAParagraphWritesADiv) {
    HtmlEditDocument document = make_html_document("<p>abc</p>");
    ASSERT_TRUE(apply_block_command_to_html(document, 1, 1, RichBlockCommand::Paragraph, 0));
    EXPECT_EQ(document.source, "<div>abc</div>");
    EXPECT_EQ(flatten_html_model_to_canvas_text(document).text, "abc\n");
}

// The br keeps a line for the caret in a heading without text. The caret hint is an offset into
// the source, not the canvas, and must point at that br so that the caret lands inside the
// heading.
TEST(RichBlockCommand, EmptyDocumentHeadingKeepsItsLine) {
    HtmlEditDocument document = make_html_document("");
    ASSERT_TRUE(apply_block_command_to_html(document, 0, 0, RichBlockCommand::Heading, 1));
    EXPECT_NE(document.source.find("<h1><br></h1>"), std::string::npos) << document.source;
    ASSERT_TRUE(document.caret_hint.has_value());
    EXPECT_EQ(document.source.substr(*document.caret_hint, 4), "<br>");
}

TEST(RichBlockCommand, ClearFormattingLeavesTheTextInTheResetSpan) {
    HtmlEditDocument document = make_html_document(
        "<blockquote><ul><li><b><a href=\"x.html\">one</a></b></li></ul></blockquote>");
    ASSERT_TRUE(apply_block_command_to_html(document, 0, 3, RichBlockCommand::ClearFormatting, 0));
    // Exactly one run is required before it is indexed, which also shows that the text was not
    // split when its tags were removed.
    ASSERT_EQ(document.runs.size(), 1u) << document.source;
    EXPECT_EQ(document.runs[0].text, "one");
    EXPECT_FALSE(document.runs[0].style.bold) << document.source;
    EXPECT_FALSE(document.runs[0].style.href.has_value()) << document.source;
    // The constant is the span's opening part, so the text must follow it directly with no bold or
    // link tag between them.
    EXPECT_NE(document.source.find(std::string(kRichClearFormatSpan) + "one</span>"),
              std::string::npos)
        << document.source;
}

// Neither a table cell nor loose text followed by a span offers a block element these commands may
// rewrite. Each of the twelve pairs of source and command starts from a fresh document, so one
// refusal can't hide a change made by another, and the whole model is compared, not just its
// source.
TEST(RichBlockCommand, RefusalsLeaveTheDocumentAlone) {
    const std::vector<RichBlockCommand> commands = {
        RichBlockCommand::Paragraph, RichBlockCommand::Heading, RichBlockCommand::List,
        RichBlockCommand::Indent,    RichBlockCommand::Quote,   RichBlockCommand::Preformatted};
    for (const std::string source : {"<table><tr><td>a</td></tr></table>", "a<span>b</span>"}) {
        for (const RichBlockCommand command : commands) {
            HtmlEditDocument document = make_html_document(source);
            const HtmlEditDocument before = document;
            const auto applied = apply_block_command_to_html(document, 0, 0, command, 1);
            ASSERT_FALSE(applied.has_value()) << source << " " << static_cast<int>(command);
            EXPECT_EQ(applied.error(), HtmlEditError::UnsafeBlockStructure) << source;
            EXPECT_EQ(document, before) << source;
        }
    }
}

}  // namespace
}  // namespace qm
