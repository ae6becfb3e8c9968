#include "core/store/store_connection.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <system_error>
#include <vector>

#include "core/store/clip_change_log.h"
#include "core/store/legacy_cache.h"
#include "core/store/store_execution.h"
#include "core/store/store_sql_functions.h"
#include "core/util/expected.h"
#include "core/util/file_modes.h"
#include "core/util/text.h"
#include "core/util/unique_fd.h"
#include "core/util/utf.h"

namespace qm {

namespace {

constexpr std::string_view kLoadingMessage = "剪贴板历史尚未加载完成。";
constexpr std::string_view kUnsupportedLegacyFormat =
    "旧数据库格式不受支持；未转换或替换原数据库。";
constexpr std::string_view kUnsupportedUsageInfo = "旧 UsageInfo 表格式不受支持。";

// The native schema, one batch. In legacy mode it runs through the table-name mapping, which
// puts the record tables into the in-memory cache and the side tables into the legacy file.
constexpr std::string_view kSchemaScript = R"(CREATE TABLE IF NOT EXISTS clip_item (
    id TEXT PRIMARY KEY NOT NULL,
    kind TEXT NOT NULL,
    title TEXT,
    body_text TEXT,
    html_data TEXT,
    file_paths TEXT NOT NULL DEFAULT '[]',
    image_path TEXT,
    is_top INTEGER NOT NULL DEFAULT 0,
    create_time INTEGER NOT NULL,
    update_time INTEGER NOT NULL,
    source_process TEXT NOT NULL DEFAULT '',
    content_hash TEXT NOT NULL,
    last_access INTEGER,
    usage_count INTEGER NOT NULL DEFAULT 0,
    extra_json TEXT
);
CREATE INDEX IF NOT EXISTS idx_clip_create ON clip_item(create_time DESC);
CREATE INDEX IF NOT EXISTS idx_clip_top_create ON clip_item(is_top DESC, create_time DESC);
CREATE INDEX IF NOT EXISTS idx_clip_hash ON clip_item(content_hash);
CREATE INDEX IF NOT EXISTS idx_clip_list ON clip_item(is_top DESC, create_time DESC, id, kind, source_process, last_access, usage_count);
CREATE TABLE IF NOT EXISTS favor_item (
    id TEXT PRIMARY KEY NOT NULL,
    parent_id TEXT,
    is_folder INTEGER NOT NULL DEFAULT 0,
    name TEXT NOT NULL,
    kind TEXT NOT NULL,
    body_text TEXT,
    file_paths TEXT NOT NULL DEFAULT '[]',
    image_path TEXT,
    children TEXT NOT NULL DEFAULT '[]',
    create_time INTEGER NOT NULL,
    source_clip_id TEXT
);
CREATE TABLE IF NOT EXISTS text_action (
    id TEXT PRIMARY KEY NOT NULL,
    payload TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS lan_peer (
    id TEXT PRIMARY KEY NOT NULL,
    payload TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS lan_conversation (
    id TEXT PRIMARY KEY NOT NULL,
    payload TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS lan_message (
    id TEXT PRIMARY KEY NOT NULL,
    conversation_id TEXT NOT NULL,
    payload TEXT NOT NULL,
    created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS collect_draft (
    id TEXT PRIMARY KEY NOT NULL,
    payload TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS kv (
    key TEXT PRIMARY KEY NOT NULL,
    value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS explorer_record (
    path TEXT PRIMARY KEY NOT NULL,
    update_time INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_explorer_update ON explorer_record(update_time DESC);
CREATE TABLE IF NOT EXISTS usage_info (
    id TEXT PRIMARY KEY NOT NULL,
    last_use_time INTEGER NOT NULL,
    usage_count INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS process_icon_meta (
    id TEXT PRIMARY KEY NOT NULL,
    exe_path TEXT NOT NULL,
    update_time INTEGER NOT NULL
);
)";

// The clip change log and its triggers (see clip_change_log.h), native mode only. The usage
// triggers log only the rows the clip reads join ('clip_item_' || clip id, compared exactly);
// an update that changes a row's id logs the old and the new clip. The last trigger bounds the
// log: every 1024th entry (kClipChangeLogPruneEvery) deletes all but the newest 65536
// (kClipChangeLogBound) entries.
constexpr std::string_view kClipChangeLogTable = "clip_change_log";
constexpr std::array<std::string_view, 6> kClipChangeLogTriggers{
    "clip_change_log_clip_insert",  "clip_change_log_clip_update",  "clip_change_log_clip_delete",
    "clip_change_log_usage_insert", "clip_change_log_usage_update", "clip_change_log_usage_delete",
};
constexpr std::string_view kClipChangeLogBoundTrigger = "clip_change_log_bound";
constexpr std::string_view kClipChangeLogScript = R"(CREATE TABLE IF NOT EXISTS clip_change_log (
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    id TEXT NOT NULL
);
CREATE TRIGGER IF NOT EXISTS clip_change_log_clip_insert AFTER INSERT ON clip_item BEGIN
    INSERT INTO clip_change_log (id) VALUES (NEW.id);
END;
CREATE TRIGGER IF NOT EXISTS clip_change_log_clip_update AFTER UPDATE ON clip_item BEGIN
    INSERT INTO clip_change_log (id) VALUES (OLD.id);
    INSERT INTO clip_change_log (id) SELECT NEW.id WHERE NEW.id IS NOT OLD.id;
END;
CREATE TRIGGER IF NOT EXISTS clip_change_log_clip_delete AFTER DELETE ON clip_item BEGIN
    INSERT INTO clip_change_log (id) VALUES (OLD.id);
END;
CREATE TRIGGER IF NOT EXISTS clip_change_log_usage_insert AFTER INSERT ON usage_info
WHEN substr(NEW.id, 1, 10) = 'clip_item_' BEGIN
    INSERT INTO clip_change_log (id) VALUES (substr(NEW.id, 11));
END;
CREATE TRIGGER IF NOT EXISTS clip_change_log_usage_update AFTER UPDATE ON usage_info BEGIN
    INSERT INTO clip_change_log (id) SELECT substr(OLD.id, 11)
    WHERE substr(OLD.id, 1, 10) = 'clip_item_';
    INSERT INTO clip_change_log (id) SELECT substr(NEW.id, 11)
    WHERE substr(NEW.id, 1, 10) = 'clip_item_' AND NEW.id IS NOT OLD.id;
END;
CREATE TRIGGER IF NOT EXISTS clip_change_log_usage_delete AFTER DELETE ON usage_info
WHEN substr(OLD.id, 1, 10) = 'clip_item_' BEGIN
    INSERT INTO clip_change_log (id) VALUES (substr(OLD.id, 11));
END;
CREATE TRIGGER IF NOT EXISTS clip_change_log_bound AFTER INSERT ON clip_change_log
WHEN NEW.seq % 1024 = 0 BEGIN
    DELETE FROM clip_change_log WHERE seq <= NEW.seq - 65536;
END;
)";
static_assert(kClipChangeLogBound == 65536 && kClipChangeLogPruneEvery == 1024,
              "the bound trigger in kClipChangeLogScript holds these numbers");

// Every clip row with usage data gets its usage_info row; existing usage_info rows win.
constexpr std::string_view kUsageCopy =
    "INSERT OR IGNORE INTO usage_info (id, last_use_time, usage_count)\n"
    "SELECT 'clip_item_' || id,\n"
    "COALESCE(last_access, create_time),\n"
    "usage_count\n"
    "FROM clip_item\n"
    "WHERE usage_count > 0 OR last_access IS NOT NULL";

struct FavorColumn {
    std::string_view name;
    std::string_view type;
};

// The favorite columns added after the first schema, in the order they were introduced.
constexpr std::array<FavorColumn, 8> kFavorMigrations{{
    {"html_data", "TEXT"},
    {"html_source_url", "TEXT"},
    {"qq_rich_text", "TEXT"},
    {"update_time", "INTEGER"},
    {"source_process", "TEXT NOT NULL DEFAULT ''"},
    {"sub_index", "INTEGER NOT NULL DEFAULT 0"},
    {"icon", "TEXT NOT NULL DEFAULT ''"},
    {"execute_param", "TEXT NOT NULL DEFAULT ''"},
}};

// The columns the older edition defines and the bridge writes; any other column of its
// document tables is an extension column.
constexpr std::array<std::string_view, 6> kKnownLegacyColumns{
    "id", "data", "objecttype", "createdtime", "updatetime", "rowtoken"};

using ColumnList = std::vector<std::string>;

CoreError failure_of(const StoreError& error) {
    return to_core_error(error);
}

CoreError message_failure(std::string_view text) {
    return to_core_error(store_message_error(std::string(text)));
}

Result<ColumnList> read_column_names(sqlite3* db, std::string_view table) {
    auto columns = read_legacy_table_columns(db, table);
    if (!columns) {
        return std::unexpected(failure_of(columns.error()));
    }
    return std::move(*columns);
}

bool is_known_legacy_column(std::string_view column) {
    const std::string lower = ascii_lower(column);
    for (auto known : kKnownLegacyColumns) {
        if (lower == known) {
            return true;
        }
    }
    return false;
}

// True when the column must be given a value (NOT NULL, no default, outside the primary key):
// the bridge's inserts name only the known columns, so such a column would make them fail.
Result<bool> is_required_without_default(sqlite3* db, std::string_view table,
                                         std::string_view column) {
    auto statement = SqliteStatement::prepare(
        db,
        "SELECT \"notnull\"<>0 AND dflt_value IS NULL AND pk=0 FROM pragma_table_info(?1) "
        "WHERE name=?2");
    if (!statement) {
        return std::unexpected(failure_of(statement.error()));
    }
    const std::array<SqlValue, 2> params{std::string(table), std::string(column)};
    if (auto bound = statement->bind_all(params); !bound) {
        return std::unexpected(failure_of(bound.error()));
    }
    auto row = statement->step();
    if (!row) {
        return std::unexpected(failure_of(row.error()));
    }
    return *row && statement->column_int64(0) != 0;
}

// Steps 6 to 8 of the mode decision: the older edition's tables must have the shape the bridge
// relies on. Nothing is written before they all pass.
Result<void> check_legacy_tables(sqlite3* db, const ColumnList& clip_columns,
                                 const ColumnList& favor_columns) {
    if (clip_columns.empty() || !contains_column_name(clip_columns, "Id") ||
        !contains_column_name(clip_columns, "Data") || !contains_column_name(favor_columns, "Id") ||
        !contains_column_name(favor_columns, "Data")) {
        return std::unexpected(message_failure(kUnsupportedLegacyFormat));
    }
    auto usage_columns = read_column_names(db, "UsageInfo");
    if (!usage_columns) {
        return std::unexpected(usage_columns.error());
    }
    if (!usage_columns->empty() && (!contains_column_name(*usage_columns, "Id") ||
                                    !contains_column_name(*usage_columns, "Data"))) {
        return std::unexpected(message_failure(kUnsupportedUsageInfo));
    }
    const std::array<std::pair<std::string_view, const ColumnList*>, 3> tables{{
        {"clip_item", &clip_columns},
        {"favor_item", &favor_columns},
        {"UsageInfo", &*usage_columns},
    }};
    for (const auto& [table, columns] : tables) {
        for (const auto& column : *columns) {
            if (is_known_legacy_column(column)) {
                continue;
            }
            auto required = is_required_without_default(db, table, column);
            if (!required) {
                return std::unexpected(required.error());
            }
            if (*required) {
                return std::unexpected(message_failure(
                    "旧表 " + std::string(table) + " 的必填扩展字段 " + column + " 无默认值。"));
            }
        }
    }
    return {};
}

bool is_native_shape(const ColumnList& columns) {
    return columns.empty() || contains_column_name(columns, "kind");
}

std::filesystem::path legacy_image_folder(const std::filesystem::path& database_file) {
    const std::filesystem::path parent = database_file.parent_path();
    return (parent.empty() ? std::filesystem::path(".") : parent) / "Image";
}

// SQLite would create a missing database with the umask's mode, and it gives its journal, WAL
// and shared-memory files the database's own mode; so a database made here as an empty file of
// mode 0600 (which SQLite takes as an empty database) keeps all of them private. A file that
// cannot be made here is left to SQLite, which reports why.
void create_private_database_file(const std::filesystem::path& database_file) {
    if (!database_file.native().starts_with('/')) {
        return;  // ":memory:", a URI or a relative name: SQLite's to resolve
    }
    const UniqueFd fd(
        ::open(database_file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateFileMode));
    if (fd) {
        (void)::fchmod(fd.get(), kPrivateFileMode);
    }
}

// A statement that writes more than one row (every clip write, as the change log's triggers
// add one) keeps a statement journal until it ends. SQLite writes one to a temporary file once
// it outgrows 64 KiB, which a large record's delete does (its overflow pages go to the free
// list): up to five file writes per row of a bulk delete. Kept in memory up to 16 MiB, it
// costs nothing on disk. This is a process-wide setting that SQLite takes only before it is
// first used; when something used it earlier, the default stays.
void keep_statement_journals_in_memory() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, 16 << 20) == SQLITE_OK) {
            (void)sqlite3_initialize();
        }
    });
}

Result<SqliteDatabase> open_database_file(const std::filesystem::path& database_file) {
    keep_statement_journals_in_memory();
    const std::string& name = database_file.native();
    if (name.find('\0') != std::string::npos) {
        return std::unexpected(message_failure("database path contains a NUL character"));
    }
    if (!is_valid_utf8(name)) {
        return std::unexpected(message_failure("database path is not valid UTF-8"));
    }
    create_private_database_file(database_file);
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(
        name.c_str(), &raw,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
        nullptr);
    SqliteDatabase db(raw);
    if (rc != SQLITE_OK) {
        return std::unexpected(failure_of(sqlite_failure(raw, rc)));
    }
    if (const int timeout_rc = sqlite3_busy_timeout(raw, 2000); timeout_rc != SQLITE_OK) {
        return std::unexpected(failure_of(sqlite_failure(raw, timeout_rc)));
    }
    return db;
}

Result<LegacyBridgePart> set_up_legacy_connection(sqlite3* db,
                                                  const std::filesystem::path& database_file) {
    LegacyBridgePart legacy{legacy_image_folder(database_file),
                            std::make_shared<std::atomic<bool>>(true)};
    if (auto registered =
            register_store_sql_functions(db, legacy.cache_loading, legacy.legacy_data_folder);
        !registered) {
        return std::unexpected(failure_of(registered.error()));
    }
    if (auto attached = execute_sql_batch(db, "ATTACH DATABASE ':memory:' AS mirror;"); !attached) {
        return std::unexpected(failure_of(attached.error()));
    }
    return legacy;
}

// The column names of the mode's favor_item table, as the favorite migrations see them.
Result<ColumnList> read_favor_column_names(StoreConnection& connection) {
    auto statement = prepare_store_query(connection, "PRAGMA table_info(favor_item)");
    if (!statement) {
        return std::unexpected(failure_of(statement.error()));
    }
    ColumnList names;
    while (true) {
        auto row = statement->step();
        if (!row) {
            return std::unexpected(failure_of(row.error()));
        }
        if (!*row) {
            return names;
        }
        names.push_back(statement->column_text(1));
    }
}

// Adds the column unless `present` holds exactly that name (case counts here), and keeps
// `present` up to date so that one read serves several migrations.
Result<void> add_favor_column_if_missing(StoreConnection& connection, ColumnList& present,
                                         std::string_view column, std::string_view type) {
    if (std::ranges::find(present, column) != present.end()) {
        return {};
    }
    const std::string alter =
        "ALTER TABLE favor_item ADD COLUMN " + std::string(column) + " " + std::string(type);
    if (auto altered = execute_store_statement_no_params(connection, alter); !altered) {
        return std::unexpected(failure_of(altered.error()));
    }
    present.emplace_back(column);
    return {};
}

// Steps 11 to 15: guard, schema, usage copy and favorite migrations, in the mode's tables.
Result<void> bring_schema_up_to_date(StoreConnection& connection) {
    if (auto guard = ensure_store_unchanged(connection); !guard) {
        return std::unexpected(failure_of(guard.error()));
    }
    const std::string schema = map_sql_to_cache_tables(connection, kSchemaScript);
    if (auto created = execute_sql_batch(connection.handle(), schema); !created) {
        return std::unexpected(failure_of(created.error()));
    }
    if (auto copied = execute_store_statement_no_params(connection, kUsageCopy); !copied) {
        return std::unexpected(failure_of(copied.error()));
    }
    // Nothing between the migrations changes favor_item but their own columns, so one read
    // of its columns serves them all.
    auto favor_columns = read_favor_column_names(connection);
    if (!favor_columns) {
        return std::unexpected(favor_columns.error());
    }
    for (const auto& column : kFavorMigrations) {
        if (auto added =
                add_favor_column_if_missing(connection, *favor_columns, column.name, column.type);
            !added) {
            return added;
        }
    }
    if (auto filled = execute_store_statement_no_params(
            connection,
            "UPDATE favor_item SET update_time = create_time WHERE update_time IS NULL");
        !filled) {
        return std::unexpected(failure_of(filled.error()));
    }
    return {};
}

// Which parts of the clip change log the file has.
struct ClipChangeLogParts {
    bool table = false;
    bool every_logging_trigger = true;
    bool bound_trigger = false;

