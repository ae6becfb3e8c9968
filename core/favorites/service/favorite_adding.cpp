#include "core/favorites/service/favorite_adding.h"

#include <filesystem>
#include <limits>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "core/clipboard/rich_edit/record/im_rich_record_images.h"
#include "core/commands/service/verbs/collect_verb.h"
#include "core/commands/verb_services.h"
#include "core/config/data_layout.h"
#include "core/favorites/context/favorites_context.h"
#include "core/favorites/context/favorites_host_calls.h"
#include "core/favorites/panel/service/favorite_panel.h"
#include "core/favorites/records/favorite_records_cache.h"
#include "core/favorites/service/favorite_launcher_calls.h"
#include "core/history/items/item_requests.h"
#include "core/model/favor_item_views.h"
#include "core/model/tables/clip_table.h"
#include "core/model/tables/favor_table.h"
#include "core/shell/bookmarks/browser_tabs.h"
#include "core/store/store_connection.h"
#include "core/util/json_params.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

// The launcher method that answers the browser's current tab.
constexpr std::string_view kCurrentBrowserTabMethod = "ulvoran.getCurrentBrowserTab";

// The path's last component when it is a normal name in valid UTF-8; none for a root, "." or
// ".." or an empty path.
std::optional<std::string> last_path_component(std::string_view path) {
    const auto end = path.find_last_not_of('/');
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view trimmed = path.substr(0, end + 1);
    const auto slash = trimmed.rfind('/');
    const std::string_view name =
        slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || !is_valid_utf8(name)) {
        return std::nullopt;
    }
    return std::string(name);
}

Json created_reply(std::span<const FavorRecord> records) {
    Json ids = Json::array();
    for (const FavorRecord& record : records) {
        ids.push_back(record.id);
    }
    Json reply = Json::object();
    reply["ok"] = !records.empty();
    reply["count"] = records.size();
    reply["createdIds"] = std::move(ids);
    return reply;
}

// The texts of favor.textItems.add, in order.
std::vector<std::string> collect_texts(const Json& params) {
    std::vector<std::string> texts;
    if (const std::optional<std::string> text = string_member(params, "text")) {
        if (bool_member(params, "lineByLine") == true) {
            std::size_t start = 0;
            while (start <= text->size()) {
                const auto stop = text->find_first_of("\r\n", start);
                const std::size_t piece_end = stop == std::string::npos ? text->size() : stop;
                const std::string_view piece =
                    trim_unicode(std::string_view(*text).substr(start, piece_end - start));
                if (!piece.empty()) {
                    texts.emplace_back(piece);
                }
                if (stop == std::string::npos) {
                    break;
                }
                start = stop + 1;
            }
        } else if (const std::string_view whole = trim_unicode(*text); !whole.empty()) {
            texts.emplace_back(whole);
        }
        return texts;
    }
    if (const Json* items = json_member(params, "items"); items != nullptr && items->is_array()) {
        for (const Json& item : *items) {
            if (std::optional<std::string> text = string_member(item, "text")) {
                texts.push_back(std::move(*text));
            }
        }
    }
    return texts;
}

}  // namespace

OperationResult<void> add_favor_records(const FavoritesContext& favorites,
                                        std::span<const FavorRecord> records, std::int32_t index) {
    if (records.empty()) {
        return {};
    }
    const SharedStore store = favorites.store;
    {
        auto access = store->lock();
        if (auto inserted = insert_favor_items(*access, records, index); !inserted) {
            return std::unexpected(OperationError::from_core(inserted.error()));
        }
    }
    std::vector<std::string> ids;
    ids.reserve(records.size());
    for (const FavorRecord& record : records) {
        ids.push_back(record.id);
    }
    emit_favorites_changed(favorites, ids);
    return {};
}

OperationResult<void> add_favor_record_at(const FavoritesContext& favorites,
                                          const FavorRecord& record, std::int32_t& index) {
    QM_TRY(add_favor_records(favorites, std::span(&record, 1), index));
    if (index >= 0 && index < std::numeric_limits<std::int32_t>::max()) {
        ++index;
    }
    return {};
}

