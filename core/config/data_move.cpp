/*
 * Copies a data root into another folder and puts the copy in place only once all of it has been
 * written and flushed. move_data_root lists the source, sends each entry through Copier into a
 * staging folder inside the target, has the caller's function write a database snapshot there, and
 * lets put_in_place rename the staged entries to their final names. Entries of the same name
 * already in the target are moved to a time-stamped folder instead of being deleted. Failures come
 * back as finished texts in the UI language. DataMoveProgressSlot keeps the latest progress under
 * a mutex for whoever displays it.
 */
#include "core/config/data_move.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <system_error>

#include "core/config/data_root.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/util/atomic_file.h"
#include "core/util/file_modes.h"
#include "core/util/hash.h"
#include "core/util/path.h"
#include "core/util/unique_fd.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// One read takes at most 1 MiB and a report is due after 4 MiB, so a large file reports about
// every fourth full chunk.
constexpr std::size_t kChunkBytes = 1 << 20;
constexpr std::uint64_t kProgressStepBytes = 4 << 20;

std::string text_of(const fs::path& path) {
    return path_utf8_text(path);
}

// What the move was doing on a path when it failed.
enum class MoveStep : std::uint8_t { ReadFolder, Read, Write, Create, CopyLink, Move, CleanUp };

std::string_view move_step_text(MoveStep step) {
    switch (step) {
        case MoveStep::ReadFolder:
            return process_ui_text("无法读取数据文件夹", "Cannot read the data folder");
        case MoveStep::Read:
            return process_ui_text("无法读取", "Cannot read");
        case MoveStep::Write:
            return process_ui_text("无法写入", "Cannot write");
        case MoveStep::Create:
            return process_ui_text("无法创建", "Cannot create");
        case MoveStep::CopyLink:
            return process_ui_text("无法复制链接", "Cannot copy the link");
        case MoveStep::Move:
            return process_ui_text("无法移动", "Cannot move");
        case MoveStep::CleanUp:
            break;
    }
    return process_ui_text("无法清理", "Cannot clean up");
}

// A failure of the move, in the UI language: the page that started the move shows it.
std::string failed(MoveStep step, const fs::path& path, int error_number) {
    return std::string(move_step_text(step)) + " " + text_of(path) + ": " +
           os_error_text(error_number);
}

// One entry to copy, relative to the source root.
struct Entry {
    // Links are a kind of their own because they are recreated as links, never followed.
    enum class Kind { Folder, File, Link } kind = Kind::File;
    fs::path relative;
    std::uint64_t size = 0;
    // Set for entries under one of the request's live folders, whose files may change during the
    // copy without failing the move.
    bool live = false;
};

// Matches the database and its side files, such as "userdata.db" and "userdata.db-wal". They are
// kept out of the plain copy because the snapshot supplies the database. An empty database name
// matches nothing; without that test a file called "-wal" would count.
bool is_database_file(const std::string& name, const std::string& database) {
    if (database.empty()) {
        return false;
    }
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        if (name == database + suffix) {
            return true;
        }
    }
    return false;
}

// Leftovers of earlier moves into the present source, staged or set aside, are not data and must
// not travel on to the next folder.
bool is_move_folder(const std::string& name) {
    return name == kDataMoveStagingName || name.starts_with(kDataMovePreviousPrefix);
}

