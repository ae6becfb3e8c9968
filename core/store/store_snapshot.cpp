/*
 * write_store_snapshot guards the target path and cleans up after a failure, while copy_pages does
 * the work in a fixed order. The pages are copied, the copy is checked through its own connection,
 * that connection is closed, and the file is then flushed through a separate descriptor.
 */
#include "core/store/store_snapshot.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/util/atomic_file.h"
#include "core/util/path.h"
#include "core/util/unique_fd.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

struct CloseDatabase {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using OwnedDatabase = std::unique_ptr<sqlite3, CloseDatabase>;

std::string sqlite_text(sqlite3* db) {
    return db ? sqlite3_errmsg(db) : "out of memory";
}

Expected<void, std::string> copy_pages(sqlite3* source, const fs::path& target) {
    if (source == nullptr) {
        return std::unexpected(std::string("the database is not open"));
    }
    sqlite3* raw = nullptr;
    const int opened =
        sqlite3_open_v2(target.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // SQLite usually hands back a handle even when opening fails, and that handle must still be
    // closed. It is null when there was no memory for it, the case sqlite_text covers.
    OwnedDatabase copy(raw);
    if (opened != SQLITE_OK) {
        return std::unexpected(sqlite_text(copy.get()));
    }
    sqlite3_backup* backup = sqlite3_backup_init(copy.get(), "main", source, "main");
    if (backup == nullptr) {
        return std::unexpected(sqlite_text(copy.get()));
    }
    const int stepped = sqlite3_backup_step(backup, -1);
    // Runs even after a failed step, because it is what frees the backup object.
    const int finished = sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE || finished != SQLITE_OK) {
        return std::unexpected(sqlite_text(copy.get()));
    }
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(copy.get(), "PRAGMA quick_check", -1, &check, nullptr) != SQLITE_OK) {
        return std::unexpected(sqlite_text(copy.get()));
    }
    std::string verdict;
    if (sqlite3_step(check) == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(check, 0);
        verdict = text ? reinterpret_cast<const char*>(text) : "";
    }
    sqlite3_finalize(check);
    if (verdict != "ok") {
        return std::unexpected("the copy fails its integrity check: " + verdict);
    }
    // Closed before the plain open below: on POSIX, closing any descriptor of a file drops the
    // process's record locks on it, SQLite's included.
    copy.reset();
    UniqueFd fd(::open(target.c_str(), O_RDWR | O_CLOEXEC));
    if (!fd || ::fsync(fd.get()) != 0) {
        return std::unexpected(os_error_text(errno));
    }
    return {};
}

}  // namespace

Expected<void, std::string> write_store_snapshot(sqlite3* source, const fs::path& target) {
    std::error_code error;
    // symlink_status looks at the link itself, so a dangling symlink also counts as an existing
    // file.
    if (fs::symlink_status(target, error).type() != fs::file_type::not_found) {
        return std::unexpected("the file exists already: " + path_utf8_text(target));
    }
    auto copied = copy_pages(source, target);
    if (!copied) {
        // SQLite may leave side files next to the copy, so they go too. Removing a missing file is
        // no error, and `error` is not read afterwards, so the caller gets the reason the copy
        // failed.
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
            fs::remove(fs::path(target.native() + suffix), error);
        }
    }
    return copied;
}

}  // namespace qm
