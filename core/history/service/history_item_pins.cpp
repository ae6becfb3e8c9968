#include "core/history/service/history_item_pins.h"

#include <cstddef>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/history/items/item_requests.h"
#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/model/clip_record.h"
#include "core/model/tables/clip_table.h"
#include "core/store/store_connection.h"
#include "core/util/time.h"

namespace qm {
namespace {

// What the shared transaction did: the record after each flip, in request order (a prefix of
// the ids), and the failure of the id it stopped at, if any.
struct Flipped {
    std::vector<ClipRecord> after_each;
    std::optional<OperationError> failure;
};

// Flips the ids up to the first that cannot be read, in one hold of the store, and writes each
// item's final state in one transaction. None when the shared read or write could not run, and then
// nothing was written.
std::optional<Flipped> flip_in_one_transaction(const HostCore& host,
                                               std::span<const std::string> ids) {
    const SharedStore store = host.store;
    // Held across the reads and the write, so that two toggles of one item flip it twice.
    auto connection = store->lock();
    if (connection->is_legacy()) {
        return std::nullopt;
    }
    auto stored = select_clip_items_by_ids(*connection, ids);
    if (!stored) {
        return std::nullopt;
    }
    Flipped flipped;
    // Each item's latest state and its place among the rows written.
    std::unordered_map<std::string, std::size_t> written_at;
    std::vector<ClipRecord> written;
    for (const std::string& id : ids) {
        const auto seen = written_at.find(id);
        ClipRecord* record = nullptr;
        if (seen != written_at.end()) {
            record = &written[seen->second];
        } else {
            auto found = stored->find(id);
            if (found == stored->end()) {
                // Read alone, as the single toggle reads it: its failure is the answer (a row
                // whose record names another id is found here too).
                Result<ClipRecord> single = select_clip_item_by_id(*connection, id);
                if (!single) {
                    flipped.failure = describe_item_error(single.error());
                    break;
                }
                found = stored->insert_or_assign(id, std::move(*single)).first;
            }
            written_at.emplace(id, written.size());
            written.push_back(std::move(found->second));
            record = &written.back();
        }
        record->is_top = !record->is_top;
        record->update_time = now_utc();
        flipped.after_each.push_back(*record);
    }
    if (!written.empty()) {
        if (auto saved = update_clip_item_rows(*connection, written); !saved) {
            return std::nullopt;
        }
    }
    return flipped;
}

}  // namespace

OperationResult<Json> toggle_clip_pin_of(const HostCore& host, std::string_view id) {
    const SharedStore store = host.store;
    ClipRecord record;
    {
        // Held across the read and the write, so that two toggles of one item flip it twice.
        auto connection = store->lock();
        Result<ClipRecord> stored = select_clip_item_by_id(*connection, id);
        if (!stored) {
            return std::unexpected(describe_item_error(stored.error()));
        }
        record = std::move(*stored);
        record.is_top = !record.is_top;
        record.update_time = now_utc();
        if (Result<void> written = update_clip_item_row(*connection, record); !written) {
            return std::unexpected(OperationError::from_core(written.error()));
        }
    }
    emit_clip_changed(*host.state, std::span<const ClipRecord>(&record, 1));
    return Json{{"ok", true}};
}

OperationResult<Json> toggle_clip_pins_in_order(const HostCore& host,
                                                std::span<const std::string> ids) {
    std::optional<Flipped> flipped = flip_in_one_transaction(host, ids);
    if (!flipped) {
        // Nothing was written: the calls one by one give the answer and the events.
        for (const std::string& id : ids) {
            if (auto toggled = toggle_clip_pin_of(host, id); !toggled) {
                return toggled;
            }
        }
        return Json{{"ok", true}};
    }
    for (const ClipRecord& record : flipped->after_each) {
        emit_clip_changed(*host.state, std::span<const ClipRecord>(&record, 1));
    }
    if (flipped->failure) {
        return std::unexpected(std::move(*flipped->failure));
    }
    return Json{{"ok", true}};
}

}  // namespace qm
