/*
 * Saves typed text as favorites along one of two routes. Text split by line goes to the favorites
 * service in a single call, while whole text passes through a folder check, the creation of a
 * history item, an id lookup and a copy, each step running only if the one before it succeeded.
 * Nothing is rolled back when a later step fails.
 */
#include "ui/native/favorite_text_entry.h"

#include "core/history/service/clip_text_items.h"
#include "core/host/host_handle.h"
#include "core/host/host_services.h"
#include "core/host/service/ui_language_service.h"
#include "core/util/operation_error.h"

namespace qm {
namespace {

// The first created id of an add_clip_text_items reply, when it is a non-empty text.
std::optional<std::string> first_created_id(const Json& reply) {
    if (!reply.is_object())
        return std::nullopt;
    const auto ids = reply.find("createdIds");
    // The emptiness test has to come before front(), which is undefined on an empty array.
    if (ids == reply.end() || !ids->is_array() || ids->empty())
        return std::nullopt;
    const Json& first = ids->front();
    if (!first.is_string() || first.get_ref<const std::string&>().empty())
        return std::nullopt;
    return first.get<std::string>();
}

}  // namespace

Expected<Json, std::string> add_favorite_text_job(const FavoriteTextEntry& entry,
                                                  const HostCore& host) {
    if (entry.one_per_line) {
        Json params = Json::object();
        // The key is sent even without a folder, with null in place of an id.
        params["parentId"] = entry.parent_id ? Json(*entry.parent_id) : Json(nullptr);
        params["text"] = entry.text;
        params["lineByLine"] = true;
        return host.services->favorites->add_favor_text_items(params);
    }
    // A folder that is gone refuses the text before it becomes a history item.
    if (entry.parent_id)
        if (auto folder = host.services->favorites->require_favor_parent_folder(*entry.parent_id);
            !folder)
            return std::unexpected(std::move(folder.error()));
    Json params = Json::object();
    params["text"] = entry.text;
    params["lineByLine"] = false;
    auto created = with_error_text(add_clip_text_items(host, params));
    if (!created)
        return std::unexpected(std::move(created.error()));
    const auto id = first_created_id(*created);
    // A successful reply may still carry no usable id, and the copy below cannot be asked for
    // without one.
    if (!id) {
        return std::unexpected(std::string(host_ui_language_is_chinese(host)
                                               ? "创建剪贴板条目失败"
                                               : "Could not create a clipboard item."));
    }
    Json copy = Json::object();
    copy["id"] = *id;
    copy["parentId"] = entry.parent_id ? Json(*entry.parent_id) : Json(nullptr);
    return host.services->favorites->add_clip_to_favorites(copy);
}

}  // namespace qm