// Lists what is to be copied, with paths relative to the source root. A folder comes before its
// contents, and Copier relies on that order to have the parent ready for each file. The sizes are
// those at listing time and serve the progress totals.
Expected<std::vector<Entry>, std::string> list_entries(const DataMoveRequest& request) {
    std::vector<Entry> entries;
    std::error_code error;
    fs::recursive_directory_iterator it(request.source_root, error);
    if (error) {
        return std::unexpected(failed(MoveStep::ReadFolder, request.source_root, error.value()));
    }
    for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
        if (error) {
            return std::unexpected(
                failed(MoveStep::ReadFolder, request.source_root, error.value()));
        }
        const fs::path relative = it->path().lexically_relative(request.source_root);
        const std::string top = relative.begin()->string();
        // The skipped names, move folders and database names count only directly under the root; a
        // file called like the database deeper down is ordinary data.
        if (it.depth() == 0) {
            const bool skipped =
                std::ranges::find(request.skipped_names, top) != request.skipped_names.end();
            if (skipped || is_move_folder(top) || is_database_file(top, request.database_name)) {
                if (it->is_directory(error)) {
                    // Without this the iterator would still descend and list the contents of the
                    // skipped folder.
                    it.disable_recursion_pending();
                }
                continue;
            }
        }
        // The topmost name decides for the whole subtree: with "logs" among the live folders,
        // "logs/a/b.txt" is live as well.
        const bool live =
            std::ranges::find(request.live_folders, top) != request.live_folders.end();
        // symlink_status looks at the entry itself, so a link to a folder is recorded as a link
        // and not as a folder.
        const auto status = it->symlink_status(error);
        if (error) {
            return std::unexpected(failed(MoveStep::Read, it->path(), error.value()));
        }
        if (fs::is_symlink(status)) {
            entries.push_back({Entry::Kind::Link, relative, 0, live});
        } else if (fs::is_directory(status)) {
            entries.push_back({Entry::Kind::Folder, relative, 0, live});
        } else if (fs::is_regular_file(status)) {
            const auto size = it->file_size(error);
            if (error) {
                return std::unexpected(failed(MoveStep::Read, it->path(), error.value()));
            }
            entries.push_back({Entry::Kind::File, relative, size, live});
        }
        // Sockets and pipes are the running program's, not data.
    }
    return entries;
}

// Size and modification time together tell whether a file was touched between the start and the
// end of its copy.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t mtime_ns = 0;
    bool operator==(const FileStamp&) const = default;
};

// Seconds and nanoseconds are joined into one count: 2 s and 5 ns become 2000000005. Dropping the
// nanoseconds would hide a change within the same second.
FileStamp stamp_of(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_size),
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

// write may take fewer bytes than offered, so the rest is offered again until nothing is left; a
// call interrupted by a signal is simply repeated.
Expected<void, std::string> write_all(int fd, const char* bytes, std::size_t count,
                                      const fs::path& path) {
    while (count > 0) {
        const ssize_t written = ::write(fd, bytes, count);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(failed(MoveStep::Write, path, errno));
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return {};
}

// Hashes the whole file; the number of bytes read is added to `size`.
Expected<std::string, std::string> hash_file(const fs::path& path, std::string& buffer) {
    // The caller lends the buffer, and its size is the size of each read. It must not be empty,
    // since a read of zero bytes looks like the end of the file.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        return std::unexpected(failed(MoveStep::Read, path, errno));
    }
    Blake3Hasher hasher;
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(failed(MoveStep::Read, path, errno));
        }
        if (got == 0) {
            break;
        }
        hasher.update(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
    return hasher.finalize_hex();
}

// Copies single entries into the staging folder and keeps the running progress. It holds the
// request by reference, so the request must outlive it. One buffer serves both the copying and the
// hashing afterwards, so a Copier handles one entry at a time.
class Copier {
public:
    Copier(const DataMoveRequest& request, fs::path staging, std::uint64_t bytes_total,
           std::uint64_t files_total)
        : request_(request), staging_(std::move(staging)), buffer_(kChunkBytes, '\0') {
        progress_.bytes_total = bytes_total;
        progress_.files_total = files_total;
    }

    Expected<void, std::string> copy(const Entry& entry) {
        const fs::path from = request_.source_root / entry.relative;
        const fs::path to = staging_ / entry.relative;
        std::error_code error;
        switch (entry.kind) {
            case Entry::Kind::Folder:
                // Folders in the copy get private rights whatever the source folder had.
                if (auto made = create_private_folders(to); !made) {
                    return std::unexpected(failed(MoveStep::Create, to, made.error().value()));
                }
                return {};
            case Entry::Kind::Link: {
                // The link's target text is taken over unchanged, so a relative link resolves from
                // its new place and an absolute one still points where it did.
                const fs::path target = fs::read_symlink(from, error);
                if (!error) {
                    fs::create_symlink(target, to, error);
                }
                if (error) {
                    return std::unexpected(failed(MoveStep::CopyLink, from, error.value()));
                }
                return {};
            }
            case Entry::Kind::File:
                return copy_file(entry, from, to);
        }
        return {};
    }

