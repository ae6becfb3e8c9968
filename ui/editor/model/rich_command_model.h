#pragma once
// The rich editor's toolbar and command rules that need no editor: which buttons each row shows
// in each mode (ids, labels in the UI language, what a click does, when a button is drawn
// active), the toolbar's sizes from the "editorDock" design tokens, the background a tool button
// fades between, whether a block already has a block format, and the level the indent buttons
// set for a selection of blocks. The toolbar view (rich_editor_toolbar.cpp) and the commands
// (rich_editor_commands.cpp) read these; everything here is pure and table-tested.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/clipboard/rich_edit/rich_edit_document.h"
#include "core/util/expected.h"
#include "ui/html_document/html_document.h"
#include "ui/html_document/html_inline_edits.h"
#include "uikit/color.h"

namespace qm {

// The toolbar's sizes in logical pixels.
struct RichToolbarTokens {
    float group_gap = 6;  // between the buttons of the first row
    float padding_x = 3;  // the first row's padding
    float padding_y = 5;
    float control_radius = 5;    // the first row, the document box and the value box
    float control_gap = 5;       // between the buttons of the second row
    float field_gap = 7;         // between the parts of the editor
    float body_min_height = 72;  // the document box
    float control_height = 30;   // the value box
    float tool_height = 25;      // one tool button
    float tool_width = 27;       // its minimum width
    float tool_padding_x = 4;
    float tool_padding_y = 3;
    float tool_radius = 3;

    bool operator==(const RichToolbarTokens&) const = default;
};

// The sizes as the built-in design tokens give them; a missing, negative or non-finite token
// takes its default (the values above).
RichToolbarTokens read_rich_toolbar_tokens();

// The block commands of the toolbar; the numbers are those the block command takes.
enum class RichBlockCommand : std::uint8_t {
    Paragraph = 0,
    Heading = 1,  // parameter: the level
    List = 2,     // parameter: 0 ordered, 1 bullet
    Indent = 3,   // parameter: the new level
    Quote = 4,
    Preformatted = 5,
    ClearFormatting = 6,
};

// What a tool button's click does.
enum class RichToolAction : std::uint8_t {
    InlineFormat,  // `format`; Color, Background and Link take the value input's text
    BlockCommand,  // `block_command` with `parameter`
    ShiftIndent,   // `delta`
    FocusDocument,
    MoveObject,  // `delta`: -1 up, +1 down
    InsertImageReference,
    InsertFileReference,
    UpdateReference,
    RemoveObject,
};

// When a tool button is drawn active.
enum class RichToolActiveRule : std::uint8_t {
    Never,
    InlineFormat,  // the format is active at the selection
    Blocks,        // every touched block passes rich_block_button_active
};

struct RichToolButton {
    std::string id;
    std::string label;  // the id when the button has no label of its own
    RichToolAction action = RichToolAction::InlineFormat;
    InlineFormatKind format = InlineFormatKind::Bold;
    RichBlockCommand block_command = RichBlockCommand::Paragraph;
    std::uint8_t parameter = 0;
    int delta = 0;
    RichToolActiveRule active = RichToolActiveRule::Never;

    bool operator==(const RichToolButton&) const = default;
};

// The buttons of the first row (`row` 1) or the second row (2) in HTML mode (`html`) or
// messenger mode, in order, labelled in the process UI language.
std::vector<RichToolButton> rich_toolbar_buttons(int row, bool html);

// Whether a block already has what the block command gives it: Paragraph, an ordinary paragraph
// (no list, not quoted, not preformatted); Heading, a heading of level `parameter`; List, a list
// item of kind `parameter`; Indent, indent level `parameter`; Quote, quoted; Preformatted,
// preformatted. Clear formatting never.
bool rich_block_has_format(const HtmlBlock& block, RichBlockCommand command,
                           std::uint8_t parameter);

// The toolbar's test for a block button: like rich_block_has_format, except that "P" asks only
// for no heading, no list item, not quoted and not preformatted.
bool rich_block_button_active(const HtmlBlock& block, RichBlockCommand command,
                              std::uint8_t parameter);

// The level the indent buttons set on the touched blocks, from their current levels in canvas
// order: the first block's level moved by `delta` and kept within 0..8, where the base is 0
// when there is no block, when any block is at level 0, or when, once a level other than the
// first block's has come up, a later block has a level seen before.
std::uint8_t rich_shifted_indent_level(std::span<const std::uint8_t> levels, int delta);

// A tool button's background: `secondary` mixed towards `selected` by the active value, then
// towards `hover` by the hover value (both clamped to 0..1); hue the shorter way round.
uikit::Hsla rich_tool_background(uikit::Hsla secondary, uikit::Hsla selected, uikit::Hsla hover,
                                 float active, float hovered);

// The reset span clear formatting puts around the selected text: every inline format switched
// off.
inline constexpr std::string_view kRichClearFormatSpan =
    "<span style=\"font-weight:normal;font-style:normal;text-decoration:none;color:initial;"
    "background-color:transparent;vertical-align:baseline;font-family:initial\">";

// A block command over the canvas selection [start, end) of an HTML document (a caret names its
// block). Paragraph and Indent give every touched block the format; the toggles (Heading, List,
// Quote, Preformatted) first give it to every block that lacks it, and take it off all of them
// only when every block had it. Clear formatting puts the selected text into the reset span,
// outside every inline element around it, and takes every block format off the touched blocks;
// it needs a selection (a caret changes the pending styles instead, which is the editor's
// business). The visible text never changes: a step that would change it is refused with
// UnsafeBlockStructure, as is a block that still has formats after eight passes; a line whose
// block is gone gives BlockGone, a text run that is gone RunGone, and the block rewrites' own
// errors are passed on. On success the document has been replaced; on failure it is unchanged.
Expected<void, HtmlEditError> apply_block_command_to_html(HtmlEditDocument& document,
                                                          std::uint64_t start, std::uint64_t end,
                                                          RichBlockCommand command,
                                                          std::uint8_t parameter);

// Whether a format can be switched on at all: it is tried on the scratch document "<p>x</p>".
// Fails with UnsafeColor for a colour that is not an inert CSS colour and UnsafeReference for a
// link with an unsafe scheme.
Expected<void, HtmlEditError> check_inline_format_value(const InlineFormat& format);

// Points the image `image_index` at `source`: the reference must be safe for an image source
// (UnsafeReference) and the image must exist (ImageGone). The value is escaped for an attribute
// and written into the tag's `src` attribute inside its own quotes, in double quotes when it had
// none or no value, or as a new attribute at the end of the tag.
Expected<void, HtmlEditError> rewrite_html_image_source(HtmlEditDocument& document,
                                                        std::uint64_t image_index,
                                                        std::string_view source);

// Where a messenger object moves one step up (`direction` -1) or down (+1) among the nodes that
// show (decorations are passed over and stay where they are): the node it then goes before, or
// nothing inside for the end. Nothing when it cannot move that way or is not found.
std::optional<std::optional<std::uint64_t>> im_object_move_anchor(const RichEditDocument& document,
                                                                  std::uint64_t node_id,
                                                                  int direction);

}  // namespace qm
