#include "core/model/tables/payload_tables.h"

#include <array>
#include <filesystem>
#include <span>
#include <system_error>
#include <utility>

#include "core/model/tables/table_support.h"
#include "core/store/store_connection.h"
#include "core/store/store_execution.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {

namespace {

using tables::store_failure;

// The key of a process in process_icon_meta: the name trimmed, with ".exe" added unless it
// already ends so in any letter case; the letter case of the name is kept.
std::string normalize_process_exe_name(std::string_view name) {
    const std::string_view trimmed = trim_unicode(name);
    if (trimmed.empty()) {
        return {};
    }
    std::string key(trimmed);
    if (!ends_with_ascii_ci(key, ".exe")) {
        key += ".exe";
    }
    return key;
}

bool names_existing_file(std::string_view path) {
    const auto fs_path = file_system_path(path);
    if (!fs_path) {
        return false;
    }
    std::error_code error;
    return std::filesystem::is_regular_file(*fs_path, error) && !error;
}

// The path made absolute against the current folder with "." and ".." resolved and repeated
// separators collapsed, without following links; the path itself when that fails.
std::string full_path_text(std::string_view path) {
    const auto fs_path = file_system_path(path);
    if (!fs_path) {
        return std::string(path);
    }
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(*fs_path, error);
    if (error) {
        return std::string(path);
    }
    return to_valid_utf8(absolute.lexically_normal().native());
}

// Runs a one-column list read: values that are not valid text are left out, and a failure
// while stepping ends the list with what was read so far.
Result<std::vector<std::string>> read_text_list(StoreConnection& store, std::string_view sql,
                                                std::span<const SqlValue> params) {
    auto query = prepare_store_query(store, sql);
    if (!query) {
        return store_failure(query.error());
    }
    if (auto bound = query->bind_all(params); !bound) {
        return store_failure(bound.error());
    }
    std::vector<std::string> texts;
    for (;;) {
        auto stepped = query->step();
        if (!stepped || !*stepped) {
            break;
        }
        SqlValue value = query->column_value(0);
        auto* text = std::get_if<std::string>(&value);
        if (text != nullptr && is_valid_utf8(*text)) {
            texts.push_back(std::move(*text));
        }
    }
    return texts;
}

// The stored exe_path of a process key; none when there is no row.
Result<std::optional<std::string>> read_stored_exe_path(StoreConnection& store,
                                                        std::string_view key) {
    auto query = prepare_store_query(store, "SELECT exe_path FROM process_icon_meta WHERE id=?1");
    if (!query) {
        return store_failure(query.error());
    }
    if (auto bound = query->bind(1, std::string(key)); !bound) {
        return store_failure(bound.error());
    }
    auto stepped = query->step();
    if (!stepped) {
        return store_failure(stepped.error());
    }
    if (!*stepped) {
        return std::nullopt;
    }
    return query->column_text(0);
}

}  // namespace

Result<std::vector<std::string>> select_table_payloads(StoreConnection& store,
                                                       std::string_view table) {
    std::string sql = "SELECT payload FROM ";
    sql += table;
    return read_text_list(store, sql, {});
}

Result<bool> count_lan_message(StoreConnection& store, std::string_view id) {
    auto query = prepare_store_query(store, "SELECT COUNT(1) FROM lan_message WHERE id=?1");
    if (!query) {
        return store_failure(query.error());
    }
    if (auto bound = query->bind(1, std::string(id)); !bound) {
        return store_failure(bound.error());
    }
    auto stepped = query->step();
    if (!stepped) {
        return store_failure(stepped.error());
    }
    if (!*stepped) {
        return std::unexpected(tables::no_rows_error());
    }
    return query->column_int64(0) > 0;
}

Result<void> insert_lan_message_row(StoreConnection& store, std::string_view id,
                                    std::string_view conversation_id, std::string_view payload) {
    const std::array<SqlValue, 4> params = {std::string(id), std::string(conversation_id),
                                            std::string(payload), unix_millis(now_utc())};
    auto executed = execute_store_statement(
        store,
        "INSERT INTO lan_message(id, conversation_id, payload, created_at) VALUES(?1,?2,?3,?4)",
        params);
    if (!executed) {
        return store_failure(executed.error());
    }
    return {};
}

Result<std::string> select_lan_message_payload(StoreConnection& store, std::string_view id) {
    auto query = prepare_store_query(store, "SELECT payload FROM lan_message WHERE id=?1");
    if (!query) {
        return store_failure(query.error());
    }
    if (auto bound = query->bind(1, std::string(id)); !bound) {
        return store_failure(bound.error());
    }
    auto stepped = query->step();
    if (!stepped) {
        return store_failure(stepped.error());
    }
    if (!*stepped) {
        return std::unexpected(tables::no_rows_error());
    }
    return query->column_text(0);
}

Result<std::vector<std::string>> select_lan_messages_by_conversation(
    StoreConnection& store, std::string_view conversation_id) {
    const std::array<SqlValue, 1> params = {std::string(conversation_id)};
    return read_text_list(
        store, "SELECT payload FROM lan_message WHERE conversation_id=?1 ORDER BY created_at ASC",
        params);
}

Result<std::vector<std::string>> select_explorer_record_paths(StoreConnection& store) {
    return read_text_list(store, "SELECT path FROM explorer_record ORDER BY update_time DESC", {});
}

Result<std::optional<std::string>> select_process_icon_exe_path(StoreConnection& store,
                                                                std::string_view process_name) {
    const std::string key = normalize_process_exe_name(process_name);
    if (key.empty()) {
        return std::nullopt;
    }
    auto stored = read_stored_exe_path(store, key);
    if (!stored || !*stored) {
        return stored;
    }
    if (!names_existing_file(**stored)) {
        return std::nullopt;
    }
    return stored;
}

Result<void> remember_process_icon_path(StoreConnection& store, std::string_view process_name,
                                        std::string_view exe_path) {
    const std::string key = normalize_process_exe_name(process_name);
    const std::string_view path = trim_unicode(exe_path);
    if (key.empty() || path.empty() || !names_existing_file(path)) {
        return {};
    }
    std::string full_path = full_path_text(path);

    auto stored = read_stored_exe_path(store, key);
    if (!stored) {
        return std::unexpected(std::move(stored.error()));
    }
    const std::int64_t now = unix_millis(now_utc());
    StoreResult<std::uint64_t> executed;
    if (*stored && equals_ascii_ci(**stored, full_path)) {
        const std::array<SqlValue, 2> params = {key, now};
        executed = execute_store_statement(
            store, "UPDATE process_icon_meta SET update_time=?2 WHERE id=?1", params);
    } else {
        const std::array<SqlValue, 3> params = {key, std::move(full_path), now};
        executed = execute_store_statement(
            store,
            "INSERT INTO process_icon_meta(id, exe_path, update_time) VALUES(?1,?2,?3)\n"
            "ON CONFLICT(id) DO UPDATE SET exe_path=excluded.exe_path, "
            "update_time=excluded.update_time",
            params);
    }
    if (!executed) {
        return store_failure(executed.error());
    }
    return {};
}

std::optional<Instant> last_use_time_from_millis(std::int64_t millis, std::int32_t usage_count) {
    if (millis == 0 && usage_count == 0) {
        return std::nullopt;
    }
    if (!tables::millis_in_record_range(millis)) {
        return std::nullopt;
    }
    return from_unix_millis(millis);
}

}  // namespace qm