    bool complete() const { return table && every_logging_trigger && bound_trigger; }
};

Result<ClipChangeLogParts> read_clip_change_log_parts(sqlite3* db) {
    auto statement = SqliteStatement::prepare(
        db, "SELECT type, name FROM main.sqlite_master WHERE name GLOB 'clip_change_log*'");
    if (!statement) {
        return std::unexpected(failure_of(statement.error()));
    }
    std::vector<std::string> triggers;
    ClipChangeLogParts parts;
    while (true) {
        auto row = statement->step();
        if (!row) {
            return std::unexpected(failure_of(row.error()));
        }
        if (!*row) {
            break;
        }
        const std::string type = statement->column_text(0);
        std::string name = statement->column_text(1);
        if (type == "table" && name == kClipChangeLogTable) {
            parts.table = true;
        } else if (type == "trigger") {
            triggers.push_back(std::move(name));
        }
    }
    const auto has_trigger = [&](std::string_view name) {
        return std::ranges::find(triggers, name) != triggers.end();
    };
    parts.every_logging_trigger = std::ranges::all_of(kClipChangeLogTriggers, has_trigger);
    parts.bound_trigger = has_trigger(kClipChangeLogBoundTrigger);
    return parts;
}

// Inside the caller's transaction: creates what is missing. A log whose table was there while a
// logging trigger was not has missed the writes made in between, so every generation it gave is
// cut off: one more number is taken and the log emptied, after which no earlier generation
// reaches back.
Result<void> complete_clip_change_log(sqlite3* db) {
    QM_ASSIGN_OR_RETURN(const ClipChangeLogParts parts, read_clip_change_log_parts(db));
    if (auto created = execute_sql_batch(db, kClipChangeLogScript); !created) {
        return std::unexpected(failure_of(created.error()));
    }
    if (parts.table && !parts.every_logging_trigger) {
        if (auto cut = execute_sql_batch(db,
                                         "INSERT INTO clip_change_log (id) VALUES ('');\n"
                                         "DELETE FROM clip_change_log;");
            !cut) {
            return std::unexpected(failure_of(cut.error()));
        }
    }
    return {};
}

// Native mode: gives the file the clip change log when any part of it is missing (a file from
// before the log, or one whose log another program dropped). A complete log costs one read.
Result<void> ensure_clip_change_log(StoreConnection& connection) {
    sqlite3* db = connection.handle();
    QM_ASSIGN_OR_RETURN(const ClipChangeLogParts parts, read_clip_change_log_parts(db));
    if (parts.complete()) {
        return {};
    }
    // Immediate, so that no other program writes between the look at the schema and the end.
    if (auto begun = execute_sql_batch(db, "BEGIN IMMEDIATE"); !begun) {
        return std::unexpected(failure_of(begun.error()));
    }
    auto completed = complete_clip_change_log(db);
    if (completed) {
        auto committed = execute_sql_batch(db, "COMMIT");
        if (committed) {
            return {};
        }
        completed = std::unexpected(failure_of(committed.error()));
    }
    (void)execute_sql_batch(db, "ROLLBACK");
    return completed;
}

// The children appended to a folder after its stored list, in order (a native store only). A
// folder's children are its `children` list followed by these, so that adding a child writes one
// small row instead of the whole list; writing the list (any update of `children`, which writes
// the list the reads put together) or deleting the folder takes the folder's rows away. A store
// without the table is upgraded by creating it empty: nothing existing changes meaning.
constexpr std::string_view kFavorChildTailSchema = R"sql(
BEGIN IMMEDIATE;
CREATE TABLE IF NOT EXISTS favor_child_tail (
    parent_id TEXT NOT NULL,
    seq INTEGER NOT NULL,
    child_id TEXT NOT NULL,
    PRIMARY KEY (parent_id, seq)
) WITHOUT ROWID;
CREATE TRIGGER IF NOT EXISTS favor_child_tail_list_written AFTER UPDATE OF children ON favor_item
BEGIN
    DELETE FROM favor_child_tail WHERE parent_id = old.id;
END;
CREATE TRIGGER IF NOT EXISTS favor_child_tail_folder_deleted AFTER DELETE ON favor_item
BEGIN
    DELETE FROM favor_child_tail WHERE parent_id = old.id;
END;
COMMIT;
)sql";

