/*
 * Reduces the host events that arrive between two ticks to one record of what must be refreshed.
 * The waiting thread queues results with `push`; the UI thread takes the whole queue in
 * `drain_into`, which folds each event through `add_host_event`, and a lag or an overflow through
 * `add_lagged_receiver`. Id sets narrow the work to single rows, and whatever cannot be read as a
 * complete delta widens it to everything. The mutex guards the queue and its two flags only; the
 * batch has no lock and belongs to the caller.
 */
#include "ui/history/host_event_batch.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "ui/lists/process_presets.h"

namespace qm {
namespace {

// An id set that became none stays none; a set merges the new ids (or turns none).
void merge_ids(std::optional<DeltaIds>& into, std::optional<DeltaIds> ids) {
    if (!into) {
        return;
    }
    if (!ids) {
        into.reset();
        return;
    }
    into->merge(*ids);
}

void touch_every_clip(HostEventBatch& batch) {
    batch.clip_touched = true;
    // None makes `row_content_changed` true for every key, and no later delta in the same batch
    // can narrow it again.
    batch.clip_ids.reset();
}

void touch_favorites(HostEventBatch& batch, const Json& payload) {
    batch.favorites_touched = true;
    merge_ids(batch.favorite_ids, read_delta_ids(payload, "upsertIds"));
}

}  // namespace

bool HostEventBatch::empty() const {
    return !clip_touched && !favorites_touched && !clip_config_changed &&
           !native_settings_changed && !foreground_changed && !presets_changed &&
           lan_events.empty() && !service_error;
}

std::optional<DeltaIds> read_delta_ids(const Json& payload, std::string_view field) {
    if (!payload.is_object()) {
        return std::nullopt;
    }
    const auto op = payload.find("op");
    // The type check must come before `get_ref`, which throws when the value is not a string.
    if (op == payload.end() || !op->is_string() || op->get_ref<const std::string&>() != "delta") {
        return std::nullopt;
    }
    const auto first = payload.find(field);
    const auto ids = payload.find("ids");
    if (first == payload.end() || !first->is_array() || ids == payload.end() || !ids->is_array()) {
        return std::nullopt;
    }
    DeltaIds out;
    for (const Json* array : {&*first, &*ids}) {
        for (const Json& element : *array) {
            if (element.is_string()) {
                out.insert(element.get<std::string>());
                continue;
            }
            if (!element.is_object()) {
                // One unreadable element discards the ids already collected: a partial set would
                // leave a changed row's old content cached.
                return std::nullopt;
            }
            const auto id = element.find("id");
            if (id == element.end() || !id->is_string()) {
                return std::nullopt;
            }
            out.insert(id->get<std::string>());
        }
    }
    // With `field` "items", items [{"id":"a"}] and ids ["b"] give {a, b}. Two empty arrays give an
    // empty set, not none: the list still reloads but no cached row is evicted.
    return out;
}

void add_host_event(HostEventBatch& batch, std::string_view name, const Json& payload) {
    if (name == "clipChanged") {
        batch.clip_touched = true;
        merge_ids(batch.clip_ids, read_delta_ids(payload, "items"));
    } else if (name == "favoritesChanged") {
        touch_favorites(batch, payload);
    } else if (name == "clipConfigChanged") {
        batch.clip_config_changed = true;
        // This name also contains "clip", so its exact match has to stand ahead of the substring
        // test at the end of the chain.
        touch_every_clip(batch);
    } else if (name == "nativeRefreshRequired") {
        touch_favorites(batch, payload);
        touch_every_clip(batch);
    } else if (name == "nativeSettingsChanged") {
        batch.native_settings_changed = true;
    } else if (name == "foregroundProcessChanged") {
        batch.foreground_changed = true;
    } else if (name == "processFilterPresetsChanged") {
        batch.presets_changed = true;
    } else if (name == "nativeServiceError") {
        // A payload with broken UTF-8 must still reach the error line rather than throw.
        batch.service_error = payload.dump(-1, ' ', false, Json::error_handler_t::replace);
    } else if (name == "lan.share.changed" || name == "lan.peers.changed") {
        batch.lan_events.insert_or_assign(std::string(name), payload);
    } else if (name.find("clip") != std::string_view::npos ||
               name.find("Clip") != std::string_view::npos) {
        touch_every_clip(batch);
    }
}

// Foreground and native settings stay unset because the tick covers them otherwise: a foreground
// change only leads to `clip_touched`, and `clip_config_changed` already counts as a settings
// change.
void add_lagged_receiver(HostEventBatch& batch) {
    touch_every_clip(batch);
    batch.favorites_touched = true;
    batch.favorite_ids.reset();
    batch.clip_config_changed = true;
    batch.presets_changed = true;
    batch.lan_events.insert_or_assign("lan.peers.changed", Json());
}

bool active_preset_follows_foreground(std::span<const ProcessPreset> presets,
                                      const std::optional<std::string>& active_preset_id) {
    if (!active_preset_id) {
        return false;
    }
    // An active id that matches no preset counts as not following the foreground.
    const auto preset = std::ranges::find(presets, *active_preset_id, &ProcessPreset::id);
    return preset != presets.end() &&
           std::ranges::any_of(preset->include_exe_names,
                               [](const std::string& name) { return is_foreground_token(name); });
}

bool row_content_changed(const std::optional<DeltaIds>& ids, std::string_view key) {
    return !ids || ids->contains(std::string(key));
}

bool HostEventInbox::push(runtime::RecvResult<runtime::UiEvent> result) {
    const std::lock_guard lock(mutex_);
    const bool was_empty = pending_.empty() && !overflowed_;
    if (std::holds_alternative<runtime::ChannelClosed>(result)) {
        // The close is kept as a flag and not queued, so `drain_into` neither sees nor counts it,
        // and earlier results may still be waiting when `closed` turns true.
        closed_ = true;
        return was_empty;
    }
    // Checked before the append: with 1024 waiting, the next result pushes out the oldest and the
    // size stays 1024.
    if (pending_.size() >= kHostEventInboxLimit) {
        // The UI thread stopped taking events: what is dropped is made up for by a full refresh.
        pending_.pop_front();
        overflowed_ = true;
    }
    pending_.push_back(std::move(result));
    return was_empty;
}

std::size_t HostEventInbox::drain_into(HostEventBatch& batch) {
    std::deque<runtime::RecvResult<runtime::UiEvent>> taken;
    bool overflowed = false;
    {
        const std::lock_guard lock(mutex_);
        // Queue and overflow flag leave under one lock, so the flag belongs to exactly these
        // results; the folding then runs without blocking `push`.
        taken.swap(pending_);
        overflowed = std::exchange(overflowed_, false);
    }
    // The dropped results were older than those taken, so the lag goes first; a LAN payload still
    // in the queue then replaces the null one set here.
    if (overflowed) {
        add_lagged_receiver(batch);
    }
    for (const auto& result : taken) {
        if (const auto* event = std::get_if<runtime::UiEvent>(&result)) {
            add_host_event(batch, event->name, event->data);
        } else if (std::holds_alternative<runtime::Lagged>(result)) {
            add_lagged_receiver(batch);
        }
    }
    // An overflow adds one however many results were dropped: a full queue returns 1025.
    return taken.size() + (overflowed ? 1 : 0);
}

bool HostEventInbox::closed() const {
    const std::lock_guard lock(mutex_);
    return closed_;
}

}  // namespace qm
