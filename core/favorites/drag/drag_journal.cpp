/*
 * Decides what becomes of a top-level order change that was interrupted between the config file
 * and the database. settle_journal reads the journal, asks the store whether the operation
 * committed, brings the config to the matching order and then deletes the journal. Its failures
 * say whether the journal itself was refused or a file or the store failed. The two public entry
 * points differ only there: recovery passes every failure on, while the one used before writing a
 * new order discards a refused journal.
 */
#include "core/favorites/drag/drag_journal.h"

#include <system_error>
#include <utility>

#include "core/config/config_writers.h"
#include "core/config/files/global_config_set.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/favorites/drag/drag_state.h"
#include "core/model/tables/kv_table.h"
#include "core/util/atomic_file.h"

namespace qm {

std::string root_order_changed_after_drag_text() {
    return process_ui_string("收藏顶层在未完成的拖动后又被修改；恢复记录已保留。",
                             "The favorites' top level changed again after an unfinished drag; "
                             "the recovery record is kept. ");
}

std::string journal_way_out_text() {
    return process_ui_string(
        "重新排列一次收藏顶层即以新顺序为准并清除恢复记录；删除恢复记录则保留 FavorConfig.json "
        "中的当前顺序：",
        "Reorder the top level once to keep the new order and clear the record, or delete the "
        "record to keep the current order in FavorConfig.json: ");
}

namespace {

// Reads one required list of strings. A missing key, a value that is no array, or a single entry
// that is no string fails the whole journal, so a partly read order is never used.
Expected<std::vector<std::string>, std::string> journal_texts(const Json& value,
                                                              std::string_view key) {
    const auto found = value.find(key);
    if (found == value.end()) {
        return std::unexpected("missing field `" + std::string(key) + "`");
    }
    if (!found->is_array()) {
        return std::unexpected("invalid type for `" + std::string(key) +
                               "`: " + json_type_description(*found) + ", expected a sequence");
    }
    std::vector<std::string> list;
    for (const Json& entry : *found) {
        if (!entry.is_string()) {
            return std::unexpected("invalid type in `" + std::string(key) +
                                   "`: " + json_type_description(entry) + ", expected a string");
        }
        list.push_back(entry.get<std::string>());
    }
    return list;
}

// Whether the store holds the operation's receipt: its own row, else the state's list.
Expected<bool, std::string> operation_committed(StoreConnection& store,
                                                const std::string& operation_id) {
    // A failed read must not pass for "not committed", since that answer would make recovery put
    // the old order back over a committed drag.
    auto row = read_kv_value(store, drag_receipt_key(operation_id));
    if (!row) {
        return std::unexpected(display_core_error(row.error()));
    }
    if (*row) {
        return true;
    }
    // Reached only when the operation has no row of its own; the receipts kept inside the drag
    // state are then searched for the same id.
    QM_ASSIGN_OR_RETURN(const DragState state, load_drag_state(store));
    for (const DragReceipt& receipt : state.receipts) {
        if (receipt.operation_id == operation_id) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::filesystem::path favorite_drag_journal_file(const std::filesystem::path& data_root) {
    return data_root / kFavoriteDragJournalFile;
}

std::optional<std::filesystem::path> favorite_drag_journal_path(
    const std::filesystem::path& data_root) {
    std::filesystem::path path = favorite_drag_journal_file(data_root);
    std::error_code error;
    // An error while checking counts as no file, so the result is empty in that case too.
    if (std::filesystem::exists(path, error)) {
        return path;
    }
    return std::nullopt;
}

Json root_journal_to_json(const RootJournal& journal) {
    Json value = Json::object();
    value["operation_id"] = journal.operation_id;
    value["before"] = journal.before;
    value["after"] = journal.after;
    return value;
}

Expected<RootJournal, std::string> parse_root_journal(std::string_view text) {
    // Reads the text strictly, then checks shape and fields one by one; the first problem found
    // becomes the error text.
    auto parsed = parse_json_strict(text);
    if (!parsed) {
        return std::unexpected(parsed.error().detail);
    }
    if (!parsed->is_object()) {
        return std::unexpected("invalid type: " + json_type_description(*parsed) +
                               ", expected struct RootJournal");
    }
    RootJournal journal;
    const auto id = parsed->find("operation_id");
    if (id == parsed->end()) {
        return std::unexpected(std::string("missing field `operation_id`"));
    }
    if (!id->is_string()) {
        return std::unexpected("invalid type for `operation_id`: " + json_type_description(*id) +
                               ", expected a string");
    }
    journal.operation_id = id->get<std::string>();
    QM_TRY_ASSIGN(journal.before, journal_texts(*parsed, "before"));
    QM_TRY_ASSIGN(journal.after, journal_texts(*parsed, "after"));
    return journal;
}

namespace {

// A failed recovery: its text, and whether the journal itself was refused (damaged, or
// FavorConfig.json at a third order) rather than a file or the store failing.
struct JournalFailure {
    std::string text;
    // Tells settle_favorite_drag_journal_for_new_order that the journal may be dropped; it stays
    // false for failures of a file or the store, where the journal is still needed.
    bool refused = false;
};

std::unexpected<JournalFailure> journal_failure(std::string text, bool refused = false) {
    return std::unexpected(JournalFailure{std::move(text), refused});
}

Expected<void, JournalFailure> remove_journal(const std::filesystem::path& journal_path) {
    std::error_code error;
    // A file that is already gone is not an error for this call, so removing a journal twice
    // succeeds.
    std::filesystem::remove(journal_path, error);
    if (error) {
        return journal_failure(process_ui_string("无法完成收藏拖动恢复：",
                                                 "The favorites drag cannot be recovered: ") +
                               os_error_text(error.value()));
    }
    return {};
}

// Each early failure returns before the journal is removed, so the same resolution can be tried
// again at a later call.
Expected<void, JournalFailure> settle_journal(StoreConnection& store, const DataLayout& layout,
                                              FavorSettings& settings) {
    const std::filesystem::path journal_path = favorite_drag_journal_file(layout.root);
    auto text = read_file_if_exists(journal_path);
    if (!text) {
        return journal_failure(process_ui_string("无法读取收藏拖动恢复记录：",
                                                 "The favorites drag recovery record cannot be "
                                                 "read: ") +
                               text.error());
    }
    // No journal means nothing is pending: `settings` is left untouched and neither the store nor
    // the config is read.
    if (!*text) {
        return {};
    }
    auto journal = parse_root_journal(**text);
    if (!journal) {
        return journal_failure(
            process_ui_string("收藏拖动恢复记录损坏，已保留原文件：",
                              "The favorites drag recovery record is damaged and was kept: ") +
                journal.error() + process_ui_string("。", ". ") + journal_way_out_text() +
                journal_path.string(),
            true);
    }
    // The receipt settles which order is right; the config alone cannot, because the new order is
    // saved there before the commit.
    auto committed = operation_committed(store, journal->operation_id);
    if (!committed) {
        return journal_failure(std::move(committed.error()));
    }

    const std::filesystem::path config_path = favor_config_file(layout);
    auto loaded = load_favor_config(config_path);
    if (!loaded) {
        return journal_failure(std::move(loaded.error()));
    }
    // A third order means something else changed the top level after the interruption, and
    // choosing either journal order would overwrite that change.
    if (loaded->root_children != journal->before && loaded->root_children != journal->after) {
        return journal_failure(
            root_order_changed_after_drag_text() + journal_way_out_text() + journal_path.string(),
            true);
    }
    // With before [A, B] and after [B, A], a config at [B, A] and no receipt is set back to [A,
    // B]; with a receipt it already matches and is not written again.
    std::vector<std::string>& target = *committed ? journal->after : journal->before;
    if (loaded->root_children != target) {
        loaded->root_children = std::move(target);
        if (auto saved = save_favor_config(config_path, *loaded); !saved) {
            return journal_failure(std::move(saved.error()));
        }
    }
    // Handed over before the journal is removed, so `settings` matches the file even if the
    // removal then fails.
    settings = std::move(*loaded);
    return remove_journal(journal_path);
}

}  // namespace

Expected<void, std::string> recover_favorite_drag_journal(StoreConnection& store,
                                                          const DataLayout& layout,
                                                          FavorSettings& settings) {
    // Drops the `refused` flag: here a refused journal and a failed read are equally errors, and
    // the journal is kept in both cases.
    auto settled = settle_journal(store, layout, settings);
    if (!settled) {
        return std::unexpected(std::move(settled.error().text));
    }
    return {};
}

Expected<void, std::string> settle_favorite_drag_journal_for_new_order(StoreConnection& store,
                                                                       const DataLayout& layout,
                                                                       FavorSettings& settings) {
    auto settled = settle_journal(store, layout, settings);
    if (settled) {
        return {};
    }
    // Only a refusal may go on to the removal. If the store could not be read, for instance, the
    // journal may still be the one record of how to finish the drag.
    if (!settled.error().refused) {
        return std::unexpected(std::move(settled.error().text));
    }
    // The order about to be written replaces both orders of the journal.
    auto loaded = load_favor_config(favor_config_file(layout));
    // The config has to be readable before the journal goes; if loading fails, the journal is
    // still there.
    if (!loaded) {
        return std::unexpected(std::move(loaded.error()));
    }
    auto removed = remove_journal(favorite_drag_journal_file(layout.root));
    if (!removed) {
        return std::unexpected(std::move(removed.error().text));
    }
    // The caller gets the order now in the file, which may be neither of the journal's two, as the
    // basis for its own change.
    settings = std::move(*loaded);
    return {};
}

}  // namespace qm
