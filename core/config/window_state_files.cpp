#include "core/config/window_state_files.h"

#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

#include "core/config/config_batch_writer.h"
#include "core/config/config_writers.h"
#include "core/config/window_placement.h"
#include "core/util/atomic_file.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "core/util/json_mapping.h"
#include "core/util/local_time.h"
#include "core/util/text.h"
#include "core/util/time.h"
#include "core/util/utf.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using record_json::field;

// A file that cannot be read is ignored; why does not matter.
struct Unreadable {};

// The window-state member types. Numbers take any JSON number; the update time is an RFC 3339
// text taken with the local clock's offset at that instant; the position is [x, y] in 32-bit
// integers and the size [width, height], either null when absent.
struct WindowStateForm {
    using Read = Expected<void, Unreadable>;

    static Read read(const Json& value, std::string_view, std::string& out) {
        if (!value.is_string()) {
            return std::unexpected(Unreadable{});
        }
        out = value.get<std::string>();
        return {};
    }
    static Read read(const Json& value, std::string_view, double& out) {
        if (!value.is_number()) {
            return std::unexpected(Unreadable{});
        }
        out = value.get<double>();
        return {};
    }
    static Read read(const Json& value, std::string_view, bool& out) {
        if (!value.is_boolean()) {
            return std::unexpected(Unreadable{});
        }
        out = value.get<bool>();
        return {};
    }
    static Read read(const Json& value, std::string_view, OffsetDateTime& out) {
        if (!value.is_string()) {
            return std::unexpected(Unreadable{});
        }
        const auto instant = parse_rfc3339(value.get_ref<const std::string&>());
        if (!instant) {
            return std::unexpected(Unreadable{});
        }
        out = {*instant, local_utc_offset_seconds(*instant)};
        return {};
    }
    static Read read(const Json& value, std::string_view, std::map<std::string, std::string>& out) {
        if (!value.is_object()) {
            return std::unexpected(Unreadable{});
        }
        out.clear();
        for (const auto& [key, text] : value.items()) {
            if (!text.is_string()) {
                return std::unexpected(Unreadable{});
            }
            out[key] = text.get<std::string>();
        }
        return {};
    }
    static Read read(const Json& value, std::string_view, std::optional<PhysicalPoint>& out) {
        if (value.is_null()) {
            out.reset();
            return {};
        }
        if (!value.is_array() || value.size() != 2) {
            return std::unexpected(Unreadable{});
        }
        const auto x = integer_in_range<std::int32_t>(value[0]);
        const auto y = integer_in_range<std::int32_t>(value[1]);
        if (!x || !y) {
            return std::unexpected(Unreadable{});
        }
        out = PhysicalPoint{*x, *y};
        return {};
    }
    static Read read(const Json& value, std::string_view key, std::optional<LogicalSize>& out) {
        if (value.is_null()) {
            out.reset();
            return {};
        }
        LogicalSize size;
        if (!value.is_array() || value.size() != 2 || !read(value[0], key, size.width) ||
            !read(value[1], key, size.height)) {
            return std::unexpected(Unreadable{});
        }
        out = size;
        return {};
    }

    // Numbers are written as they are: one that is not finite comes out as null.
    template <typename T>
    static Json to_json(const T& value) {
        return Json(value);
    }
    static Json to_json(const OffsetDateTime& time) {
        return Json(window_state_update_time_text(time));
    }
    static Json to_json(const std::map<std::string, std::string>& properties) {
        Json object = Json::object();
        for (const auto& [key, value] : properties) {
            object[key] = value;
        }
        return object;
    }
    static Json to_json(const std::optional<PhysicalPoint>& position) {
        return position ? Json::array({position->x, position->y}) : Json(nullptr);
    }
    static Json to_json(const std::optional<LogicalSize>& size) {
        return size ? Json::array({size->width, size->height}) : Json(nullptr);
    }
};

struct WindowStateWording {
    Unreadable missing_field(std::string_view) const { return {}; }
    Unreadable duplicate_field(std::string_view) const { return {}; }
    Unreadable too_many_values(std::size_t, std::size_t) const { return {}; }
    Unreadable not_a_record(const Json&) const { return {}; }
    Unreadable in_field(Unreadable error, std::string_view) const { return error; }
};

// The record's fields in file order: the first six are required, the position and the size
// are written only when present.
constexpr std::tuple kWindowStateFields{
    field("Name", &SavedWindowState::name).required(),
    field("Left", &SavedWindowState::left).required(),
    field("Top", &SavedWindowState::top).required(),
    field("Width", &SavedWindowState::width).required(),
    field("Height", &SavedWindowState::height).required(),
    field("LastUpdateTime", &SavedWindowState::last_update_time).required(),
    field("MonitorLeft", &SavedWindowState::monitor_left),
    field("MonitorTop", &SavedWindowState::monitor_top),
    field("MonitorWidth", &SavedWindowState::monitor_width),
    field("MonitorHeight", &SavedWindowState::monitor_height),
    field("Properties", &SavedWindowState::properties),
    field("PhysicalPosition", &SavedWindowState::physical_position).omitted_when_empty(),
    field("NormalSize", &SavedWindowState::normal_size).omitted_when_empty(),
};

