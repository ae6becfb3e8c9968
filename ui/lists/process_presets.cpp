/*
 * Turns host replies into preset snapshots, saves changed lists back and builds the tabs that show
 * them. A save sends the revision held in the baseline and replaces it with the one in the reply,
 * so each save builds on the one before. The locks it takes come from BreakableMutex, which
 * refuses further use once an exception has unwound through a holder. The label functions work on
 * their arguments alone and take no lock.
 */
#include "ui/lists/process_presets.h"

#include <fmt/format.h>
#include <exception>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/shell/process_names/process_names.h"
#include "core/util/text.h"

namespace qm {
namespace {

constexpr std::string_view kRevisionUnavailable = "Process preset revision is unavailable.";
constexpr std::string_view kInvalidSnapshot = "Invalid process preset snapshot: ";
constexpr std::string_view kWriteQueueUnavailable = "Process preset write queue is unavailable.";
constexpr std::string_view kBaselineUnavailable = "Process preset editor baseline is unavailable.";

Expected<std::string, std::string> read_string_field(const Json& object, std::string_view key,
                                                     std::string_view where) {
    const auto found = object.find(key);
    if (found == object.end())
        return std::unexpected(fmt::format("{}: missing `{}`", where, key));
    if (!found->is_string())
        return std::unexpected(fmt::format("{}: `{}` must be a string, found {}", where, key,
                                           json_type_description(*found)));
    return found->get<std::string>();
}

Expected<ProcessPreset, std::string> read_preset(const Json& value, std::size_t index) {
    const std::string where = fmt::format("presets[{}]", index);
    if (!value.is_object())
        return std::unexpected(
            fmt::format("{} must be an object, found {}", where, json_type_description(value)));
    ProcessPreset preset;
    auto id = read_string_field(value, "id", where);
    if (!id)
        return std::unexpected(std::move(id.error()));
    preset.id = std::move(*id);
    auto name = read_string_field(value, "displayName", where);
    if (!name)
        return std::unexpected(std::move(name.error()));
    preset.display_name = std::move(*name);
    const auto names = value.find("includeExeNames");
    if (names == value.end())
        return std::unexpected(fmt::format("{}: missing `includeExeNames`", where));
    if (!names->is_array())
        return std::unexpected(fmt::format("{}: `includeExeNames` must be an array, found {}",
                                           where, json_type_description(*names)));
    for (std::size_t i = 0; i < names->size(); ++i) {
        const Json& member = (*names)[i];
        if (!member.is_string())
            return std::unexpected(fmt::format("{}: includeExeNames[{}] must be a string, found {}",
                                               where, i, json_type_description(member)));
        preset.include_exe_names.push_back(member.get<std::string>());
    }
    return preset;
}

Json preset_to_json(const ProcessPreset& preset) {
    Json object = Json::object();
    // These keys must stay the ones read_preset looks up, since the list is sent and read back in
    // the same shape.
    object["id"] = preset.id;
    object["displayName"] = preset.display_name;
    object["includeExeNames"] = preset.include_exe_names;
    return object;
}

}  // namespace

// Checks the revision before the list, so a reply with both wrong reports the revision. One bad
// preset rejects the whole reply; no partial list comes back.
Expected<ProcessPresetSnapshot, std::string> parse_process_preset_snapshot(const Json& reply) {
    const Json* revision = nullptr;
    if (reply.is_object()) {
        const auto found = reply.find("revision");
        if (found != reply.end())
            revision = &*found;
    }
    if (revision == nullptr || !revision->is_string() ||
        revision->get_ref<const std::string&>().empty())
        return std::unexpected(std::string(kRevisionUnavailable));

    ProcessPresetSnapshot snapshot;
    snapshot.revision = revision->get<std::string>();
    const auto presets = reply.find("presets");
    if (presets == reply.end() || !presets->is_array()) {
        const std::string found =
            presets == reply.end() ? std::string("null") : json_type_description(*presets);
        return std::unexpected(
            fmt::format("{}`presets` must be an array, found {}", kInvalidSnapshot, found));
    }
    snapshot.presets.reserve(presets->size());
    for (std::size_t i = 0; i < presets->size(); ++i) {
        auto preset = read_preset((*presets)[i], i);
        if (!preset)
            return std::unexpected(std::string(kInvalidSnapshot) + preset.error());
        snapshot.presets.push_back(std::move(*preset));
    }
    // Read leniently, unlike the other fields: a missing or non-boolean value counts as false.
    const auto initialized = reply.find("initialized");
    snapshot.initialized =
        initialized != reply.end() && initialized->is_boolean() && initialized->get<bool>();
    return snapshot;
}

// Remembers how many exceptions are in flight now, so a guard taken during unwinding, as in a
// destructor, does not break the mutex by itself: a count of 1 at both ends is no increase, while
// 0 and then 1 is.
BreakableMutex::Guard::Guard(BreakableMutex& owner)
    : owner_(&owner), exceptions_(std::uncaught_exceptions()) {}

// Only one guard may own the unlock: the null owner_ makes the source's destructor return at once.
// lock() relies on this when it moves the guard into its optional.
BreakableMutex::Guard::Guard(Guard&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), exceptions_(other.exceptions_) {}

BreakableMutex::Guard::~Guard() {
    if (owner_ == nullptr)
        return;
    if (std::uncaught_exceptions() > exceptions_)
        owner_->broken_ = true;
    owner_->mutex_.unlock();
}

std::optional<BreakableMutex::Guard> BreakableMutex::lock() {
    mutex_.lock();
    // Read only after locking, since the mutex guards the flag too. A broken mutex is unlocked
    // here by hand, as no Guard is made to do it.
    if (broken_) {
        mutex_.unlock();
        return std::nullopt;
    }
    return Guard(*this);
}

bool BreakableMutex::broken() const {
    const std::scoped_lock lock(mutex_);
    return broken_;
}

Expected<void, std::string> save_process_presets(ProcessPresetWriteQueue& write_queue,
                                                 ProcessPresetBaseline& baseline,
                                                 const SaveProcessFilterPresets& host,
                                                 const std::vector<ProcessPreset>& presets) {
    // Declared in lock order, so the baseline's guard ends first.
    const auto queue_guard = write_queue.mutex.lock();
    if (!queue_guard)
        return std::unexpected(std::string(kWriteQueueUnavailable));
    // Both guards stay held through the host call, so saves sharing this queue run one after
    // another, each sending the revision the last one stored. An exception from the host breaks
    // both mutexes, and later saves then return kWriteQueueUnavailable.
    const auto baseline_guard = baseline.mutex.lock();
    if (!baseline_guard)
        return std::unexpected(std::string(kBaselineUnavailable));

    Json request = Json::object();
    request["expectedRevision"] = baseline.revision;
    Json list = Json::array();
    for (const ProcessPreset& preset : presets)
        list.push_back(preset_to_json(preset));
    request["presets"] = std::move(list);

    auto reply = host(request);
    if (!reply)
        return std::unexpected(std::move(reply.error()));
    auto snapshot = parse_process_preset_snapshot(*reply);
    if (!snapshot)
        return std::unexpected(std::move(snapshot.error()));
    // Reached only when the host replied and the reply parsed; earlier returns leave the baseline
    // as it was. If "r1" was sent and the reply holds "r2", the next save expects "r2".
    baseline.revision = std::move(snapshot->revision);
    return {};
}

// Surrounding whitespace and ASCII case do not matter, so " FOREGROUND " counts too.
bool is_foreground_token(std::string_view member) {
    return equals_ascii_ci(trim_unicode(member), "foreground");
}

// Process names come first, in member order, and the foreground token moves to the end wherever it
// stands. Names A and B with the token between them give "A, B · " plus the foreground label; the
// token alone gives just that label, and an empty list the generic one.
std::string auto_preset_label(const std::vector<std::string>& members,
                              std::string_view foreground_label, std::string_view generic_label) {
    std::string joined;
    std::size_t named = 0;
    bool foreground = false;
    for (const std::string& member : members) {
        if (is_foreground_token(member)) {
            foreground = true;
            continue;
        }
        if (named++ > 0)
            joined += ", ";
        joined += process_display_name(member);
    }
    if (named > 0 && foreground)
        return joined + " · " + std::string(foreground_label);
    if (named > 0)
        return joined;
    return std::string(foreground ? foreground_label : generic_label);
}

std::string preset_label(const ProcessPreset& preset, std::string_view foreground_label,
                         std::string_view generic_label) {
    // A name of nothing but whitespace counts as unset and falls through to the label made from
    // the members.
    const std::string_view name = trim_unicode(preset.display_name);
    if (!name.empty())
        return std::string(name);
    return auto_preset_label(preset.include_exe_names, foreground_label, generic_label);
}

std::vector<ProcessTab> build_process_tabs(const std::vector<ProcessPreset>& presets,
                                           const std::optional<std::string>& active_preset_id) {
    const std::string_view foreground = process_ui_text("前台", "Foreground");
    const std::string_view generic = process_ui_text("进程筛选", "Process filter");
    std::vector<ProcessTab> tabs;
    tabs.reserve(presets.size());
    for (const ProcessPreset& preset : presets) {
        ProcessTab tab;
        tab.id = preset.id;
        tab.label = preset_label(preset, foreground, generic);
        // Unlike the automatic label, the tooltip lists every member in stored order, and the
        // foreground token goes through process_display_name like the rest.
        for (std::size_t i = 0; i < preset.include_exe_names.size(); ++i) {
            if (i > 0)
                tab.tooltip += ", ";
            tab.tooltip += process_display_name(preset.include_exe_names[i]);
        }
        // With no active id, or one that matches no preset, no tab is active.
        tab.active = active_preset_id && *active_preset_id == preset.id;
        tabs.push_back(std::move(tab));
    }
    return tabs;
}

Json build_process_filter_params(const ProcessPreset& preset) {
    Json params = Json::object();
    // The foreground token, if present, is passed on as an ordinary member.
    params["includeExeNames"] = preset.include_exe_names;
    return params;
}

}  // namespace qm
