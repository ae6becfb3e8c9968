#include "core/favorites/panel/service/items/panel_favorites.h"

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "core/clipboard/write/item_payloads.h"
#include "core/clipboard/write/service/host_clipboard_writer.h"
#include "core/favorites/conversions/favorite_clip_items.h"
#include "core/favorites/panel/service/favor_panel_page.h"
#include "core/favorites/service/favorite_menu_node_actions.h"
#include "core/history/items/item_requests.h"
#include "core/host/host_core.h"
#include "core/host/host_favorites_context.h"
#include "core/input/service/paste_target_service.h"
#include "core/model/favor_record.h"
#include "core/model/tables/favor_table.h"
#include "core/shell/service/open_in_window.h"
#include "core/surface/service/surface_paste.h"
#include "core/util/text.h"

namespace qm {

namespace {

constexpr std::string_view kCopy = "Copy";
constexpr std::string_view kItemNotFound = "Item not found.";

Json executed_reply() {
    Json reply = Json::object();
    reply["action"] = "executed";
    reply["navigateFolderId"] = nullptr;
    return reply;
}

Json ok_reply() {
    return Json{{"ok", true}};
}

// The favorite, read under the store's lock; the error as the caller words it.
Result<FavorRecord> read_favorite(const SharedStore& store, std::string_view id) {
    if (!store) {
        return std::unexpected(CoreError::not_found(std::string(id)));
    }
    return select_favor_item_by_id(*store->lock(), id);
}

// A favorite as the clip a copy or paste uses; "Item not found." for what cannot be either.
Expected<ClipRecord, std::string> favorite_clip(const FavorRecord& favorite) {
    Expected<ClipRecord, std::string> clip = favorite_as_clip_item(favorite);
    if (!clip) {
        return std::unexpected(std::string(kItemNotFound));
    }
    return clip;
}

// The path a file favorite opens: its first path that is not blank, else its body text, both
// trimmed.
std::optional<std::string> file_to_open(const FavorRecord& favorite) {
    for (const std::string& path : favorite.file_paths) {
        const std::string_view trimmed = trim_unicode(path);
        if (!trimmed.empty()) {
            return std::string(trimmed);
        }
    }
    if (favorite.body_text) {
        const std::string_view trimmed = trim_unicode(*favorite.body_text);
        if (!trimmed.empty()) {
            return std::string(trimmed);
        }
    }
    return std::nullopt;
}

Expected<void, std::string> open_for_panel(const HostCore& host, const PanelInputSession& session,
                                           std::string_view target) {
    QM_TRY(check_panel_input_session(host, session));
    return open_external_target(*host.services->shell, host_opener(host), target);
}

// The favorite pasted as a clip into the session's target; `foreground` is the window the
// request read last.
Expected<void, std::string> paste_favorite(const HostCore& host, const FavorRecord& favorite,
                                           const PasteOptions& options,
                                           const PanelInputSession& session,
                                           WindowHandle foreground) {
    QM_TRY(check_panel_paste_target(session, foreground));
    QM_ASSIGN_OR_RETURN(const ClipRecord clip, favorite_clip(favorite));
    return paste_item_with_panel_session(host, clip, options, session);
}

// The options and the two click actions, copied under the host lock.
struct PanelClickSettings {
    PasteOptions options;
    std::string folder_action;
    std::string file_action;
};

PanelClickSettings read_click_settings(const HostCore& host) {
    PanelClickSettings settings{.options = read_host_paste_options(host)};
    const auto state = host.state->lock();
    settings.folder_action = state->global_config.panel.folder_default_click_action;
    settings.file_action = state->global_config.panel.file_default_click_action;
    return settings;
}

// The copy and paste menu entries' steps 2 to 5: the id, the options, the favorite and its clip.
struct MenuItem {
    PasteOptions options;
    ClipRecord clip;
};

Expected<MenuItem, std::string> read_menu_item(const HostCore& host, const Json& request) {
    OperationResult<std::string> id = require_item_id(request);
    if (!id) {
        return std::unexpected(std::move(id.error().message));
    }
    MenuItem item{.options = read_host_paste_options(host)};
    Result<FavorRecord> favorite = read_favorite(host.store, *id);
    if (!favorite) {
        return std::unexpected(describe_item_error(favorite.error()).message);
    }
    QM_ASSIGN_OR_RETURN(item.clip, favorite_clip(*favorite));
    return item;
}

// Writes the payload with `check` as its write check; the cell receives the write's sequence
// number. The caller holds the clipboard write lock.
Expected<void, std::string> write_panel_payload(
    const HostCore& host, const ClipboardWriter& writer, EncodedClipboardPayload payload,
    const SurfaceGuard& check, const std::shared_ptr<ClipboardSequenceCell>& cell) {
    const OneShotOperation write = [&]() -> Expected<void, std::string> {
        ClipboardWriteJob job;
        job.payload = std::move(payload);
        job.write_check = check;
        job.written_sequence = cell;
        return dispatch_clipboard_write(writer, std::move(job));
    };
    return run_clipboard_write_operation(host, write);
}

}  // namespace

Expected<void, std::string> copy_item_with_panel_session(const HostCore& host,
                                                         const ClipRecord& item,
                                                         const PasteOptions& options,
                                                         const PanelInputSession& session) {
    const SurfaceGuard guard = panel_session_guard(host, session);
    std::lock_guard write_lock(clipboard_write_lock(host));
    QM_TRY(run_surface_guard(guard));
    const ClipboardWriter writer = host_clipboard_writer(host);
    QM_ASSIGN_OR_RETURN(EncodedClipboardPayload payload,
                        build_host_item_payload(host, item, options));
    // The guard runs again right before the clipboard is emptied: a session that ended
    // meanwhile leaves the clipboard untouched.
    return write_panel_payload(host, writer, std::move(payload), guard,
                               std::make_shared<ClipboardSequenceCell>());
}

Expected<void, std::string> paste_item_with_panel_session(const HostCore& host,
                                                          const ClipRecord& item,
                                                          const PasteOptions& options,
                                                          const PanelInputSession& session) {
    if (!session.target) {
        return std::unexpected(std::string(kNoInputTargetText));
    }
    const InputTarget target = *session.target;
    const SurfaceGuard guard = panel_paste_guard(host, session);
    QM_TRY(run_surface_guard(guard));
    const OneShotOperation activate = [&]() -> Expected<void, std::string> {
        QM_TRY(run_surface_guard(guard));
        return activate_input_target(host_input_desktop(host).target, target);
    };
    QM_TRY(run_input_operation(host, activate));
    QM_TRY(run_surface_guard(guard));
    return write_and_paste_into_target(
        host, [&] { return build_host_item_payload(host, item, options); }, options, target, guard);
}

Expected<Json, std::string> invoke_favorite_for_surface(const HostCore& host, const Json& request,
                                                        const PanelInputSession& session) {
    QM_TRY(check_panel_input_session(host, session));
    QM_ASSIGN_OR_RETURN(const std::string favor_id,
                        require_non_empty_string_member(request, "favorId"));
    (void)favor_id;  // the panel's own favorite; the clicked item decides what happens
    QM_ASSIGN_OR_RETURN(const std::string item_id,
                        require_non_empty_string_member(request, "itemId"));
    const PanelClickSettings settings = read_click_settings(host);

    Result<FavorRecord> read = read_favorite(host.store, item_id);
    if (!read) {
        return std::unexpected(describe_panel_item_error(read.error()).message);
    }
    const FavorRecord& favorite = *read;

    const WindowHandle foreground = panel_foreground_window(host);
    QM_TRY(check_panel_input_session(host, session));

    const std::string_view action =
        normalize_item_action(favorite.is_folder ? settings.folder_action : settings.file_action);
    if (action == kCopy) {
        QM_ASSIGN_OR_RETURN(const ClipRecord clip, favorite_clip(favorite));
        QM_TRY(copy_item_with_panel_session(host, clip, settings.options, session));
        return executed_reply();
    }
    if (favorite.is_folder) {
        Json reply = Json::object();
        reply["action"] = "navigate";
        reply["navigateFolderId"] = favorite.id;
        return reply;
    }
    if (is_paste_click_action(settings.file_action)) {
        QM_TRY(paste_favorite(host, favorite, settings.options, session, foreground));
        return executed_reply();
    }
    switch (favorite.kind) {
        case ClipKind::FileClipItem: {
            const std::optional<std::string> path = file_to_open(favorite);
            if (!path) {
                return std::unexpected(no_favorite_files_text());
            }
            QM_TRY(open_for_panel(host, session, *path));
            return executed_reply();
        }
        case ClipKind::LinkClipItem:
            QM_TRY(open_for_panel(host, session,
                                  favorite.body_text ? trim_unicode(*favorite.body_text) : ""));
            return executed_reply();
        case ClipKind::StepClipItem:
        case ClipKind::ActionClipItem:
            QM_TRY(paste_favorite(host, favorite, settings.options, session, foreground));
            return executed_reply();
        case ClipKind::FavoriteClipItem:
            open_favor_panel_page(host, item_id);
            return executed_reply();
        default:
            QM_TRY(paste_favorite(host, favorite, settings.options, session, foreground));
            record_favor_item_usage(favorites_context(host), item_id);
            return executed_reply();
    }
}

Expected<Json, std::string> copy_favor_item_for_menu(const HostCore& host, const Json& request,
                                                     const PanelInputSession& session) {
    QM_TRY(check_panel_input_session(host, session));
    QM_ASSIGN_OR_RETURN(const MenuItem item, read_menu_item(host, request));
    QM_TRY(check_panel_input_session(host, session));
    QM_TRY(copy_item_with_panel_session(host, item.clip, item.options, session));
    return ok_reply();
}

Expected<Json, std::string> paste_favor_item_for_menu(const HostCore& host, const Json& request,
                                                      const PanelInputSession& session) {
    const auto check = [&]() -> Expected<void, std::string> {
        const WindowHandle foreground = panel_foreground_window(host);
        QM_TRY(check_panel_input_session(host, session));
        return check_panel_paste_target(session, foreground);
    };
    QM_TRY(check());
    QM_ASSIGN_OR_RETURN(const MenuItem item, read_menu_item(host, request));
    QM_TRY(check());
    QM_TRY(paste_item_with_panel_session(host, item.clip, item.options, session));
    return ok_reply();
}

}  // namespace qm
