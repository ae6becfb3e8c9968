#include "core/model/tables/kv_table.h"

#include <array>
#include <utility>

#include "core/model/tables/table_support.h"
#include "core/store/store_connection.h"
#include "core/store/store_error.h"
#include "core/store/store_execution.h"

namespace qm {

namespace {

constexpr std::string_view kUpsertSql =
    "INSERT INTO kv(key,value) VALUES(?1,?2) ON CONFLICT(key) DO UPDATE SET value=excluded.value";

}  // namespace

Result<std::optional<std::string>> read_kv_value(StoreConnection& store, std::string_view key) {
    const std::array<SqlValue, 1> params = {std::string(key)};
    auto row = tables::query_first_row(store, "SELECT value FROM kv WHERE key=?1", params);
    if (!row) {
        return std::unexpected(std::move(row.error()));
    }
    if (!*row) {
        return std::optional<std::string>();
    }
    tables::ColumnReader reader(**row);
    std::string value = reader.text(0, "value");
    if (reader.failure()) {
        return std::unexpected(*reader.failure());
    }
    return std::optional<std::string>(std::move(value));
}

Result<void> write_kv_value(StoreConnection& store, std::string_view key, std::string_view value) {
    const std::array<SqlValue, 2> params = {std::string(key), std::string(value)};
    if (auto written = execute_store_statement(store, kUpsertSql, params); !written) {
        return std::unexpected(to_core_error(written.error()));
    }
    return {};
}

}  // namespace qm
