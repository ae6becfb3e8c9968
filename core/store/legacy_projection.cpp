#include "core/store/legacy_projection.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "core/model/clip_record.h"
#include "core/model/clip_row_columns.h"
#include "core/store/legacy_cache.h"
#include "core/store/legacy_documents/legacy_document_fields.h"
#include "core/store/legacy_documents/legacy_document_read.h"
#include "core/store/legacy_documents/legacy_revision.h"
#include "core/store/sqlite_statement.h"
#include "core/store/store_connection.h"
#include "core/util/parallel_chunks.h"
#include "core/store/store_execution.h"
#include "core/util/expected.h"
#include "core/util/hex.h"
#include "core/util/json.h"
#include "core/util/time.h"

namespace qm {
namespace {

constexpr std::size_t kRowsPerWorker = 256;
constexpr std::size_t kClipColumnCount = 18;

// The clip cache columns in upsert order; id is the 14th.
constexpr std::array<std::string_view, kClipColumnCount> kClipColumns = {
    "kind",        "title",        "body_text",      "html_data",    "file_paths",
    "image_path",  "is_top",       "source_process", "content_hash", "usage_count",
    "create_time", "update_time",  "last_access",    "id",           "extra_json",
    "legacy_data", "legacy_token", "legacy_revision"};

constexpr std::array<ProjectionColumn, 19> kFavoriteColumns = {{
    {"parent_id", "json_extract(decoded,'$.parentId')"},
    {"is_folder", "json_extract(decoded,'$.isFolder')"},
    {"name", "json_extract(decoded,'$.name')"},
    {"kind", "json_extract(decoded,'$.kind')"},
    {"body_text", "json_extract(decoded,'$.bodyText')"},
    {"file_paths", "json_extract(decoded,'$.filePaths')"},
    {"image_path", "json_extract(decoded,'$.imagePath')"},
    {"children", "json_extract(decoded,'$.children')"},
    {"source_clip_id", "json_extract(decoded,'$.sourceClipId')"},
    {"html_data", "json_extract(decoded,'$.htmlData')"},
    {"html_source_url", "json_extract(decoded,'$.htmlSourceUrl')"},
    {"qq_rich_text", "json_extract(decoded,'$.qqRichText')"},
    {"source_process", "json_extract(decoded,'$.sourceProcessName')"},
    {"sub_index", "json_extract(decoded,'$.subIndex')"},
    {"icon", "json_extract(decoded,'$.icon')"},
    {"execute_param", "json_extract(decoded,'$.executeParam')"},
    {"create_time", "stowlark_timestamp_ms(json_extract(decoded,'$.createTime'))"},
    {"update_time", "stowlark_timestamp_ms(json_extract(decoded,'$.updateTime'))"},
    {"id", "Id"},
}};

constexpr std::array<ProjectionColumn, 3> kUsageColumns = {{
    {"id", "Id"},
    {"last_use_time", "COALESCE(stowlark_timestamp_ms(json_extract(decoded,'$.lastUseTime')),0)"},
    {"usage_count", "json_extract(decoded,'$.usageCount')"},
}};

// One legacy document row as read from the file.
struct LegacyRow {
    std::string id;  // the Id; one that is not text in SQL literal form
    std::string data;
    std::optional<std::string> token;
    // Set when a column has a type that no readable row has; the row is then not decoded.
    std::optional<std::string> column_failure;
    // False for a blob or NULL Id, which no (text) cache id can equal.
    bool id_comparable = true;
};

using ClipCacheRow = std::array<SqlValue, kClipColumnCount>;

// What one worker made of its rows: the cache rows of the readable ones, in order, and for the
// others their position in the chunk and why they cannot be read.
struct ChunkOutcome {
    std::vector<ClipCacheRow> rows;
    std::vector<std::pair<std::size_t, std::string>> unreadable;
    bool panicked = false;
};

// The condition that keeps only legacy rows (alias m) that no cache row mirrors with the same
// Data and token.
std::string build_legacy_change_filter(std::string_view native, std::string_view token) {
    const std::string token_reference = token == "NULL" ? "NULL" : "m." + std::string(token);
    return "AND NOT EXISTS (SELECT 1 FROM mirror.stowlark_cache_" + std::string(native) +
           " c\nWHERE c.id=m.Id AND c.legacy_data IS m.Data AND c.legacy_token IS " +
           token_reference + ")";
}

SqlValue optional_sql_value(std::optional<std::string>&& text) {
    if (!text) {
        return std::monostate{};
    }
    return std::move(*text);
}

SqlValue optional_sql_value(std::optional<std::int64_t> number) {
    if (!number) {
        return std::monostate{};
    }
    return *number;
}

// One clip document turned into its cache row.
Expected<ClipCacheRow, std::string> decode_legacy_clip_row(
    const LegacyRow& row, const std::filesystem::path& image_folder) {
    auto document = parse_legacy_document_object(row.data);
    if (!document) {
        return std::unexpected(std::move(document.error()));
    }
    auto record = read_legacy_clip_document(row.id, *document);
    if (!record) {
        return std::unexpected(std::move(record.error()));
    }
    if (record->image_path) {
        record->image_path = resolve_legacy_image_path(*record->image_path, image_folder);
    }
    Json object = clip_record_to_json_value(*record);
    std::string revision = compute_legacy_revision(row.data, row.token);
    object["storageRevision"] = revision;
    ClipRowColumns columns = clip_row_columns(std::move(*record));

    return ClipCacheRow{
        std::move(columns.kind),
        optional_sql_value(std::move(columns.title)),
        optional_sql_value(std::move(columns.body_text)),
        optional_sql_value(std::move(columns.html_data)),
        std::move(columns.file_paths),
        optional_sql_value(std::move(columns.image_path)),
        columns.is_top,
        std::move(columns.source_process),
        std::move(columns.content_hash),
        columns.usage_count,
        columns.create_time,
        columns.update_time,
        optional_sql_value(columns.last_access),
        row.id,
        dump_json_compact(object),
        row.data,
        row.token ? SqlValue(*row.token) : SqlValue(std::monostate{}),
        std::move(revision),
    };
}

// Decodes one chunk; a row that cannot be read is noted and left out, the others go on. Touches
// nothing but its arguments.
void decode_legacy_row_chunk(std::span<const LegacyRow> rows,
                             const std::filesystem::path& image_folder, ChunkOutcome& outcome) {
    try {
        outcome.rows.reserve(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const LegacyRow& row = rows[i];
            if (row.column_failure) {
                outcome.unreadable.emplace_back(i, *row.column_failure);
                continue;
            }
            auto decoded = decode_legacy_clip_row(row, image_folder);
            if (!decoded) {
                outcome.unreadable.emplace_back(i, std::move(decoded.error()));
                continue;
            }
            outcome.rows.push_back(std::move(*decoded));
        }
    } catch (...) {
        outcome.panicked = true;
    }
}

// Column `column` (named `name`) of a legacy clip row, which must be text (or NULL when
// `null_allowed`); otherwise why the row cannot be read. A row whose Id or Data is stored as
// another type could never be matched by a later update or delete through its Id, nor by the
// change filter.
Expected<std::optional<std::string>, std::string> legacy_row_text(const SqliteStatement& statement,
                                                                  int column, std::string_view name,
                                                                  bool null_allowed) {
    SqlValue value = statement.column_value(column);
    if (auto* text = std::get_if<std::string>(&value)) {
        return std::optional<std::string>(std::move(*text));
    }
    if (null_allowed && std::holds_alternative<std::monostate>(value)) {
        return std::optional<std::string>();
    }
    std::string message(name);
    message += " must be text";
    message += null_allowed ? " or NULL" : "";
    message += ", found ";
    message += sql_value_class_name(value);
    return std::unexpected(std::move(message));
}

// An Id that is not text (`value`, column `column` of the statement), written as SQL writes its
// literal: a number as SQLite shows it, a blob as X'..' in hexadecimal, NULL as NULL.
std::string legacy_id_literal(const SqlValue& value, const SqliteStatement& statement, int column) {
    if (const auto* blob = std::get_if<SqlBlob>(&value)) {
        const std::string_view bytes(reinterpret_cast<const char*>(blob->bytes.data()),
                                     blob->bytes.size());
        return "X'" + hex_upper(bytes) + "'";
    }
    if (std::holds_alternative<std::monostate>(value)) {
        return "NULL";
    }
    return statement.column_text(column);
}

// One row of "SELECT Id,Data,token": a readable row, or one with the reason it is not.
LegacyRow read_legacy_row(const SqliteStatement& statement) {
    LegacyRow row;
    auto id = legacy_row_text(statement, 0, "Id", false);
    if (!id) {
        const SqlValue value = statement.column_value(0);
        row.id = legacy_id_literal(value, statement, 0);
        // A number compares equal to its text form in the cache's text id column.
        row.id_comparable =
            std::holds_alternative<std::int64_t>(value) || std::holds_alternative<double>(value);
        row.column_failure = std::move(id.error());
        return row;
    }
    row.id = std::move(**id);
    auto data = legacy_row_text(statement, 1, "Data", false);
    if (!data) {
        row.column_failure = std::move(data.error());
        return row;
    }
    row.data = std::move(**data);
    auto token = legacy_row_text(statement, 2, "RowToken", true);
    if (!token) {
        row.column_failure = std::move(token.error());
        return row;
    }
    row.token = std::move(*token);
    return row;
}

StoreResult<std::vector<LegacyRow>> read_legacy_rows(sqlite3* db, const std::string& sql) {
    auto statement = SqliteStatement::prepare(db, sql);
    if (!statement) {
        return std::unexpected(std::move(statement.error()));
    }
    std::vector<LegacyRow> rows;
    while (true) {
        auto step = statement->step();
        if (!step) {
            return std::unexpected(std::move(step.error()));
        }
        if (!*step) {
            return rows;
        }
        rows.push_back(read_legacy_row(*statement));
    }
}

// Removes the cache row of each unreadable row, so that no read shows content the file no
// longer holds (the triggers are silent while the projection runs: the file is not touched).
StoreResult<void> drop_cache_rows_of(sqlite3* db, std::span<const LegacyRow* const> rows) {
    std::optional<SqliteStatement> remove;
    for (const LegacyRow* row : rows) {
        if (!row->id_comparable) {
            continue;
        }
        if (!remove) {
            auto prepared = SqliteStatement::prepare(
                db, "DELETE FROM mirror.stowlark_cache_clip_item WHERE id=?1");
            if (!prepared) {
                return std::unexpected(std::move(prepared.error()));
            }
            remove.emplace(std::move(*prepared));
        }
        if (auto bound = remove->bind(1, SqlValue(row->id)); !bound) {
            return bound;
        }
        if (auto step = remove->step(); !step) {
            return std::unexpected(std::move(step.error()));
        }
        if (auto reset = remove->reset(); !reset) {
            return reset;
        }
    }
    return {};
}

// Projects the clip rows; a row that cannot be read is left out of the cache (and its earlier
// cache row removed) and returned with the reason.
StoreResult<std::vector<UnreadableLegacyRow>> project_clip_rows(
    StoreConnection& connection, bool incremental, const std::filesystem::path& image_folder) {
    sqlite3* db = connection.handle();
    auto token = legacy_row_token_expression(connection, "clip_item");
    if (!token) {
        return std::unexpected(std::move(token.error()));
    }
    const std::string filter = incremental ? build_legacy_change_filter("clip_item", *token) : "";
    auto rows = read_legacy_rows(
        db, "SELECT Id,Data," + *token + " FROM main.\"clip_item\" m WHERE true " + filter);
    if (!rows) {
        return std::unexpected(std::move(rows.error()));
    }
    std::vector<UnreadableLegacyRow> unreadable;
    if (rows->empty()) {
        return unreadable;
    }

    const std::vector<std::size_t> chunk_sizes =
        plan_clip_decode_chunks(rows->size(), usable_processor_count());
    std::vector<ChunkOutcome> outcomes(chunk_sizes.size());
    {
        // Each worker gets its own slice of the rows and its own outcome slot; the rows and the
        // folder are not changed while the workers run, and nothing else is shared.
        std::vector<std::jthread> workers;
        workers.reserve(chunk_sizes.size());
        std::size_t start = 0;
        for (std::size_t i = 0; i < chunk_sizes.size(); ++i) {
            const std::span<const LegacyRow> slice(rows->data() + start, chunk_sizes[i]);
            start += chunk_sizes[i];
            try {
                workers.emplace_back(decode_legacy_row_chunk, slice, std::cref(image_folder),
                                     std::ref(outcomes[i]));
            } catch (const std::system_error&) {
                // No thread to be had: decode this chunk here instead.
                decode_legacy_row_chunk(slice, image_folder, outcomes[i]);
            }
        }
    }  // joins every worker

    for (const ChunkOutcome& outcome : outcomes) {
        if (outcome.panicked) {
            return std::unexpected(store_message_error("clip projection panicked"));
        }
    }
    std::vector<const LegacyRow*> skipped;
    std::size_t chunk_start = 0;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        for (auto& [position, message] : outcomes[i].unreadable) {
            const LegacyRow& row = (*rows)[chunk_start + position];
            skipped.push_back(&row);
            unreadable.push_back(UnreadableLegacyRow{"clip_item", row.id, std::move(message)});
        }
        chunk_start += chunk_sizes[i];
    }
    // A full projection starts from an empty cache; otherwise a row that the other program has
    // damaged since the last projection still has its cache row.
    if (incremental) {
        if (auto dropped = drop_cache_rows_of(db, skipped); !dropped) {
            return std::unexpected(std::move(dropped.error()));
        }
    }

