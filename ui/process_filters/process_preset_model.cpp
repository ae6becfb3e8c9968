/*
 * Turns the host's list of source processes into the editor's catalogue, and the editor's draft
 * into a preset that can be stored. A load runs through load_source_processes and
 * read_source_processes, and apply_source_process_load then puts the result into the editor if it
 * is still the one awaited. For a new preset, process_preset_id_seed and unique_process_preset_id
 * supply the id that preset_from_draft requires. Nothing is kept between calls: the functions work
 * on their arguments and report bad data as error text.
 */
#include "ui/process_filters/process_preset_model.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/hash.h"
#include "core/util/text.h"

namespace qm {
namespace {

using PresetCatalogueEntry = process_filters::SourceProcess;

// Stored in a preset's member list beside the executable names. It is the same in both UI
// languages, unlike foreground_label, so a preset keeps its meaning when the language changes.
constexpr std::string_view kForegroundMember = "foreground";

std::string_view foreground_label() {
    return process_ui_text("前台", "Foreground");
}

std::string_view generic_label() {
    return process_ui_text("进程筛选", "Process filter");
}

std::string catalogue_where(std::size_t index) {
    return fmt::format("source process {}", index);
}

Expected<std::string, std::string> read_catalogue_text(const Json& value, std::string_view key,
                                                       std::size_t index) {
    if (!value.is_string())
        return std::unexpected(fmt::format("{}: `{}` must be a string, found {}",
                                           catalogue_where(index), key,
                                           json_type_description(value)));
    return value.get<std::string>();
}

Expected<std::uint32_t, std::string> read_catalogue_count(const Json& value, std::size_t index) {
    // Shows the offending number itself, or the type if it is no number. A count of -1 in the
    // third entry reads: source process 2: `itemCount` must be an unsigned 32-bit integer, found
    // -1.
    const auto wrong = [&] {
        return std::unexpected(fmt::format(
            "{}: `itemCount` must be an unsigned 32-bit integer, found {}", catalogue_where(index),
            value.is_number() ? value.dump() : json_type_description(value)));
    };
    // Tested before the signed case, so a value beyond the signed 64-bit range is compared as it
    // is. 4294967295 passes and 4294967296 is refused.
    if (value.is_number_unsigned()) {
        const auto count = value.get<std::uint64_t>();
        if (count > std::numeric_limits<std::uint32_t>::max())
            return wrong();
        return static_cast<std::uint32_t>(count);
    }
    // A value built in code from a signed integer is held as signed even when it is positive, so
    // this case must be accepted too. Fractions fall through and are refused, even 3.0.
    if (value.is_number_integer()) {
        const auto count = value.get<std::int64_t>();
        if (count < 0 || count > std::numeric_limits<std::uint32_t>::max())
            return wrong();
        return static_cast<std::uint32_t>(count);
    }
    return wrong();
}

Expected<PresetCatalogueEntry, std::string> read_source_process(const Json& value,
                                                                std::size_t index) {
    PresetCatalogueEntry process;
    // Accepts two shapes. An array is read by position and must hold all three values; an object
    // needs only exeName, and its other fields keep their defaults when absent. A field that is
    // present with the wrong type is an error in both.
    if (value.is_array()) {
        if (value.size() != 3)
            return std::unexpected(fmt::format("{}: an array must hold exactly 3 values, found {}",
                                               catalogue_where(index), value.size()));
        auto name = read_catalogue_text(value[0], "exeName", index);
        if (!name)
            return std::unexpected(std::move(name.error()));
        auto seen = read_catalogue_text(value[1], "lastSeen", index);
        if (!seen)
            return std::unexpected(std::move(seen.error()));
        auto count = read_catalogue_count(value[2], index);
        if (!count)
            return std::unexpected(std::move(count.error()));
        return PresetCatalogueEntry{std::move(*name), std::move(*seen), *count};
    }
    if (!value.is_object())
        return std::unexpected(fmt::format("{} must be an object or an array, found {}",
                                           catalogue_where(index), json_type_description(value)));
    // A JSON object here holds each key once: the reply was parsed (or built) as a value.
    const auto name = value.find("exeName");
    if (name == value.end())
        return std::unexpected(fmt::format("{}: missing `exeName`", catalogue_where(index)));
    auto exe_name = read_catalogue_text(*name, "exeName", index);
    if (!exe_name)
        return std::unexpected(std::move(exe_name.error()));
    process.exe_name = std::move(*exe_name);
    if (const auto seen = value.find("lastSeen"); seen != value.end()) {
        auto text = read_catalogue_text(*seen, "lastSeen", index);
        if (!text)
            return std::unexpected(std::move(text.error()));
        process.last_seen = std::move(*text);
    }
    if (const auto count = value.find("itemCount"); count != value.end()) {
        auto read = read_catalogue_count(*count, index);
        if (!read)
            return std::unexpected(std::move(read.error()));
        process.item_count = *read;
    }
    return process;
}

}  // namespace

bool has_preset_id(const std::vector<ProcessPreset>& presets, std::string_view id) {
    return std::ranges::any_of(presets,
                               [&](const ProcessPreset& preset) { return preset.id == id; });
}

std::string process_preset_label(const ProcessPreset& preset) {
    return preset_label(preset, foreground_label(), generic_label());
}

std::string process_preset_auto_label(const std::vector<std::string>& members) {
    return auto_preset_label(members, foreground_label(), generic_label());
}

// A new name goes to the end, so the members keep the order in which they were picked.
void toggle_source_process(ProcessPresetDraft& draft, std::string_view exe_name) {
    auto& names = draft.selected_exe_names;
    const auto found = std::ranges::find(names, exe_name);
    if (found != names.end()) {
        names.erase(found);
        return;
    }
    names.emplace_back(exe_name);
}

std::optional<ProcessPreset> preset_from_draft(const ProcessPresetDraft& draft,
                                               std::string_view id) {
    // Works on a copy, so the draft is left unchanged for a retry or further editing. The
    // foreground member comes last: a.exe and b.exe with the foreground included give a.exe,
    // b.exe, foreground.
    std::vector<std::string> members = draft.selected_exe_names;
    if (draft.include_foreground)
        members.emplace_back(kForegroundMember);
    // A preset without members or without an id is never produced; the caller must handle the
    // empty result.
    if (members.empty() || id.empty())
        return std::nullopt;
    return ProcessPreset{std::string(id), std::string(trim_unicode(draft.name)),
                         std::move(members)};
}

bool rename_preset_in_list(std::vector<ProcessPreset>& presets, std::string_view id,
                           std::string_view text) {
    const auto preset =
        std::ranges::find_if(presets, [&](const ProcessPreset& entry) { return entry.id == id; });
    if (preset == presets.end())
        return false;
    std::string name(trim_unicode(text));
    // Typing the automatic label counts as having no name of its own. Storing it would freeze the
    // label in the current language.
    if (name == process_preset_auto_label(preset->include_exe_names))
        name.clear();
    // Returns true only for a real change. Confirming an unnamed preset's automatic label clears
    // the text, finds it equal to the stored empty name and returns false.
    if (name == preset->display_name)
        return false;
    preset->display_name = std::move(name);
    return true;
}

std::string new_process_preset_id(std::string_view seed) {
    return "pf_" + blake3_hex(seed);
}

std::string process_preset_id_seed(std::size_t preset_count) {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::duration<long double, std::nano>>(since_epoch)
            .count();
    // The time is range-checked as a floating value before it is narrowed, and stays 0 if it does
    // not fit. The process id and preset count still go into the seed then, as in 0:512:3.
    std::int64_t time = 0;
    if (nanoseconds >= static_cast<long double>(std::numeric_limits<std::int64_t>::min()) &&
        nanoseconds <= static_cast<long double>(std::numeric_limits<std::int64_t>::max()))
        time = static_cast<std::int64_t>(nanoseconds);
    return fmt::format("{}:{}:{}", time, static_cast<long long>(::getpid()), preset_count);
}

std::string unique_process_preset_id(const std::vector<ProcessPreset>& presets,
                                     std::string_view seed) {
    std::string id = new_process_preset_id(seed);
    // The same seed always hashes to the same id, so a clash is resolved by lengthening it. With
    // pf_ab and pf_abx taken, the result is pf_abxx. The loop ends because the list is finite.
    while (has_preset_id(presets, id))
        id += 'x';
    return id;
}

Expected<std::vector<PresetCatalogueEntry>, std::string> read_source_processes(const Json& reply) {
    if (!reply.is_array())
        return std::unexpected(fmt::format("the source processes must be an array, found {}",
                                           json_type_description(reply)));
    std::vector<PresetCatalogueEntry> processes;
    processes.reserve(reply.size());
    for (std::size_t i = 0; i < reply.size(); ++i) {
        // The first bad entry fails the whole reply, so the catalogue is never silently
        // incomplete.
        auto process = read_source_process(reply[i], i);
        if (!process)
            return std::unexpected(std::move(process.error()));
        processes.push_back(std::move(*process));
    }
    return processes;
}

Expected<std::vector<PresetCatalogueEntry>, std::string> load_source_processes(
    const ProcessFilterHost& host) {
    auto reply = host.source_processes();
    if (!reply)
        return std::unexpected(std::move(reply.error()));
    return read_source_processes(*reply);
}

void apply_source_process_load(ProcessFilterEditor& editor, std::uint64_t generation,
                               Expected<std::vector<PresetCatalogueEntry>, std::string> result) {
    // Drops a late answer. If load 1 returns after the editor has moved on to generation 2, even
    // the loading flag stays untouched, because it belongs to the newer load.
    if (editor.closed || editor.generation != generation)
        return;
    editor.loading = false;
    if (result) {
        editor.catalogue = std::move(*result);
    } else {
        // A failure leaves the current catalogue in place, and the view can show the error above
        // its rows.
        editor.catalogue_error = std::move(result.error());
    }
}

}  // namespace qm
