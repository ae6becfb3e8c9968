/*
 * Turns the untyped JSON of a drop or an undo into typed requests. A drop goes through two stages:
 * the first checks which members are there and their JSON types, the second checks their values
 * and ends by hashing the raw params. The first failure ends the reading and is returned as text,
 * so a caller gets either a whole request or one message. Nothing here reads the store, so whether
 * the named favorites exist is settled later.
 */
#include "core/favorites/drag/drag_request.h"

#include <array>
#include <string_view>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/favorites/drag/favorite_index.h"
#include "core/util/hash.h"
#include "core/util/json_params.h"
#include "core/util/text.h"

namespace qm {

namespace {

// Used for the unknown-field message alone; the comparisons in read_members decide what is
// accepted, so a new member has to be added in both places.
constexpr std::array<std::string_view, 9> kMembers = {
    "sourceKind", "sourceParentId", "itemIds",          "targetParentId", "anchorId",
    "placement",  "copy",           "expectedRevision", "operationId"};

std::string type_error(std::string_view key, const Json& value, std::string_view expected) {
    return "invalid type for `" + std::string(key) + "`: " + json_type_description(value) +
           ", expected " + std::string(expected);
}

// Null gives no value, while an empty text stays a present, empty value.
Expected<std::optional<std::string>, std::string> optional_text(const Json& value,
                                                                std::string_view key) {
    if (value.is_null()) {
        return std::optional<std::string>();
    }
    if (!value.is_string()) {
        return std::unexpected(type_error(key, value, "a string or null"));
    }
    return std::optional<std::string>(value.get<std::string>());
}

Expected<std::string, std::string> text(const Json& value, std::string_view key) {
    if (!value.is_string()) {
        return std::unexpected(type_error(key, value, "a string"));
    }
    return value.get<std::string>();
}

// The JSON reader's part: members, their presence and their types.
Expected<DragRequest, std::string> read_members(const Json& params) {
    if (!params.is_object()) {
        return std::unexpected("invalid type: " + json_type_description(params) +
                               ", expected struct DragRequest");
    }
    DragRequest request;
    // Four members are required. The others keep the struct's defaults when absent, so a drop
    // without `sourceKind` counts as "favorite" and one without `copy` as a move.
    bool has_items = false;
    bool has_placement = false;
    bool has_revision = false;
    bool has_operation = false;
    for (const auto& [key, value] : params.items()) {
        if (key == "sourceKind") {
            QM_TRY_ASSIGN(request.source_kind, text(value, key));
        } else if (key == "sourceParentId") {
            QM_TRY_ASSIGN(request.source_parent_id, optional_text(value, key));
        } else if (key == "itemIds") {
            if (!value.is_array()) {
                return std::unexpected(type_error(key, value, "a sequence"));
            }
            for (const Json& id : value) {
                QM_ASSIGN_OR_RETURN(std::string item, text(id, key));
                request.item_ids.push_back(std::move(item));
            }
            // Set for an empty array too, so `"itemIds": []` is answered with the 1 to 500 message
            // and not as a missing field.
            has_items = true;
        } else if (key == "targetParentId") {
            QM_TRY_ASSIGN(request.target_parent_id, optional_text(value, key));
        } else if (key == "anchorId") {
            QM_TRY_ASSIGN(request.anchor_id, optional_text(value, key));
        } else if (key == "placement") {
            QM_TRY_ASSIGN(request.placement, text(value, key));
            has_placement = true;
        } else if (key == "copy") {
            if (!value.is_boolean()) {
                return std::unexpected(type_error(key, value, "a boolean"));
            }
            request.copy = value.get<bool>();
        } else if (key == "expectedRevision") {
            QM_TRY_ASSIGN(request.expected_revision, text(value, key));
            has_revision = true;
        } else if (key == "operationId") {
            QM_TRY_ASSIGN(request.operation_id, text(value, key));
            has_operation = true;
        } else {
            std::string expected;
            for (std::string_view member : kMembers) {
                expected += expected.empty() ? "" : ", ";
                expected += "`" + std::string(member) + "`";
            }
            return std::unexpected("unknown field `" + key + "`, expected one of " + expected);
        }
    }
    // Presence is tested after the loop, so a wrong type or an unknown member is reported ahead of
    // a missing one.
    for (const auto& [present, key] :
         {std::pair{has_items, "itemIds"}, std::pair{has_placement, "placement"},
          std::pair{has_revision, "expectedRevision"}, std::pair{has_operation, "operationId"}}) {
        if (!present) {
            return std::unexpected("missing field `" + std::string(key) + "`");
        }
    }
    return request;
}

}  // namespace

Expected<DragRequest, std::string> read_drag_request(const Json& params) {
    auto read = read_members(params);
    if (!read) {
        return std::unexpected(
            process_ui_string("拖动请求无效：", "The drag request is not valid: ") + read.error());
    }
    DragRequest request = std::move(*read);
    // The limit counts bytes: 53 Chinese characters of three UTF-8 bytes each make 159 and pass,
    // 54 make 162 and fail. Blankness is tested without trimming the id that is kept.
    if (is_blank(request.operation_id) || request.operation_id.size() > kMaxDragOperationIdBytes) {
        return std::unexpected(process_ui_string("缺少有效的拖动操作编号。",
                                                 "The drag has no valid operation number."));
    }
    // Repeated ids count here, since duplicates are dropped later, when the drop is planned. The
    // message spells out the limit and has to follow kMaxDragItems.
    if (request.item_ids.empty() || request.item_ids.size() > kMaxDragItems) {
        return std::unexpected(
            process_ui_string("请选择 1 到 500 个收藏项目。", "Choose from 1 to 500 favorites."));
    }
    const bool known_placement = request.placement == "before" || request.placement == "after" ||
                                 request.placement == "into";
    // "into" has no neighbour to refer to, so an anchor with it is refused, even an empty text.
    // "before" and "after" pass here without an anchor.
    if (!known_placement || (request.placement == "into" && request.anchor_id)) {
        return std::unexpected(
            process_ui_string("拖动放置方式无效。", "The drop placement is not valid."));
    }
    // from_history() compares with "history" alone, so without this test any other word would be
    // handled as a favorites drag.
    if (request.source_kind != "favorite" && request.source_kind != "history") {
        return std::unexpected(
            process_ui_string("未知拖动来源。", "The drag comes from an unknown source."));
    }
    // Both calls are made for their error alone; the request keeps the references as text.
    QM_TRY(parse_folder_ref(request.source_parent_id));
    QM_TRY(parse_folder_ref(request.target_parent_id));
    // Hashes what was sent, not what was understood: a request with `"copy": false` and one
    // without `copy` mean the same but hash differently, so they do not count as the same request
    // under one operation id.
    request.request_hash = sha256_hex(dump_json_compact(params));
    return request;
}

Expected<DragUndoRequest, std::string> read_drag_undo_request(const Json& params) {
    std::optional<std::string> undo_id = non_empty_string_member(params, "undoId");
    if (!undo_id) {
        return std::unexpected(std::string("undoId is required."));
    }
    // Without a revision from the caller, the undo is still held to the revision stored with the
    // undo slot.
    return DragUndoRequest{std::move(*undo_id), string_member(params, "expectedRevision")};
}

}  // namespace qm