std::int32_t read_request_insert_position(const Json& request, std::int32_t fallback) {
    const Json* member = first_json_member(request, {"insertIndex", "InsertIndex"});
    if (member == nullptr) {
        return fallback;
    }
    const std::optional<std::int64_t> value = integer_in_range<std::int64_t>(*member);
    // A position beyond 32 bits keeps its low 32 bits, as the store's position type does.
    return value ? static_cast<std::int32_t>(static_cast<std::uint32_t>(*value)) : fallback;
}

Json read_insert_index(const FavoritesContext& favorites, Json request) {
    if (request.is_null()) {
        request = Json::object();
    }
    if (!request.is_object() || request.contains("insertIndex") ||
        request.contains("InsertIndex")) {
        return request;
    }
    const InsertPosition position = favorites.host->favor_settings().default_insert_pos;
    request["insertIndex"] = position == InsertPosition::End ? -1 : 0;
    return request;
}

OperationResult<std::optional<std::string>> require_favor_parent_folder(
    const FavoritesContext& favorites, std::optional<std::string_view> parent_id) {
    if (!parent_id) {
        return std::optional<std::string>();
    }
    const std::string id(trim_unicode(*parent_id));
    if (id.empty() || id == kDetachedOrphansFolderId) {
        return std::optional<std::string>();
    }
    if (equals_ascii_ci(id, "root")) {
        return std::unexpected(OperationError::failed(std::string(kRootParentRefusal)));
    }
    const SharedStore store = favorites.store;
    const auto folder = select_favor_item_is_folder(*store->lock(), id);
    if (!folder || !*folder) {
        return std::unexpected(OperationError::not_found("Favorite folder not found: " + id));
    }
    return std::optional<std::string>(id);
}

FavorRecord build_path_favor_record(const std::string& path, std::optional<std::string> parent) {
    FavorRecord record = new_favor_record(ClipKind::TextClipItem, std::move(parent));
    record.body_text = path;
    std::error_code error;
    (void)std::filesystem::status(path, error);
    if (!error) {
        record.kind = ClipKind::FileClipItem;
        record.name = last_path_component(path).value_or(path);
        record.file_paths = {path};
    } else {
        record.kind = ClipKind::TextClipItem;
        record.name = std::string(first_scalars(path, kTextFavoriteNameChars));
    }
    return record;
}

FavorRecord build_text_favor_record(std::string text, std::optional<std::string> parent) {
    FavorRecord record = new_favor_record(ClipKind::TextClipItem, std::move(parent));
    record.name = std::string(first_scalars(text, kTextFavoriteNameChars));
    record.body_text = std::move(text);
    return record;
}

OperationResult<Json> add_favor_paths(const FavoritesContext& favorites, const Json& params) {
    // The listed paths, trimmed, blank ones left out.
    const std::vector<std::string> paths = read_item_ids(params, "paths");
    const std::optional<std::string> parent_id = trimmed_string_member(params, "parentId");
    QM_ASSIGN_OR_RETURN(std::optional<std::string> parent,
                        require_favor_parent_folder(favorites, as_view(parent_id)));
    const std::int32_t position = read_request_insert_position(params, -1);

    std::vector<FavorRecord> records;
    std::set<std::string> seen;
    for (const std::string& path : paths) {
        if (records.size() >= kMaxPathFavoritesPerRequest) {
            break;
        }
        if (!seen.insert(ascii_lower(path)).second) {
            continue;
        }
        records.push_back(build_path_favor_record(path, parent));
    }
    QM_TRY(add_favor_records(favorites, records, position));
    return created_reply(records);
}

OperationResult<Json> add_favor_text_items(const FavoritesContext& favorites, const Json& params) {
    const std::optional<std::string> parent_id = trimmed_string_member(params, "parentId");
    QM_ASSIGN_OR_RETURN(std::optional<std::string> parent,
                        require_favor_parent_folder(favorites, as_view(parent_id)));
    std::vector<std::string> texts = collect_texts(params);
    const std::int32_t position = read_request_insert_position(params, -1);

    std::vector<FavorRecord> records;
    records.reserve(texts.size());
    for (std::string& text : texts) {
        records.push_back(build_text_favor_record(std::move(text), parent));
    }
    QM_TRY(add_favor_records(favorites, records, position));
    return created_reply(records);
}

