#pragma once
// What the two settings services share: the check that a record's JSON can be written, the
// batch write that lets one file appear twice, the event queueing and the clip update that
// makes further records live with it. Internal to the settings services.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/config_batch_writer.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

struct HostCore;
struct HostState;

// Fails with a message naming the member when a text of the value (keys included) is not
// valid UTF-8, which a JSON file cannot hold.
Expected<void, std::string> check_json_texts(const Json& value);

// Fails with the start-up reader's message when the value holds an enumerated setting or a
// window location that the next start would refuse: such a file would stop the host.
Expected<void, std::string> check_config_file_value(const std::filesystem::path& path,
                                                    const Json& value);

// Writes the batch all or nothing. Entries for the same file are merged first (members of a
// later entry win), so that every entry's members land in the file; a value that
// check_config_file_value refuses fails the batch before anything is written.
Expected<void, std::string> save_settings_batch(std::span<const ConfigFileWrite> batch);

// Queues a host event; the HostState lock is held by the caller.
void queue_host_event(HostState& state, std::string name, Json payload);

// apply_clip_config_update (clip_config_service.cpp) that also runs `commit_more` in the same
// HostState lock hold that makes the clip record live, so that a reader sees every record of a
// form update changed or none of them. When the update changed the history limit,
// `removed_items` (if given) receives the number of clips the lowered limit removed at once.
Expected<void, std::string> apply_clip_config_update_with(
    const HostCore& core, const Json& payload, bool from_settings_form,
    std::vector<ConfigFileWrite>& batch, const std::function<void(HostState&)>& commit_more,
    std::optional<std::int64_t>* removed_items = nullptr);

}  // namespace qm
