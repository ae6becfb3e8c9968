#pragma once
// The page-side model of process filter presets and the pure operations on it, shared by the
// process filter editor and the history window: preset labels, the editor's draft and how it
// becomes a preset, renaming a preset inside a list, the ids of new presets, and the catalogue
// of recorded source processes
// the editor offers for ticking, with its reader. Labels come from ui/lists/process_presets.h
// (`preset_label`, `auto_preset_label`); texts follow the process's UI language.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/lists/history_query.h"
#include "ui/lists/process_preset_writes.h"
#include "ui/process_filters/process_filter_editor.h"

namespace qm {

// The label of a preset in the current UI language ("前台"/"Foreground", "进程筛选"/"Process
// filter").
std::string process_preset_label(const ProcessPreset& preset);
// The automatic label of a member list in the current UI language.
std::string process_preset_auto_label(const std::vector<std::string>& members);

// Ticks `exe_name` (appended) or unticks it (removed, the others keep their order).
void toggle_source_process(ProcessPresetDraft& draft, std::string_view exe_name);

// The preset the draft makes under `id`: the ticked names, then "foreground" when included, the
// name trimmed; none without members or without an id.
std::optional<ProcessPreset> preset_from_draft(const ProcessPresetDraft& draft,
                                               std::string_view id);

// Renames the first preset with `id` to `text` trimmed (the empty name when that equals its
// automatic label); whether its display name changed.
bool rename_preset_in_list(std::vector<ProcessPreset>& presets, std::string_view id,
                           std::string_view text);

// Whether a preset of the list has the id.
bool has_preset_id(const std::vector<ProcessPreset>& presets, std::string_view id);

// "pf_" and the BLAKE3 digest of the seed text, as 64 lower-case hexadecimal digits.
std::string new_process_preset_id(std::string_view seed);
// The seed of a new id: "<unix nanoseconds>:<process id>:<preset count>".
std::string process_preset_id_seed(std::size_t preset_count);
// A new id for a preset of `presets`: new_process_preset_id over the seed, "x" appended while a
// preset of the list has it.
std::string unique_process_preset_id(const std::vector<ProcessPreset>& presets,
                                     std::string_view seed);

// The catalogue of a clip.sourceProcesses.list reply: an array of {"exeName", "lastSeen",
// "itemCount"} objects or [exeName, lastSeen, itemCount] arrays; a missing exeName, a repeated
// key or a value of the wrong kind fails the whole catalogue with the reader's message.
Expected<std::vector<process_filters::SourceProcess>, std::string> read_source_processes(
    const Json& reply);

// The host's catalogue (ProcessFilterHost::source_processes), read as above. Any thread.
Expected<std::vector<process_filters::SourceProcess>, std::string> load_source_processes(
    const ProcessFilterHost& host);

// A catalogue result for the editor started at `generation`: dropped once the editor was closed
// or reset since; else loading ends and the list or the error replaces its own (the other stays).
void apply_source_process_load(
    ProcessFilterEditor& editor, std::uint64_t generation,
    Expected<std::vector<process_filters::SourceProcess>, std::string> result);

}  // namespace qm