    const DataMoveProgress& progress() const { return progress_; }

private:
    Expected<void, std::string> copy_file(const Entry& entry, const fs::path& from,
                                          const fs::path& to) {
        UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
        if (!in) {
            return std::unexpected(failed(MoveStep::Read, from, errno));
        }
        // Taken from the open descriptor before the first read, so that any later change of size
        // or time shows against it.
        struct stat before {};
        if (::fstat(in.get(), &before) != 0) {
            return std::unexpected(failed(MoveStep::Read, from, errno));
        }
        // O_EXCL makes an existing file an error instead of overwriting it; the staging folder
        // starts empty, so none is expected. The mask passes on the permission bits only, which
        // the process's umask may narrow further.
        UniqueFd out(
            ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, before.st_mode & 0777));
        if (!out) {
            return std::unexpected(failed(MoveStep::Write, to, errno));
        }
        Blake3Hasher hasher;
        std::uint64_t since_report = 0;
        for (;;) {
            const ssize_t got = ::read(in.get(), buffer_.data(), buffer_.size());
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return std::unexpected(failed(MoveStep::Read, from, errno));
            }
            if (got == 0) {
                break;
            }
            const auto count = static_cast<std::size_t>(got);
            // The hash covers the bytes as they were read, so the later comparison tests the
            // written file against what was actually taken from the source.
            hasher.update(std::string_view(buffer_.data(), count));
            if (auto written = write_all(out.get(), buffer_.data(), count, to); !written) {
                return written;
            }
            progress_.bytes_done += count;
            since_report += count;
            if (since_report >= kProgressStepBytes) {
                since_report = 0;
                report();
            }
        }
        // The contents are flushed here and the file's name later, by the folder syncs in
        // move_data_root; both must be done before the renames.
        if (::fsync(out.get()) != 0) {
            return std::unexpected(failed(MoveStep::Write, to, errno));
        }
        out.reset();
        // The source is looked up by path again: a file that grew from 100 to 120 bytes, or was
        // replaced by one with another time, stops the move. Live files skip this test but not the
        // hash comparison below.
        if (!entry.live) {
            struct stat after {};
            if (::stat(from.c_str(), &after) != 0) {
                return std::unexpected(failed(MoveStep::Read, from, errno));
            }
            if (stamp_of(before) != stamp_of(after)) {
                return std::unexpected(
                    process_ui_string("文件在迁移过程中被修改：",
                                      "A file changed while it was being moved: ") +
                    text_of(from));
            }
        }
        // Overwrites the shared buffer, which is free now that the last chunk has been written.
        const auto copied = hash_file(to, buffer_);
        if (!copied) {
            return std::unexpected(copied.error());
        }
        if (*copied != hasher.finalize_hex()) {
            return std::unexpected(
                process_ui_string("复制校验失败：", "The copy does not match its original: ") +
                text_of(to));
        }
        ++progress_.files_done;
        // Reported for every file, so small files that never reach the byte step still advance the
        // display.
        report();
        return {};
    }

    // The callback is optional and runs on the copying thread, so a slow one slows the move.
    void report() {
        if (request_.progress) {
            request_.progress(progress_);
        }
    }

    const DataMoveRequest& request_;
    fs::path staging_;
    std::string buffer_;
    DataMoveProgress progress_;
};

// Flushes a folder's entries (names created or renamed in it) to the disk.
Expected<void, std::string> sync_folder(const fs::path& folder) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd || ::fsync(fd.get()) != 0) {
        return std::unexpected(failed(MoveStep::Write, folder, errno));
    }
    return {};
}

