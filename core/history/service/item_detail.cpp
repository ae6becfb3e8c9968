#include "core/history/service/item_detail.h"

#include <array>
#include <charconv>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "core/history/items/item_requests.h"
#include "core/host/host_handle.h"
#include "core/model/clip_item_detail.h"
#include "core/model/clip_record.h"
#include "core/model/tables/clip_table.h"
#include "core/util/path.h"
#include "core/util/text.h"

namespace qm {
namespace {

// The record of the request's item, read under the store lock alone.
OperationResult<ClipRecord> read_requested_clip(const HostCore& host, const Json& params) {
    OperationResult<std::string> id = require_item_id(params);
    if (!id) {
        return std::unexpected(std::move(id.error()));
    }
    const SharedStore store = host.store;
    Result<ClipRecord> record = select_clip_item_by_id(*store->lock(), *id);
    if (!record) {
        return std::unexpected(describe_item_error(record.error()));
    }
    return std::move(*record);
}

// One entry of the file list; the file system is asked twice at most, and a failed query is
// an answer (missing, or no size), never an error.
Json file_entry(std::string_view trimmed) {
    std::string name = path_file_name(trimmed);
    if (name.empty()) {
        name = std::string(trimmed);
    }
    bool exists = false;
    std::optional<std::uintmax_t> size;
    if (const std::optional<std::filesystem::path> path = file_system_path(trimmed)) {
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(*path, error);
        exists = !error && std::filesystem::exists(status);
        if (exists && std::filesystem::is_regular_file(status)) {
            const std::uintmax_t length = std::filesystem::file_size(*path, error);
            if (!error) {
                size = length;
            }
        }
    }
    Json entry = Json::object();
    entry["path"] = std::string(trimmed);
    entry["name"] = std::move(name);
    entry["exists"] = exists;
    entry["sizeBytes"] = size ? Json(*size) : Json(nullptr);
    entry["sizeText"] = size ? format_size_text(*size) : std::string();
    return entry;
}

}  // namespace

OperationResult<Json> get_clip_item_detail(const HostCore& host, const Json& params) {
    OperationResult<ClipRecord> record = read_requested_clip(host, params);
    if (!record) {
        return std::unexpected(std::move(record.error()));
    }
    return serialize_clip_item_detail(build_clip_item_detail(*record));
}

OperationResult<Json> list_clip_item_files(const HostCore& host, const Json& params) {
    OperationResult<ClipRecord> record = read_requested_clip(host, params);
    if (!record) {
        return std::unexpected(std::move(record.error()));
    }
    Json entries = Json::array();
    if (record->kind != ClipKind::FileClipItem) {
        return entries;
    }
    for (const std::string& stored : record->file_paths) {
        const std::string_view trimmed = trim_unicode(stored);
        if (!trimmed.empty()) {
            entries.push_back(file_entry(trimmed));
        }
    }
    return entries;
}

std::string format_size_text(std::uint64_t bytes) {
    if (bytes < 1024) {
        return std::to_string(bytes) + "B";
    }
    constexpr std::array<std::string_view, 4> kUnits = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    while (value >= 1024.0 && unit + 1 < kUnits.size()) {
        value /= 1024.0;
        ++unit;
    }
    // Rounded to two decimals only now, so 1048575 bytes read "1024KB", not "1MB".
    // to_chars ignores the process locale, which may use a decimal comma.
    std::array<char, 64> buffer{};
    const std::to_chars_result written = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                                       value, std::chars_format::fixed, 2);
    std::string text(buffer.data(), written.ptr);
    while (text.back() == '0') {
        text.pop_back();
    }
    if (text.back() == '.') {
        text.pop_back();
    }
    return text + std::string(kUnits[unit]);
}

}  // namespace qm
