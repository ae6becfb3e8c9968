/*
 * Keeps the drag receipts and the undo slot as compact JSON in kv rows and reads them back. One
 * row holds the whole state, and each operation also gets a receipt row of its own under a key
 * made from its id. An operation loads the state, looks for an earlier receipt of its id, and if
 * there is none does its work, pushes a receipt and saves. Saving takes the last receipt in the
 * list as the new one, so the push has to come before the save. No transaction is opened here;
 * that is up to the caller.
 */
#include "core/favorites/drag/drag_state.h"

#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/model/tables/kv_table.h"
#include "core/util/hash.h"

namespace qm {

namespace {

using ReadError = std::string;

// The reader of one object: required and optional members by name, each checked for its type.
class ObjectReader {
public:
    // Holds a reference to the JSON, so the value has to outlive the reader and the pointers
    // member() gives out. `record` appears in the messages alone.
    ObjectReader(const Json& value, std::string_view record) : value_(value), record_(record) {}

    // Called before any member is read, so that a value of the wrong kind is reported as such and
    // not as a missing field.
    Expected<void, ReadError> expect_object() const {
        if (!value_.is_object()) {
            return std::unexpected("invalid type: " + json_type_description(value_) +
                                   ", expected " + record_);
        }
        return {};
    }
    // The member, or none when absent (`required` makes absence an error).
    Expected<const Json*, ReadError> member(std::string_view key, bool required) const {
        const auto found = value_.find(key);
        if (found == value_.end()) {
            if (required) {
                return std::unexpected("missing field `" + std::string(key) + "` in " + record_);
            }
            // A null pointer means absent. A member that is present with the value null comes back
            // as a pointer to that null, and the callers decide what it means.
            return nullptr;
        }
        return &*found;
    }
    Expected<std::string, ReadError> text(std::string_view key) const {
        // With `required` set, success implies a pointer that is not null, so it is used below
        // without a test.
        QM_ASSIGN_OR_RETURN(const Json* found, member(key, true));
        if (!found->is_string()) {
            return std::unexpected(type_error(key, *found, "a string"));
        }
        return found->get<std::string>();
    }
    Expected<std::vector<std::string>, ReadError> texts(std::string_view key, bool required) const {
        QM_ASSIGN_OR_RETURN(const Json* found, member(key, required));
        std::vector<std::string> list;
        // Reached for an optional member alone: absent reads as an empty list, whereas a present
        // null fails the array test below.
        if (found == nullptr) {
            return list;
        }
        if (!found->is_array()) {
            return std::unexpected(type_error(key, *found, "a sequence"));
        }
        for (const Json& entry : *found) {
            if (!entry.is_string()) {
                return std::unexpected(type_error(key, entry, "a string"));
            }
            list.push_back(entry.get<std::string>());
        }
        return list;
    }
    std::string type_error(std::string_view key, const Json& found,
                           std::string_view expected) const {
        return "invalid type for `" + std::string(key) + "` in " + record_ + ": " +
               json_type_description(found) + ", expected " + std::string(expected);
    }

private:
    const Json& value_;
    std::string record_;
};

// The member names are the stored format. receipt_from_json looks up the same ones, so a rename on
// one side makes the stored rows unreadable.
Json receipt_to_json(const DragReceipt& receipt) {
    Json value = Json::object();
    value["operation_id"] = receipt.operation_id;
    value["request_hash"] = receipt.request_hash;
    value["result"] = receipt.result;
    return value;
}

Expected<DragReceipt, ReadError> receipt_from_json(const Json& value) {
    const ObjectReader reader(value, "struct Receipt");
    QM_TRY(reader.expect_object());
    DragReceipt receipt;
    QM_TRY_ASSIGN(receipt.operation_id, reader.text("operation_id"));
    QM_TRY_ASSIGN(receipt.request_hash, reader.text("request_hash"));
    QM_ASSIGN_OR_RETURN(const Json* result, reader.member("result", true));
    // Copied as it stands, with no type check, because the result is handed back to the caller and
    // not interpreted here.
    receipt.result = *result;
    return receipt;
}

Json undo_to_json(const DragUndo& undo) {
    Json value = Json::object();
    value["id"] = undo.id;
    value["after_revision"] = undo.after_revision;
    // The records are nested as JSON values, not as quoted text, which is why each one is written
    // to text and parsed again. undo_from_json goes the other way and dumps each entry to text for
    // the record reader.
    Json before = Json::array();
    for (const FavorRecord& record : undo.before) {
        // A well-formed record always writes; its text is valid JSON.
        auto text = serialize_favor_record(record);
        before.push_back(text ? parse_json_strict(*text).value_or(Json()) : Json());
    }
    value["before"] = std::move(before);
    value["created"] = undo.created;
    value["roots"] = undo.roots;
    value["selected"] = undo.selected;
    return value;
}

Expected<DragUndo, ReadError> undo_from_json(const Json& value) {
    const ObjectReader reader(value, "struct Undo");
    QM_TRY(reader.expect_object());
    DragUndo undo;
    QM_TRY_ASSIGN(undo.id, reader.text("id"));
    QM_TRY_ASSIGN(undo.after_revision, reader.text("after_revision"));
    QM_ASSIGN_OR_RETURN(const Json* before, reader.member("before", true));
    if (!before->is_array()) {
        return std::unexpected(reader.type_error("before", *before, "a sequence"));
    }
    for (const Json& entry : *before) {
        auto record = deserialize_favor_record(dump_json_compact(entry));
        if (!record) {
            return std::unexpected(record.error().detail);
        }
        undo.before.push_back(std::move(*record));
    }
    QM_TRY_ASSIGN(undo.created, reader.texts("created", true));
    QM_TRY_ASSIGN(undo.roots, reader.texts("roots", true));
    // The one optional list of the slot: without it the undo still works, and its answer then has
    // an empty `selectedIds`.
    QM_TRY_ASSIGN(undo.selected, reader.texts("selected", false));
    return undo;
}

Expected<DragState, ReadError> state_from_json(const Json& value) {
    const ObjectReader reader(value, "struct DragState");
    QM_TRY(reader.expect_object());
    DragState state;
    QM_ASSIGN_OR_RETURN(const Json* receipts, reader.member("receipts", true));
    if (!receipts->is_array()) {
        return std::unexpected(reader.type_error("receipts", *receipts, "a sequence"));
    }
    // One receipt that does not read fails the whole state, and with it each drag or undo that
    // loads it. Skipping it would forget an operation that already ran.
    for (const Json& entry : *receipts) {
        QM_ASSIGN_OR_RETURN(DragReceipt receipt, receipt_from_json(entry));
        state.receipts.push_back(std::move(receipt));
    }
    QM_ASSIGN_OR_RETURN(const Json* undo, reader.member("undo", false));
    // An empty slot is written as null; an absent member is taken the same way.
    if (undo != nullptr && !undo->is_null()) {
        QM_ASSIGN_OR_RETURN(DragUndo read, undo_from_json(*undo));
        state.undo = std::move(read);
    }
    return state;
}

Expected<Json, ReadError> parse_text(std::string_view text) {
    auto parsed = parse_json_strict(text);
    if (!parsed) {
        return std::unexpected(parsed.error().detail);
    }
    return std::move(*parsed);
}

Expected<void, std::string> upsert(StoreConnection& store, std::string_view key,
                                   std::string_view value) {
    if (auto written = write_kv_value(store, key, value); !written) {
        return std::unexpected(display_core_error(written.error()));
    }
    return {};
}

}  // namespace

std::string serialize_drag_state(const DragState& state) {
    Json value = Json::object();
    Json receipts = Json::array();
    for (const DragReceipt& receipt : state.receipts) {
        receipts.push_back(receipt_to_json(receipt));
    }
    value["receipts"] = std::move(receipts);
    value["undo"] = state.undo ? undo_to_json(*state.undo) : Json(nullptr);
    return dump_json_compact(value);
}

Expected<DragState, std::string> parse_drag_state(std::string_view text) {
    QM_ASSIGN_OR_RETURN(Json value, parse_text(text));
    return state_from_json(value);
}

std::string serialize_drag_receipt(const DragReceipt& receipt) {
    return dump_json_compact(receipt_to_json(receipt));
}

Expected<DragReceipt, std::string> parse_drag_receipt(std::string_view text) {
    QM_ASSIGN_OR_RETURN(Json value, parse_text(text));
    return receipt_from_json(value);
}

// Hashing gives keys of one length whatever the id holds: 22 characters of prefix and 64 of hex
// make 86, for a short id as for one of 160 bytes.
std::string drag_receipt_key(std::string_view operation_id) {
    return std::string(kDragReceiptKeyPrefix) + sha256_hex(operation_id);
}

Expected<DragState, std::string> load_drag_state(StoreConnection& store) {
    auto stored = read_kv_value(store, kDragStateKey);
    if (!stored) {
        return std::unexpected(display_core_error(stored.error()));
    }
    // The outer result tells whether the read worked, the inner one whether there is a row. No row
    // is the normal case before the first drag.
    if (!*stored) {
        return DragState{};
    }
    auto state = parse_drag_state(**stored);
    if (!state) {
        return std::unexpected(
            process_ui_string("收藏拖动记录无效：", "The favorites drag record is not valid: ") +
            state.error());
    }
    return std::move(*state);
}

Expected<StoredDragResult, std::string> find_drag_receipt(StoreConnection& store,
                                                          std::span<const DragReceipt> receipts,
                                                          std::string_view operation_id,
                                                          std::string_view request_hash) {
    // The operation's own row comes first because the list is cut at 128: after 129 saved
    // operations the first has left the list, but its row still answers a repeat.
    auto stored = read_kv_value(store, drag_receipt_key(operation_id));
    if (!stored) {
        return std::unexpected(display_core_error(stored.error()));
    }
    DragReceipt found;
    bool any = false;
    if (*stored) {
        auto receipt = parse_drag_receipt(**stored);
        // A damaged receipt is an error and does not fall through to the list, since taking the id
        // for a new one could run the operation a second time.
        if (!receipt) {
            return std::unexpected(process_ui_string("收藏拖动回执无效：",
                                                     "The favorites drag receipt is not valid: ") +
                                   receipt.error());
        }
        found = std::move(*receipt);
        any = true;
    } else {
        for (const DragReceipt& receipt : receipts) {
            if (receipt.operation_id == operation_id) {
                found = receipt;
                any = true;
                break;
            }
        }
    }
    if (!any) {
        return StoredDragResult{};
    }
    // The same id with another hash is a different request, and answering it with the stored
    // result would report work that was not done. An undo passes its operation id as the hash too,
    // so repeating it matches the receipt of the first undo.
    if (found.request_hash != request_hash) {
        return std::unexpected(process_ui_string(
            "该拖动操作编号已用于不同请求。",
            "This drag's operation number was already used for another request."));
    }
    // `found` is set apart from the result because a stored result may itself be null.
    return StoredDragResult{true, std::move(found.result)};
}

void push_drag_receipt(DragState& state, std::string operation_id, std::string request_hash,
                       Json result) {
    state.receipts.push_back(
        DragReceipt{std::move(operation_id), std::move(request_hash), std::move(result)});
    // Each push adds one entry, so removing one is enough to hold the limit: 128 becomes 129, then
    // 128 again. The front is the oldest.
    if (state.receipts.size() > kMaxDragReceipts) {
        state.receipts.erase(state.receipts.begin());
    }
}

Expected<void, std::string> save_drag_state(StoreConnection& store, const DragState& state) {
    if (!state.receipts.empty()) {
        // The last entry is taken to be the operation being saved; receipts before it got their
        // rows when they were the newest. Should the second write fail, the first has already been
        // made, so both belong in one transaction that is not committed on an error.
        const DragReceipt& newest = state.receipts.back();
        QM_TRY(
            upsert(store, drag_receipt_key(newest.operation_id), serialize_drag_receipt(newest)));
    }
    return upsert(store, kDragStateKey, serialize_drag_state(state));
}

}  // namespace qm
