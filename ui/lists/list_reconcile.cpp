#include "ui/lists/list_reconcile.h"

#include <blake3.h>

#include <cstring>
#include <string_view>

#include "core/model/favor_item_views.h"
#include "core/util/hash.h"
#include "core/util/json.h"
#include "core/util/local_time.h"
#include "core/util/time.h"
#include "ui/content/content_model.h"
#include "ui/content/row_content_cache.h"
#include "ui/widgets/overlay_scrollbar.h"
#include "uikit/window.h"

namespace qm {
namespace {

using Digest = std::array<std::uint8_t, 32>;
// First position of every id (a later repeat keeps the first).
using FirstPositions = std::unordered_map<std::string_view, std::size_t>;

Digest blake3_digest(std::string_view bytes) {
    blake3_hasher hasher;
    blake3_hasher_init(&hasher);
    blake3_hasher_update(&hasher, bytes.data(), bytes.size());
    Digest digest{};
    blake3_hasher_finalize(&hasher, digest.data(), digest.size());
    return digest;
}

using IdList = std::vector<std::string_view>;

IdList id_views(std::span<const std::string> ids) {
    return IdList(ids.begin(), ids.end());
}

IdList row_ids(std::span<const HistoryRow> rows) {
    IdList ids;
    ids.reserve(rows.size());
    for (const HistoryRow& row : rows)
        ids.push_back(row.item.id);
    return ids;
}

FirstPositions first_positions(std::span<const std::string_view> ids) {
    FirstPositions positions;
    positions.reserve(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i)
        positions.emplace(ids[i], i);
    return positions;
}

std::optional<std::size_t> position_in(const FirstPositions& positions, std::string_view id) {
    const auto found = positions.find(id);
    if (found == positions.end())
        return std::nullopt;
    return found->second;
}

// Writes the history row's signature text into `out` (cleared first), member by member: the
// reconcile hashes every row of every reload, so no JSON tree is built on the way.
void write_history_row_json(std::string& out, const HistoryRow& row) {
    out.clear();
    const ClipboardItemDto& item = row.item;
    JsonWriter writer(out);
    writer.begin_object().key("item").begin_object();
    writer.key("id").string(item.id);
    writer.key("title").string(item.title);
    writer.key("summary").string(item.summary);
    writer.key("displayText").string(item.display_text);
    writer.key("highlightedText").string(item.highlighted_text);
    writer.key("highlightHitRanges").begin_array();
    for (const HighlightHitRangeDto& range : item.highlight_hit_ranges) {
        writer.begin_object();
        writer.key("start").integer(range.start);
        writer.key("end").integer(range.end);
        writer.end_object();
    }
    writer.end_array();
    writer.key("fileCount").integer(item.file_count);
    write_file_paths_field(writer, item.file_paths);
    writer.key("isTop").boolean(item.is_top);
    writer.key("createTime").string(format_rfc3339_utc(item.create_time));
    writer.key("kind").string(item.kind);
    writer.key("sourceProcessName").string(item.source_process_name);
    writer.key("hasDetails").boolean(item.has_details);
    write_image_size_bytes_field(writer, item.image_size_bytes);
    writer.key("textLength");
    if (item.text_length)
        writer.integer(*item.text_length);
    else
        writer.null();
    write_im_rich_origin_field(writer, item.im_rich_origin);
    write_im_rich_segments_field(writer, item.im_rich_segments);
    write_step_presentation_field(writer, item.step_presentation);
    writer.end_object();
    writer.key("previewText").string(row.preview_text);
    writer.key("thumbnail");
    if (row.thumbnail) {
        writer.begin_object();
        writer.key("asset").string(row.thumbnail->asset);
        writer.key("width").unsigned_integer(row.thumbnail->width);
        writer.key("height").unsigned_integer(row.thumbnail->height);
        writer.key("label").string(row.thumbnail->label);
        writer.end_object();
    } else {
        writer.null();
    }
    writer.end_object();
}

// Whether the cached signatures still describe the rows (same length, same ids in order).
bool signatures_match_rows(std::span<const RowSignature> signatures,
                           std::span<const HistoryRow> rows) {
    if (signatures.size() != rows.size())
        return false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (signatures[i].id != rows[i].item.id)
            return false;
    }
    return true;
}

uikit::ListOffset scroll_anchor(std::span<const std::string_view> old_ids,
                                const FirstPositions& new_positions, std::size_t new_count,
                                std::size_t top_index, float top_offset) {
    if (new_count == 0)
        return {0, 0};
    if (top_index == 0 && !(top_offset > 0))
        return {0, 0};
    const std::size_t a = top_index == 0 ? 0 : std::min(top_index, old_ids.size());
    if (a < old_ids.size()) {
        if (const auto at = position_in(new_positions, old_ids[a]))
            return {*at, top_offset};
    }
    for (std::size_t i = a; i < old_ids.size(); ++i) {
        if (const auto at = position_in(new_positions, old_ids[i]))
            return {*at, 0};
    }
    for (std::size_t i = a; i-- > 0;) {
        if (const auto at = position_in(new_positions, old_ids[i]))
            return {*at, 0};
    }
    return {std::min(new_count - 1, top_index), 0};
}

HistorySelectionState carry_selection(const HistorySelectionState& selection,
                                      std::span<const std::string_view> old_ids,
                                      std::span<const std::string_view> new_ids,
                                      const FirstPositions& new_positions, bool same_query) {
    HistorySelectionState carried;
    // Another query shows its rows from the top: the first of them is focused and selected, so
    // that the focus (and what Enter or Delete act on) is a row on screen, never one that the
    // old rows had placed further down. Only a first load (nothing shown yet) keeps a focus it
    // was given.
    if (!same_query && !old_ids.empty()) {
        if (!new_ids.empty()) {
            carried.focus_id = std::string(new_ids.front());
            carried.selected_ids.push_back(carried.focus_id);
        }
        return carried;
    }
    if (same_query && selection.range_anchor && *selection.range_anchor < old_ids.size())
        carried.range_anchor = position_in(new_positions, old_ids[*selection.range_anchor]);

    if (new_ids.empty()) {
        carried.focus_id.clear();
    } else if (!selection.focus_id.empty() && new_positions.contains(selection.focus_id)) {
        carried.focus_id = selection.focus_id;
    } else if (same_query) {
        // The focus moves to the nearest surviving row: first after the old place, then before
        // it, else whatever row now sits at that place.
        std::size_t g = 0;
        if (!selection.focus_id.empty()) {
            for (std::size_t i = 0; i < old_ids.size(); ++i) {
                if (old_ids[i] == selection.focus_id) {
                    g = i;
                    break;
                }
            }
        }
        const std::string_view* winner = nullptr;
        for (std::size_t i = g; i < old_ids.size() && !winner; ++i) {
            if (new_positions.contains(old_ids[i]))
                winner = &old_ids[i];
        }
        for (std::size_t i = std::min(g, old_ids.size()); i-- > 0 && !winner;) {
            if (new_positions.contains(old_ids[i]))
                winner = &old_ids[i];
        }
        carried.focus_id = winner ? *winner : new_ids[std::min(new_ids.size() - 1, g)];
    } else {
        carried.focus_id = std::string(new_ids.front());
    }

    for (const std::string& id : selection.selected_ids) {
        if (new_positions.contains(id))
            carried.selected_ids.push_back(id);
    }
    if (carried.selected_ids.empty()) {
        if (!carried.focus_id.empty())
            carried.selected_ids.push_back(carried.focus_id);
        carried.range_anchor.reset();
    } else if (std::find(carried.selected_ids.begin(), carried.selected_ids.end(),
                         carried.focus_id) == carried.selected_ids.end()) {
        carried.focus_id = carried.selected_ids.front();
    }
    return carried;
}

struct SignatureRefHash {
    std::size_t operator()(const RowSignature* signature) const {
        return RowSignatureHash{}(*signature);
    }
};
struct SignatureRefEqual {
    bool operator()(const RowSignature* a, const RowSignature* b) const { return *a == *b; }
};

// Same-query reloads: the entries of rows whose signature did not change and whose content model
// is still the same stay; every other entry goes, and the cache follows the applied generation.
std::size_t revalidate_row_contents(RowContentCache& cache, std::uint64_t owner,
                                    std::span<const RowSignature> old_signatures,
                                    std::span<const RowSignature> new_signatures,
                                    std::span<const HistoryRow> new_rows,
                                    const ReconcileContentKeys& keys) {
    if (cache.entries().empty())
        return retain_row_content_if(cache, owner, [](const RowContentEntry&) { return false; });

    // Only the cached rows matter: at most the cache's entry count, however long the page is.
    std::unordered_map<std::string_view, const HistoryRow*> cached_rows;
    for (const RowContentEntry& entry : cache.entries())
        cached_rows.emplace(entry.key, nullptr);
    std::unordered_set<const RowSignature*, SignatureRefHash, SignatureRefEqual> old_set;
    for (const RowSignature& signature : old_signatures) {
        if (cached_rows.contains(signature.id))
            old_set.insert(&signature);
    }
    std::unordered_set<std::string_view> unchanged;
    for (std::size_t i = 0; i < new_rows.size(); ++i) {
        const auto found = cached_rows.find(new_rows[i].item.id);
        if (found == cached_rows.end())
            continue;
        found->second = &new_rows[i];  // a later row of the same id wins
        if (old_set.contains(&new_signatures[i]))
            unchanged.insert(found->first);
    }
    return retain_row_content_if(cache, owner, [&](const RowContentEntry& entry) {
        if (!unchanged.contains(entry.key) || entry.layout_flag != keys.layout_flag ||
            entry.appearance_key != keys.appearance_key)
            return false;
        const HistoryRow* row = cached_rows.at(entry.key);
        if (row == nullptr)
            return false;
        const ItemContentModel model = build_item_content_model(
            row->item, keys.layout_flag, row->preview_text, row->item.highlight_hit_ranges);
        return row_content_equals(model, entry.content);
    });
}

}  // namespace

