#include "core/config/records/clip_process_filter.h"

#include <tuple>

#include "core/config/records/json_field_reader.h"

namespace qm {
namespace {

using record_json::field;
using record_json::SettingsForm;

constexpr std::tuple kFilterFields{
    field("includeExeNames", &ClipProcessFilterSpec::include_exe_names),
};

constexpr record_json::SettingsWording kFilterWording{"struct ClipProcessFilterSpec"};

}  // namespace

Expected<std::optional<ClipProcessFilterSpec>, std::string> deserialize_clip_process_filter_spec(
    const Json& value) {
    if (value.is_null()) {
        return std::optional<ClipProcessFilterSpec>{};
    }
    // By position the one member is required.
    auto spec = record_json::read_settings_record(value, kFilterFields, ClipProcessFilterSpec{},
                                                  kFilterWording, record_json::ArrayLength::Exact);
    if (!spec) {
        return std::unexpected(std::move(spec.error()));
    }
    return std::optional<ClipProcessFilterSpec>{std::move(*spec)};
}

}  // namespace qm
