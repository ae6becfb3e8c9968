#include "core/surface/service/copy_toast/copy_toast_actions.h"
#include "core/config/ui_language/process_ui_language.h"

#include <array>
#include <filesystem>

#include "core/clipboard/rich_edit/record/im_rich_record_images.h"
#include "core/clipboard/write/service/host_clipboard_writer.h"
#include "core/history/items/item_requests.h"
#include "core/history/service/history_item_removal.h"
#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/host/process_mode.h"
#include "core/input/service/paste_target_service.h"
#include "core/model/favor_record.h"
#include "core/model/tables/clip_table.h"
#include "core/model/tables/favor_table.h"
#include "core/shell/open_paths/local_paths.h"
#include "core/shell/service/open_in_window.h"
#include "core/shell/service/reveal_paths.h"
#include "core/surface/copy_toast/copy_toast_context.h"
#include "core/surface/service/pin/pin_tools.h"
#include "core/surface/service/surface_paste.h"
#include "core/surface/service/surface_typing.h"
#include "core/surface/surface_guard.h"
#include "core/util/operation_error.h"
#include "core/util/text.h"
#include "platform/api/platform.h"

namespace qm {
namespace {

std::unexpected<std::string> fail(std::string_view text) {
    return std::unexpected(std::string(text));
}

Json reply(bool consumed) {
    return Json{{"ok", true}, {"consumed", consumed}};
}

// Writes the clip's payload under the clipboard write lock with the guard as its write check;
// the cell receives the write's sequence number.
Expected<void, std::string> write_item(const HostCore& host, const SurfaceGuard& guard,
                                       const ClipRecord& item, const PasteOptions& options,
                                       const std::shared_ptr<WrittenSequenceCell>& cell) {
    QM_TRY(run_surface_guard(guard));
    QM_ASSIGN_OR_RETURN(
        auto payload,
        build_item_clipboard_payload(item, options.text_options, host_item_payload_context(host)));
    return run_clipboard_write_operation(host, [&]() -> Expected<void, std::string> {
        return dispatch_clipboard_write(
            host_clipboard_writer(host),
            ClipboardWriteJob{
                .payload = std::move(payload), .write_check = guard, .written_sequence = cell});
    });
}

Expected<void, std::string> activate_toast_target(const HostCore& host, const SurfaceGuard& guard,
                                                  const InputTarget& target) {
    return run_input_operation(host, [&]() -> Expected<void, std::string> {
        QM_TRY(run_surface_guard(guard));
        return activate_input_target(host_input_desktop(host).target, target);
    });
}

Expected<void, std::string> paste_item_into_toast_target(const HostCore& host,
                                                         const SurfaceGuard& guard,
                                                         const ClipRecord& item,
                                                         const PasteOptions& options,
                                                         const InputTarget& target) {
    PasteWrite write = surface_paste_write(options, target, guard);
    write.payload = [&](bool) {
        return build_item_clipboard_payload(item, options.text_options,
                                            host_item_payload_context(host));
    };
    // The toast brought the target forward itself; the chord checks its focus.
    write.focus_check = PasteFocusCheck::ChordOnly;
    return host.services->clipboard_paste->write_then_paste(host, write);
}

Expected<void, std::string> press_enter_in_toast_target(const HostCore& host,
                                                        const SurfaceGuard& guard,
                                                        const InputTarget& target) {
    return run_input_operation(host, [&]() -> Expected<void, std::string> {
        return press_enter_after_toast_paste(host_input_desktop(host),
                                             InputJob{.guard = guard, .target = target});
    });
}

bool is_image_or_file(const ClipRecord& item) {
    return item.kind == ClipKind::ImageClipItem || item.kind == ClipKind::FileClipItem;
}

}  // namespace

Expected<void, std::string> check_copy_toast_target(const HostCore& host,
                                                    const CopyToastActionContext& context,
                                                    const CopyToastOperations& operations,
                                                    WindowHandle foreground, bool input) {
    if (context.host != static_cast<const void*>(host.state.get()) || !context.open ||
        !context.open->load()) {
        return fail(kCopyToastClosedText);
    }
    const auto session = context.session.lock();
    if (!session || !session->load()) {
        return fail(kCopyToastClosedText);
    }
    {
        // The HostState lock orders this read after every show and hide that finished.
        const auto state = host.state->lock();
        if (!copy_toast_visible(copy_toast_of(host))) {
            return fail(kCopyToastClosedText);
        }
    }
    if (!operations.runs_copy_toast_session(host, session.get())) {
        return fail(kCopyToastClosedText);
    }
    if (!input) {
        return {};
    }
    if (!context.target) {
        return fail(kNoPasteTargetText);
    }
    if (foreground != 0 && foreground != context.toast_window &&
        foreground != context.target->window && foreground != context.extra_window) {
        return fail(kPasteTargetChangedText);
    }
    return {};
}

std::string copy_toast_item_error(const CoreError& error) {
    if (error.kind == CoreErrorKind::NotFound)
        return process_ui_string("找不到该条目。", "Item not found.");
    return describe_item_error(error).message;
}

std::string item_reveal_path(const ClipRecord& item) {
    if (item.kind == ClipKind::FileClipItem && !item.file_paths.empty()) {
        return item.file_paths.front();
    }
    if (item.kind == ClipKind::ImageClipItem && item.image_path) {
        return *item.image_path;
    }
    return {};
}

bool item_lists_file_path(std::span<const std::string> paths, std::string_view path) {
    for (const std::string& entry : paths) {
        const std::string_view trimmed = trim_unicode(entry);
        if (!trimmed.empty() && trimmed.size() == path.size() && equals_ascii_ci(trimmed, path)) {
            return true;
        }
    }
    return false;
}

Expected<Json, std::string> run_copy_toast_action(const HostCore& host, const Json& request,
                                                  const CopyToastActionContext& context,
                                                  const CopyToastOperations& operations) {
    QM_ASSIGN_OR_RETURN(const std::string action,
                        require_non_empty_string_member(request, "action"));
    const bool input = action == "paste" || action == "simulate" || action == "paste-enter";
    QM_TRY(check_copy_toast_target(host, context, operations, read_host_foreground(host), input));
    QM_ASSIGN_OR_RETURN(const std::string id, require_non_empty_string_member(request, "id"));
    const std::shared_ptr<const DataLayout> layout = host.layout;
    const PasteOptions options = read_host_paste_options(host);
    auto loaded = [&] {
        auto store = host.store->lock();
        return select_clip_item_by_id(*store, id);
    }();
    if (!loaded) {
        return std::unexpected(copy_toast_item_error(loaded.error()));
    }
    const ClipRecord item = std::move(*loaded);
    QM_TRY(check_copy_toast_target(host, context, operations, read_host_foreground(host), input));

    const auto shared_context = std::make_shared<const CopyToastActionContext>(context);
    const SurfaceGuard guard = [host, shared_context, &operations, input]() {
        return check_copy_toast_target(host, *shared_context, operations,
                                       read_host_foreground(host), input);
    };

    if (action == "paste" || action == "paste-enter") {
        if (!context.target) {
            return fail(kNoPasteTargetText);
        }
        QM_TRY(activate_toast_target(host, guard, *context.target));
        QM_TRY(paste_item_into_toast_target(host, guard, item, options, *context.target));
        record_clip_item_usage(host, item.id);
        Json answer = reply(true);
        if (action == "paste-enter") {
            if (auto entered = press_enter_in_toast_target(host, guard, *context.target);
                !entered) {
                answer["warning"] = std::string(kCopyToastEnterFailedPrefix) + entered.error();
            }
        }
        return answer;
    }
    if (action == "simulate") {
        if (is_image_or_file(item)) {
            return fail(kCopyToastNoSimulateText);
        }
        const std::string text = clip_text_for_typing(item);
        if (text.empty()) {
            return fail(kNothingToTypeText);
        }
        if (!context.target) {
            return fail(kNoPasteTargetText);
        }
        QM_TRY(activate_toast_target(host, guard, *context.target));
        QM_TRY(run_input_operation(host, [&]() -> Expected<void, std::string> {
            return type_text_into_target(host, text, guard, *context.target);
        }));
        record_clip_item_usage(host, item.id);
        return reply(true);
    }
    if (action == "copy-only") {
        const std::lock_guard lock(clipboard_write_lock(host));
        QM_TRY(write_item(host, guard, item, options, std::make_shared<WrittenSequenceCell>()));
        return reply(false);
    }
    if (action == "open") {
        QM_ASSIGN_OR_RETURN(const std::string value,
                            require_non_empty_string_member(request, "value"));
        std::string checked;
        const auto kind = request.find("targetKind");
        if (kind != request.end() && kind->is_string() && kind->get<std::string>() == "uri") {
            QM_ASSIGN_OR_RETURN(checked, validate_uri(value));
        } else {
            QM_ASSIGN_OR_RETURN(checked, validate_local_path(value));
            if (is_image_or_file(item) && !item_lists_file_path(item.file_paths, value) &&
                !(item.image_path && *item.image_path == value)) {
                return fail(kCopyToastPathNotInItemText);
            }
        }
        QM_TRY(run_surface_guard(guard));
        QM_TRY(open_external_target(*host.services->shell, host_opener(host), checked));
        return reply(true);
    }
    if (action == "reveal-folder") {
        const std::filesystem::path path(item_reveal_path(item));
        const std::string folder = path.parent_path().string();
        if (folder.empty()) {
            return fail(kCopyToastNoFolderText);
        }
        QM_TRY(run_surface_guard(guard));
        QM_TRY(reveal_path_in_explorer(*host.services->shell, host_opener(host), folder));
        return reply(true);
    }
    if (action == "pin") {
        QM_ASSIGN_OR_RETURN(std::string provider,
                            require_non_empty_string_member(request, "provider"));
        provider = ascii_lower(provider);
        if (!pin_provider_running(detect_pin_providers(host), provider) ||
            !has_pinnable_content(item, *layout)) {
            return fail(kCopyToastPinUnavailableText);
        }
        QM_TRY(pin_item_through_clipboard(host, guard, item, options, provider));
        return reply(true);
    }
    if (action == "favorite") {
        QM_TRY(
            check_copy_toast_target(host, context, operations, read_host_foreground(host), false));
        ClipRecord copy = item;
        persist_im_rich_images(copy, layout->images);
        const FavorRecord favorite = new_favorite_from_clip(copy, std::nullopt);
        QM_TRY(run_surface_guard(guard));
        {
            auto store = host.store->lock();
            if (auto inserted = insert_favor_item_row(*store, favorite, -1); !inserted) {
                return std::unexpected(display_core_error(inserted.error()));
            }
        }
        const std::array<std::string, 1> ids{favorite.id};
        emit_favorites_changed(*host.state, ids);
        return reply(false);
    }
    return fail(kCopyToastUnknownActionText);
}

}  // namespace qm