Expected<void, std::string> rename_entry(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        return std::unexpected(failed(MoveStep::Move, from, errno));
    }
    return {};
}

// The number is the current time in milliseconds since the epoch, which gives each move a folder
// name of its own and lets is_move_folder recognise it by the prefix.
std::string previous_folder_name() {
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return std::string(kDataMovePreviousPrefix) + std::to_string(now.count());
}

// Puts every top-level entry of the staging folder into the target, the target's entry of the
// same name first going into the previous folder.
// A stale journal, WAL or shared-memory file of the target's own database goes too: left beside
// the new database it would be applied to it.
Expected<std::optional<fs::path>, std::string> put_in_place(const fs::path& staging,
                                                            const fs::path& target,
                                                            const std::string& database) {
    std::vector<fs::path> names;
    std::error_code error;
    // The names are collected first because the renames below change the folder that is being
    // read.
    for (fs::directory_iterator it(staging, error), end; !error && it != end; it.increment(error)) {
        names.push_back(it->path().filename());
    }
    if (error) {
        return std::unexpected(failed(MoveStep::Read, staging, error.value()));
    }
    std::ranges::sort(names);
    // The side files go in front of the sorted names, so they leave the target before the new
    // database arrives. With "Configs" and "userdata.db" staged, the order is
    // "userdata.db-journal", "userdata.db-shm", "userdata.db-wal", "Configs", "userdata.db".
    if (!database.empty() && std::ranges::find(names, fs::path(database)) != names.end()) {
        for (const char* suffix : {"-wal", "-shm", "-journal"}) {
            names.insert(names.begin(), fs::path(database + suffix));
        }
    }
    std::optional<fs::path> previous;
    for (const fs::path& name : names) {
        const fs::path existing = target / name;
        // Side files are listed without being looked for in the staging folder, so a name need not
        // be there. The link itself is examined, which lets a dangling link count as present.
        const bool staged =
            fs::symlink_status(staging / name, error).type() != fs::file_type::not_found;
        if (fs::symlink_status(existing, error).type() != fs::file_type::not_found) {
            // Created on the first clash only, so a move into an empty folder leaves no extra
            // folder and answers none.
            if (!previous) {
                previous = target / previous_folder_name();
                if (auto made = create_private_folders(*previous); !made) {
                    return std::unexpected(
                        failed(MoveStep::Create, *previous, made.error().value()));
                }
            }
            // The old entry must leave first: rename would replace an existing file outright and
            // fail on a folder that is not empty.
            if (auto moved = rename_entry(existing, *previous / name); !moved) {
                return std::unexpected(moved.error());
            }
        }
        if (!staged) {
            continue;
        }
        if (auto moved = rename_entry(staging / name, existing); !moved) {
            return std::unexpected(moved.error());
        }
    }
    // The names set aside are flushed before the target, which records both their departure and
    // the arrival of the new entries.
    if (previous) {
        if (auto synced = sync_folder(*previous); !synced) {
            return std::unexpected(synced.error());
        }
    }
    if (auto synced = sync_folder(target); !synced) {
        return std::unexpected(synced.error());
    }
    // Removes the staging folder only if it is empty. A failure is not reported, because the data
    // is already in place by then.
    fs::remove(staging, error);
    return previous;
}

}  // namespace

// An empty value clears the slot, meaning that no move is being shown.
void DataMoveProgressSlot::publish(const std::optional<DataMoveProgress>& progress) {
    const std::lock_guard lock(mutex_);
    progress_ = progress;
}

// Answers a copy, so the reader can use it after the lock is gone while the move publishes newer
// values.
std::optional<DataMoveProgress> DataMoveProgressSlot::current() const {
    const std::lock_guard lock(mutex_);
    return progress_;
}

