#pragma once
// Whether the connected launcher has an action of a given id. The launcher answers
// "ulvoran.getActionMetadataBatch" ({"Items": [ids]}, the favorites' lookup) with the metadata
// of the actions it has, each an object whose "Id" is the action's id; an id it has no action
// of gets none. Only that answer decides: without a ready launcher, or when its answer is late,
// an error or of another form, the id may still name an action (an action also runs through the
// launcher's link), so nothing is decided.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

class LauncherSessions;

inline constexpr std::string_view kLauncherActionMetadataMethod = "ulvoran.getActionMetadataBatch";
inline constexpr std::chrono::milliseconds kLauncherActionMetadataLimit{2000};

enum class LauncherActionAnswer {
    Known,    // the launcher has an action of the id
    Unknown,  // the launcher says it has none
};

// What a metadata answer (as the launcher sent it; "Id" or "id") says of `id`, asked alone:
// Known when an element is an object whose id is `id`; Unknown when it is an array none of whose
// elements may stand for `id` (empty, or only nulls and objects with another text id); none when
// it cannot tell (not an array, an element of another form, an object without a text id).
std::optional<LauncherActionAnswer> launcher_action_in_metadata(const Json& answer,
                                                                std::string_view id);

// Asks the launcher session `sessions` picks for the metadata of `id` alone, waiting at most
// kLauncherActionMetadataLimit; what its answer says of the id. Fails with the reason nothing was
// decided: no launcher ready, the call's failure (time-out, disconnection, the launcher's error),
// or an answer that cannot tell.
Expected<LauncherActionAnswer, std::string> ask_launcher_for_action(
    const LauncherSessions& sessions, std::string_view id);

}  // namespace qm
