// Inline formats over canvas ranges, the run pieces and blocks of a range, and line-break
// normalisation.
#include "ui/editor/model/rich_html_helpers.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "core/util/text.h"
#include "ui/html_document/html_canvas_text.h"

namespace qm {
namespace {

bool rich_optional_ci_equal(const std::optional<std::string>& value,
                            const std::optional<std::string>& wanted) {
    return value && wanted && equals_ascii_ci(*value, *wanted);
}

// What switching the format off over a run with this style toggles: the run's own value for
// the valued formats, the format itself for a flag the run carries, nothing otherwise.
std::optional<InlineFormat> rich_format_to_remove(const HtmlInlineStyle& style,
                                                  const InlineFormat& format) {
    switch (format.kind) {
        case InlineFormatKind::Color:
            if (style.color)
                return InlineFormat{format.kind, style.color};
            return std::nullopt;
        case InlineFormatKind::Background:
            if (style.background)
                return InlineFormat{format.kind, style.background};
            return std::nullopt;
        case InlineFormatKind::Link:
            if (style.href)
                return InlineFormat{format.kind, style.href};
            return std::nullopt;
        default:
            if (inline_format_matches(style, format))
                return format;
            return std::nullopt;
    }
}

// What setting the format on (or off) over a run with this style toggles: the format where the
// run lacks it, what switching it off removes, or nothing when the run is as asked already.
std::optional<InlineFormat> rich_format_toggle(const HtmlInlineStyle& style,
                                               const InlineFormat& format, bool on) {
    if (!on)
        return rich_format_to_remove(style, format);
    if (inline_format_matches(style, format))
        return std::nullopt;
    return format;
}

// The walk with a splice and a rescan per piece: used when two pieces' rewrites would overlap,
// which a batch of splices cannot express.
HtmlEditResult<void> rich_apply_inline_format_stepwise(HtmlEditDocument& document,
                                                       std::uint64_t start, std::uint64_t end,
                                                       const InlineFormat& format, bool on,
                                                       HtmlEditDocument* previous) {
    HtmlEditDocument copy = clone_html_document(document);
    const HtmlCanvasText canvas = flatten_html_model_to_canvas_text(copy);
    struct RichFormatStep {
        HtmlCanvasRange range;
        std::uint64_t piece_start = 0;
        std::uint64_t run = 0;
    };
    std::vector<RichFormatStep> steps;
    for (const HtmlCanvasPiece& piece : canvas.pieces) {
        const HtmlCanvasRun* run = piece.as_run();
        if (run == nullptr)
            continue;
        const std::uint64_t from = std::max(start, piece.canvas_start);
        const std::uint64_t to = std::min(end, piece.canvas_end);
        if (from < to)
            steps.push_back({{from, to}, piece.canvas_start, run->run});
    }
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        if (it->run >= copy.runs.size())
            return std::unexpected(HtmlEditError::RunGone);
        const std::optional<InlineFormat> toggle =
            rich_format_toggle(copy.runs[it->run].style, format, on);
        if (!toggle)
            continue;
        auto toggled = toggle_run_inline_format(copy, it->run, it->range.start - it->piece_start,
                                                it->range.end - it->piece_start, *toggle);
        if (!toggled)
            return std::unexpected(toggled.error());
    }
    if (!steps.empty() && html_canvas_text(copy)->text != canvas.text) {
        return std::unexpected(HtmlEditError::UnsafeBlockStructure);
    }
    if (previous != nullptr)
        *previous = std::move(document);
    document = std::move(copy);
    return {};
}

}  // namespace

bool inline_format_matches(const HtmlInlineStyle& style, const InlineFormat& format) {
    if (const std::optional<bool> flag = inline_style_flag(style, format.kind))
        return *flag;
    switch (format.kind) {
        case InlineFormatKind::Color:
            return rich_optional_ci_equal(style.color, format.text);
        case InlineFormatKind::Background:
            return rich_optional_ci_equal(style.background, format.text);
        case InlineFormatKind::Link:
            return style.href && format.text && *style.href == *format.text;
        default:
            return false;
    }
}

