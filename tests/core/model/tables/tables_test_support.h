#pragma once
// Shared by the table tests: records with chosen times and pin states, and small helpers that
// make expectations short.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model/clip_record.h"
#include "core/model/favor_record.h"
#include "core/util/core_error.h"
#include "core/util/time.h"

namespace qm::test {

// A text clip created at `create_millis` (whole milliseconds, as the table keeps them).
inline ClipRecord clip_at(const std::string& text, std::int64_t create_millis, bool is_top = false,
                          std::int32_t sub_index = 0) {
    ClipRecord record = new_text_clip(text, "editor.exe");
    record.create_time = from_unix_millis(create_millis);
    record.update_time = record.create_time;
    record.is_top = is_top;
    record.sub_index = sub_index;
    return record;
}

// A favorite created at `create_millis`: a folder, or a text item.
inline FavorRecord favorite(const std::string& id, std::optional<std::string> parent_id,
                            bool is_folder, std::int64_t create_millis = 1'700'000'000'000,
                            std::vector<std::string> children = {}) {
    FavorRecord record;
    record.id = id;
    record.parent_id = std::move(parent_id);
    record.is_folder = is_folder;
    record.name = "name of " + id;
    record.kind = is_folder ? ClipKind::FavoriteClipItem : ClipKind::TextClipItem;
    if (!is_folder) {
        record.body_text = "text of " + id;
    }
    record.children = std::move(children);
    record.create_time = from_unix_millis(create_millis);
    record.update_time = record.create_time;
    return record;
}

template <typename Record>
std::vector<std::string> ids_of(const std::vector<Record>& records) {
    std::vector<std::string> ids;
    for (const Record& record : records) {
        ids.push_back(record.id);
    }
    return ids;
}

// The display text of a failed result ("" when it succeeded).
template <typename T>
std::string error_text(const Result<T>& result) {
    return result ? std::string() : display_core_error(result.error());
}

}  // namespace qm::test