Result<void> ensure_favor_child_tail(StoreConnection& connection) {
    sqlite3* db = connection.handle();
    const auto complete = [&]() -> Result<bool> {
        auto statement = SqliteStatement::prepare(
            db,
            "SELECT count(*) FROM main.sqlite_master WHERE name IN ('favor_child_tail', "
            "'favor_child_tail_list_written', 'favor_child_tail_folder_deleted')");
        if (!statement) {
            return std::unexpected(failure_of(statement.error()));
        }
        auto row = statement->step();
        if (!row) {
            return std::unexpected(failure_of(row.error()));
        }
        return *row && statement->column_int64(0) == 3;
    }();
    if (!complete) {
        return std::unexpected(complete.error());
    }
    if (*complete) {
        return {};
    }
    if (auto created = execute_sql_batch(db, kFavorChildTailSchema); !created) {
        (void)execute_sql_batch(db, "ROLLBACK");
        return std::unexpected(failure_of(created.error()));
    }
    return {};
}

}  // namespace

Result<StoreConnection> open_store_connection(const std::filesystem::path& database_file) {
    if (const auto folder = database_file.parent_path(); !folder.empty()) {
        // The system calls would stop at a NUL and so create a different folder.
        if (folder.native().find('\0') != std::string::npos) {
            return std::unexpected(CoreError::io("folder path contains a NUL character"));
        }
        if (auto made = create_private_folders(folder); !made) {
            return std::unexpected(CoreError::io(folder.string() + ": " + made.error().message()));
        }
    }
    QM_ASSIGN_OR_RETURN(auto db, open_database_file(database_file));
    QM_ASSIGN_OR_RETURN(const auto clip_columns, read_column_names(db.get(), "clip_item"));
    QM_ASSIGN_OR_RETURN(const auto favor_columns, read_column_names(db.get(), "favor_item"));

    std::optional<LegacyBridgePart> legacy;
    if (!is_native_shape(clip_columns) || !is_native_shape(favor_columns)) {
        QM_TRY(check_legacy_tables(db.get(), clip_columns, favor_columns));
        QM_TRY_ASSIGN(legacy, set_up_legacy_connection(db.get(), database_file));
    }

    StoreConnection connection;
    connection.legacy = std::move(legacy);
    connection.db = std::move(db);
    QM_TRY(bring_schema_up_to_date(connection));
    if (connection.is_legacy()) {
        connection.latched_failure = std::string(kLoadingMessage);
    } else {
        QM_TRY(ensure_clip_change_log(connection));
        QM_TRY(ensure_favor_child_tail(connection));
    }
    return connection;
}

Result<void> ensure_favor_column(StoreConnection& connection, std::string_view column,
                                 std::string_view type) {
    QM_ASSIGN_OR_RETURN(auto present, read_favor_column_names(connection));
    return add_favor_column_if_missing(connection, present, column, type);
}

Result<std::int64_t> count_legacy_clip_rows(StoreConnection& connection) {
    auto statement =
        SqliteStatement::prepare(connection.handle(), "SELECT count(*) FROM main.\"clip_item\"");
    if (!statement) {
        return std::unexpected(failure_of(statement.error()));
    }
    auto row = statement->step();
    if (!row) {
        return std::unexpected(failure_of(row.error()));
    }
    if (!*row) {
        return std::unexpected(failure_of(store_no_rows_error()));
    }
    return statement->column_int64(0);
}

Result<std::pair<std::int64_t, std::int64_t>> read_store_change_stamp(StoreConnection& connection) {
    const std::int64_t changes = sqlite3_total_changes64(connection.handle());
    auto version = read_data_version(connection);
    if (!version) {
        return std::unexpected(failure_of(version.error()));
    }
    return std::pair{changes, *version};
}

}  // namespace qm