HtmlEditResult<void> apply_inline_format_to_range(HtmlEditDocument& document, std::uint64_t start,
                                                  std::uint64_t end, const InlineFormat& format,
                                                  bool on, HtmlEditDocument* previous) {
    // Walking from the last run piece to the first, a toggle rewrites the source only at and
    // after its own run, so every earlier piece keeps its canvas range, its run index and its
    // run's records. So every toggle is worked out against the one flattening of the unchanged
    // document, all splices go in together into a new document (one rescan), and the canvas text
    // is compared once at the end (any failure drops the new document; the document itself is
    // replaced only after the check). The flattening before is usually the one the document
    // keeps.
    const std::shared_ptr<const HtmlCanvasText> kept = html_canvas_text(document);
    const HtmlCanvasText& canvas = *kept;
    bool any_piece = false;
    std::vector<HtmlSourceSplice> splices;  // last piece first
    std::optional<std::uint64_t> caret_hint;
    for (auto piece = canvas.pieces.rbegin(); piece != canvas.pieces.rend(); ++piece) {
        const HtmlCanvasRun* run = piece->as_run();
        if (run == nullptr)
            continue;
        const std::uint64_t from = std::max(start, piece->canvas_start);
        const std::uint64_t to = std::min(end, piece->canvas_end);
        if (from >= to)
            continue;
        any_piece = true;
        if (run->run >= document.runs.size())
            return std::unexpected(HtmlEditError::RunGone);
        const std::optional<InlineFormat> toggle =
            rich_format_toggle(document.runs[run->run].style, format, on);
        if (!toggle)
            continue;
        auto planned = plan_run_inline_format_toggle(document, run->run, from - piece->canvas_start,
                                                     to - piece->canvas_start, *toggle);
        if (!planned)
            return std::unexpected(planned.error());
        if (!planned->splice)
            continue;
        if (!splices.empty() && planned->splice->end > splices.back().start) {
            // Two pieces' rewrites overlap: make them one by one instead.
            return rich_apply_inline_format_stepwise(document, start, end, format, on, previous);
        }
        // Each splice clears the hint; a wrap of nothing sets it again after its own.
        caret_hint.reset();
        if (planned->sets_caret_hint)
            caret_hint = planned->range.start;
        splices.push_back(std::move(*planned->splice));
    }
    std::reverse(splices.begin(), splices.end());
    HtmlEditDocument copy = spliced_html_document(document, splices);
    if (!splices.empty())
        copy.caret_hint = caret_hint;
    // The new canvas text stays kept in the copy for whoever reads the document next.
    if (any_piece && html_canvas_text(copy)->text != canvas.text) {
        return std::unexpected(HtmlEditError::UnsafeBlockStructure);
    }
    if (previous != nullptr)
        *previous = std::move(document);
    document = std::move(copy);
    return {};
}

std::vector<HtmlCanvasRange> text_run_pieces_in_range(const HtmlEditDocument& document,
                                                      std::uint64_t start, std::uint64_t end) {
    const HtmlCanvasText canvas = flatten_html_model_to_canvas_text(document);
    std::vector<HtmlCanvasRange> out;
    for (const HtmlCanvasPiece& piece : canvas.pieces) {
        if (piece.as_run() == nullptr)
            continue;
        const std::uint64_t from = std::max(start, piece.canvas_start);
        const std::uint64_t to = std::min(end, piece.canvas_end);
        if (from < to)
            out.push_back({from, to});
    }
    return out;
}

std::vector<HtmlBlockAt> block_refs_in_range(const HtmlEditDocument& document, std::uint64_t start,
                                             std::uint64_t end) {
    return block_refs_in_range(flatten_html_model_to_canvas_text(document), start, end);
}

std::vector<HtmlBlockAt> block_refs_in_range(const HtmlCanvasText& canvas, std::uint64_t start,
                                             std::uint64_t end) {
    std::vector<HtmlBlockAt> out;
    const auto add = [&out](const HtmlBlockRef& reference, std::uint64_t position) {
        for (const HtmlBlockAt& seen : out) {
            if (seen.reference.source_start == reference.source_start &&
                seen.reference.source_end == reference.source_end) {
                return;
            }
        }
        out.push_back({reference, position});
    };
    std::uint64_t span_start = 0;
    for (const HtmlCanvasPiece& piece : canvas.pieces) {
        const HtmlCanvasBlockEnd* block_end = piece.as_block_end();
        if (block_end == nullptr)
            continue;
        const std::uint64_t span_end = piece.canvas_end;
        if (start >= end) {
            if (span_start <= start && start < span_end) {
                add(block_end->block, piece.canvas_start);
                break;
            }
        } else if (span_start < end && start < span_end) {
            add(block_end->block, piece.canvas_start);
        }
        span_start = span_end;
    }
    return out;
}

std::vector<HtmlBlockRef> block_refs_at_range(const HtmlEditDocument& document, std::uint64_t start,
                                              std::uint64_t end) {
    std::vector<HtmlBlockRef> out;
    for (HtmlBlockAt& block : block_refs_in_range(document, start, end)) {
        out.push_back(std::move(block.reference));
    }
    return out;
}

std::vector<HtmlBlockRef> block_refs_at_range(const HtmlCanvasText& canvas, std::uint64_t start,
                                              std::uint64_t end) {
    std::vector<HtmlBlockRef> out;
    for (HtmlBlockAt& block : block_refs_in_range(canvas, start, end)) {
        out.push_back(std::move(block.reference));
    }
    return out;
}

std::string normalize_line_breaks(std::string_view text, bool lone_cr) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out.push_back(text[i]);
        } else if (i + 1 < text.size() && text[i + 1] == '\n') {
            out.push_back('\n');
            ++i;
        } else {
            out.push_back(lone_cr ? '\n' : '\r');
        }
    }
    return out;
}

}  // namespace qm
