#include "core/config/records/clip_process_filter.h"

#include <array>

#include "core/config/records/json_field_reader.h"

namespace qm {
namespace {

using record_json::FieldReader;
using record_json::member_field;

constexpr std::array<FieldReader<ClipProcessFilterSpec>, 1> kFilterFields{{
    member_field<&ClipProcessFilterSpec::include_exe_names>("includeExeNames"),
}};

constexpr record_json::SettingsWording kFilterWording{
    "struct ClipProcessFilterSpec", "struct ClipProcessFilterSpec with 1 element"};

}  // namespace

Expected<std::optional<ClipProcessFilterSpec>, std::string> deserialize_clip_process_filter_spec(
    const Json& value) {
    if (value.is_null()) {
        return std::optional<ClipProcessFilterSpec>{};
    }
    // By position the one member is required.
    if (value.is_array() && value.size() != kFilterFields.size()) {
        return std::unexpected(record_json::length_error(value.size(), kFilterWording.too_long));
    }
    auto spec = record_json::read_record_fields(value, kFilterFields, ClipProcessFilterSpec{},
                                                kFilterWording);
    if (!spec) {
        return std::unexpected(std::move(spec.error()));
    }
    return std::optional<ClipProcessFilterSpec>{std::move(*spec)};
}

}  // namespace qm
