#include "core/model/clip_row_columns.h"

#include <utility>
#include <vector>

#include "core/util/json.h"
#include "core/util/time.h"

namespace qm {

namespace {

std::string compact_string_list(const std::vector<std::string>& values) {
    std::string out;
    JsonWriter writer(out);
    writer.string_array(values);
    return out;
}

// The one mapping; `Record` is `const ClipRecord&` (texts copied) or `ClipRecord` (texts moved).
template <typename Record>
ClipRowColumns map_columns(Record&& record) {
    ClipRowColumns columns;
    columns.kind = std::string(clip_kind_name(record.kind));
    columns.title = std::forward<Record>(record).title;
    columns.body_text = std::forward<Record>(record).body_text;
    columns.html_data = std::forward<Record>(record).html_data;
    columns.file_paths = compact_string_list(record.file_paths);
    columns.image_path = std::forward<Record>(record).image_path;
    columns.is_top = record.is_top ? 1 : 0;
    columns.create_time = unix_millis(record.create_time);
    columns.update_time = unix_millis(record.update_time);
    columns.source_process = std::forward<Record>(record).source_process_name;
    columns.content_hash = std::forward<Record>(record).content_hash;
    if (record.last_access) {
        columns.last_access = unix_millis(*record.last_access);
    }
    columns.usage_count = record.usage_count;
    return columns;
}

}  // namespace

ClipRowColumns clip_row_columns(const ClipRecord& record) {
    return map_columns(record);
}

ClipRowColumns clip_row_columns(ClipRecord&& record) {
    return map_columns(std::move(record));
}

}  // namespace qm
