#include "core/history/service/clip_text_items.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "core/history/sequential_paste/sequential_paste_session.h"
#include "core/history/service/sequential_paste_new_copy_cancel.h"
#include "core/history/service/sequential_paste.h"
#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/model/tables/clip_table.h"
#include "core/util/time.h"

namespace qm {

namespace {

// The member `key`, or `fallback` when `key` is absent (not when it holds another type).
const Json* member_or_fallback(const Json& params, std::string_view key,
                               std::string_view fallback) {
    auto member = params.find(key);
    if (member == params.end()) {
        member = params.find(fallback);
    }
    return member == params.end() ? nullptr : &*member;
}

Json answer(const std::vector<std::string>& created_ids) {
    Json ids = Json::array();
    for (const std::string& id : created_ids) {
        ids.push_back(id);
    }
    Json reply = Json::object();
    reply["ok"] = !created_ids.empty();
    reply["count"] = created_ids.size();
    reply["createdIds"] = std::move(ids);
    return reply;
}

}  // namespace

std::vector<std::string> split_text_line_pieces(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c != '\n' && c != '\r') {
            ++i;
            continue;
        }
        if (i > start) {
            pieces.emplace_back(text.substr(start, i - start));
        }
        // CR LF is one break.
        i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        start = i;
    }
    if (start < text.size()) {
        pieces.emplace_back(text.substr(start));
    }
    return pieces;
}

OperationResult<Json> add_clip_text_items(const HostCore& host, const Json& params) {
    if (!params.is_object()) {
        return answer({});
    }
    const Json* text = member_or_fallback(params, "text", "Text");
    if (text == nullptr || !text->is_string() || text->get_ref<const std::string&>().empty()) {
        return answer({});
    }
    const Json* line_by_line = member_or_fallback(params, "lineByLine", "LineByLine");
    const bool split =
        line_by_line != nullptr && line_by_line->is_boolean() && line_by_line->get<bool>();

    const std::string& whole = text->get_ref<const std::string&>();
    std::vector<std::string> pieces =
        split ? split_text_line_pieces(whole) : std::vector<std::string>{whole};
    std::vector<ClipRecord> records;
    records.reserve(pieces.size());
    for (std::string& piece : pieces) {
        records.push_back(new_text_clip(std::move(piece), std::string(kManualSourceName)));
    }

    auto created = insert_new_clip_records(host, std::move(records));
    if (!created) {
        return std::unexpected(std::move(created.error()));
    }
    // The retention clean-up looks at the history after every add request, even one that
    // added nothing.
    host.state->lock()->retention_cleanup_due = true;
    wake_maintenance(host);
    if (!created->empty()) {
        end_sequential_paste_for_new_item(host);
    }
    return answer(*created);
}

OperationResult<std::vector<std::string>> insert_new_clip_records(const HostCore& host,
                                                                  std::vector<ClipRecord> records) {
    if (records.empty()) {
        return std::vector<std::string>{};
    }
    // One instant for the whole batch: with equal creation times the history orders by
    // sub-index, so the first record stays on top.
    const Instant now = now_utc();
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i].create_time = now;
        records[i].update_time = now;
        records[i].sub_index = static_cast<std::int32_t>(i);
    }

    const SharedStore store = host.store;
    {
        auto connection = store->lock();
        if (auto inserted = insert_clip_item_rows(*connection, records); !inserted) {
            return std::unexpected(OperationError::from_core(inserted.error()));
        }
    }
    emit_clip_changed(*host.state, records);

    std::vector<std::string> ids;
    ids.reserve(records.size());
    for (const ClipRecord& record : records) {
        ids.push_back(record.id);
    }
    return ids;
}

void end_sequential_paste_for_new_item(const HostCore& host) {
    std::optional<std::uint64_t> generation;
    {
        auto state = host.state->lock();
        const SequentialPasteSession session = read_sequential_paste_session(*host.services->sequential_paste);
        if (session.paste_commits_in_flight <= 0 && session.queue && !session.queue->empty()) {
            generation = session.generation;
        }
    }
    cancel_sequential_paste_on_new_copy({.host = host, .generation = generation});
}

}  // namespace qm
