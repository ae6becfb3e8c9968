#include "bridge/method_table.h"

#include <algorithm>
#include <array>
#include <functional>

#include "bridge/clip_item_methods.h"
#include "bridge/cloud_sync_methods.h"
#include "bridge/copy_methods.h"
#include "bridge/history_shape_methods.h"
#include "bridge/host_ping.h"
#include "bridge/lan_attachment_methods.h"
#include "bridge/launcher_metadata_methods.h"
#include "bridge/launcher_steps_methods.h"
#include "bridge/paste_methods.h"
#include "bridge/shell_methods.h"
#include "core/config/forms/settings_catalog.h"
#include "core/config/service/clip_config_service.h"
#include "core/config/service/settings_form_service.h"
#include "core/favorites/panel/service/favorite_panel.h"
#include "core/favorites/panel/service/favorite_panel_pages.h"
#include "core/favorites/panel/service/items/panel_items.h"
#include "core/favorites/service/collect_drafts.h"
#include "core/favorites/service/favorite_adding.h"
#include "core/favorites/service/favorite_clipboard_adding.h"
#include "core/favorites/service/favorite_copy_paste.h"
#include "core/favorites/service/favorite_item_methods.h"
#include "core/favorites/service/favorite_item_update.h"
#include "core/favorites/service/favorite_tree.h"
#include "core/history/service/clip_text_items.h"
#include "core/history/service/history_clear.h"
#include "core/history/service/history_item_removal.h"
#include "core/history/service/history_search.h"
#include "core/history/service/item_detail.h"
#include "core/history/service/item_patch.h"
#include "core/history/service/sequential_paste.h"
#include "core/history/service/source_processes.h"
#include "core/history/service/split_distinct.h"
#include "core/host/host_handle.h"
#include "core/host/host_services.h"
#include "core/host/process_mode.h"
#include "core/host/service/cloud_sync.h"
#include "core/lan/pairing/pair_with_peer.h"
#include "core/lan/service/lan_message_lists.h"
#include "core/lan/service/lan_message_methods.h"
#include "core/lan/service/lan_presence.h"
#include "core/lan/service/lan_sending.h"
#include "core/lan/service/lan_settings_methods.h"
#include "core/lan/service/mobile_sync_invitation.h"
#include "core/lan/service/mobile_sync_status.h"
#include "core/launcher/cloud/service/launcher_cloud_state.h"
#include "core/search/service/process_filter_presets.h"
#include "core/shell/service/pickers.h"
#include "core/text_actions/service/text_action_methods.h"
#include "core/util/json_params.h"