// The record from the file's text: an object keyed by the PascalCase names (unknown keys
// skipped) or an array of 6 to 13 fields in file order.
std::optional<SavedWindowState> parse_saved_window_state(std::string_view text) {
    if (!is_valid_utf8(text)) {
        return std::nullopt;
    }
    const auto document = parse_json_strict(text);
    if (!document) {
        return std::nullopt;
    }
    auto state = record_json::read_record_fields<WindowStateForm>(
        *document, kWindowStateFields, SavedWindowState{}, WindowStateWording{});
    if (!state) {
        return std::nullopt;
    }
    return std::move(*state);
}

// The file's JSON object: fields in file order, the optional pairs only when present.
Json saved_window_state_to_json(const SavedWindowState& state) {
    return record_json::to_json_object<WindowStateForm>(state, kWindowStateFields);
}

// Nearest integer, halves away from zero, held to 32 bits (NaN gives 0).
std::int32_t round_to_int32(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    const double rounded = std::round(value);
    return static_cast<std::int32_t>(
        std::fmax(std::fmin(rounded, std::numeric_limits<std::int32_t>::max()),
                  std::numeric_limits<std::int32_t>::min()));
}

struct DueEntry {
    std::string name;
    SavedWindowState state;
    std::uint64_t generation;
};

}  // namespace

std::optional<std::string_view> window_state_name_of_surface(std::string_view surface) {
    if (surface == "clipboard") {
        return kHistoryWindowStateName;
    }
    if (surface == "panel") {
        return kPanelWindowStateName;
    }
    if (surface == "main") {
        return kManagementWindowStateName;
    }
    return std::nullopt;
}

fs::path window_state_path(const fs::path& data_root, std::string_view name) {
    return data_root / "WindowState" / (std::string(name) + ".json");
}

std::optional<SavedWindowState> load_saved_window_state(const fs::path& data_root,
                                                        std::string_view name) {
    const auto bytes = read_file_if_exists(window_state_path(data_root, name));
    if (!bytes || !*bytes) {
        return std::nullopt;
    }
    return parse_saved_window_state(**bytes);
}

Expected<void, std::string> write_saved_window_state(const fs::path& data_root,
                                                     const SavedWindowState& state) {
    return save_config_file(window_state_path(data_root, state.name),
                            saved_window_state_to_json(state));
}

void queue_window_state_save(WindowStateEntries& entries, const SavedWindowState& state,
                             MonotonicTime now) {
    const std::uint64_t generation = ++entries.generation;
    entries.latest.insert_or_assign(state.name, state);
    entries.pending.insert_or_assign(
        state.name, PendingWindowState{state, now + kWindowStateSaveDelay, generation});
    if (entries.queued) {
        entries.queued->notify();
    }
}

std::optional<MonotonicTime> next_window_state_due(WindowStateStore& store) {
    const WindowStateStore::Guard entries = store.lock();
    std::optional<MonotonicTime> earliest;
    for (const auto& [name, pending] : entries->pending) {
        if (!earliest || pending.due < *earliest) {
            earliest = pending.due;
        }
    }
    return earliest;
}

std::optional<std::string> flush_window_states(WindowStateStore& store, const fs::path& data_root,
                                               bool force, MonotonicTime now) {
    return flush_window_states(store, data_root, force, now, write_saved_window_state);
}

// The generation tag keeps a write of an older state from removing, or delaying, a newer state
// queued while the store lock was released for the write.
std::optional<std::string> flush_window_states(WindowStateStore& store, const fs::path& data_root,
                                               bool force, MonotonicTime now,
                                               const WindowStateWriter& write) {
    const std::lock_guard flush_guard(store.flush_lock_);
    std::vector<DueEntry> due;
    {
        const WindowStateStore::Guard entries = store.lock();
        for (const auto& [name, pending] : entries->pending) {
            if (force || now >= pending.due) {
                due.push_back({name, pending.state, pending.generation});
            }
        }
    }
    std::vector<std::string> failures;
    for (const DueEntry& entry : due) {
        const auto written = write(data_root, entry.state);
        {
            const WindowStateStore::Guard entries = store.lock();
            const auto found = entries->pending.find(entry.name);
            if (found != entries->pending.end() && found->second.generation == entry.generation) {
                if (written) {
                    entries->pending.erase(found);
                } else {
                    found->second.due = now + kWindowStateSaveDelay;
                }
            }
        }
        if (!written) {
            failures.push_back(written.error());
        }
    }
    if (failures.empty()) {
        return std::nullopt;
    }
    return join(failures, "; ");
}

