#include "core/surface/service/quick_paste_actions/overlay_state_readers.h"

#include <vector>

#include "core/commands/service/quick_paste/state/quick_paste_state.h"
#include "core/host/host_core.h"
#include "core/util/json_params.h"
#include "core/util/text.h"

namespace qm {
namespace {

bool is_visible_state(const Json& state) {
    return bool_member(state, "visible").value_or(false);
}

Json member_or_null(const Json& object, std::string_view key) {
    const Json* member = json_member(object, key);
    return member == nullptr ? Json() : *member;
}

}  // namespace

std::optional<OverlayActiveRow> read_overlay_state(const Json& state) {
    if (!is_visible_state(state)) {
        return std::nullopt;
    }
    const std::uint64_t index = integer_member<std::uint64_t>(state, "activeIndex").value_or(0);
    const auto items = state.find("items");
    if (items == state.end() || !items->is_array() || items->size() <= index) {
        return std::nullopt;
    }
    const Json& row = (*items)[static_cast<std::size_t>(index)];
    if (!row.is_object()) {
        return std::nullopt;
    }
    const auto id = row.find("id");
    if (id == row.end() || !id->is_string() || is_blank(id->get_ref<const std::string&>())) {
        return std::nullopt;
    }
    return OverlayActiveRow{
        .item_id = id->get<std::string>(),
        .session_revision = integer_member<std::uint64_t>(state, "sessionRevision").value_or(0),
        .state_revision = integer_member<std::uint64_t>(state, "stateRevision").value_or(0)};
}

Json snapshot_quick_paste_state(const HostCore& host) {
    // Only plain copies are made under the lock; the rows (previews, summaries, revisions) are
    // built after it is released.
    Json snapshot;
    std::vector<ClipRecord> items;
    {
        const auto state = host.state->lock();
        const auto session = host.quick_paste->lock();
        snapshot = quick_paste_state_json_without_items(*state, *host.services->sequential_paste,
                                                        *session);
        items.reserve(session->items.size());
        for (const ClipRecord& item : session->items) {
            items.push_back(clone_clip_record(item));
        }
    }
    snapshot["items"] = quick_paste_items_json(items);
    return snapshot;
}

bool quick_paste_session_unchanged(const QuickPasteSessionCapture& capture) {
    if (!capture.host) {
        return false;
    }
    const Json snapshot = snapshot_quick_paste_state(*capture.host);
    if (capture.live && !capture.live->load()) {
        return false;
    }
    if (!is_visible_state(snapshot)) {
        return false;
    }
    return member_or_null(snapshot, "sessionRevision") == capture.session_revision;
}

}  // namespace qm
