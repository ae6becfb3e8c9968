#pragma once
// What the item methods share: the messages of failed operations on one kind of object, the
// optimistic revision check of an edit, the reading of an item id from a request, and the
// loading of clip records for a list of ids in request order. Every message here is final:
// callers return it as the operation's error without adding to it.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/clip_record.h"
#include "core/model/favor_record.h"
#include "core/util/core_error.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

struct StoreConnection;

// The message of the write conflict of an edit whose "expectedRevision" no longer names the
// stored record, in the UI language (a window shows it as the edit's failure).
std::string write_conflict_message();
// Whether `text` is the write conflict's message in either language (made before a switch).
bool is_write_conflict_message(std::string_view text);

// The failure of a clip item operation: NotFound "Item not found." for a missing item, else
// the error's display text.
OperationError describe_item_error(const CoreError& error);
// The same for favorites: "Favorite not found.".
OperationError describe_favorite_error(const CoreError& error);
// The same for panel items: "Panel item not found.".
OperationError describe_panel_item_error(const CoreError& error);
// The same for panel folders: "Panel folder not found.".
OperationError describe_panel_folder_error(const CoreError& error);

// Passes when the request carries no string "expectedRevision" or when it equals the record's
// current revision byte for byte; otherwise fails with a write conflict, write_conflict_message()
// (or with the record writer's error text).
OperationResult<void> check_clip_revision(const Json& request, const ClipRecord& record);
OperationResult<void> check_favor_revision(const Json& request, const FavorRecord& record);

// The string value of `key`; fails with `key` followed by " is required." when the request is
// not an object or the member is missing or not a string.
OperationResult<std::string> require_string_member(const Json& request, std::string_view key);

// The same for a member that must also be non-empty; the error is the bare message text.
Expected<std::string, std::string> require_non_empty_string_member(const Json& request,
                                                                   std::string_view key);

// The item id of a request: the first string among "id", "itemId" and "endId"; fails with
// "endId is required." when none is a string.
OperationResult<std::string> require_item_id(const Json& request);

// The ids listed under "ids": its string elements trimmed, blank ones left out, in order with
// repeats kept; empty when "ids" is missing or not an array, or the request is not an object.
std::vector<std::string> read_item_ids(const Json& request);
// The same for the list under `key`.
std::vector<std::string> read_item_ids(const Json& request, std::string_view key);
// read_item_ids for a request that must name at least one item: "Request body is required."
// for a null request, "ids is empty." when no id is left.
OperationResult<std::vector<std::string>> require_item_ids(const Json& request);

// The records of the ids in request order, each repeat of an id giving its record again at the
// place of the id's first occurrence. Ids that cannot be read are left out; never fails.
std::vector<ClipRecord> load_clip_records_by_ids(StoreConnection& store,
                                                 std::span<const std::string> ids);

// The records in paste order: "ascending" by creation time, then sub-index, earliest first;
// "descending" the reverse; any other mode the order of `ids` (each record at its id's first
// place). The mode's ASCII letters are compared case-blind; sorting is stable.
std::vector<ClipRecord> order_clip_records_by_mode(std::vector<ClipRecord> records,
                                                   const std::vector<std::string>& ids,
                                                   std::string_view mode);

}  // namespace qm