std::optional<std::string> flush_due_window_states(WindowStateStore& store, MonotonicTime now,
                                                   const std::function<fs::path()>& data_root) {
    bool any_due = false;
    {
        const WindowStateStore::Guard entries = store.lock();
        for (const auto& [name, pending] : entries->pending) {
            if (now >= pending.due) {
                any_due = true;
                break;
            }
        }
    }
    if (!any_due) {
        return std::nullopt;
    }
    return flush_window_states(store, data_root(), false, now);
}

SavedPlacement resolve_saved_placement(const SavedWindowState& state,
                                       const std::optional<LogicalSize>& default_size,
                                       const platform::Display& display) {
    double width = state.width;
    double height = state.height;
    if (default_size) {
        if (!state.monitor_width && std::isfinite(default_size->width) && default_size->width > 0) {
            width = default_size->width;
        }
        if (!state.monitor_height && std::isfinite(default_size->height) &&
            default_size->height > 0) {
            height = default_size->height;
        }
    }

    const auto& physical = state.physical_position;
    const std::int32_t lookup_x = physical ? physical->x : round_to_int32(state.left);
    const std::int32_t lookup_y = physical ? physical->y : round_to_int32(state.top);
    double x = physical ? physical->x : state.left;
    double y = physical ? physical->y : state.top;
    double factor = 1.0;

    // fmin/fmax pass a NaN operand over, so a broken saved value gives way to the work area.
    if (const auto monitor = monitor_work_area_at(display, lookup_x, lookup_y)) {
        const double scale = std::fmax(monitor->scale_x, 0.1);
        const double area_left = monitor->left / scale;
        const double area_top = monitor->top / scale;
        const double area_width = monitor->width / scale;
        const double area_height = monitor->height / scale;
        if (physical) {
            x = physical->x / scale;
            y = physical->y / scale;
            factor = scale;
        }
        width = std::fmin(std::fmax(width, 120.0), std::fmax(area_width, 120.0));
        height = std::fmin(std::fmax(height, 80.0), std::fmax(area_height, 80.0));
        x = std::fmin(std::fmax(x, area_left), area_left + std::fmax(area_width - width, 0.0));
        y = std::fmin(std::fmax(y, area_top), area_top + std::fmax(area_height - height, 0.0));
    }

    SavedPlacement placement;
    if (state.monitor_left || state.monitor_top) {
        placement.position_kind = physical ? SavedPlacement::PositionKind::Physical
                                           : SavedPlacement::PositionKind::Logical;
        placement.x = round_to_int32(factor * x);
        placement.y = round_to_int32(factor * y);
    }
    if (state.monitor_width || state.monitor_height) {
        placement.has_size = true;
        placement.width = std::max(round_to_int32(width), 1);
        placement.height = std::max(round_to_int32(height), 1);
    }
    return placement;
}

SavedWindowState new_window_state_entry(std::string_view name, double left, double top,
                                        double width, double height) {
    SavedWindowState state;
    state.name = std::string(name);
    state.left = left;
    state.top = top;
    state.width = width;
    state.height = height;
    const Instant now = now_utc();
    state.last_update_time = {now, local_utc_offset_seconds(now)};
    const bool main_class = name == kManagementWindowStateName || name == kAppHostWindowStateName;
    state.monitor_left = true;
    state.monitor_top = true;
    state.monitor_width = main_class;
    state.monitor_height = main_class;
    return state;
}

void persist_window_pinned(WindowStateStore& store, std::string_view surface, bool pinned,
                           MonotonicTime now) {
    const auto name = window_state_name_of_surface(surface);
    if (!name) {
        return;
    }
    const std::string pinned_text = pinned ? "true" : "false";
    const WindowStateStore::Guard entries = store.lock();
    const auto found = entries->latest.find(std::string(*name));
    if (found == entries->latest.end()) {
        return;
    }
    const auto current = found->second.properties.find(std::string(kPinnedProperty));
    if (current != found->second.properties.end() && current->second == pinned_text) {
        return;
    }
    SavedWindowState state = found->second;
    state.properties.insert_or_assign(std::string(kPinnedProperty), pinned_text);
    queue_window_state_save(*entries, state, now);
}

std::optional<bool> saved_state_bool_property(const SavedWindowState& state, std::string_view key) {
    const auto found = state.properties.find(std::string(key));
    if (found == state.properties.end()) {
        return std::nullopt;
    }
    const std::string_view value = trim_unicode(found->second);
    if (value == "true" || value == "True") {
        return true;
    }
    if (value == "false" || value == "False") {
        return false;
    }
    return std::nullopt;
}

}  // namespace qm
