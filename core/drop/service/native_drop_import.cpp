#include "core/drop/service/native_drop_import.h"

#include <filesystem>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include "core/clipboard/capture/capture_item.h"
#include "core/clipboard/capture/capture_services.h"
#include "core/clipboard/capture/source_identification.h"
#include "core/clipboard/rich_edit/im_rich_family.h"
#include "core/clipboard/rich_edit/im_rich_segments.h"
#include "core/clipboard/rich_edit/record/im_rich_record_images.h"
#include "core/favorites/conversions/favorite_record_texts.h"
#include "core/favorites/service/favorite_adding.h"
#include "core/history/service/clip_text_items.h"
#include "core/host/host_core.h"
#include "core/host/host_favorites_context.h"
#include "core/model/favor_record.h"
#include "core/model/launcher_action_data.h"
#include "core/surface/service/surface_queue_service.h"
#include "core/util/operation_error.h"
#include "core/util/path.h"
#include "core/util/text.h"

namespace qm {
namespace {

constexpr std::string_view kHistoryWindowName = "clipboard";
constexpr std::string_view kPanelWindowName = "panel";

std::unexpected<std::string> fail(std::string_view text) {
    return std::unexpected(std::string(text));
}

std::string_view window_name(DropRouteKind kind) {
    return kind == DropRouteKind::Panel ? kPanelWindowName : kHistoryWindowName;
}

bool same_host(const HostCore& host, const DropRoute& route) {
    return route.host != nullptr && route.host->state != nullptr && route.host->state == host.state;
}

bool has_content(const std::optional<std::string>& text) {
    return text && !text->empty();
}

// The process of the window a drop's data comes from, in the process-key form captured items
// carry; empty when there is none or it cannot be told (never the program in front instead: a
// drag often starts in a window behind it).
std::string drop_source_process(const HostCore& host, WindowHandle window) {
    if (window == 0 || !host.platform) {
        return {};
    }
    const auto owner = host.platform->windows->window_owner(window);
    if (!owner || owner->process_id == 0) {
        return {};
    }
    const auto executable = host.platform->processes->executable_path(owner->process_id);
    if (!executable || executable->empty()) {
        return {};
    }
    return source_process_key(posix_path_file_name(*executable));
}

bool is_rich_kind(ClipKind kind) {
    return kind == ClipKind::HtmlClipItem || kind == ClipKind::ImageClipItem ||
           kind == ClipKind::QQRichTextItem;
}

// The record a drop becomes, by the first rule that applies (action data, files, steps,
// messenger rich text, HTML, an image, else what a capture would make of it).
Expected<ClipRecord, std::string> build_drop_record(const ClipboardSnapshot& snapshot,
                                                    const CaptureContext& context) {
    std::optional<ClipRecord> record;
    bool rich_required = false;
    if (has_content(snapshot.action_item)) {
        QM_ASSIGN_OR_RETURN(const ActionItemData action,
                            parse_action_item_data(*snapshot.action_item));
        QM_TRY(validate_action_id(action.id));
        record = build_item_for_representation(snapshot, context, '1');
    } else if (!snapshot.files.empty()) {
        record = build_item_for_representation(snapshot, context, '3');
    } else if (has_content(snapshot.action_steps)) {
        record = build_item_for_representation(snapshot, context, '2');
    } else if ((snapshot.qq_rich_edit || snapshot.wechat_rich_edit) &&
               has_content(snapshot.qq_rich_edit ? snapshot.qq_rich_edit
                                                 : snapshot.wechat_rich_edit)) {
        rich_required = true;
        record = build_capture_item(snapshot, context);
    } else if (has_content(snapshot.html)) {
        rich_required = true;
        record = build_capture_item(snapshot, context);
    } else if (snapshot.image_png || snapshot.image_format_present) {
        record = build_item_for_representation(snapshot, context, '4');
    } else {
        record = build_capture_item(snapshot, context);
    }
    if (!record) {
        return fail(kCannotImportDropText);
    }
    if (rich_required && !is_rich_kind(record->kind)) {
        return fail(kRichDropNotRetainedText);
    }
    return std::move(*record);
}

// The pictures a favorite made of the record refers to.
Expected<std::vector<std::string>, std::string> favorite_image_paths(const ClipRecord& record) {
    if (record.kind == ClipKind::QQRichTextItem) {
        if (!record.qq_rich_text || record.qq_rich_text->empty()) {
            return std::vector<std::string>{};
        }
        const std::string& rich = *record.qq_rich_text;
        const ImRichFamily family = im_rich_source_family(record.source_process_name, rich);
        return distinct_image_segment_paths(rich_edit_segments(rich, family));
    }
    if (record.kind == ClipKind::ImageClipItem) {
        if (!record.image_path || is_blank(*record.image_path)) {
            return fail(kImportedImagePathMissingText);
        }
        return std::vector<std::string>{*record.image_path};
    }
    return std::vector<std::string>{};
}

// Every picture must be a file directly inside the image library, or the favorite would point
// at a copy another program may delete.
Expected<void, std::string> require_retained_images(std::span<const std::string> paths,
                                                    const std::filesystem::path& images) {
    const std::string library = path_utf8_text(images);
    for (const std::string& path : paths) {
        const auto file = file_system_path(path);
        std::error_code error;
        const bool retained = file && std::filesystem::is_regular_file(*file, error) &&
                              equals_ascii_ci(path_utf8_text(file->parent_path()), library);
        if (!retained) {
            return std::unexpected(std::string(kDroppedImageNotRetainedText) + path);
        }
    }
    return {};
}

Expected<NativeDropImport, std::string> store_history_drop(const HostCore& host,
                                                           ClipRecord record) {
    std::vector<ClipRecord> records;
    records.push_back(std::move(record));
    auto created = insert_new_clip_records(host, std::move(records));
    if (!created) {
        return std::unexpected(display_operation_error(created.error()));
    }
    host.state->lock()->retention_cleanup_due = true;
    wake_maintenance(host);
    end_sequential_paste_for_new_item(host);
    NativeDropImport imported;
    imported.count = created->size();
    imported.ids = std::move(*created);
    return imported;
}

Expected<NativeDropImport, std::string> store_favorite_drop(const HostCore& host, ClipRecord record,
                                                            const DropRoute& route) {
    persist_im_rich_images(record, host.layout->images);
    QM_ASSIGN_OR_RETURN(const std::vector<std::string> images, favorite_image_paths(record));
    QM_TRY(require_retained_images(images, host.layout->images));

    FavorRecord favorite = new_favorite_from_clip(record, route.target_folder);
    if (record.kind == ClipKind::ActionClipItem && record.body_text) {
        if (std::string title = extract_action_title(*record.body_text); !title.empty()) {
            favorite.name = std::move(title);
        }
    }
    const std::int32_t index = read_request_insert_position(
        read_insert_index(favorites_context(host), Json::object()), -1);
    if (auto added = add_favor_records(favorites_context(host), std::span(&favorite, 1), index);
        !added) {
        return std::unexpected(display_operation_error(added.error()));
    }
    if (route.kind == DropRouteKind::Panel) {
        post_surface_request(host,
                             SurfaceRequest{.kind = kind_byte(SurfaceRequestKind::PanelRefresh),
                                            .name = "The panel's refresh after a drop"});
    }
    return NativeDropImport{.ids = {favorite.id}, .count = 1};
}

}  // namespace

std::optional<DropRouteKind> drop_route_kind(std::string_view surface) {
    if (surface == "clipboard" || surface == "history") {
        return DropRouteKind::History;
    }
    if (surface == "favorites" || surface == "favor") {
        return DropRouteKind::Favorites;
    }
    if (surface == "panel") {
        return DropRouteKind::Panel;
    }
    return std::nullopt;
}

Expected<void, std::string> check_drag_request_current(const HostCore& host, const HostState& state,
                                                       DropRouteKind kind, WindowHandle window) {
    const InputRoutingState& routing = state.input_routing;
    bool current = window != 0 && state.history_window_active;
    if (current && kind == DropRouteKind::Panel) {
        const auto panel = host.panel->lock();
        current = window == state.panel_window && state.surface_bookkeeping.panel_window_open &&
                  panel->window_visible && !panel->spa_overlay_open &&
                  routing.route_owner_surface != kPanelWindowName;
    } else if (current) {
        current = window == state.history_window && state.history_surface_live &&
                  routing.history_window_visible && !routing.clipboard_collapsed &&
                  !routing.clipboard_spa_modal_open && !routing.clipboard_spa_overlay_open &&
                  routing.route_owner_surface != kHistoryWindowName;
    }
    if (!current) {
        return fail(kRetiredPageText);
    }
    return {};
}

SurfaceSessionValues surface_session_values(const HostState& state, DropRouteKind kind) {
    const SurfaceGeneration& generation = kind == DropRouteKind::Panel
                                              ? state.surface_bookkeeping.panel_generation
                                              : state.surface_bookkeeping.clipboard_generation;
    return {generation.surface_gen, generation.routed_gen};
}

Expected<std::uint64_t, std::string> begin_incoming_native_drop(const HostCore& host,
                                                                std::string_view surface,
                                                                WindowHandle window) {
    const std::optional<DropRouteKind> kind = drop_route_kind(surface);
    if (!kind) {
        return fail(kUnsupportedDropSourceText);
    }
    auto state = host.state->lock();
    QM_TRY(check_drag_request_current(host, *state, *kind, window));
    InputRoutingState& routing = state->input_routing;
    if (routing.incoming_drag_sequence == UINT64_MAX) {
        return fail(kIncomingSequenceExhaustedText);
    }
    const std::uint64_t sequence = ++routing.incoming_drag_sequence;
    routing.native_drop_route = std::string(window_name(*kind));
    routing.native_drop_sequence = sequence;
    // The panel's routed keys were meant for its page before the drag. The history window's are
    // left alone: its page is keyed by its request counters, so raising them here would re-key
    // the page under the drag and make the window refuse the drop it has just entered.
    if (*kind == DropRouteKind::Panel) {
        discard_panel_surface_requests(*state);
    }
    return sequence;
}

bool end_incoming_native_drop(const HostCore& host, std::uint64_t sequence) {
    auto state = host.state->lock();
    InputRoutingState& routing = state->input_routing;
    if (routing.native_drop_route.empty() || routing.native_drop_sequence != sequence) {
        return false;
    }
    routing.native_drop_route.clear();
    routing.native_drop_sequence = 0;
    return true;
}

std::optional<IncomingDropRecord> incoming_native_drop(const HostCore& host) {
    const auto state = host.state->lock();
    const InputRoutingState& routing = state->input_routing;
    if (routing.native_drop_route.empty()) {
        return std::nullopt;
    }
    return IncomingDropRecord{routing.native_drop_route, routing.native_drop_sequence};
}

bool is_native_drop_request_current(const HostCore& host, const DropRoute& route) {
    if (!same_host(host, route) || !check_drop_snapshot_current(route)) {
        return false;
    }
    const auto state = host.state->lock();
    return check_drag_request_current(host, *state, route.kind, route.window).has_value() &&
           surface_session_values(*state, route.kind) == route.session;
}

Expected<NativeDropImport, std::string> import_native_drop(const HostCore& host,
                                                           const ClipboardSnapshot& snapshot,
                                                           const DropRoute& route) {
    if (!same_host(host, route)) {
        return fail(kRetiredPageText);
    }
    // Claimed before any work and never given back, so a failed import is not repeated.
    if (!route.accepted || route.accepted->exchange(true)) {
        return fail(kDropAlreadyAcceptedText);
    }
    CaptureContext context{.image_folder = host.layout->image_temp,
                           .source_process = drop_source_process(host, route.source_window),
                           .ignore_white_space = false,
                           .record_steps = true,
                           .text_expression = {},
                           .services = *host.services->capture_services};
    if (snapshot.excluded) {
        return fail(kExcludedDropText);
    }
    QM_ASSIGN_OR_RETURN(ClipRecord record, build_drop_record(snapshot, context));
    if (route.kind == DropRouteKind::History) {
        return store_history_drop(host, std::move(record));
    }
    return store_favorite_drop(host, std::move(record), route);
}

}  // namespace qm
