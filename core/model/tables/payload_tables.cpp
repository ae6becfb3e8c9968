#include "core/model/tables/payload_tables.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <limits>
#include <span>
#include <system_error>
#include <utility>

#include "core/model/tables/table_support.h"
#include "core/shell/process_names/process_names.h"
#include "core/store/store_connection.h"
#include "core/store/store_execution.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {

namespace {

using tables::store_failure;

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
    auto query = tables::run_store_query(store, sql, params);
    if (!query) {
        return std::unexpected(std::move(query.error()));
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

// The one row of a read by id, which must exist.
Result<SqliteStatement> query_row_by_id(StoreConnection& store, std::string_view sql,
                                        std::string_view id) {
    const std::array<SqlValue, 1> params = {std::string(id)};
    auto row = tables::query_first_row(store, sql, params);
    if (!row) {
        return std::unexpected(std::move(row.error()));
    }
    if (!*row) {
        return store_failure(store_no_rows_error());
    }
    return std::move(**row);
}

// The stored exe_path of a process key; none when there is no row.
Result<std::optional<std::string>> read_stored_exe_path(StoreConnection& store,
                                                        std::string_view key) {
    const std::array<SqlValue, 1> params = {std::string(key)};
    auto row = tables::query_first_row(store, "SELECT exe_path FROM process_icon_meta WHERE id=?1",
                                       params);
    if (!row) {
        return std::unexpected(std::move(row.error()));
    }
    if (!*row) {
        return std::nullopt;
    }
    return (*row)->column_text(0);
}

}  // namespace

Result<std::vector<std::string>> select_table_payloads(StoreConnection& store,
                                                       std::string_view table) {
    std::string sql = "SELECT payload FROM ";
    sql += table;
    return read_text_list(store, sql, {});
}

Result<bool> count_lan_message(StoreConnection& store, std::string_view id) {
    auto row = query_row_by_id(store, "SELECT COUNT(1) FROM lan_message WHERE id=?1", id);
    if (!row) {
        return std::unexpected(std::move(row.error()));
    }
    return row->column_int64(0) > 0;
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
    auto row = query_row_by_id(store, "SELECT payload FROM lan_message WHERE id=?1", id);
    if (!row) {
        return std::unexpected(std::move(row.error()));
    }
    // Unlike the list reads, which leave such rows out, the one payload asked for must be text.
    tables::ColumnReader in(*row);
    std::string payload = in.text(0, "payload");
    if (in.failure()) {
        return std::unexpected(*in.failure());
    }
    return payload;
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

Result<void> record_explorer_folder(StoreConnection& store, std::string_view path,
                                    std::uint32_t history_limit) {
    const std::string_view folder = trim_unicode(path);
    if (folder.empty()) {
        return {};
    }
    const std::int64_t now = unix_millis(now_utc());
    auto newest =
        tables::query_first_row(store, "SELECT MAX(update_time) FROM explorer_record", {});
    if (!newest) {
        return std::unexpected(std::move(newest.error()));
    }
    std::int64_t time = now;
    if (*newest && !(*newest)->column_is_null(0)) {
        const std::int64_t latest = (*newest)->column_int64(0);
        const std::int64_t after =
            latest == std::numeric_limits<std::int64_t>::max() ? latest : latest + 1;
        time = std::max(now, after);
    }
    const std::array<SqlValue, 2> params = {std::string(folder), time};
    if (auto written = execute_store_statement(
            store,
            "INSERT INTO explorer_record(path, update_time) VALUES(?1, ?2)\n"
            "ON CONFLICT(path) DO UPDATE SET update_time=excluded.update_time",
            params);
        !written) {
        return store_failure(written.error());
    }
    const std::size_t keep = std::clamp<std::uint32_t>(history_limit, 1, kMaxExplorerRecords);
    auto paths =
        read_text_list(store, "SELECT path FROM explorer_record ORDER BY update_time DESC", {});
    if (!paths) {
        return std::unexpected(std::move(paths.error()));
    }
    for (std::size_t i = keep; i < paths->size(); ++i) {
        if (auto removed = execute_store_statement_text_param(
                store, "DELETE FROM explorer_record WHERE path=?1", (*paths)[i]);
            !removed) {
            return store_failure(removed.error());
        }
    }
    return {};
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
