#include "bridge/launcher_metadata_methods.h"

#include <optional>
#include <string_view>
#include <utility>

#include <spdlog/spdlog.h>

#include "bridge/launcher_steps_methods.h"

namespace qm {

namespace {

// The array under the first of the keys that holds one; an empty array otherwise.
Json requested_action_ids(const Json& params) {
    if (params.is_object()) {
        for (std::string_view key : {std::string_view("actionIds"), std::string_view("ids")}) {
            if (const auto found = params.find(key); found != params.end() && found->is_array()) {
                return *found;
            }
        }
    }
    return Json::array();
}

}  // namespace

OperationResult<Json> get_action_metadata_batch(const LauncherLinkContext& link,
                                                const Json& params) {
    Json payload = Json::object();
    payload["Items"] = requested_action_ids(params);
    // The favorites' lookups log a failed round trip as a warning (the step methods at debug).
    std::optional<Json> result = call_launcher_steps_method(
        link, "ulvoran.getActionMetadataBatch", std::move(payload), spdlog::level::warn);
    if (result && result->is_array()) {
        return std::move(*result);
    }
    return Json::array();
}

}  // namespace qm
