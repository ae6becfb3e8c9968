#pragma once
// The process presets as the history list sees them: the snapshot read from a reply of the
// shared preset store, the list side's baseline revision and write queue, the save that carries
// the baseline revision and adopts the one the store returns (optimistic concurrency), the
// process tabs built from the presets and the process filter of a history query.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/lists/history_query.h"

namespace qm {

// The store's state as a reply gives it.
struct ProcessPresetSnapshot {
    std::string revision;  // never empty
    std::vector<ProcessPreset> presets;
    bool initialized = false;

    bool operator==(const ProcessPresetSnapshot&) const = default;
};

// The snapshot of a preset store reply: "revision" a non-empty string ("Process preset revision
// is unavailable." otherwise); "presets" an array of objects with string "id" and "displayName"
// and a string array "includeExeNames" ("Invalid process preset snapshot: " and what is wrong
// otherwise); "initialized" true only for the JSON value true.
Expected<ProcessPresetSnapshot, std::string> parse_process_preset_snapshot(const Json& reply);

// A mutex that an exception escaping while it is held leaves broken: every later lock() is
// refused, so that no one works on state an interrupted holder may have left half-changed.
class BreakableMutex {
public:
    // Holds the mutex; its end marks the mutex broken when an exception is unwinding past it.
    class Guard {
    public:
        Guard(Guard&& other) noexcept;
        Guard& operator=(Guard&&) = delete;
        ~Guard();

    private:
        friend class BreakableMutex;
        explicit Guard(BreakableMutex& owner);
        BreakableMutex* owner_;
        int exceptions_;
    };

    // Waits for the mutex; none (released again) when an earlier holder broke it.
    std::optional<Guard> lock();
    bool broken() const;

private:
    mutable std::mutex mutex_;
    bool broken_ = false;  // guarded by mutex_
};

// The lock every save holds from start to end and the store's readers of the same window hold
// too, so that reads and saves run one after another. Taken before the baseline's lock.
struct ProcessPresetWriteQueue {
    BreakableMutex mutex;
};

// The revision the list side last read or wrote; `revision` is guarded by `mutex`.
struct ProcessPresetBaseline {
    BreakableMutex mutex;
    std::string revision;
};

// The host's clip.processFilterPresets.save: the reply object or the host's error text.
using SaveProcessFilterPresets = std::function<Expected<Json, std::string>(const Json& request)>;

// Saves the presets under the write queue and then the baseline lock, sending
// {"expectedRevision": baseline, "presets": [...]}; on a readable reply the baseline becomes its
// revision. Fails with "Process preset write queue is unavailable." or "Process preset editor
// baseline is unavailable." for a broken lock, the host's text unchanged (baseline kept), or the
// snapshot reader's text (baseline kept). Blocks on the host call.
Expected<void, std::string> save_process_presets(ProcessPresetWriteQueue& write_queue,
                                                 ProcessPresetBaseline& baseline,
                                                 const SaveProcessFilterPresets& host,
                                                 const std::vector<ProcessPreset>& presets);

// Whether a member is the foreground token: trimmed of Unicode white space, exactly
// "foreground" ignoring ASCII case. The token stands for whatever application is in the
// foreground when the history is queried; it is stored as "foreground".
bool is_foreground_token(std::string_view member);

// The label of a preset whose display name is blank: the members without the foreground token,
// stripped and joined by ", ", followed by " · " and the foreground label when the token is a
// member; the foreground label alone; or the generic label when neither.
std::string auto_preset_label(const std::vector<std::string>& members,
                              std::string_view foreground_label, std::string_view generic_label);

// The label of a preset: its display name trimmed when not blank, else its automatic label.
std::string preset_label(const ProcessPreset& preset, std::string_view foreground_label,
                         std::string_view generic_label);

// One process tab: the preset's id, its label, a tooltip of its members stripped and joined by
// ", ", and whether it is the active preset.
struct ProcessTab {
    std::string id;
    std::string label;
    std::string tooltip;
    bool active = false;

    bool operator==(const ProcessTab&) const = default;
};

// One tab per preset in list order; the labels in the current UI language ("前台"/"Foreground",
// "进程筛选"/"Process filter"); active when the id equals the active preset id byte for byte.
std::vector<ProcessTab> build_process_tabs(const std::vector<ProcessPreset>& presets,
                                           const std::optional<std::string>& active_preset_id);

// The process filter of a history query: {"includeExeNames": [the members as stored]}.
Json build_process_filter_params(const ProcessPreset& preset);

}  // namespace qm