OperationResult<Json> add_favor_browser_link(const FavoritesContext& favorites,
                                             const Json& params) {
    const std::optional<std::string> parent_id = read_parent_or_favor_id(params);
    QM_ASSIGN_OR_RETURN(std::optional<std::string> parent,
                        require_favor_parent_folder(favorites, as_view(parent_id)));

    std::optional<BrowserTab> tab;
    if (const std::optional<std::string> link =
            trimmed_string(first_json_member(params, {"url", "href"}))) {
        const Json* title = json_member(params, "title");
        const Json* icon = json_member(params, "icon");
        tab = parse_browser_tab(Json{{"url", *link},
                                     {"title", title != nullptr ? *title : Json()},
                                     {"icon", icon != nullptr ? *icon : Json()}});
    } else {
        auto answer = favorites.host->call_launcher_browser_method(kCurrentBrowserTabMethod);
        if (!answer) {
            return std::unexpected(OperationError::failed(std::move(answer.error())));
        }
        tab = parse_browser_tab(*answer);
        if (!tab) {
            return std::unexpected(OperationError::failed(open_tabs_unavailable_text()));
        }
        // The folder may have gone while the launcher was answering.
        QM_ASSIGN_OR_RETURN(parent, require_favor_parent_folder(favorites, as_view(parent_id)));
    }

    FavorRecord record = new_favor_record(ClipKind::LinkClipItem, std::move(parent));
    record.name = tab->title;
    record.body_text = tab->url;
    record.icon = tab->icon;
    QM_TRY(add_favor_records(favorites, std::span(&record, 1),
                             read_request_insert_position(params, -1)));
    return build_favor_item_detail(record);
}

OperationResult<Json> add_clip_to_favorites(const FavoritesContext& favorites, const Json& params) {
    QM_ASSIGN_OR_RETURN(const std::string item_id, require_item_id(params));
    const SharedStore store = favorites.store;
    auto item = [&] { return select_clip_item_by_id(*store->lock(), item_id); }();
    if (!item) {
        return std::unexpected(describe_item_error(item.error()));
    }
    const std::optional<std::string> parent_id = trimmed_string_member(params, "parentId");
    QM_ASSIGN_OR_RETURN(std::optional<std::string> parent,
                        require_favor_parent_folder(favorites, as_view(parent_id)));
    persist_im_rich_images(*item, favorites.layout->images);
    const FavorRecord record = new_favorite_from_clip(*item, std::move(parent));
    QM_TRY(add_favor_records(favorites, std::span(&record, 1), -1));
    return Json{{"ok", true}};
}

OperationResult<Json> create_favor_folder(const FavoritesContext& favorites, const Json& params) {
    const std::string title =
        trimmed_string(first_json_member(params, {"title", "name"})).value_or(std::string());

    std::optional<std::string> parent;
    if (std::optional<std::string> parent_id = trimmed_string_member(params, "parentId");
        parent_id && !equals_ascii_ci(*parent_id, "root")) {
        QM_ASSIGN_OR_RETURN(parent, require_favor_parent_folder(favorites, *parent_id));
    }

    FavorRecord folder = new_favor_record(ClipKind::FavoriteClipItem, std::move(parent));
    folder.name = title;
    folder.is_folder = true;
    const std::int32_t position = read_request_insert_position(params, -1);
    const SharedStore store = favorites.store;
    if (auto inserted = insert_favor_items(*store->lock(), std::span(&folder, 1), position);
        !inserted) {
        return std::unexpected(OperationError::from_core(inserted.error()));
    }
    if (!folder.parent_id) {
        // A new panel root takes its place in the saved panel order. The folder is stored
        // already; a failed read says so to the caller without announcing it.
        auto records = [&] {
            return read_favorite_records(*store->lock(), favorites.records.get());
        }();
        if (!records) {
            return std::unexpected(OperationError::from_core(records.error()));
        }
        (void)load_panel_root_order(favorites, **records);
    }
    const std::string ids[] = {folder.id};
    emit_favorites_changed(favorites, ids);
    return build_favor_item_detail(folder);
}

}  // namespace qm
