#include "core/model/change_payloads.h"

#include <optional>

#include "core/model/clipboard_item_dto.h"

namespace qm {
namespace {

Json string_array(std::span<const std::string> values) {
    Json array = Json::array();
    for (const std::string& value : values) {
        array.push_back(value);
    }
    return array;
}

Json payload_head(Instant now, std::string_view op) {
    Json payload = Json::object();
    payload["ts"] = unix_millis(now);
    payload["op"] = op;
    return payload;
}

}  // namespace

Json build_clip_changed_payload(std::span<const ClipRecord> changed,
                                std::span<const std::string> removed_ids, Instant now) {
    const std::size_t changes = changed.size() + removed_ids.size();
    if (changes == 0 || changes > kMaxDeltaChanges) {
        return payload_head(now, "reload");
    }
    Json payload = payload_head(now, "delta");
    Json items = Json::array();
    for (const ClipRecord& record : changed) {
        items.push_back(clipboard_item_dto_to_json(build_clipboard_item_dto(record, std::nullopt)));
    }
    payload["items"] = std::move(items);
    payload["ids"] = string_array(removed_ids);
    return payload;
}

Json build_favorites_changed_payload(std::span<const std::string> upsert_ids,
                                     std::span<const std::string> removed_ids, Instant now) {
    if (upsert_ids.size() + removed_ids.size() > kMaxDeltaChanges) {
        return payload_head(now, "reload");
    }
    Json payload = payload_head(now, "delta");
    payload["upsertIds"] = string_array(upsert_ids);
    payload["ids"] = string_array(removed_ids);
    return payload;
}

QuickPasteRowFields build_quick_paste_row_json(const ClipRecord& record) {
    ClipboardItemDto row = build_clipboard_item_dto(record, std::nullopt);
    QuickPasteRowFields fields;
    fields.kind = std::move(row.kind);
    fields.display_text = std::move(row.display_text);
    fields.summary = std::move(row.summary);
    fields.title = std::move(row.title);
    fields.file_paths = std::move(row.file_paths);
    fields.file_count = row.file_count > 0 ? static_cast<std::uint64_t>(row.file_count) : 0;
    return fields;
}

}  // namespace qm
