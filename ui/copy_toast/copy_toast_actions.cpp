#include "ui/copy_toast/copy_toast_actions.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <utility>

#include "core/commands/copy_toast_requests.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/shell/icons/file_icons.h"
#include "core/surface/service/pin/pin_tools.h"
#include "ui/content/icon_sources.h"
#include "ui/context_menu/context_menu_popup.h"
#include "ui/context_menu/menu_route_lease.h"
#include "ui/copy_toast/copy_toast_card.h"
#include "ui/copy_toast/copy_toast_tasks.h"
#include "ui/native/native_tasks.h"
#include "uikit/native_window.h"
#include "uikit/platform_queries.h"

namespace qm {
namespace {

using Clock = std::chrono::steady_clock;

std::optional<std::string_view> action_text_member(const Json& object, std::string_view key) {
    if (!object.is_object())
        return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return std::string_view(found->get_ref<const std::string&>());
}

ToastCard* find_live_card(CopyToastOverlay& overlay, std::uint64_t card_id) {
    for (ToastCard& card : overlay.cards) {
        if (card.id == card_id && card.alive && card.alive->load() && !card.leaving())
            return &card;
    }
    return nullptr;
}

// Whether the host's keyboard routing is still held by the lease.
bool route_owned_by(const CopyToastWindowHost& host, std::uint64_t lease) {
    return host.keyboard_route_held(lease);
}

// Whether the overlay's menu lease is still (lease, card) and that card lives.
bool menu_still_current(CopyToastOverlay& overlay, std::uint64_t lease, std::uint64_t card_id) {
    return overlay.menu_lease == ToastMenuLease{lease, card_id} &&
           find_live_card(overlay, card_id) != nullptr;
}

void choose_menu_entry(CopyToastOverlay& overlay, std::uint64_t lease, std::uint64_t card_id,
                       const std::string& action, uikit::Window& window,
                       uikit::Context<CopyToastOverlay>& cx) {
    if (!menu_still_current(overlay, lease, card_id) || !route_owned_by(*overlay.host, lease))
        return;
    overlay.menu_lease.reset();
    overlay.close_menu_window = nullptr;
    hide_context_menu_popup(overlay.menu_popup, cx.app());
    // The release re-arms the host's own hide deadline for the toast.
    const bool released = overlay.host->release_keyboard_route(lease);
    const Clock::time_point now = Clock::now();
    retime_toast_cards(overlay, now);
    report_toast_deadline(overlay, now);
    cx.notify();
    if (released)
        run_toast_card_action(overlay, card_id, action, window, cx);
}

// The menu, one turn of the UI loop after the press that asked for it.
void show_card_menu(CopyToastOverlay& overlay, std::uint64_t lease, std::uint64_t card_id,
                    ScreenPoint at, std::vector<ToastMenuEntry> entries, uikit::Window& window,
                    uikit::Context<CopyToastOverlay>& cx) {
    if (overlay.menu_lease != ToastMenuLease{lease, card_id} ||
        !route_owned_by(*overlay.host, lease))
        return;
    std::vector<ContextMenuLine> lines;
    lines.reserve(entries.size());
    for (ToastMenuEntry& entry : entries)
        lines.push_back(
            ContextMenuLine::action(std::move(entry.label), std::move(entry.action), false, false));
    ContextMenuPalette palette{overlay.appearance.typography.font_family,
                               overlay.appearance.themes.light, overlay.appearance.themes.dark};
    auto on_choose = [self = cx.weak_entity(), handle = window.handle(), card_id](
                         std::uint64_t route, std::string id, uikit::App& app) {
        (void)handle.update(app, [&](uikit::Window& w, uikit::App& a) {
            (void)self.update(a,
                              [&](CopyToastOverlay& view, uikit::Context<CopyToastOverlay>& vcx) {
                                  choose_menu_entry(view, route, card_id, id, w, vcx);
                              });
        });
    };
    auto opened = overlay.host->open_menu(overlay.menu_popup, overlay.window_handle, lease, at.x,
                                          at.y, std::move(lines), std::move(palette), overlay.dark,
                                          std::move(on_choose), cx.app());
    const Clock::time_point now = Clock::now();
    if (!opened) {
        if (menu_still_current(overlay, lease, card_id)) {
            release_toast_menu_lease(overlay, now);
            finish_card_action(overlay, card_id, std::move(opened.error()), now);
        }
        cx.notify();
        return;
    }
    keep_menu_route_inside(overlay, cx.app());
    // The lease's end (the tick, a card that left, the hide request) closes the menu too.
    overlay.close_menu_window = [slot = overlay.menu_popup, app = &cx.app()]() mutable {
        hide_context_menu_popup(slot, *app);
    };
    // The card or the lease may have gone while the popup opened.
    if (!menu_still_current(overlay, lease, card_id) || !route_owned_by(*overlay.host, lease)) {
        overlay.close_menu_window = nullptr;
        hide_context_menu_popup(overlay.menu_popup, cx.app());
        (void)overlay.host->release_keyboard_route(lease);
        if (overlay.menu_lease == ToastMenuLease{lease, card_id})
            overlay.menu_lease.reset();
        retime_toast_cards(overlay, now);
        report_toast_deadline(overlay, now);
    }
    cx.notify();
}

}  // namespace

std::string_view toast_quick_action_id(const RowAction& action) {
    if (action.kind == kRowActionPin)
        return kRowActionPin;
    if (action.kind == kRowActionSimulate)
        return kRowActionSimulate;
    if (action.kind == kRowActionOpen)
        return kRowActionOpen;
    return {};
}

std::string toast_quick_action_label(const RowAction& action) {
    if (action.kind == kRowActionPin) {
        const std::string_view tool =
            action.pin_provider == kSnipasteProvider ? "Snipaste" : "PixPin";
        return std::string(tool) + " " + std::string(process_ui_text("贴图", "Pin image"));
    }
    if (action.kind == kRowActionSimulate)
        return std::string(process_ui_text("模拟输入", "Simulate typing"));
    return std::string(process_ui_text("打开", "Open"));
}

std::vector<RowAction> toast_item_quick_actions(const ToastItemSummary& summary,
                                                std::optional<std::string_view> pin_provider) {
    std::vector<RowAction> actions;
    const QuickPasteRowFields row{summary.kind,  summary.display_text, summary.summary,
                                  summary.title, summary.file_paths,   summary.file_count};
    for (RowActionEntry& entry : resolve_overlay_row_actions(row, pin_provider))
        actions.push_back(std::move(entry.action));
    return actions;
}

std::vector<ToastMenuEntry> toast_card_menu_entries(std::string_view kind,
                                                    std::span<const RowAction> quick_actions) {
    std::vector<ToastMenuEntry> entries{
        {std::string(process_ui_text("粘贴", "Paste")), std::string(kToastPasteAction)},
        {std::string(process_ui_text("回车粘贴", "Paste and Enter")),
         std::string(kToastPasteEnterAction)},
        {std::string(process_ui_text("复制", "Copy")), std::string(kToastCopyOnlyAction)},
        {std::string(process_ui_text("编辑", "Edit")), std::string(kToastEditAction)},
        {std::string(process_ui_text("收藏", "Favorite")), std::string(kToastFavoriteAction)},
    };
    for (const RowAction& action : quick_actions) {
        const std::string_view id = toast_quick_action_id(action);
        if (!id.empty())
            entries.push_back({toast_quick_action_label(action), std::string(id)});
    }
    if (kind == "FileClipItem" || kind == "ImageClipItem")
        entries.push_back({std::string(process_ui_text("打开所在文件夹", "Open containing folder")),
                           std::string(kToastRevealFolderAction)});
    return entries;
}

Expected<Json, std::string> build_toast_action_request(std::string_view action,
                                                       std::string_view item_id,
                                                       std::span<const RowAction> quick_actions) {
    Json request = Json::object();
    request["action"] = std::string(action);
    request["id"] = std::string(item_id);
    if (action != kRowActionPin && action != kRowActionSimulate && action != kRowActionOpen)
        return request;
    for (const RowAction& quick : quick_actions) {
        if (toast_quick_action_id(quick) != action)
            continue;
        if (action == kRowActionPin) {
            request["provider"] = quick.pin_provider;
        } else if (action == kRowActionOpen) {
            request["targetKind"] = quick.open_target_kind;
            request["value"] = quick.open_target;
        }
        return request;
    }
    return std::unexpected(
        std::string(process_ui_text(kToastShortcutUnavailableZh, kToastShortcutUnavailableEn)));
}

bool toast_action_needs_target(std::string_view action) {
    return action == kToastPasteAction || action == kRowActionSimulate ||
           action == kToastPasteEnterAction;
}

CardQuickActions compute_card_quick_actions(const CopyToastWindowHost& host,
                                            const CardQuickActionsJob& job) {
    const auto both_live = [&] {
        return job.presentation && job.presentation->load() && job.alive && job.alive->load();
    };
    if (!both_live())
        return {};
    const PinTools tools = host.pin_tools();
    std::optional<std::string_view> provider;
    if (tools.snipaste)
        provider = kSnipasteProvider;
    else if (tools.pixpin)
        provider = kPixpinProvider;
    CardQuickActions result;
    result.actions = toast_item_quick_actions(read_toast_item_summary(job.clip_item), provider);
    const std::shared_ptr<const FileIconLoader> icons = host.file_icons();
    if (both_live() && job.content && icons)
        result.resources = resolve_icon_image_source(*icons, *job.content, job.color);
    return result;
}

void open_toast_card_menu(CopyToastOverlay& overlay, std::uint64_t card_id, uikit::Point pressed_at,
                          uikit::Window& window, uikit::Context<CopyToastOverlay>& cx) {
    ToastCard* card = find_live_card(overlay, card_id);
    if (!card || card->busy || !overlay.presentation || !overlay.presentation->load())
        return;
    if (toast_item_id(card->payload).empty())
        return;
    const Json* item = toast_clip_item(card->payload);
    const std::string kind(item ? action_text_member(*item, "kind").value_or("") : "");
    std::vector<ToastMenuEntry> entries = toast_card_menu_entries(kind, card->quick_actions);

    if (!owned_window_hwnd(window))
        return;
    const uikit::PhysicalBounds frame = window.native().physical_bounds();
    const float scale = window.scale_factor();
    const ScreenPoint cursor{frame.x + static_cast<std::int32_t>(std::lround(pressed_at.x * scale)),
                             frame.y + static_cast<std::int32_t>(std::lround(pressed_at.y * scale))};
    const Clock::time_point now = Clock::now();
    release_toast_menu_lease(overlay, now);
    uikit::App& app = cx.app();
    const std::uint64_t lease = take_input_route_lease(app);
    if (!overlay.host->take_keyboard_route(lease, kCopyToastRouteOwner))
        return;
    overlay.menu_lease = ToastMenuLease{lease, card_id};
    refresh_toast_timers(overlay, now);
    cx.notify();
    app.defer([self = cx.weak_entity(), handle = window.handle(), lease, card_id, at = cursor,
               entries = std::move(entries)](uikit::App& deferred) mutable {
        (void)handle.update(deferred, [&](uikit::Window& w, uikit::App& a) {
            (void)self.update(
                a, [&](CopyToastOverlay& view, uikit::Context<CopyToastOverlay>& vcx) {
                    show_card_menu(view, lease, card_id, at, std::move(entries), w, vcx);
                });
        });
    });
}

void run_toast_card_action(CopyToastOverlay& overlay, std::uint64_t card_id,
                           std::string_view action, uikit::Window&,
                           uikit::Context<CopyToastOverlay>& cx) {
    if (!overlay.presentation || !overlay.presentation->load())
        return;
    ToastCard* card = find_live_card(overlay, card_id);
    if (!card)
        return;
    const std::string item_id = toast_item_id(card->payload);
    if (item_id.empty())
        return;
    Clock::time_point now = Clock::now();

    if (action == kToastEditAction) {
        release_toast_menu_lease(overlay, now);
        const Json message{{"action", "openEdit"}, {"itemId", item_id}};
        const Json reply = overlay.host->message(message);
        const bool ok = reply.is_object() && reply.contains("ok") && reply["ok"] == Json(true);
        if (!ok) {
            std::string text(process_ui_text(kToastEditorFailedZh, kToastEditorFailedEn));
            if (const auto given = action_text_member(reply, "message"))
                text = std::string(*given);
            finish_card_action(overlay, card_id, std::move(text), Clock::now());
        }
        cx.notify();
        return;
    }

    Expected<Json, std::string> request =
        build_toast_action_request(action, item_id, card->quick_actions);
    if (!request) {
        finish_card_action(overlay, card_id, std::move(request.error()), now);
        cx.notify();
        return;
    }
    // The host brings the target to the front here; the card may change meanwhile, so it is
    // looked up again afterwards.
    const ToastCardRef ref = capture_toast_card(overlay, *card);
    auto claimed = overlay.host->begin_action(overlay.window_handle, ref.alive,
                                              toast_action_needs_target(action));
    now = Clock::now();
    card = find_current_toast_card(overlay, ref);
    if (!card) {
        cx.notify();
        return;
    }
    if (!claimed) {
        finish_card_action(overlay, card_id, std::move(claimed.error()), now);
        cx.notify();
        return;
    }
    card->busy = true;
    card->error_text.reset();
    ++overlay.revision;
    retime_toast_cards(overlay, now);
    report_toast_deadline(overlay, now);
    cx.notify();
    start_card_action_task(overlay, card_id, std::move(*request), std::move(*claimed), cx);
}

}  // namespace qm
