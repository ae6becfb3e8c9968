#include "core/launcher/launcher_action_lookup.h"

#include <memory>
#include <utility>

#include "core/launcher/launcher_sessions.h"
#include "core/util/text.h"

namespace qm {

namespace {

// The id member of a metadata object: "Id" as the launcher writes it, else "id".
const Json* metadata_id(const Json& element) {
    for (const char* key : {"Id", "id"}) {
        if (const auto found = element.find(key); found != element.end()) {
            return &*found;
        }
    }
    return nullptr;
}

}  // namespace

std::optional<LauncherActionAnswer> launcher_action_in_metadata(const Json& answer,
                                                                std::string_view id) {
    if (!answer.is_array()) {
        return std::nullopt;
    }
    bool decided = true;
    for (const Json& element : answer) {
        if (element.is_null()) {
            continue;  // no metadata for the id in its place
        }
        const Json* named = element.is_object() ? metadata_id(element) : nullptr;
        if (named == nullptr || !named->is_string()) {
            decided = false;
            continue;
        }
        if (named->get_ref<const std::string&>() == id) {
            return LauncherActionAnswer::Known;
        }
    }
    if (!decided) {
        return std::nullopt;
    }
    return LauncherActionAnswer::Unknown;
}

Expected<LauncherActionAnswer, std::string> ask_launcher_for_action(
    const LauncherSessions& sessions, std::string_view id) {
    const std::shared_ptr<LauncherSession> session = sessions.pick_launcher_session();
    if (!session) {
        return std::unexpected(std::string("no launcher is ready"));
    }
    Json payload = Json::object();
    payload["Items"] = Json::array({std::string(id)});
    auto answer = sessions.call_launcher_method(*session, kLauncherActionMetadataMethod,
                                                std::move(payload), kLauncherActionMetadataLimit);
    if (!answer) {
        return std::unexpected("the launcher did not answer: " + capped_for_log(answer.error()));
    }
    if (const auto said = launcher_action_in_metadata(*answer, id)) {
        return *said;
    }
    return std::unexpected("the launcher's answer does not tell: " +
                           capped_for_log(dump_json_compact(*answer)));
}

}  // namespace qm