std::size_t RowSignatureHash::operator()(const RowSignature& signature) const {
    // The digest is uniform already (and covers the id).
    std::size_t value = 0;
    std::memcpy(&value, signature.digest.data(), sizeof(value));
    return value;
}

std::string history_row_json(const HistoryRow& row) {
    std::string out;
    write_history_row_json(out, row);
    return out;
}

std::vector<RowSignature> history_row_signatures(std::span<const HistoryRow> rows) {
    std::vector<RowSignature> signatures;
    signatures.reserve(rows.size());
    std::string text;
    for (const HistoryRow& row : rows) {
        write_history_row_json(text, row);
        signatures.push_back(RowSignature{row.item.id, blake3_digest(text)});
    }
    return signatures;
}

std::string row_signature(const FavorItemDto& row) {
    // The parent and the child count stay out: moving a favorite or filling a folder does not
    // change what its row shows. The rest is the row as clients receive it (the text
    // favor_item_dto_to_json gives, written here without building the object).
    const auto local_time = [](Instant instant) {
        return format_rfc3339_offset(instant, local_utc_offset_seconds(instant));
    };
    std::string text;
    text.reserve(256 + row.title.size() + row.summary.size());
    JsonWriter writer(text);
    writer.begin_object();
    writer.key("id").string(row.id);
    writer.key("parentId").string("");
    writer.key("title").string(row.title);
    writer.key("summary").string(row.summary);
    writer.key("kind").string(row.kind);
    writer.key("isFolder").boolean(row.is_folder);
    writer.key("childrenCount").integer(0);
    writer.key("createTime").string(local_time(row.create_time));
    writer.key("updateTime").string(local_time(row.update_time));
    writer.key("sourceProcessName").string(row.source_process_name);
    writer.key("fileCount").integer(row.file_count);
    writer.key("filePaths").string_array(row.file_paths);
    writer.key("textLength");
    if (row.text_length)
        writer.integer(*row.text_length);
    else
        writer.null();
    writer.key("imRichOrigin").optional_string(row.im_rich_origin);
    writer.key("imRichSegments");
    if (row.im_rich_segments.empty()) {
        writer.null();
    } else {
        writer.begin_array();
        for (const Json& segment : row.im_rich_segments)
            writer.value(segment);
        writer.end_array();
    }
    writer.end_object();
    return blake3_hex(text);
}