namespace qm {
namespace {

// The calling shapes of the table. An operation may answer a plain value or an expected one.

// The operation gets the request's params.
template <auto Operation>
HostOperationResult with_params(const HostCore& host, const Json& params) {
    return Operation(host, params);
}

// The operation gets the host only; the request's params are ignored.
template <auto Operation>
HostOperationResult host_only(const HostCore& host, const Json& /*params*/) {
    return Operation(host);
}

// The text form of an operation that gets the host only.
template <auto Operation>
OperationResult<void> host_only_text(const HostCore& host, const Json& /*params*/,
                                     std::string& out) {
    return Operation(host, out);
}

// An operation with a params argument that the method does not pass: it always sees null, so
// what a client sends cannot change its answer.
template <auto Operation>
HostOperationResult host_only_null_params(const HostCore& host, const Json& /*params*/) {
    return Operation(host, Json());
}

// The LAN's operations work on the LAN context the host's services hold, not on the host: with
// the request's params, or with the context only.
template <auto Operation>
HostOperationResult lan_with_params(const HostCore& host, const Json& params) {
    return Operation(*host.services->lan, params);
}

template <auto Operation>
HostOperationResult lan_only(const HostCore& host, const Json& /*params*/) {
    return Operation(*host.services->lan);
}

// The launcher link's operations work on its context, with the request's params or with the
// context only.
template <auto Operation>
HostOperationResult launcher_link_with_params(const HostCore& host, const Json& params) {
    return Operation(*host.services->launcher_link, params);
}

template <auto Operation>
HostOperationResult launcher_link_only(const HostCore& host, const Json& /*params*/) {
    return Operation(*host.services->launcher_link);
}

// The shell's operations work on the shell context the host's services hold, with the
// request's params; the opening ones also with the calling handle's opener.
template <auto Operation>
HostOperationResult shell_with_params(const HostCore& host, const Json& params) {
    return Operation(*host.services->shell, params);
}

template <auto Operation>
HostOperationResult shell_opener_with_params(const HostCore& host, const Json& params) {
    return Operation(*host.services->shell, host_opener(host), params);
}

// An operation that reads the request's params and nothing of the host.
template <auto Operation>
HostOperationResult params_only(const HostCore& /*host*/, const Json& params) {
    return Operation(params);
}

// The favorites' operations work on the favorites context the host's services hold: with the
// request's params, with the context only, or in the text form of the latter.
template <auto Operation>
HostOperationResult favorites_with_params(const HostCore& host, const Json& params) {
    return Operation(*host.services->favorites_context, params);
}

template <auto Operation>
HostOperationResult favorites_only(const HostCore& host, const Json& /*params*/) {
    return Operation(*host.services->favorites_context);
}

template <auto Operation>
OperationResult<void> favorites_only_text(const HostCore& host, const Json& /*params*/,
                                          std::string& out) {
    return Operation(*host.services->favorites_context, out);
}

// The clear operation with its fixed choice of sparing the pinned items; params not passed.
template <bool SparePinned>
HostOperationResult clear_history(const HostCore& host, const Json& /*params*/) {
    return start_clip_clear(host, SparePinned);
}

// The search tells absent params (null) from present ones by a null pointer.
HostOperationResult search_history(const HostCore& host, const Json& params) {
    return search_clip_items(host, params.is_null() ? nullptr : &params);
}

// The catalogue as the router's clients see it: the builder's pages plus the phone-sync entry.
// The settings window calls the builder itself and never sees that entry.
HostOperationResult settings_catalog_for_clients(const HostCore& /*host*/, const Json& /*params*/) {
    Json catalog = get_settings_catalog();
    if (const auto configs = catalog.find("configs");
        configs != catalog.end() && configs->is_array()) {
        configs->push_back(Json{{"id", kMobileSyncCatalogId}, {"label", kMobileSyncCatalogLabel}});
    }
    return catalog;
}

// Pairing works on the LAN context's state.
HostOperationResult pair_with_lan_peer(const HostCore& host, const Json& params) {
    return pair_lan_peer_operation(*host.services->lan->state, params);
}

// Phone sync: the status and the invitation as their JSON objects.
HostOperationResult mobile_sync_status(const HostCore& host, const Json& /*params*/) {
    return clipboard_sync_settings_json(get_mobile_sync_status(*host.services->lan));
}

HostOperationResult mobile_sync_invitation(const HostCore& host, const Json& /*params*/) {
    auto invitation = get_mobile_sync_invitation(*host.services->lan);
    if (!invitation) {
        return std::unexpected(std::move(invitation.error()));
    }
    return sync_invitation_json(*invitation);
}

HostOperationResult update_mobile_sync(const HostCore& host, const Json& params) {
    auto updated = update_mobile_sync_config(*host.services->lan, params);
    if (!updated) {
        return std::unexpected(std::move(updated.error()));
    }
    return clipboard_sync_settings_json(*updated);
}

// The router reads the device id itself: any JSON string, the empty one included.
HostOperationResult forget_mobile_sync(const HostCore& host, const Json& params) {
    const Json* device_id = json_member(params, "deviceId");
    if (device_id == nullptr || !device_id->is_string()) {
        return std::unexpected(
            OperationError::invalid_params(std::string(kSyncForgetDeviceIdRequired)));
    }
    if (auto forgotten = forget_mobile_sync_client(*host.services->lan,
                                                   device_id->get_ref<const std::string&>());
        !forgotten) {
        return std::unexpected(std::move(forgotten.error()));
    }
    return Json{{"ok", true}};
}

// Ordered by name (byte order) for the binary search; checked below at compile time.
constexpr std::array kMethods{
    HostMethod{"clip.config.get", host_only<&get_clip_config_request>},
    HostMethod{"clip.config.update", with_params<&update_clip_config_request>},
    HostMethod{"clip.fifo.arm", with_params<&arm_sequential_paste>},
    HostMethod{"clip.fifo.cancel", host_only<&cancel_sequential_paste_request>},
    HostMethod{"clip.fifo.preview", with_params<&preview_sequential_paste_items>},
    HostMethod{"clip.fifo.status", host_only<&get_sequential_paste_status>},
    HostMethod{"clip.filterView.get", host_only_null_params<&get_filter_view>},
    HostMethod{"clip.filters.get", host_only<&get_clip_filters>},
    HostMethod{"clip.items.addText", with_params<&add_clip_text_items>},
    HostMethod{"clip.items.clear.all", clear_history<false>},
    HostMethod{"clip.items.clear.cancel", with_params<&cancel_clip_clear>},
    HostMethod{"clip.items.clear.nonTop", clear_history<true>},
    HostMethod{"clip.items.clear.pending.get", host_only<&get_pending_clear_status>},
    HostMethod{"clip.items.copy", with_params<&copy_clip_items>},
    HostMethod{"clip.items.copyGif", with_params<&copy_clip_item_as_gif>},
    HostMethod{"clip.items.delete", with_params<&delete_clip_item>},
    HostMethod{"clip.items.detail.get", with_params<&get_clip_item_detail>},
    HostMethod{"clip.items.distinct", with_params<&remove_duplicate_clip_items>},
    HostMethod{"clip.items.favorite", favorites_with_params<&add_clip_to_favorites>},
    HostMethod{"clip.items.files.list", with_params<&list_clip_item_files>},
    HostMethod{"clip.items.getByIds", with_params<&get_clip_items_by_ids>},
    HostMethod{"clip.items.openPath", with_params<&open_clip_item_path>},
    HostMethod{"clip.items.paste", with_params<&paste_clip_item>},
    HostMethod{"clip.items.paste.batch", with_params<&paste_clip_items_batch>},
    HostMethod{"clip.items.paste.plainText", with_params<&paste_clip_items_plain_text>},
    HostMethod{"clip.items.paste.standardText", with_params<&paste_clip_items_plain_text>},
    HostMethod{"clip.items.patch", with_params<&patch_clip_item>},
    HostMethod{"clip.items.pin.toggle", with_params<&toggle_clip_pin>},
    HostMethod{"clip.items.pinOverlay", with_params<&pin_clip_items_overlay>},
    HostMethod{"clip.items.reveal", with_params<&reveal_clip_item>},
    HostMethod{"clip.items.search", search_history},
    HostMethod{"clip.items.splitFiles", with_params<&split_clip_item_files>},
    HostMethod{"clip.items.splitLines", with_params<&split_clip_item_lines>},
    HostMethod{"clip.pathExistence.get", params_only<&get_path_existence>},
    HostMethod{"clip.pinOverlay.status.get", host_only<&get_pin_overlay_status>},
    HostMethod{"clip.processFilterPresets.get", host_only_null_params<&get_process_filter_presets>},
    HostMethod{"clip.processFilterPresets.import",
               with_params<&import_legacy_process_filter_presets>},
    HostMethod{"clip.processFilterPresets.save", with_params<&save_process_filter_presets>},
    HostMethod{"clip.shell.openPath", shell_opener_with_params<&open_shell_path>},
    HostMethod{"clip.shell.openUri", shell_opener_with_params<&open_shell_uri>},
    HostMethod{"clip.shell.revealPath", shell_opener_with_params<&reveal_shell_path>},
    HostMethod{"clip.sourceProcesses.list", host_only_null_params<&list_clip_source_processes>},
    HostMethod{"clip.ui.pickDirectories", shell_with_params<&pick_directories>},
    HostMethod{"clip.ui.pickFiles", shell_with_params<&pick_files>},
    HostMethod{"clip.ui.pickFolder", shell_with_params<&pick_folder>},
    HostMethod{"clip.webSession.create", host_only<&create_web_session>},
    HostMethod{"clip.webSession.delete", with_params<&delete_web_session_request>},
    HostMethod{"clip.window.hide", host_only<&hide_history_window>},
    HostMethod{"favor.addText", with_params<&add_clip_text_items>},
    HostMethod{"favor.batchDelete", favorites_with_params<&batch_delete_favor_items>},
    HostMethod{"favor.clipboardPasteOptions.get", favorites_only<&get_clipboard_paste_options>},
    HostMethod{"favor.cloudSync.cleanup", host_only<&refuse_cloud_sync_action>},
    HostMethod{"favor.cloudSync.logs.get", with_params<&get_cloud_sync_logs>},
    HostMethod{"favor.cloudSync.progress.get", host_only<&get_cloud_sync_progress>},
    HostMethod{"favor.cloudSync.purge", host_only<&refuse_cloud_sync_action>},
    HostMethod{"favor.cloudSync.run", host_only<&refuse_cloud_sync_action>},
    HostMethod{"favor.cloudSync.status.get", launcher_link_only<&get_cloud_sync_status>},
    HostMethod{"favor.collectDraft.commit", favorites_with_params<&commit_collect_draft>},
    HostMethod{"favor.collectDraft.discard", favorites_with_params<&discard_collect_draft>},
    HostMethod{"favor.collectDraft.get", favorites_with_params<&get_collect_draft>},
    HostMethod{"favor.folder.create", favorites_with_params<&create_favor_folder>},
    HostMethod{"favor.fromClipboard.add", favorites_with_params<&add_favor_from_current_clipboard>},
    HostMethod{"favor.item.copy", with_params<&copy_favor_item>},
    HostMethod{"favor.item.delete", favorites_with_params<&delete_favor_item>},
    HostMethod{"favor.item.get", favorites_with_params<&get_favor_item>},
    HostMethod{"favor.item.getByIds", favorites_with_params<&get_favor_items_by_ids>},
    HostMethod{"favor.item.paste", with_params<&paste_favor_item>},
    HostMethod{"favor.item.update", favorites_with_params<&update_favor_item>},
    HostMethod{"favor.link.add", favorites_with_params<&add_favor_browser_link>},
    HostMethod{"favor.paths.add", favorites_with_params<&add_favor_paths>},
    HostMethod{"favor.search", favorites_with_params<&search_favor_items>},
    HostMethod{"favor.textItems.add", favorites_with_params<&add_favor_text_items>},
    HostMethod{"favor.tree.get", favorites_only<&get_favor_tree>,
               favorites_only_text<&write_favor_tree>},
    HostMethod{"host.ping", host_only<&ping_host>},
    HostMethod{"lan.attachment.open", with_params<&open_lan_attachment>},
    HostMethod{"lan.attachment.reveal", with_params<&reveal_lan_attachment>},
    HostMethod{"lan.clipItems.send", lan_with_params<&send_clip_items_over_lan>},
    HostMethod{"lan.config.update", lan_with_params<&update_lan_config>},
    HostMethod{"lan.conversation.read", lan_with_params<&mark_lan_conversation_read>},
    HostMethod{"lan.conversations.list", lan_only<&list_lan_conversations>},
    HostMethod{"lan.message.cancel", lan_with_params<&cancel_lan_message>},
    HostMethod{"lan.message.retry", lan_with_params<&retry_lan_message>},
    HostMethod{"lan.message.send", lan_with_params<&send_lan_message>},
    HostMethod{"lan.messages.list", lan_with_params<&list_lan_messages>},
    HostMethod{"lan.pairingCode.refresh", lan_only<&refresh_lan_pairing_code>},
    HostMethod{"lan.peer.forget", lan_with_params<&forget_lan_peer>},
    HostMethod{"lan.peer.pair", pair_with_lan_peer},
    HostMethod{"lan.peers.discover", lan_only<&discover_lan_peers>},
    HostMethod{"lan.peers.list", lan_only<&list_lan_peers>},
    HostMethod{"lan.status.get", lan_only<&get_lan_status>},
    HostMethod{"mobileSync.client.forget", forget_mobile_sync},
    HostMethod{"mobileSync.config.update", update_mobile_sync},
    HostMethod{"mobileSync.invitation.get", mobile_sync_invitation},
    HostMethod{"mobileSync.status.get", mobile_sync_status},
    HostMethod{"panel.catalog.get", favorites_only<&get_panel_catalog>},
    HostMethod{"panel.contextMenu", favorites_with_params<&acknowledge_panel_context_menu>},
    HostMethod{"panel.item.invoke", with_params<&invoke_panel_item>},
    HostMethod{"panel.layout.get", favorites_only<&get_panel_layout>},
    HostMethod{"panel.move", favorites_with_params<&move_favor_item>},
    HostMethod{"panel.page.get", favorites_with_params<&get_panel_page>},
    HostMethod{"panel.reorder", favorites_with_params<&reorder_panel_children>},
    HostMethod{"panel.show", with_params<&show_favor_panel>},
    HostMethod{"settings.catalog.get", settings_catalog_for_clients},
    HostMethod{"settings.form.get", with_params<&get_settings_form>},
    HostMethod{"settings.form.update", with_params<&update_settings_form>},
    HostMethod{"settings.processOptions.search", with_params<&search_process_options>},
    HostMethod{"textAction.item.delete", with_params<&delete_host_text_action>},
    HostMethod{"textAction.item.upsert", with_params<&upsert_host_text_action>},
    HostMethod{"textAction.list.get", host_only<&get_text_actions_catalog>},
    HostMethod{"ulvoran.action.metadata.batch.get",
               launcher_link_with_params<&get_action_metadata_batch>},
    HostMethod{"ulvoran.steps.presentation.get",
               launcher_link_with_params<&get_launcher_steps_presentation>},
    HostMethod{"ulvoran.steps.summary.get", launcher_link_with_params<&get_launcher_steps_summary>},
};

static_assert(std::ranges::adjacent_find(kMethods, std::ranges::greater_equal{},
                                         &HostMethod::name) == kMethods.end(),
              "method names must be unique and in byte order");

}  // namespace

const HostMethod* find_host_method(std::string_view name) {
    const auto found = std::ranges::lower_bound(kMethods, name, {}, &HostMethod::name);
    return found != kMethods.end() && found->name == name ? &*found : nullptr;
}

Expected<Json, std::string> call_host_method(const HostCore& host, std::string_view name,
                                             const Json& params) {
    const HostMethod* method = find_host_method(name);
    if (method == nullptr)
        return std::unexpected("Unknown method: " + std::string(name));
    auto result = method->operation(host, params);
    if (!result)
        return std::unexpected(std::move(result.error().message));
    return std::move(*result);
}

std::span<const HostMethod> host_methods() {
    return kMethods;
}

}  // namespace qm