    std::string sql = "INSERT INTO mirror.stowlark_cache_clip_item(";
    std::string placeholders;
    std::string assignments;
    for (std::size_t i = 0; i < kClipColumns.size(); ++i) {
        const std::string_view column = kClipColumns[i];
        sql += i == 0 ? "" : ",";
        sql += column;
        placeholders += i == 0 ? "?" : ",?";
        if (column != "id") {
            assignments += assignments.empty() ? "" : ",";
            assignments += column;
            assignments += "=excluded.";
            assignments += column;
        }
    }
    sql += ") VALUES(" + placeholders + ") ON CONFLICT(id) DO UPDATE SET " + assignments;
    auto upsert = SqliteStatement::prepare(db, sql);
    if (!upsert) {
        return std::unexpected(std::move(upsert.error()));
    }
    for (const ChunkOutcome& outcome : outcomes) {
        for (const ClipCacheRow& row : outcome.rows) {
            if (auto bound = upsert->bind_all(row); !bound) {
                return std::unexpected(std::move(bound.error()));
            }
            if (auto step = upsert->step(); !step) {
                return std::unexpected(std::move(step.error()));
            }
            if (auto reset = upsert->reset(); !reset) {
                return std::unexpected(std::move(reset.error()));
            }
        }
    }
    return unreadable;
}

// The one upsert that projects the favorite or usage documents that pass the filter.
StoreResult<void> project_document_rows(const StoreConnection& connection, std::string_view native,
                                        std::string_view legacy,
                                        std::span<const ProjectionColumn> columns,
                                        bool incremental) {
    sqlite3* db = connection.handle();
    auto token = legacy_row_token_expression(connection, legacy);
    if (!token) {
        return std::unexpected(std::move(token.error()));
    }
    const std::string filter = incremental ? build_legacy_change_filter(native, *token) : "";
    std::string names;
    std::string expressions;
    std::string assignments;
    for (const ProjectionColumn& column : columns) {
        names += names.empty() ? "" : ",";
        names += column.column;
        expressions += expressions.empty() ? "" : ",";
        expressions += column.expression;
        if (column.column != "id") {
            assignments +=
                std::string(column.column) + "=excluded." + std::string(column.column) + ",";
        }
    }
    assignments +=
        "legacy_data=excluded.legacy_data,legacy_token=excluded.legacy_token,"
        "legacy_revision=excluded.legacy_revision";

    std::string sql = "WITH records AS MATERIALIZED (SELECT Id,Data," + *token + " AS token,\n";
    sql += "stowlark_read_document('" + std::string(native) + "',Id,Data) AS decoded FROM main." +
           quoted_sql_name(legacy) + " m WHERE true " + filter + ")\n";
    sql += "INSERT INTO mirror.stowlark_cache_" + std::string(native) + "(" + names +
           ",legacy_data,legacy_token,legacy_revision)\n";
    sql += "SELECT " + expressions +
           ",Data,token,stowlark_document_revision(Data,token) FROM records WHERE true\n";
    sql += "ON CONFLICT(id) DO UPDATE SET " + assignments + ";";
    return execute_sql_batch(db, sql);
}

StoreResult<void> run_projection(StoreConnection& connection, bool incremental, bool& began) {
    sqlite3* db = connection.handle();
    if (auto begun = execute_sql_batch(db, "BEGIN DEFERRED;"); !begun) {
        return begun;
    }
    began = true;
    auto version = read_data_version(connection);
    if (!version) {
        return std::unexpected(std::move(version.error()));
    }

    constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kTables = {{
        {"clip_item", "clip_item"},
        {"favor_item", "favor_item"},
        {"usage_info", "UsageInfo"},
    }};
    for (const auto& [native, legacy] : kTables) {
        std::string sql = "DELETE FROM mirror.stowlark_cache_" + std::string(native);
        if (incremental) {
            sql += " WHERE id NOT IN (SELECT Id FROM main." + quoted_sql_name(legacy) + ")";
        }
        sql += ";";
        if (auto done = execute_sql_batch(db, sql); !done) {
            return done;
        }
    }

    auto unreadable =
        project_clip_rows(connection, incremental, connection.legacy->legacy_data_folder);
    if (!unreadable) {
        return std::unexpected(std::move(unreadable.error()));
    }
    if (auto done = project_document_rows(connection, "favor_item", "favor_item", kFavoriteColumns,
                                          incremental);
        !done) {
        return done;
    }
    if (auto done = project_document_rows(connection, "usage_info", "UsageInfo", kUsageColumns,
                                          incremental);
        !done) {
        return done;
    }

    if (auto committed = execute_sql_batch(db, "COMMIT;"); !committed) {
        return committed;
    }
    connection.last_data_version = *version;
    connection.unreadable_legacy_rows = std::move(*unreadable);
    return {};
}

// The span of one projection, whichever way it ends (an error or an exception): the cache
// triggers stay silent while it lasts, and a transaction that it began and left open is rolled
// back, so that no later statement of the connection runs inside it with the triggers off.
class ProjectionScope {
public:
    explicit ProjectionScope(StoreConnection& connection)
        : db_(connection.handle()), loading_(*connection.legacy->cache_loading) {
        loading_.store(true);
    }
    ProjectionScope(const ProjectionScope&) = delete;
    ProjectionScope& operator=(const ProjectionScope&) = delete;
    ~ProjectionScope() {
        // A failed BEGIN, or a COMMIT that already ended the transaction, leaves nothing of
        // ours to undo; the rollback's own failure changes nothing about the outcome.
        if (began && sqlite3_get_autocommit(db_) == 0) {
            try {
                (void)execute_sql_batch(db_, "ROLLBACK;");
            } catch (...) {
                // Out of memory while building the message of a failed rollback.
            }
        }
        loading_.store(false);
    }

    // Set once the projection's own BEGIN has succeeded.
    bool began = false;

private:
    sqlite3* db_;
    std::atomic<bool>& loading_;
};

}  // namespace

std::span<const ProjectionColumn> favorite_projection_columns() {
    return kFavoriteColumns;
}

std::vector<std::size_t> plan_clip_decode_chunks(std::size_t row_count, std::size_t processors) {
    std::vector<std::size_t> sizes;
    if (row_count == 0) {
        return sizes;
    }
    const std::size_t blocks = (row_count + kRowsPerWorker - 1) / kRowsPerWorker;
    const std::size_t workers = std::max<std::size_t>(1, std::min(blocks, processors));
    const std::size_t chunk = (row_count + workers - 1) / workers;
    for (std::size_t start = 0; start < row_count; start += chunk) {
        sizes.push_back(std::min(chunk, row_count - start));
    }
    return sizes;
}

StoreResult<void> refresh_legacy_cache(StoreConnection& connection, bool incremental) {
    if (!connection.is_legacy()) {
        return {};
    }
    ProjectionScope scope(connection);
    return run_projection(connection, incremental, scope.began);
}

}  // namespace qm