namespace splice_detail {

// The rows that stay are a longest run of matches increasing in both positions (patience
// sorting over the old positions, O(m log m)); every gap between two of them, and before the
// first and after the last, becomes one splice.
std::vector<SpliceOp> splices_around_matches(
    std::size_t old_count, std::size_t new_count,
    std::span<const std::pair<std::size_t, std::size_t>> matches) {
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::size_t> tails;
    std::vector<std::size_t> predecessor(matches.size(), kNone);
    for (std::size_t j = 0; j < matches.size(); ++j) {
        const std::size_t old_position = matches[j].first;
        const auto place = std::lower_bound(
            tails.begin(), tails.end(), old_position,
            [&](std::size_t tail, std::size_t value) { return matches[tail].first < value; });
        predecessor[j] = place == tails.begin() ? kNone : *(place - 1);
        if (place == tails.end())
            tails.push_back(j);
        else
            *place = j;
    }
    std::vector<std::pair<std::size_t, std::size_t>> kept;
    kept.reserve(tails.size() + 1);
    for (std::size_t j = tails.empty() ? kNone : tails.back(); j != kNone; j = predecessor[j])
        kept.push_back(matches[j]);
    std::reverse(kept.begin(), kept.end());
    kept.emplace_back(old_count, new_count);

    std::vector<SpliceOp> ops;
    std::size_t expected_old = 0;
    std::size_t expected_new = 0;
    for (const auto& [a, b] : kept) {
        if (a != expected_old || b != expected_new)
            ops.push_back(SpliceOp{expected_old, a, b - expected_new});
        expected_old = a + 1;
        expected_new = b + 1;
    }
    return ops;
}

std::vector<SpliceOp> prefix_suffix_splice(std::size_t old_count, std::size_t new_count,
                                           std::size_t prefix, std::size_t suffix) {
    const SpliceOp op{prefix, old_count - suffix, new_count - prefix - suffix};
    if (op.old_start == op.old_end && op.insert_count == 0)
        return {};
    return {op};
}

}  // namespace splice_detail

