#include "ui/history/action_bodies.h"

#include <functional>
#include <utility>

#include "core/config/ui_language/unavailable.h"

namespace qm {
namespace {

Json ids_array(const std::vector<std::string>& ids) {
    Json array = Json::array();
    for (const std::string& id : ids)
        array.push_back(id);
    return array;
}

Json id_params(const std::string& id) {
    Json params = Json::object();
    params["id"] = id;
    return params;
}

// One host call per id in order; the first failure ends the run.
ActionResult per_item(const std::vector<std::string>& ids,
                      const std::function<ActionResult(const std::string&)>& call) {
    for (const std::string& id : ids) {
        ActionResult result = call_guarded([&] { return call(id); });
        if (!result)
            return result;
    }
    return Json{{"ok", true}};
}

// One core call for a selection, which never throws (call_guarded); none for no id, which
// succeeds as the calls one per id would.
ActionResult for_all(const HistoryItemOperations::IdsCall& call,
                     const std::vector<std::string>& ids) {
    if (ids.empty())
        return Json{{"ok", true}};
    return call_guarded([&] { return call(ids); });
}

}  // namespace

std::shared_ptr<const HistoryItemOperations> unavailable_history_item_operations() {
    const auto refuse = [](const auto&...) -> ActionResult {
        return std::unexpected(operation_unavailable_message("The history operation router"));
    };
    auto operations = std::make_shared<HistoryItemOperations>();
    operations->delete_items = refuse;
    operations->toggle_pins = refuse;
    operations->copy_items = refuse;
    operations->copy_as_gif = refuse;
    operations->pin_items = refuse;
    operations->paste_item = refuse;
    operations->paste_items = refuse;
    operations->reveal_item = refuse;
    operations->open_item_path = refuse;
    operations->open_path = refuse;
    operations->open_uri = refuse;
    return operations;
}

ActionResult delete_items_body(const ActionCalls& calls, const std::vector<std::string>& ids) {
    return for_all(calls.items->delete_items, ids);
}

ActionResult toggle_pins_body(const ActionCalls& calls, const std::vector<std::string>& ids) {
    return for_all(calls.items->toggle_pins, ids);
}

ActionResult favorite_items_body(const ActionCalls& calls, const std::vector<std::string>& ids) {
    return per_item(ids, [&](const std::string& id) { return calls.host->favorite_item(id); });
}

ActionResult delete_item_body(const ActionCalls& calls, const std::string& id) {
    return call_guarded([&] { return calls.host->delete_item(id); });
}

ActionResult toggle_pin_body(const ActionCalls& calls, const std::string& id) {
    return call_guarded([&] { return calls.host->toggle_pin(id); });
}

ActionResult favorite_item_body(const ActionCalls& calls, const std::string& id) {
    return call_guarded([&] { return calls.host->favorite_item(id); });
}

ActionResult split_lines_body(const ActionCalls& calls, const std::string& id) {
    return call_guarded([&] { return calls.host->split_lines(id); });
}

ActionResult split_files_body(const ActionCalls& calls, const std::string& id) {
    return call_guarded([&] { return calls.host->split_files(id); });
}

ActionResult remove_duplicates_body(const ActionCalls& calls) {
    return call_guarded([&] { return calls.host->remove_duplicates(); });
}

ActionResult show_favor_panel_body(const ActionCalls& calls, const std::string& favorite_id) {
    return call_guarded([&] { return calls.host->show_favor_panel(favorite_id); });
}

ActionResult copy_items_body(const ActionCalls& calls, const std::vector<std::string>& ids,
                             const ClipboardSessionSnapshot& session) {
    Json params = Json::object();
    params["ids"] = ids_array(ids);
    return calls.items->copy_items(params, session);
}

ActionResult copy_item_body(const ActionCalls& calls, const std::string& id,
                            const ClipboardSessionSnapshot& session) {
    return copy_items_body(calls, {id}, session);
}

ActionResult copy_as_gif_body(const ActionCalls& calls, const std::string& id,
                              const ClipboardSessionSnapshot& session) {
    return calls.items->copy_as_gif(id_params(id), session);
}

ActionResult pin_images_body(const ActionCalls& calls, const std::vector<std::string>& ids,
                             const std::string& provider, const ClipboardSessionSnapshot& session) {
    Json params = Json::object();
    params["ids"] = ids_array(ids);
    params["provider"] = provider;
    return calls.items->pin_items(params, session);
}

ActionResult paste_item_body(const ActionCalls& calls, const std::string& id,
                             const ClipboardPasteSession& target) {
    return calls.items->paste_item(id_params(id), target);
}

ActionResult paste_items_body(const ActionCalls& calls, const std::vector<std::string>& ids,
                              const std::string& mode, const ClipboardPasteSession& target,
                              bool plain) {
    Json params = Json::object();
    params["ids"] = ids_array(ids);
    params["mode"] = mode;
    return calls.items->paste_items(params, target, plain);
}

ActionResult reveal_item_body(const ActionCalls& calls, const std::string& id,
                              const std::string& reveal_target,
                              const SurfacePasteContext& remembered) {
    Json params = id_params(id);
    params["target"] = reveal_target;
    return calls.items->reveal_item(params, remembered);
}

ActionResult open_item_path_body(const ActionCalls& calls, const std::string& id,
                                 const std::string& path, const ClipboardSessionSnapshot& session) {
    Json params = id_params(id);
    params["path"] = path;
    return calls.items->open_item_path(params, session);
}

ActionResult open_link_body(const ActionCalls& calls, const LinkTarget& target,
                            const ClipboardSessionSnapshot& session) {
    if (const LinkPath* path = std::get_if<LinkPath>(&target))
        return calls.items->open_path(Json{{"path", path->path}}, session);
    return calls.items->open_uri(Json{{"uri", std::get<LinkUri>(target).uri}}, session);
}

}  // namespace qm
