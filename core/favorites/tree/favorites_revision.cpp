/*
 * Turns favorite records into one SHA-256 text, keeping the hashed document in pieces so that a
 * small change rewrites few of them. Records are cut to one per id in id order and written as
 * shared items; the root order joins them only when the hash is taken. A full build and an
 * incremental one must end in the same item order, because the hash covers the exact bytes.
 */
#include "core/favorites/tree/favorites_revision.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "core/util/hash.h"
#include "core/util/json.h"
#include "core/util/parallel_chunks.h"

namespace qm {

namespace {

// The records by id ascending, the last record of an id standing for the others.
std::vector<const FavorRecord*> last_of_each_id(std::vector<const FavorRecord*> by_id) {
    // Stability decides which duplicate wins: equal ids keep their input order, so the end of each
    // run is the record given last. Ids b, a, b sort to a, b, b, and the second b is kept.
    std::ranges::stable_sort(by_id, {}, &FavorRecord::id);
    std::vector<const FavorRecord*> kept;
    kept.reserve(by_id.size());
    for (std::size_t i = 0; i < by_id.size(); ++i) {
        if (i + 1 < by_id.size() && by_id[i + 1]->id == by_id[i]->id) {
            continue;  // a later record with the same id stands for it
        }
        kept.push_back(by_id[i]);
    }
    return kept;
}

}  // namespace

// Expects records already sorted and unique by id, since the items keep this order. One record
// that fails to serialize fails the whole call, and the first such record in id order supplies the
// message.
Expected<std::vector<std::shared_ptr<const FavoritesRevisionItems::Item>>, std::string>
FavoritesRevisionItems::write_items(std::span<const FavorRecord* const> kept) {
    // Each record's text stands alone, so they are written on scoped workers.
    const std::vector<Result<std::string>> texts = map_chunks_in_order(
        kept, usable_processor_count(),
        [](const FavorRecord* record) { return serialize_favor_record(*record); });
    std::vector<std::shared_ptr<const Item>> items;
    items.reserve(kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const FavorRecord& record = *kept[i];
        const Result<std::string>& text = texts[i];
        if (!text) {
            return std::unexpected(display_core_error(text.error()));
        }
        std::string value;
        JsonWriter writer(value);
        // The record text is already JSON, so it goes in raw; writing it as a string would quote
        // and escape it.
        writer.begin_object().key("record").raw(*text);
        writer.key("storageRevision").optional_string(record.storage_revision).end_object();
        items.push_back(std::make_shared<const Item>(Item{record.id, std::move(value)}));
    }
    return items;
}

Expected<FavoritesRevisionItems, std::string> FavoritesRevisionItems::of(
    std::span<const FavorRecord> records) {
    std::vector<const FavorRecord*> all;
    all.reserve(records.size());
    for (const FavorRecord& record : records) {
        all.push_back(&record);
    }
    FavoritesRevisionItems made;
    QM_TRY_ASSIGN(made.items_, write_items(last_of_each_id(std::move(all))));
    return made;
}

Expected<FavoritesRevisionItems, std::string> FavoritesRevisionItems::changed(
    std::span<const FavorRecord> records, std::span<const std::string> ids) const {
    // The set holds views into the caller's ids, which outlive it here. A listed id with no record
    // gets no fresh item, which is how a removal drops out of the merge.
    const std::unordered_set<std::string_view> listed(ids.begin(), ids.end());
    std::vector<const FavorRecord*> found;
    for (const FavorRecord& record : records) {
        if (listed.contains(record.id)) {
            found.push_back(&record);
        }
    }
    QM_ASSIGN_OR_RETURN(const std::vector<std::shared_ptr<const Item>> fresh,
                        write_items(last_of_each_id(std::move(found))));
    // A merge of the kept items without the listed ids and the fresh ones, both by id.
    FavoritesRevisionItems merged;
    merged.items_.reserve(items_.size() + fresh.size());
    auto next = fresh.begin();
    for (const std::shared_ptr<const Item>& item : items_) {
        // Strictly less, so a fresh item waits until its old namesake has been skipped. Old a, c,
        // d with fresh b, c gives a, b, new c, d.
        while (next != fresh.end() && (*next)->id < item->id) {
            merged.items_.push_back(*next++);
        }
        if (!listed.contains(item->id)) {
            merged.items_.push_back(item);
        }
    }
    // Fresh ids above the last old one are still waiting here, as are all of them when there were
    // no old items.
    merged.items_.insert(merged.items_.end(), next, fresh.end());
    return merged;
}

std::string FavoritesRevisionItems::revision(std::span<const std::string> root_order) const {
    std::size_t size = 64;
    for (const std::shared_ptr<const Item>& item : items_) {
        // The 4 covers two quotes, a colon and a comma. This only sizes the buffer; escapes or a
        // long root order may still make it grow.
        size += item->id.size() + item->value.size() + 4;
    }
    std::string document;
    document.reserve(size);
    JsonWriter writer(document);
    writer.begin_object().key("schema").integer(1).key("items").begin_object();
    for (const std::shared_ptr<const Item>& item : items_) {
        writer.key(item->id).raw(item->value);
    }
    writer.end_object().key("roots").begin_array();
    for (const std::string& id : root_order) {
        writer.string(id);
    }
    writer.end_array().end_object();
    return sha256_hex(document);
}

Expected<std::string, std::string> compute_favorites_revision(
    std::span<const FavorRecord> records, std::span<const std::string> root_order) {
    QM_ASSIGN_OR_RETURN(const FavoritesRevisionItems items, FavoritesRevisionItems::of(records));
    return items.revision(root_order);
}

}  // namespace qm
