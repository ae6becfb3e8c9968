#include "core/history/items/item_requests.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/model/item_revision.h"
#include "core/model/tables/clip_table.h"
#include "core/util/json_params.h"
#include "core/util/text.h"

namespace qm {

namespace {

OperationError describe_error(const CoreError& error, std::string_view not_found_text) {
    if (error.kind == CoreErrorKind::NotFound) {
        return OperationError::not_found(std::string(not_found_text));
    }
    return OperationError::from_core(error);
}

// The string "expectedRevision" of a request object, if any.
std::optional<std::string> expected_revision(const Json& request) {
    return string_member(request, "expectedRevision");
}

template <typename Record>
OperationResult<void> check_revision(const Json& request, const Record& record,
                                     Result<std::string> (*serialize)(const Record&)) {
    const std::optional<std::string> expected = expected_revision(request);
    if (!expected) {
        return {};
    }
    const Result<std::string> json = serialize(record);
    if (!json) {
        return std::unexpected(OperationError::from_core(json.error()));
    }
    if (*expected == compute_item_revision(*json)) {
        return {};
    }
    return std::unexpected(OperationError::write_conflict(write_conflict_message()));
}

}  // namespace

namespace {

constexpr std::string_view kWriteConflictChinese =
    "条目已在另一窗口中更改，本次操作未保存。请刷新数据后再试。";
constexpr std::string_view kWriteConflictEnglish =
    "The item was changed in another window; nothing was saved. Reload and try again.";

}  // namespace

std::string write_conflict_message() {
    return process_ui_string(kWriteConflictChinese, kWriteConflictEnglish);
}

bool is_write_conflict_message(std::string_view text) {
    return text == kWriteConflictChinese || text == kWriteConflictEnglish;
}

OperationError describe_item_error(const CoreError& error) {
    return describe_error(error, process_ui_text("找不到该条目。", "Item not found."));
}

OperationError describe_favorite_error(const CoreError& error) {
    return describe_error(error, process_ui_text("找不到该收藏。", "Favorite not found."));
}

OperationError describe_panel_item_error(const CoreError& error) {
    return describe_error(error, process_ui_text("找不到该面板条目。", "Panel item not found."));
}

OperationError describe_panel_folder_error(const CoreError& error) {
    return describe_error(error, "Panel folder not found.");
}

OperationResult<void> check_clip_revision(const Json& request, const ClipRecord& record) {
    return check_revision(request, record, &serialize_clip_record);
}

OperationResult<void> check_favor_revision(const Json& request, const FavorRecord& record) {
    return check_revision(request, record, &serialize_favor_record);
}

OperationResult<std::string> require_string_member(const Json& request, std::string_view key) {
    if (std::optional<std::string> text = string_member(request, key)) {
        return std::move(*text);
    }
    return std::unexpected(OperationError::invalid_params(std::string(key) + " is required."));
}

Expected<std::string, std::string> require_non_empty_string_member(const Json& request,
                                                                   std::string_view key) {
    if (std::optional<std::string> text = non_empty_string_member(request, key)) {
        return std::move(*text);
    }
    return std::unexpected(std::string(key) + " is required.");
}

OperationResult<std::string> require_item_id(const Json& request) {
    OperationResult<std::string> id = require_string_member(request, "id");
    if (!id) {
        id = require_string_member(request, "itemId");
    }
    if (!id) {
        id = require_string_member(request, "endId");
    }
    return id;
}

std::vector<std::string> read_item_ids(const Json& request) {
    return read_item_ids(request, "ids");
}

OperationResult<std::vector<std::string>> require_item_ids(const Json& request) {
    if (request.is_null()) {
        return std::unexpected(OperationError::invalid_params("Request body is required."));
    }
    std::vector<std::string> ids = read_item_ids(request);
    if (ids.empty()) {
        return std::unexpected(OperationError::invalid_params("ids is empty."));
    }
    return ids;
}

std::vector<std::string> read_item_ids(const Json& request, std::string_view key) {
    std::vector<std::string> ids;
    if (!request.is_object()) {
        return ids;
    }
    const auto list = request.find(key);
    if (list == request.end() || !list->is_array()) {
        return ids;
    }
    for (const Json& element : *list) {
        if (!element.is_string()) {
            continue;
        }
        const std::string_view id = trim_unicode(element.get_ref<const std::string&>());
        if (!id.empty()) {
            ids.emplace_back(id);
        }
    }
    return ids;
}

std::vector<ClipRecord> load_clip_records_by_ids(StoreConnection& store,
                                                 std::span<const std::string> ids) {
    std::unordered_map<std::string_view, std::size_t> first_position;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        first_position.try_emplace(ids[i], i);
    }
    std::vector<std::pair<std::size_t, ClipRecord>> found;
    for (const std::string& id : ids) {
        Result<ClipRecord> record = select_clip_item_by_id(store, id);
        if (!record) {
            continue;
        }
        const auto position = first_position.find(record->id);
        if (position == first_position.end()) {
            continue;
        }
        found.emplace_back(position->second, std::move(*record));
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ClipRecord> records;
    records.reserve(found.size());
    for (auto& [position, record] : found) {
        records.push_back(std::move(record));
    }
    return records;
}

std::vector<ClipRecord> order_clip_records_by_mode(std::vector<ClipRecord> records,
                                                   const std::vector<std::string>& ids,
                                                   std::string_view mode) {
    const std::string key = ascii_lower(mode);
    if (key == "ascending") {
        std::ranges::stable_sort(records, [](const ClipRecord& a, const ClipRecord& b) {
            if (a.create_time != b.create_time) {
                return a.create_time < b.create_time;
            }
            return a.sub_index < b.sub_index;
        });
        return records;
    }
    if (key == "descending") {
        std::ranges::stable_sort(records, [](const ClipRecord& a, const ClipRecord& b) {
            if (a.create_time != b.create_time) {
                return a.create_time > b.create_time;
            }
            return a.sub_index > b.sub_index;
        });
        return records;
    }
    std::map<std::string_view, std::size_t> position;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        position.try_emplace(ids[i], i);
    }
    const auto place = [&position](const ClipRecord& record) {
        const auto found = position.find(record.id);
        return found == position.end() ? position.size() : found->second;
    };
    std::ranges::stable_sort(records, [&place](const ClipRecord& a, const ClipRecord& b) {
        return place(a) < place(b);
    });
    return records;
}

}  // namespace qm
