#include "core/model/tables/table_support.h"

#include <type_traits>
#include <utility>
#include <variant>

#include "core/store/store_execution.h"
#include "core/util/json.h"

namespace qm::tables {

namespace {

std::string_view storage_class_name(const SqlValue& value) {
    return std::visit(
        [](const auto& held) -> std::string_view {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return "NULL";
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return "an integer";
            } else if constexpr (std::is_same_v<T, double>) {
                return "a real";
            } else {
                return "a text";
            }
        },
        value);
}

CoreError column_type_error(std::string_view name, int column, std::string_view expected,
                            const SqlValue& found) {
    std::string text = "column ";
    text += std::to_string(column);
    text += " (";
    text += name;
    text += ") holds ";
    text += storage_class_name(found);
    text += ", expected ";
    text += expected;
    return CoreError::sqlite(std::move(text));
}

}  // namespace

Result<SqliteStatement> run_store_query(StoreConnection& store, std::string_view sql,
                                        std::span<const SqlValue> params) {
    auto query = prepare_store_query(store, sql);
    if (!query) {
        return store_failure(query.error());
    }
    if (auto bound = query->bind_all(params); !bound) {
        return store_failure(bound.error());
    }
    return std::move(*query);
}

CoreError no_rows_error() {
    return CoreError::sqlite("query returned no rows");
}

SqlValue optional_text_value(const std::optional<std::string>& text) {
    if (!text) {
        return std::monostate{};
    }
    return *text;
}

std::string json_string_list(const std::vector<std::string>& values) {
    std::string out;
    JsonWriter writer(out);
    writer.string_array(values);
    return out;
}

std::vector<std::string> parse_json_string_list(std::string_view text) {
    auto parsed = parse_json(text, DuplicateKeys::KeepLast);
    if (!parsed || !parsed->is_array()) {
        return {};
    }
    std::vector<std::string> values;
    values.reserve(parsed->size());
    for (const Json& entry : *parsed) {
        if (!entry.is_string()) {
            return {};
        }
        values.push_back(entry.get<std::string>());
    }
    return values;
}

bool millis_in_record_range(std::int64_t millis) {
    return millis >= unix_millis(min_instant()) && millis <= unix_millis(max_instant());
}

Result<std::string> read_text_column(const SqliteStatement& row, int column,
                                     std::string_view name) {
    SqlValue value = row.column_value(column);
    if (auto* text = std::get_if<std::string>(&value)) {
        return std::move(*text);
    }
    return std::unexpected(column_type_error(name, column, "a text", value));
}

Result<std::optional<std::string>> read_optional_text_column(const SqliteStatement& row, int column,
                                                             std::string_view name) {
    SqlValue value = row.column_value(column);
    if (std::holds_alternative<std::monostate>(value)) {
        return std::nullopt;
    }
    if (auto* text = std::get_if<std::string>(&value)) {
        return std::optional<std::string>(std::move(*text));
    }
    return std::unexpected(column_type_error(name, column, "a text or NULL", value));
}

Result<std::int64_t> read_integer_column(const SqliteStatement& row, int column,
                                         std::string_view name) {
    SqlValue value = row.column_value(column);
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        return *integer;
    }
    return std::unexpected(column_type_error(name, column, "an integer", value));
}

Result<std::optional<std::int64_t>> read_optional_integer_column(const SqliteStatement& row,
                                                                 int column,
                                                                 std::string_view name) {
    SqlValue value = row.column_value(column);
    if (std::holds_alternative<std::monostate>(value)) {
        return std::nullopt;
    }
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        return std::optional<std::int64_t>(*integer);
    }
    return std::unexpected(column_type_error(name, column, "an integer or NULL", value));
}

}  // namespace qm::tables
