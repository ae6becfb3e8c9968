#pragma once
// The values a clip record stores in the typed columns of a clip_item row, shared by the native
// table and the legacy cache so both hold the same values for the same record.

#include <cstdint>
#include <optional>
#include <string>

#include "core/model/clip_record.h"

namespace qm {

// One clip_item row's typed columns (id and extra_json are the caller's). Absent record values
// are absent here (NULL in the row); times are Unix milliseconds, any sub-millisecond part
// dropped towards the past.
struct ClipRowColumns {
    std::string kind;  // the kind's name
    std::optional<std::string> title;
    std::optional<std::string> body_text;
    std::optional<std::string> html_data;
    std::string file_paths;  // the paths as a compact JSON list of strings
    std::optional<std::string> image_path;
    std::int64_t is_top = 0;  // 1 or 0
    std::int64_t create_time = 0;
    std::int64_t update_time = 0;
    std::string source_process;
    std::string content_hash;
    std::optional<std::int64_t> last_access;
    std::int64_t usage_count = 0;

    bool operator==(const ClipRowColumns&) const = default;
};

// The typed column values of a record; the second form takes the record's texts over.
ClipRowColumns clip_row_columns(const ClipRecord& record);
ClipRowColumns clip_row_columns(ClipRecord&& record);

}  // namespace qm
