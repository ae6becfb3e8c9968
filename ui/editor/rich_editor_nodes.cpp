// The document canvas's text and nodes built from the rich editor's content, and the value
// input's target kept in step with the selection.
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/editor/model/rich_canvas_model.h"
#include "ui/editor/rich_editor.h"
#include "ui/editor/rich_editor_core.h"
#include "ui/html_document/html_canvas_text.h"
#include "ui/html_document/html_table_cells.h"

namespace qm::rich {

using uikit::App;
using uikit::Context;
using widgets::CanvasBlock;
using widgets::CanvasObject;
using widgets::CanvasSpan;
using widgets::NativeCanvas;

namespace {

// What a content walk produces before the canvas is touched. The ranges in spans, objects and
// blocks are offsets into text, so the four belong together and are handed over in one update.
struct RichNodeLists {
    std::string text;
    std::vector<CanvasSpan> spans;
    std::vector<CanvasObject> objects;
    std::vector<CanvasBlock> blocks;
};

// The kind is converted by its numeric value, so the enumerators of both kinds must keep matching
// values.
widgets::CssLengthSpec rich_css_length(const ImageLength& length) {
    return {static_cast<widgets::CssLengthSpec::Kind>(length.kind), length.value};
}

widgets::ObjectSizing rich_object_sizing(const ImageSizing& sizing) {
    return {rich_css_length(sizing.width), rich_css_length(sizing.height),
            rich_css_length(sizing.max_width), rich_css_length(sizing.max_height)};
}

// Walks the pieces once in canvas order: runs become spans, images become objects, and each block
// end closes a block that began where the previous one ended. Block ends at 6 and 10, for example,
// give the blocks 0 to 6 and 6 to 10. The flat text must come from this same document, since its
// pieces refer to runs and images by index.
RichNodeLists rich_html_nodes(const HtmlEditDocument& document, const HtmlCanvasText& flat) {
    RichNodeLists out;
    std::size_t block_start = 0;
    // The grid cell of every block end, in canvas order: the lines of a table's cells are drawn
    // in their columns.
    const std::vector<std::optional<HtmlTableGridCell>> cells =
        html_canvas_table_cells(document, flat);
    std::size_t block_number = 0;
    for (const HtmlCanvasPiece& piece : flat.pieces) {
        if (const HtmlCanvasBlockEnd* end = piece.as_block_end()) {
            CanvasBlock block{resolve_html_block_ref(document, end->block), block_start,
                              piece.canvas_end};
            // A block outside a table has no entry here and keeps its cell unset; the size check
            // also covers a list shorter than the blocks.
            if (block_number < cells.size() && cells[block_number]) {
                const HtmlTableGridCell& cell = *cells[block_number];
                block.cell = widgets::CanvasTableCell{
                    cell.place.table_start, cell.place.row_start, cell.place.cell_start,
                    cell.column,            cell.columns,         cell.place.header};
            }
            // Counted for every block end, with or without a cell, or later blocks would take the
            // cells of earlier ones.
            ++block_number;
            out.blocks.push_back(std::move(block));
            block_start = piece.canvas_end;
        } else if (const HtmlCanvasRun* run = piece.as_run()) {
            // Stands in for a run index outside the document. It is static because the reference
            // below may bind to it.
            static const HtmlInlineStyle kPlain;
            const HtmlInlineStyle& style =
                run->run < document.runs.size() ? document.runs[run->run].style : kPlain;
            // Runs of one style that follow each other on the canvas (the cells of a table row,
            // text around an unmodelled element) are one span: the canvas shapes every span on
            // its own, and a line shaped once costs a fraction of its pieces shaped apart.
            if (!out.spans.empty() && out.spans.back().end == piece.canvas_start &&
                out.spans.back().style == style) {
                // Spans 0 to 4 and 4 to 9 of equal style become one span 0 to 9. A gap between the
                // offsets or another style starts a new span.
                out.spans.back().end = piece.canvas_end;
            } else {
                out.spans.push_back(
                    CanvasSpan{clone_inline_style(style), piece.canvas_start, piece.canvas_end});
            }
        } else if (const HtmlCanvasImage* image = piece.as_image()) {
            // The object is added even when the image index has no record; it then has its range
            // and role but no label, path or sizing.
            CanvasObject object;
            object.role = "image";
            object.start = piece.canvas_start;
            object.end = piece.canvas_end;
            if (image->image < document.images.size()) {
                const HtmlImage& record = document.images[image->image];
                object.label = "\xF0\x9F\x96\xBC " + record.src;
                object.image_path = html_image_local_path(record.src);
                object.sizing = rich_object_sizing(html_image_sizing(record));
            }
            out.objects.push_back(std::move(object));
        }
    }
    out.text = flat.text;
    return out;
}

// The label of a messenger file node: the name after the last separator, else "[File]".
std::string rich_file_label(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    // A path without a separator is itself the name. One that ends in a separator, such as
    // "docs/", leaves an empty name and gets the fallback label.
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.empty())
        return std::string(process_ui_text("[文件]", "[File]"));
    return std::string(name);
}

// Returns the first node with the id, or null. The pointer leads into document.nodes and holds
// only while that vector is unchanged.
const RichEditNode* rich_node_by_id(const RichEditDocument& document, std::uint64_t id) {
    for (const RichEditNode& node : document.nodes) {
        if (node.id == id)
            return &node;
    }
    return nullptr;
}

// Text items become spans of default style and the rest become objects labelled by node kind. No
// blocks are produced for messenger content.
RichNodeLists rich_im_nodes(const RichEditDocument& document) {
    ImCanvasText flat = flatten_im_document(document);
    RichNodeLists out;
    for (const ImCanvasItem& item : flat.items) {
        if (!item.is_object) {
            out.spans.push_back(CanvasSpan{HtmlInlineStyle{}, item.canvas_start, item.canvas_end});
            continue;
        }
        const RichEditNode* node = rich_node_by_id(document, item.node_id);
        // An item whose node is not found gets no object, but its characters stay on the canvas
        // because the flat text is taken over whole.
        if (node == nullptr)
            continue;
        CanvasObject object;
        object.start = item.canvas_start;
        object.end = item.canvas_end;
        switch (node->kind) {
            case RichEditNodeKind::Image:
                object.label = "\xF0\x9F\x96\xBC " + node->file_path;
                object.role = "image";
                object.image_path = resolve_image_local_path(node->file_path);
                break;
            case RichEditNodeKind::File:
                object.label = rich_file_label(node->file_path);
                object.role = "file";
                break;
            case RichEditNodeKind::Emoji:
                object.label = node->display_text.empty()
                                   ? std::string(process_ui_text("[表情]", "[Emoji]"))
                                   : node->display_text;
                object.role = "placeholder";
                break;
            // Every other kind is shown under a fixed label with the role "protected".
            default:
                object.label =
                    std::string(process_ui_text("保留的 XML 对象", "Preserved XML object"));
                object.role = "protected";
                break;
        }
        out.objects.push_back(std::move(object));
    }
    out.text = std::move(flat.text);
    return out;
}

bool rich_nodes_composing(const RichEditor& editor, const App& app) {
    return app.read(editor.document_canvas).composing() || app.read(editor.value_input).composing();
}

// Sorts stably by start (the lists are built in canvas order, so this rarely moves anything).
template <class Node>
void rich_sort_by_start(std::vector<Node>& nodes) {
    const auto by_start = [](const Node& a, const Node& b) { return a.start < b.start; };
    if (std::is_sorted(nodes.begin(), nodes.end(), by_start))
        return;
    // Sorts indices first and then moves each node once into its place. Starts of 5, 0, 5 give the
    // order 1, 0, 2, so the two nodes at 5 keep their sequence.
    std::vector<std::size_t> order(nodes.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // The comparison reads the nodes through their indices, so none may be moved out before the
    // sort has finished.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return nodes[a].start < nodes[b].start; });
    std::vector<Node> sorted;
    sorted.reserve(nodes.size());
    for (std::size_t i : order)
        sorted.push_back(std::move(nodes[i]));
    nodes = std::move(sorted);
}

// The selected item and its value for the value input.
struct RichTargetFound {
    RichSelectedItem item;
    std::string value;
    // None means that the selection has no value to edit, even if an item was found.
    ValueInputTargetKind mode = ValueInputTargetKind::None;
};

// A selection must overlap the piece: 3 to 5 hits a piece 2 to 4 but not 0 to 3, which only
// touches it. A bare caret hits at both edges, so a caret at 3 matches 0 to 3 and 3 to 6, and the
// search that takes the first hit settles on the earlier one.
bool rich_piece_hit(std::size_t piece_start, std::size_t piece_end, widgets::ByteRange selection,
                    std::size_t caret) {
    if (selection.start < selection.end) {
        return piece_start < selection.end && selection.start < piece_end;
    }
    return piece_start <= caret && caret <= piece_end;
}

// Returns the first piece in canvas order that the selection or caret hits. A flat text passed in
// saves flattening the HTML again and must match the current content. With invalid content or no
// hit the result is the default item with kind None.
RichTargetFound rich_find_target(const RichEditor& editor, const NativeCanvas& canvas,
                                 const HtmlCanvasText* given) {
    const widgets::ByteRange selection = canvas.edit.selected_range;
    const std::size_t caret = canvas.caret();
    RichTargetFound found;
    if (const auto* html = std::get_if<HtmlEditDocument>(&editor.content)) {
        std::optional<HtmlCanvasText> own;
        if (given == nullptr)
            own = flatten_html_model_to_canvas_text(*html);
        const HtmlCanvasText& flat = given != nullptr ? *given : *own;
        for (const HtmlCanvasPiece& piece : flat.pieces) {
            const HtmlCanvasRun* run = piece.as_run();
            const HtmlCanvasImage* image = piece.as_image();
            // Block ends are neither run nor image and cannot be a target.
            if ((run == nullptr && image == nullptr) ||
                !rich_piece_hit(piece.canvas_start, piece.canvas_end, selection, caret)) {
                continue;
            }
            if (run != nullptr && run->run < html->runs.size()) {
                const HtmlTextRun& record = html->runs[run->run];
                found.item = {RichSelectedItemKind::TextRun, record.source_start,
                              record.source_end};
                // A run without a link and one with an empty href are treated alike: the run is
                // still the selected item, but there is no value to edit.
                found.value = record.style.href.value_or("");
                found.mode = found.value.empty() ? ValueInputTargetKind::None
                                                 : ValueInputTargetKind::HtmlLink;
                return found;
            }
            if (image != nullptr && image->image < html->images.size()) {
                found.item = {RichSelectedItemKind::HtmlImage, image->image, 0};
                found.value = html->images[image->image].src;
                found.mode = ValueInputTargetKind::HtmlImageSource;
                return found;
            }
        }
    } else if (const auto* im = std::get_if<RichEditDocument>(&editor.content)) {
        const ImCanvasText flat = flatten_im_document(*im);
        for (const ImCanvasItem& item : flat.items) {
            if (!rich_piece_hit(item.canvas_start, item.canvas_end, selection, caret))
                continue;
            // The item is set before the node lookup, so an id without a node is still selected,
            // with an empty value and kind None.
            found.item = {RichSelectedItemKind::ImNode, item.node_id, 0};
            if (const RichEditNode* node = rich_node_by_id(*im, item.node_id)) {
                found.value = node->file_path;
                // Other kinds pass on their file_path as the value but keep kind None, so they do
                // not become an editable target.
                if (node->kind == RichEditNodeKind::Image || node->kind == RichEditNodeKind::File) {
                    found.mode = ValueInputTargetKind::ImObjectPath;
                }
            }
            return found;
        }
    }
    return found;
}

}  // namespace

// Gives the text that the content would put on the canvas, which lets callers compare the two. An
// already kept flat text is used if there is one; invalid content gives an empty string.
std::string flatten_rich_content(const RichEditor& editor) {
    if (const auto* html = std::get_if<HtmlEditDocument>(&editor.content)) {
        if (const HtmlCanvasText* kept = kept_html_canvas_text(*html))
            return kept->text;
        return flatten_html_model_to_canvas_text(*html).text;
    }
    if (const auto* im = std::get_if<RichEditDocument>(&editor.content)) {
        return flatten_im_document(*im).text;
    }
    return {};
}

// Rebuilds the canvas from editor.content and then brings the value input's target in line. It
// does nothing during a composition or while an edit is pending, so text not yet in the content is
// not overwritten. start and end are offsets into the new text, and a flat text passed in must
// belong to the current content.
void build_rich_canvas_nodes(RichEditor& editor, std::size_t start, std::size_t end, bool reversed,
                             Context<RichEditor>& cx, const HtmlCanvasText* flat) {
    App& app = cx.app();
    if (rich_nodes_composing(editor, app) || editor.pending_edit)
        return;
    RichNodeLists lists;
    // Declared outside the branch because flat may point into it until the sync at the end of the
    // function.
    std::shared_ptr<const HtmlCanvasText> kept;
    if (auto* html = std::get_if<HtmlEditDocument>(&editor.content)) {
        if (flat == nullptr) {
            kept = html_canvas_text(*html);
            flat = kept.get();
        }
        lists = rich_html_nodes(*html, *flat);
    } else if (const auto* im = std::get_if<RichEditDocument>(&editor.content)) {
        lists = rich_im_nodes(*im);
    }
    const bool invalid = std::holds_alternative<InvalidRichContent>(editor.content);
    const bool html_mode = editor.mode == RichContentMode::Html;
    editor.document_canvas.update(app, [&](NativeCanvas& canvas, Context<NativeCanvas>& ccx) {
        // Invalid content leaves the lists empty, so the canvas is blank; read-only stops typing
        // into it.
        canvas.edit.read_only = invalid;
        ccx.notify();
        canvas.terminal_newline = html_mode;
        ++canvas.revision;
        widgets::drop_canvas_layout(canvas);
        ccx.notify();
        if (canvas.composing())
            return;
        // The copy has to come first, as the next line moves the text away.
        canvas.edit.text = lists.text;
        canvas.text_copy = std::move(lists.text);
        canvas.spans = std::move(lists.spans);
        canvas.objects = std::move(lists.objects);
        canvas.blocks = std::move(lists.blocks);
        rich_sort_by_start(canvas.spans);
        rich_sort_by_start(canvas.objects);
        rich_sort_by_start(canvas.blocks);
        canvas.edit.marked_range.reset();
        // The selection is set after the new text and nodes are in place, because its offsets
        // refer to them. The old marked range, which referred to the replaced text, is gone by
        // then.
        widgets::set_canvas_selection(canvas, start, end, reversed, ccx);
        ++canvas.revision;
        widgets::drop_canvas_layout(canvas);
        canvas.reveal_caret = true;
        ccx.notify();
    });
    // Runs last because it reads the selection that was just set on the canvas.
    sync_value_input_target(editor, cx, flat);
}

// Finds the item under the selection and leaves its value in editor.value_text as pending; the
// input itself is not written here. Like the rebuild, it does nothing during a composition or with
// an edit pending.
void sync_value_input_target(RichEditor& editor, Context<RichEditor>& cx,
                             const HtmlCanvasText* flat) {
    App& app = cx.app();
    const NativeCanvas& canvas = app.read(editor.document_canvas);
    if (rich_nodes_composing(editor, app) || editor.pending_edit)
        return;
    std::shared_ptr<const HtmlCanvasText> kept;
    if (auto* html = std::get_if<HtmlEditDocument>(&editor.content); html && flat == nullptr) {
        kept = html_canvas_text(*html);
        flat = kept.get();
    }
    const RichTargetFound found = rich_find_target(editor, canvas, flat);
    editor.selected_item = found.item;
    const ValueInputTarget target{found.mode, found.item.key_a, found.item.key_b};
    // Two targets of kind None count as the same whatever their keys, so moving the caret between
    // unlinked runs is no change. Other kinds must also match in their keys: going from image 2 to
    // image 3 is a change. NotComputed equals nothing and forces a new value.
    const bool same = editor.value_target.kind != ValueInputTargetKind::NotComputed &&
                      editor.value_target.kind == found.mode &&
                      (found.mode == ValueInputTargetKind::None || editor.value_target == target);
    const std::string& current = app.read(editor.value_input).text();
    // Carried over so that a second sync on the same target does not lose a change still marked in
    // the pending value.
    const bool was_changed = editor.value_text && editor.value_text->target_changed;
    if (same) {
        // With no value found but text in the input, whatever is pending stays as it is.
        if (!(found.value.empty() && !current.empty())) {
            editor.value_text = PendingValueText{found.value, was_changed};
        }
    } else {
        // A new target without a value keeps the input's current text, yet is still marked as
        // changed.
        editor.value_text = PendingValueText{found.value.empty() ? current : found.value, true};
    }
    editor.value_target = target;
}

}  // namespace qm::rich