// Performs the whole move and reports the files, the bytes and the folder that took the target's
// old entries, if there was one. The checks come before the first write, so a refused request
// leaves the target untouched. The source's files are only read here, and its database is left to
// the snapshot function.
Expected<DataMoveReport, std::string> move_data_root(const DataMoveRequest& request) {
    const fs::path& source = request.source_root;
    const fs::path& target = request.target_root;
    // Nothing has to be moved, so this counts as success with an empty report.
    if (same_data_path(source, target)) {
        return DataMoveReport{};
    }
    // Either nesting would mix the copy with its source, for instance by placing the staging
    // folder inside the tree that is being listed.
    if (is_same_or_inside(target, source) || is_same_or_inside(source, target)) {
        return std::unexpected(process_ui_string(
            "新数据文件夹不能位于当前数据文件夹之内，也不能包含它。",
            "The new data folder cannot be inside the current data folder or contain it."));
    }
    std::error_code error;
    if (!fs::is_directory(source, error)) {
        return std::unexpected(process_ui_string("当前数据文件夹不存在：",
                                                 "The current data folder does not exist: ") +
                               text_of(source));
    }
    const bool has_database =
        !request.database_name.empty() && fs::exists(source / request.database_name, error);
    // Without a snapshot function the database would be missing from the copy, since list_entries
    // leaves it out; a source without a database needs none.
    if (has_database && !request.snapshot_database) {
        return std::unexpected(
            process_ui_string("数据库快照不可用，无法迁移数据。",
                              "No database snapshot is available, so the data cannot be moved."));
    }

    auto entries = list_entries(request);
    if (!entries) {
        return std::unexpected(entries.error());
    }
    std::uint64_t bytes_total = 0;
    std::uint64_t files_total = 0;
    for (const Entry& entry : *entries) {
        if (entry.kind == Entry::Kind::File) {
            bytes_total += entry.size;
            ++files_total;
        }
    }
    // The database is counted separately because it is not among the entries.
    if (has_database) {
        bytes_total += fs::file_size(source / request.database_name, error);
        ++files_total;
    }

    // A staging folder left by a move that stopped is a partial copy and never in effect.
    const fs::path staging = target / kDataMoveStagingName;
    fs::remove_all(staging, error);
    if (error) {
        return std::unexpected(failed(MoveStep::CleanUp, staging, error.value()));
    }
    if (auto made = create_private_folders(staging); !made) {
        return std::unexpected(failed(MoveStep::Create, staging, made.error().value()));
    }

    Copier copier(request, staging, bytes_total, files_total);
    for (const Entry& entry : *entries) {
        if (auto copied = copier.copy(entry); !copied) {
            return std::unexpected(copied.error());
        }
    }
    if (has_database) {
        // Last, so that the snapshot is as close to the switch as the copy allows.
        if (auto snapshot = request.snapshot_database(staging / request.database_name); !snapshot) {
            return std::unexpected(
                process_ui_string("数据库迁移失败：", "Moving the database failed: ") +
                snapshot.error());
        }
        // Copier has not counted the database, and the snapshot may differ in size from the file
        // measured earlier, so the last report is set to the totals.
        DataMoveProgress done = copier.progress();
        done.bytes_done = done.bytes_total;
        done.files_done = done.files_total;
        if (request.progress) {
            request.progress(done);
        }
    }
    // Every file and link exists by now, so one flush per folder covers all the names in it. It
    // has to precede put_in_place, or a crash could leave a renamed folder without some of its
    // entries.
    for (const Entry& entry : *entries) {
        if (entry.kind == Entry::Kind::Folder) {
            if (auto synced = sync_folder(staging / entry.relative); !synced) {
                return std::unexpected(synced.error());
            }
        }
    }
    if (auto synced = sync_folder(staging); !synced) {
        return std::unexpected(synced.error());
    }

    // An empty name tells put_in_place that no database was staged, so the side files of one in
    // the target are left where they are.
    auto previous =
        put_in_place(staging, target, has_database ? request.database_name : std::string());
    if (!previous) {
        return std::unexpected(previous.error());
    }
    DataMoveReport report;
    // These are the totals from the listing, database included; folders and links are not counted
    // as files.
    report.files = files_total;
    report.bytes = bytes_total;
    report.previous_folder = std::move(*previous);
    return report;
}

}  // namespace qm