std::vector<SpliceOp> plan_row_splices(std::span<const RowSignature> old_keys,
                                       std::span<const RowSignature> new_keys) {
    return plan_row_splices_by(old_keys, new_keys, RowSignatureHash{});
}

void apply_row_splices(uikit::ListState& list_state, std::span<const SpliceOp> ops) {
    for (auto op = ops.rbegin(); op != ops.rend(); ++op)
        list_state.splice(uikit::ListRange{op->old_start, op->old_end}, op->insert_count);
}

uikit::ListOffset compute_scroll_anchor(std::span<const std::string> old_ids,
                                        std::span<const std::string> new_ids, std::size_t top_index,
                                        float top_offset) {
    const IdList old_views = id_views(old_ids);
    const IdList new_views = id_views(new_ids);
    return scroll_anchor(old_views, first_positions(new_views), new_views.size(), top_index,
                         top_offset);
}

HistorySelectionState carry_selection_over(const HistorySelectionState& selection,
                                           std::span<const std::string> old_ids,
                                           std::span<const std::string> new_ids, bool same_query) {
    const IdList old_views = id_views(old_ids);
    const IdList new_views = id_views(new_ids);
    return carry_selection(selection, old_views, new_views, first_positions(new_views), same_query);
}

ReconcileReport reconcile_history_rows(HistoryListState& state, HistoryReloadOutcome outcome,
                                       RowContentCache& cache, OverlayScrollbarState* scroll_cell,
                                       const ReconcileContentKeys& keys, uikit::Window* window) {
    ReconcileReport report;
    // 1. A result of an older request changes nothing, not even the loading flag: the newer
    // reload is still pending.
    if (outcome.generation != state.request_generation) {
        report.action = ReconcileAction::Stale;
        return report;
    }
    state.loading = false;
    state.last_load_ms = std::chrono::duration<double, std::milli>(
                             std::chrono::steady_clock::now() - outcome.load_start)
                             .count();

    // 2. A failed load keeps the rows, the list and the selection.
    if (!outcome.result) {
        state.load_error = std::move(outcome.result.error());
        report.action = ReconcileAction::Failed;
        if (window != nullptr)
            window->refresh();
        return report;
    }

    // 3. The ids before and after.
    HistoryPage& page = *outcome.result;
    state.load_error.reset();
    state.applied_generation = outcome.generation;
    const bool same_query = outcome.same_query;
    // Views into the rows: both pages live until the end of the reconcile.
    const IdList old_ids = row_ids(state.page.rows);
    const IdList new_ids = row_ids(page.rows);
    const FirstPositions new_positions = first_positions(new_ids);

    // 4. Where the top row lands.
    uikit::ListOffset anchor;
    if (same_query) {
        const uikit::ListOffset top = state.list_state.logical_scroll_top();
        anchor =
            scroll_anchor(old_ids, new_positions, new_ids.size(), top.item_ix, top.offset_in_item);
    }

    // 5. Focus and selection follow the rows by id.
    state.selection = carry_selection(state.selection, old_ids, new_ids, new_positions, same_query);

    // 7. The list state: reset, untouched, or spliced where the signatures differ.
    if (scroll_cell != nullptr)
        reset_list_scroll_state(*scroll_cell);
    if (!signatures_match_rows(state.row_signatures, state.page.rows))
        state.row_signatures = history_row_signatures(state.page.rows);
    std::vector<RowSignature> new_signatures = signatures_match_rows(outcome.signatures, page.rows)
                                                   ? std::move(outcome.signatures)
                                                   : history_row_signatures(page.rows);
    const std::vector<RowSignature>& old_signatures = state.row_signatures;
    if (!same_query) {
        state.list_state.reset(page.rows.size());
        const std::size_t before = cache.entries().size();
        reset_content_cache_owner(cache, state.applied_generation);
        report.content_entries_evicted = before - cache.entries().size();
        report.content_entries_kept = cache.entries().size();
        report.action = ReconcileAction::Reset;
    } else {
        if (state.list_state.item_count() != old_signatures.size()) {
            state.list_state.reset(page.rows.size());
            report.action = ReconcileAction::Reset;
        } else if (old_signatures == new_signatures) {
            report.action = ReconcileAction::Unchanged;
        } else {
            report.splices = plan_row_splices(old_signatures, new_signatures);
            apply_row_splices(state.list_state, report.splices);
            report.action = ReconcileAction::Spliced;
        }
        // 8. The built contents of unchanged rows stay.
        const std::size_t before = cache.entries().size();
        report.content_entries_kept = revalidate_row_contents(
            cache, state.applied_generation, old_signatures, new_signatures, page.rows, keys);
        report.content_entries_evicted = before - report.content_entries_kept;
        // 9. The rows on screen stay where they were.
        state.list_state.scroll_to(anchor);
    }

    state.page = std::move(page);
    state.row_signatures = std::move(new_signatures);
    state.applied_query = std::move(outcome.query);
    state.applied_search_text = std::move(outcome.search_text);
    if (window != nullptr) {
        sync_row_image_holders(cache, *window);
        window->refresh();
    }
    return report;
}

}  // namespace qm
