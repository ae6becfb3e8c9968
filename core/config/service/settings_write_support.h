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
#include "core/config/records/clip_config.h"
#include "core/config/records/global_config.h"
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
// check_config_file_value refuses fails the batch before anything is written. The report names
// the files that held an edit made outside the program, which the write kept.
Expected<ConfigBatchWritten, std::string> save_settings_batch(
    std::span<const ConfigFileWrite> batch);

// Logs that a file written with an outside edit kept could not be read again.
void log_reread_failure(const HostCore& core, std::string_view message);

// After a write that kept an edit made outside the program in the record's file: the record as
// the file holds it now (`reread`, the record's loader run again), so that the live record, the
// windows and the services see the edit too. When the file cannot be read any more the record
// stays as the write made it and the loader's message is logged.
template <typename Record>
void take_reread_record(const HostCore& core, Record& record,
                        Expected<Record, std::string> reread) {
    if (!reread) {
        log_reread_failure(core, reread.error());
        return;
    }
    record = std::move(*reread);
}

// Queues a host event; the HostState lock is held by the caller.
void queue_host_event(HostState& state, std::string name, Json payload);

// apply_clip_config_update (clip_config_service.cpp) that also runs `commit_more` in the same
// HostState lock hold that makes the clip record live, so that a reader sees every record of a
// form update changed or none of them. When the update changed the history limit,
// `removed_items` (if given) receives the number of clips the lowered limit removed at once. `reread_more`
// runs after the write and before that lock hold, with the write's report, so that the caller's
// records of its entries can be read again from files that held an outside edit.
Expected<void, std::string> apply_clip_config_update_with(
    const HostCore& core, const Json& payload, bool from_settings_form,
    std::vector<ConfigFileWrite>& batch, const std::function<void(HostState&)>& commit_more,
    std::optional<std::int64_t>* removed_items = nullptr,
    const std::function<void(const ConfigBatchWritten&)>& reread_more = {});

// After a write of ClipConfig.json (and GlobalConfig.json when `app` is given): the records of
// those that held an outside edit read again (take_reread_record). The clip record keeps its
// capture switch, which the file does not hold, and gets the start-up repair.
void reread_clip_files(const HostCore& core, const ConfigBatchWritten& written, ClipConfigDto& clip,
                       GlobalAppConfig* app);

}  // namespace qm
