#include "core/model/tables/table_support.h"

#include <utility>
#include <variant>

#include "core/store/store_execution.h"
#include "core/util/json.h"
#include "core/util/utf.h"

namespace qm::tables {

namespace {

CoreError column_type_error(std::string_view name, int column, std::string_view expected,
                            std::string_view found) {
    std::string text = "column ";
    text += std::to_string(column);
    text += " (";
    text += name;
    text += ") holds ";
    text += found;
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

Result<std::uint64_t> run_batch_write(StoreConnection& store,
                                      std::optional<PreparedStoreWrite>& write,
                                      std::string_view sql, std::span<const SqlValue> params) {
    if (!write) {
        auto prepared = prepare_store_write(store, sql);
        if (!prepared) {
            return store_failure(prepared.error());
        }
        write = std::move(*prepared);
    }
    auto changed = run_store_write(store, *write, params);
    if (!changed) {
        return store_failure(changed.error());
    }
    return *changed;
}

Result<std::optional<SqliteStatement>> query_first_row(StoreConnection& store, std::string_view sql,
                                                       std::span<const SqlValue> params) {
    auto query = run_store_query(store, sql, params);
    if (!query) {
        return std::unexpected(std::move(query.error()));
    }
    auto stepped = query->step();
    if (!stepped) {
        return store_failure(stepped.error());
    }
    if (!*stepped) {
        return std::optional<SqliteStatement>();
    }
    return std::optional<SqliteStatement>(std::move(*query));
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

template <typename T>
std::optional<SqlValue> ColumnReader::checked_value(int column, std::string_view name,
                                                    std::string_view expected, bool null_allowed) {
    if (failure_) {
        return std::nullopt;
    }
    SqlValue value = row_.column_value(column);
    if (null_allowed && std::holds_alternative<std::monostate>(value)) {
        return value;
    }
    if (!std::holds_alternative<T>(value)) {
        failure_ = column_type_error(name, column, expected, sql_value_class_name(value));
        return std::nullopt;
    }
    // Text that is not valid UTF-8 is not text for the records either.
    if (const auto* text = std::get_if<std::string>(&value);
        text != nullptr && !is_valid_utf8(*text)) {
        failure_ = column_type_error(name, column, expected, "text that is not valid UTF-8");
        return std::nullopt;
    }
    return value;
}

std::string ColumnReader::text(int column, std::string_view name) {
    auto value = checked_value<std::string>(column, name, "text", false);
    return value ? std::get<std::string>(std::move(*value)) : std::string();
}

std::optional<std::string> ColumnReader::optional_text(int column, std::string_view name) {
    auto value = checked_value<std::string>(column, name, "text or NULL", true);
    if (!value || std::holds_alternative<std::monostate>(*value)) {
        return std::nullopt;
    }
    return std::get<std::string>(std::move(*value));
}

std::int64_t ColumnReader::integer(int column, std::string_view name) {
    auto value = checked_value<std::int64_t>(column, name, "an integer", false);
    return value ? std::get<std::int64_t>(*value) : 0;
}

std::optional<std::int64_t> ColumnReader::optional_integer(int column, std::string_view name) {
    auto value = checked_value<std::int64_t>(column, name, "an integer or NULL", true);
    if (!value || std::holds_alternative<std::monostate>(*value)) {
        return std::nullopt;
    }
    return std::get<std::int64_t>(*value);
}

std::optional<std::string> ColumnReader::lenient_text(int column, std::string_view name) {
    if (failure_) {
        return std::nullopt;
    }
    SqlValue value = row_.column_value(column);
    if (auto* text = std::get_if<std::string>(&value)) {
        if (!is_valid_utf8(*text)) {
            return std::nullopt;
        }
        return std::move(*text);
    }
    if (!std::holds_alternative<std::monostate>(value)) {
        failure_ = column_type_error(name, column, "text or NULL", sql_value_class_name(value));
    }
    return std::nullopt;
}

}  // namespace qm::tables
