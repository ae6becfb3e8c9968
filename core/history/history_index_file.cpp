#include "core/history/history_index_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <numeric>
#include <optional>
#include <span>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/util/atomic_file.h"
#include "core/util/byte_io.h"
#include "core/util/hash.h"
#include "core/util/parallel_chunks.h"
#include "core/util/time.h"
#include "core/util/unique_fd.h"

namespace qm {

namespace {

constexpr std::string_view kIndexFileMagic = "QMHSIDX1";
constexpr std::size_t kHashedHeaderBytes = 72;
constexpr std::string_view kIndexFileErrorPrefix = "search index file: ";

// A temporary file beside the target older than this is no live write's: a write takes well
// under a second, and the temporary file's time moves with every write into it.
constexpr std::chrono::seconds kStaleTempAge{60};

// Rows are written in runs of this many, each run's end noted before them, so that the runs
// can be read side by side.
constexpr std::size_t kRowsPerRun = 2048;

std::size_t run_count(std::size_t rows) {
    return (rows + kRowsPerRun - 1) / kRowsPerRun;
}

// A row's flags, one bit each.
constexpr std::uint8_t kRowHasLastAccess = 1;
constexpr std::uint8_t kRowIsTop = 2;
constexpr std::uint8_t kRowBodyHasLink = 4;
constexpr std::uint8_t kRowTitleHasLink = 8;
constexpr std::uint8_t kRowListedExactly = 16;
constexpr std::uint8_t kRowFlags = 31;

std::string failure(std::string_view what) {
    std::string text(kIndexFileErrorPrefix);
    text += what;
    return text;
}

// The fixed-size fields of a row, in the order they are written.
struct FixedRow {
    std::int64_t rowid = 0;
    std::int64_t create_seconds = 0;
    std::int64_t last_access_seconds = 0;
    std::int32_t create_nanos = 0;
    std::int32_t last_access_nanos = 0;
    std::int32_t sub_index = 0;
    std::int32_t usage_count = 0;
    std::uint32_t name = 0;
    std::uint8_t kind = 0;
    std::uint8_t flags = 0;
};

// `position`: where in the file the row's first byte goes.
void append_row(std::string& out, const HistoryIndexRow& row, std::uint32_t name,
                std::uint64_t position) {
    const std::size_t start = out.size();
    append_int(out, row.rowid);
    append_int(out, row.create_time.seconds);
    append_int(out, row.last_access ? row.last_access->seconds : std::int64_t{0});
    append_int(out, row.create_time.nanos);
    append_int(out, row.last_access ? row.last_access->nanos : std::int32_t{0});
    append_int(out, row.sub_index);
    append_int(out, row.usage_count);
    append_int(out, name);
    append_int(out, static_cast<std::uint8_t>(row.kind));
    const std::uint8_t flags =
        (row.last_access ? kRowHasLastAccess : 0) | (row.is_top ? kRowIsTop : 0) |
        (row.body_has_link ? kRowBodyHasLink : 0) | (row.title_has_link ? kRowTitleHasLink : 0) |
        (row.listed_exactly ? kRowListedExactly : 0);
    append_int(out, flags);
    append_string(out, row.id);
    append_clip_search_texts(out, row.texts, position + (out.size() - start));
}

bool read_fixed_row(ByteReader& reader, FixedRow& row) {
    return reader.read(row.rowid) && reader.read(row.create_seconds) &&
           reader.read(row.last_access_seconds) && reader.read(row.create_nanos) &&
           reader.read(row.last_access_nanos) && reader.read(row.sub_index) &&
           reader.read(row.usage_count) && reader.read(row.name) && reader.read(row.kind) &&
           reader.read(row.flags);
}

// Whether the time lies in the record date range, where the filters' and the ranking's
// arithmetic on it is defined.
bool valid_instant(const Instant& instant) {
    return instant.nanos >= 0 && instant.nanos <= 999'999'999 && instant >= min_instant() &&
           instant <= max_instant();
}

// Reads the row at the reader into `row`, its process name one of `names`; false when anything
// is out of range.
bool read_row(ByteReader& reader, const std::vector<const std::string*>& names,
              HistoryIndexRow& row) {
    FixedRow fixed;
    std::string_view id;
    if (!read_fixed_row(reader, fixed) || fixed.name >= names.size() ||
        fixed.kind > static_cast<std::uint8_t>(ClipKind::FavoriteClipItem) ||
        (fixed.flags & ~kRowFlags) != 0 || !reader.read_string(id)) {
        return false;
    }
    const Instant created{fixed.create_seconds, fixed.create_nanos};
    const Instant last_access{fixed.last_access_seconds, fixed.last_access_nanos};
    const bool has_last_access = (fixed.flags & kRowHasLastAccess) != 0;
    if (!valid_instant(created) || (has_last_access && !valid_instant(last_access))) {
        return false;
    }
    row.id = std::string(id);
    row.source_process = names[fixed.name];
    row.rowid = fixed.rowid;
    row.create_time = created;
    if (has_last_access) {
        row.last_access = last_access;
    }
    row.sub_index = fixed.sub_index;
    row.usage_count = fixed.usage_count;
    row.kind = static_cast<ClipKind>(fixed.kind);
    row.is_top = (fixed.flags & kRowIsTop) != 0;
    row.body_has_link = (fixed.flags & kRowBodyHasLink) != 0;
    row.title_has_link = (fixed.flags & kRowTitleHasLink) != 0;
    row.listed_exactly = (fixed.flags & kRowListedExactly) != 0;
    std::optional<ClipSearchTexts> texts = read_clip_search_texts(reader);
    if (!texts || texts->kind != row.kind) {
        return false;
    }
    row.texts = std::move(*texts);
    return true;
}

// The file's bytes go out (and are read back for the hash) through a buffer of this size: the
// file is never held whole in memory. Its room stays below the allocator's mmap threshold
// (128 KiB): freeing a larger mapped block would raise that threshold for good, and blocks of up
// to that size would then come from the arenas, where they leave holes.
constexpr std::size_t kWriteBuffer = std::size_t{32} << 10;
// What the buffer holds room for: a row of up to 64 KiB more does not grow it.
constexpr std::size_t kWriteBufferRoom = std::size_t{96} << 10;

// Writes all of `bytes` at `offset`, resuming after short writes and interruptions; 0 or the
// error number.
int write_at(int fd, std::string_view bytes, std::uint64_t offset) {
    while (!bytes.empty()) {
        const ssize_t written =
            ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        offset += static_cast<std::uint64_t>(written);
    }
    return 0;
}

// Bytes written to a file front to back through a buffer (a row that does not fit its room
// grows it); the first error stops the writing.
class FileSink {
public:
    explicit FileSink(int fd) : fd_(fd) { buffer_.reserve(kWriteBufferRoom); }

    // The buffer to append to; call maybe_flush() after each append.
    std::string& buffer() { return buffer_; }
    void maybe_flush() {
        if (buffer_.size() >= kWriteBuffer) {
            flush();
        }
    }
    // Bytes that may be large: passed through when they do not fit the buffer.
    void write(std::string_view bytes) {
        if (buffer_.size() + bytes.size() <= kWriteBuffer) {
            buffer_.append(bytes);
            maybe_flush();
            return;
        }
        flush();
        put(bytes);
    }
    void flush() {
        put(buffer_);
        buffer_.clear();
    }
    // Where the next byte goes.
    std::uint64_t offset() const { return written_ + buffer_.size(); }
    int error() const { return error_; }

private:
    void put(std::string_view bytes) {
        if (error_ == 0) {
            error_ = write_at(fd_, bytes, written_);
        }
        written_ += bytes.size();
    }

    int fd_;
    std::string buffer_;
    std::uint64_t written_ = 0;
    int error_ = 0;
};

// Writes the payload of a snapshot (names, rows, candidate index) after `room` bytes left for
// the header (at least the magic's size). Where each run of rows ends is known once the run is
// written: those ends are written over their place when the rows are out.
// A run's texts in a map span more than this only when its rows lie apart in it (rows read again
// since the reload lie on the heap): their pages are then left to the trim after the write.
constexpr std::size_t kMaxReleasedRunSpan = std::size_t{64} << 20;

int write_snapshot_payload(int fd, const HistoryRecordsSnapshot& snapshot, std::size_t room) {
    FileSink sink(fd);
    std::string& out = sink.buffer();
    const SnapshotGramIndex& index = snapshot.index;
    const std::shared_ptr<const SearchGramIndex> reload =
        index.reload && index.origins.size() == snapshot.rows.size() ? index.reload->ready()
                                                                     : nullptr;
    // The header's place begins with the magic, so that the temporary file of a write killed
    // before the header is written is known for one of ours (remove_stale_temp_files).
    out.append(kIndexFileMagic);
    out.resize(room);
    // Without the index the file holds a reload's rows: none of them read again since.
    append_int(out, static_cast<std::uint64_t>(reload ? snapshot.rows_read_again : 0));

    std::vector<std::string_view> names;
    std::unordered_map<std::string_view, std::uint32_t> name_of;
    std::vector<std::uint32_t> row_names;
    row_names.reserve(snapshot.rows.size());
    for (const HistoryIndexRowHandle& row : snapshot.rows) {
        const std::string_view name = *row->source_process;
        const auto [found, added] =
            name_of.try_emplace(name, static_cast<std::uint32_t>(names.size()));
        if (added) {
            names.push_back(name);
        }
        row_names.push_back(found->second);
    }
    append_int(out, static_cast<std::uint32_t>(names.size()));
    for (const std::string_view name : names) {
        append_string(out, name);
        sink.maybe_flush();
    }
    // Where each run of rows ends, written over its place once the rows are out.
    const std::size_t runs = run_count(snapshot.rows.size());
    append_int(out, static_cast<std::uint32_t>(runs));
    const std::uint64_t ends_at = sink.offset();
    std::string ends(runs * sizeof(std::uint64_t), '\0');
    sink.write(ends);
    ends.clear();
    // The texts written from a map (a reload's spool) are dropped from the process run by run:
    // a write reads every row's texts, which would otherwise all stay resident until the trim.
    std::size_t run_first = 0;
    for (std::size_t i = 0; i < snapshot.rows.size(); ++i) {
        append_row(out, *snapshot.rows[i], row_names[i], sink.offset());
        if ((i + 1) % kRowsPerRun == 0 || i + 1 == snapshot.rows.size()) {
            append_int(ends, static_cast<std::uint64_t>(sink.offset() - room));
            if (snapshot.file) {
                const std::uintptr_t start =
                    clip_search_texts_extent(snapshot.rows[run_first]->texts).first;
                const std::uintptr_t end = clip_search_texts_extent(snapshot.rows[i]->texts).second;
                if (start < end && end - start <= kMaxReleasedRunSpan) {
                    release_index_file_range(*snapshot.file, reinterpret_cast<const void*>(start),
                                             reinterpret_cast<const void*>(end));
                }
            }
            run_first = i + 1;
        }
        sink.maybe_flush();
    }

    append_int(out, static_cast<std::uint8_t>(reload ? 1 : 0));
    const auto write = [&sink](std::string_view piece) { sink.write(piece); };
    if (reload) {
        write_search_gram_index(*reload, write, sink.offset());
        append_int_array(out, std::span<const std::uint32_t>(index.reload_positions));
        append_int(out, static_cast<std::uint8_t>(index.added ? 1 : 0));
        sink.maybe_flush();
        if (index.added) {
            write_search_gram_index(*index.added, write, sink.offset());
        }
        append_int_array(out, std::span<const std::uint32_t>(index.added_positions));
        append_int_array(out, std::span<const std::uint32_t>(index.origins));
    }
    sink.flush();
    return sink.error() != 0 ? sink.error() : write_at(fd, ends, ends_at);
}

// Whether the positions tie the reload's rows and the rows read since to the snapshot's rows
// one for one: each row's origin names a reload row that names it back, and the rows without
// an origin are the added positions, in order.
bool positions_agree(const SnapshotGramIndex& index, std::size_t row_count) {
    if (index.origins.size() != row_count) {
        return false;
    }
    std::size_t next_added = 0;
    std::size_t from_reload = 0;
    for (std::size_t position = 0; position < row_count; ++position) {
        const std::uint32_t origin = index.origins[position];
        if (origin == SnapshotGramIndex::kNone) {
            if (next_added == index.added_positions.size() ||
                index.added_positions[next_added] != position) {
                return false;
            }
            ++next_added;
        } else {
            if (origin >= index.reload_positions.size() ||
                index.reload_positions[origin] != position) {
                return false;
            }
            ++from_reload;
        }
    }
    const auto named = static_cast<std::size_t>(std::ranges::count_if(
        index.reload_positions,
        [](std::uint32_t position) { return position != SnapshotGramIndex::kNone; }));
    return next_added == index.added_positions.size() && named == from_reload;
}

// The snapshot's candidate index as written, for `row_count` rows: with the reload's index
// attached, or with none (then `reload` is null: the caller makes the reload's index to build);
// none when it does not fit the rows or the bytes go on after it.
std::optional<SnapshotGramIndex> read_snapshot_index(std::string_view bytes, std::size_t row_count,
                                                     const std::shared_ptr<const void>& file) {
    ByteReader reader(bytes);
    bool indexed = false;
    if (!reader.read_bool(indexed)) {
        return std::nullopt;
    }
    SnapshotGramIndex index;
    if (!indexed) {
        // What a reload has before its index is built: the index of every row, to be built.
        index.origins.resize(row_count);
        std::iota(index.origins.begin(), index.origins.end(), std::uint32_t{0});
        index.reload_positions = index.origins;
        return reader.at_end() ? std::optional(std::move(index)) : std::nullopt;
    }
    std::shared_ptr<const SearchGramIndex> reload = read_search_gram_index(reader, file);
    bool has_added = false;
    if (!reload || !reader.read_int_array(index.reload_positions) ||
        index.reload_positions.size() != indexed_record_count(*reload) ||
        !reader.read_bool(has_added)) {
        return std::nullopt;
    }
    if (has_added) {
        index.added = read_search_gram_index(reader, file);
        if (!index.added) {
            return std::nullopt;
        }
    }
    if (!reader.read_int_array(index.added_positions) || !reader.read_int_array(index.origins) ||
        !reader.at_end() || has_added != !index.added_positions.empty() ||
        (index.added && indexed_record_count(*index.added) != index.added_positions.size()) ||
        !positions_agree(index, row_count)) {
        return std::nullopt;
    }
    index.reload = std::make_shared<ReloadIndex>(std::move(reload));
    return index;
}

// The rows of a file, side by side in one block, with the map their texts view (freed after
// them).
struct FileRows {
    std::shared_ptr<const IndexFileMap> file;
    std::vector<HistoryIndexRow> rows;
};

// The parts of a payload that are read apart: the rows' runs and the index.
struct PayloadParts {
    std::vector<std::string_view> runs;
    std::string_view index;
};

// Reads the runs of rows into `rows` (all of them, default rows) and the index, each part a
// task of its own, on up to `workers` threads (the calling thread alone when fewer than 2).
// `also` is one more task, run beside them; false when any part does not read. Each part is
// handed to `done` once it has been read (or given up on).
bool read_parts(const PayloadParts& parts, const std::vector<const std::string*>& names,
                const std::shared_ptr<const void>& file, std::span<HistoryIndexRow> rows,
                std::optional<SnapshotGramIndex>& index, std::size_t workers,
                const std::function<void()>& also,
                const std::function<void(std::string_view)>& done) {
    const std::size_t tasks = parts.runs.size() + 2;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    const auto run_task = [&](std::size_t task) {
        if (task == 0) {
            also();
        } else if (task == 1) {
            index = read_snapshot_index(parts.index, rows.size(), file);
            if (!index) {
                failed = true;
            }
            done(parts.index);
        } else {
            const std::size_t run = task - 2;
            ByteReader reader(parts.runs[run]);
            const std::size_t first = run * kRowsPerRun;
            const std::size_t last = std::min(first + kRowsPerRun, rows.size());
            for (std::size_t i = first; i < last && !failed; ++i) {
                if (!read_row(reader, names, rows[i])) {
                    failed = true;
                }
            }
            if (!reader.at_end()) {
                failed = true;
            }
            done(parts.runs[run]);
        }
    };
    const auto work = [&](std::size_t) {
        for (std::size_t task = next++; task < tasks; task = next++) {
            // After a failure only the side task still runs: the answer is an error anyway.
            if (task == 0 || !failed) {
                run_task(task);
            }
        }
    };
    workers = std::min(workers, tasks);
    if (workers < 2) {
        work(0);
    } else {
        run_joined_workers(workers, "search index file", work);
    }
    return !failed;
}

// The snapshot of a payload whose header checked out; none when its content does not. The
// payload's hash is worked out by `hash_payload`, beside the reading: every read is checked on
// its own, so reading is safe on any bytes, and what it read counts only when the hash matches.
// `done` is handed every part of the payload once it has been read.
std::optional<std::shared_ptr<HistoryRecordsSnapshot>> read_payload(
    const std::shared_ptr<const IndexFileMap>& file, std::string_view payload,
    std::uint64_t row_count, std::size_t processor_count, const std::function<void()>& hash_payload,
    const std::function<void(std::string_view)>& done) {
    ByteReader reader(payload);
    auto snapshot = std::make_shared<HistoryRecordsSnapshot>();
    snapshot->file = file;
    snapshot->names = std::make_shared<ProcessNamePool>();
    std::uint64_t read_again = 0;
    std::uint32_t name_count = 0;
    std::uint32_t runs = 0;
    std::vector<const std::string*> names;
    PayloadParts parts;
    // A row takes more than 40 bytes, a name at least 4: counts beyond what is left are damage.
    bool readable = reader.read(read_again) && reader.read(name_count) &&
                    name_count <= reader.remaining() / 4 && row_count <= reader.remaining() / 40;
    for (std::uint32_t i = 0; readable && i < name_count; ++i) {
        std::string_view name;
        readable = reader.read_string(name);
        if (readable) {
            names.push_back(snapshot->names->intern(name));
        }
    }
    std::vector<std::uint64_t> ends;
    readable = readable && reader.read(runs) && runs == run_count(row_count) &&
               reader.read_ints(runs, ends);
    std::uint64_t start = reader.position();
    for (std::size_t run = 0; readable && run < ends.size(); ++run) {
        readable = ends[run] >= start && ends[run] <= payload.size();
        if (readable) {
            parts.runs.push_back(payload.substr(start, ends[run] - start));
            start = ends[run];
        }
    }
    if (!readable) {
        hash_payload();
        return std::nullopt;
    }
    parts.index = payload.substr(start);
    snapshot->rows_read_again = static_cast<std::size_t>(read_again);

    // The rows lie side by side in one block, as a reload's do, their texts in the map.
    auto block = std::make_shared<FileRows>();
    block->file = file;
    block->rows.resize(static_cast<std::size_t>(row_count));
    std::optional<SnapshotGramIndex> index;
    if (!read_parts(parts, names, file, block->rows, index, processor_count, hash_payload, done)) {
        return std::nullopt;
    }
    snapshot->rows.reserve(block->rows.size());
    snapshot->id_hashes.reserve(block->rows.size());
    for (const HistoryIndexRow& row : block->rows) {
        snapshot->rows.emplace_back(&row);
        snapshot->id_hashes.push_back(id_hash(row.id));
        if (!row.listed_exactly) {
            ++snapshot->inexact_rows;
        }
    }
    snapshot->index = std::move(*index);
    if (!snapshot->index.reload) {
        snapshot->index.reload = std::make_shared<ReloadIndex>(snapshot->rows, block);
    }
    snapshot->rows_block = std::move(block);
    return snapshot;
}

}  // namespace

// A read-only map of a whole index file, which the rows' texts and the candidate index read in
// place. The named file is not mapped where it lies: another program could cut it (a read of a
// page past its new end faults the process) or write over it (a page given back would come
// back with the new bytes, which no check has seen). Its bytes are copied into memory of this
// process's own, sealed against any change, and that is mapped: the bytes the checks and the
// hash read are the ones the rows read for as long as the map lives. Its pages can still be
// given back (they stay in the copy, outside the process's resident set). A reload's spool,
// which has no name, is mapped where it lies.
class IndexFileMap {
public:
    IndexFileMap() = default;
    IndexFileMap(const IndexFileMap&) = delete;
    IndexFileMap& operator=(const IndexFileMap&) = delete;
    ~IndexFileMap() {
        if (data_ != nullptr) {
            ::munmap(data_, size_);
        }
    }

    // Copies the file into sealed memory and maps the copy; the error text when the file
    // cannot be opened or copied (it changed size while copied), or is shorter than its header.
    Expected<void, std::string> copy(const std::filesystem::path& path) {
        // Non-blocking: a FIFO put in its place must not hold the open.
        const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (!fd) {
            return std::unexpected(
                failure("cannot open " + path.string() + ": " + os_error_text(errno)));
        }
        QM_ASSIGN_OR_RETURN(const std::size_t size, regular_size(fd.get(), kHistoryIndexFileHeaderSize));
        const UniqueFd sealed(::memfd_create("qm-search-index", MFD_CLOEXEC | MFD_ALLOW_SEALING));
        if (!sealed) {
            return std::unexpected(failure("cannot make a copy: " + os_error_text(errno)));
        }
        QM_TRY(copy_bytes(fd.get(), sealed.get(), size));
        if (::fcntl(sealed.get(), F_ADD_SEALS,
                    F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
            return std::unexpected(failure("cannot seal the copy: " + os_error_text(errno)));
        }
        return map_fd(sealed.get(), size, MAP_SHARED);
    }

    // Maps the file where it lies (a reload's spool, reached through its descriptor); the error
    // text when it cannot be opened or mapped, or is empty.
    Expected<void, std::string> map(const std::filesystem::path& path) {
        const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd) {
            return std::unexpected(
                failure("cannot open " + path.string() + ": " + os_error_text(errno)));
        }
        QM_ASSIGN_OR_RETURN(const std::size_t size, regular_size(fd.get(), 1));
        return map_fd(fd.get(), size, MAP_PRIVATE);
    }

    std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

    // Drops this process's pages of a range of bytes() (the whole pages inside it), so that the
    // pages a read or a search went through do not stay resident: reading the range again
    // maps the same bytes again (from the sealed copy, or from the spool's page cache).
    void release(std::string_view range) const {
        static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        const auto start = reinterpret_cast<std::uintptr_t>(range.data());
        const auto end = start + range.size();
        const std::uintptr_t first = (start + page - 1) / page * page;
        // The map's last page is the map's alone, also the part past the bytes.
        const bool to_the_end = end == reinterpret_cast<std::uintptr_t>(data_) + size_;
        const std::uintptr_t last = (to_the_end ? end + page - 1 : end) / page * page;
        if (data_ != nullptr && last > first) {
            ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
        }
    }

private:
    // The size of the regular file open at `fd`, or why it is not one of at least `least` bytes.
    static Expected<std::size_t, std::string> regular_size(int fd, std::size_t least) {
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            return std::unexpected(failure(os_error_text(errno)));
        }
        if (!S_ISREG(info.st_mode)) {
            return std::unexpected(failure("not a regular file"));
        }
        const auto size = static_cast<std::size_t>(info.st_size);
        if (size < least) {
            return std::unexpected(failure("too short for its header"));
        }
        return size;
    }

    // Copies the first `size` bytes of `from` to `to` (in the kernel where it can, else through
    // a buffer); an error when `from` ends before them (it was cut meanwhile).
    static Expected<void, std::string> copy_bytes(int from, int to, std::size_t size) {
        off_t offset = 0;
        bool through_buffer = false;
        std::string buffer;
        while (static_cast<std::size_t>(offset) < size) {
            const std::size_t left = size - static_cast<std::size_t>(offset);
            ssize_t done = 0;
            if (!through_buffer) {
                done = ::sendfile(to, from, &offset, left);
                if (done < 0 && (errno == EINVAL || errno == ENOSYS) && offset == 0) {
                    through_buffer = true;
                    continue;
                }
            } else {
                buffer.resize(std::min(left, kWriteBuffer));
                done = ::pread(from, buffer.data(), buffer.size(), offset);
                if (done > 0) {
                    if (const int failed = write_at(to, std::string_view(buffer.data(),
                                                                         std::size_t(done)),
                                                    static_cast<std::uint64_t>(offset));
                        failed != 0) {
                        return std::unexpected(failure("cannot copy: " + os_error_text(failed)));
                    }
                    offset += done;
                }
            }
            if (done < 0 && errno == EINTR) {
                continue;
            }
            if (done < 0) {
                return std::unexpected(failure("cannot copy: " + os_error_text(errno)));
            }
            if (done == 0) {
                return std::unexpected(failure("cut while it was read"));
            }
        }
        return {};
    }

    Expected<void, std::string> map_fd(int fd, std::size_t size, int sharing) {
        void* data = ::mmap(nullptr, size, PROT_READ, sharing, fd, 0);
        if (data == MAP_FAILED) {
            return std::unexpected(failure("cannot map: " + os_error_text(errno)));
        }
        data_ = data;
        size_ = size;
        ::madvise(data_, size_, MADV_WILLNEED);
        return {};
    }

    void* data_ = nullptr;
    std::size_t size_ = 0;
};

namespace {

// The payload is hashed in pieces of this size, each handed to `done` after it is hashed.
constexpr std::size_t kHashPiece = std::size_t{4} << 20;

std::array<std::uint8_t, 32> file_hash(
    std::string_view hashed_header, std::string_view payload,
    const std::function<void(std::string_view)>& done = [](std::string_view) {}) {
    Blake3Hasher hasher;
    hasher.update(hashed_header);
    for (std::size_t at = 0; at < payload.size(); at += kHashPiece) {
        const std::string_view piece = payload.substr(at, kHashPiece);
        hasher.update(piece);
        done(piece);
    }
    return hasher.finalize_bytes();
}

// Whether a name is one of write_temp_file_beside's: ".tmp" and 6 letters or digits.
bool is_temp_name(std::string_view name) {
    return name.size() == 10 && name.starts_with(".tmp") &&
           std::ranges::all_of(name.substr(4), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

// Removes the temporary files beside `target` that a write of a search index file was killed
// in: regular files with a temporary name, untouched for kStaleTempAge, that begin with this
// file's magic or are shorter than it (killed before the header was written). Temporary files
// of other writers hold other bytes, a live write's are recent; errors are ignored (the next
// write tries again).
void remove_stale_temp_files(const std::filesystem::path& target) {
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) {
        return;
    }
    const auto now = std::chrono::system_clock::now();
    for (const std::filesystem::directory_entry& entry : entries) {
        const std::filesystem::path& path = entry.path();
        struct stat info {};
        if (!is_temp_name(path.filename().string()) || ::lstat(path.c_str(), &info) != 0 ||
            !S_ISREG(info.st_mode)) {
            continue;
        }
        const auto modified = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(info.st_mtim.tv_sec) +
                std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
        if (now - modified < kStaleTempAge) {
            continue;
        }
        const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (!fd) {
            continue;
        }
        char head[kIndexFileMagic.size()];
        const ssize_t got = ::pread(fd.get(), head, sizeof head, 0);
        if (got < 0) {
            continue;
        }
        const std::string_view start(head, static_cast<std::size_t>(got));
        if (start == kIndexFileMagic || kIndexFileMagic.starts_with(start)) {
            ::unlink(path.c_str());
        }
    }
}

}  // namespace

std::array<std::uint8_t, 32> point_digest(const ClipChangePoint& point) {
    // A mark before the id tells "no id" from an empty one.
    return blake3_bytes(point.id ? "1" + *point.id : std::string("0"));
}

namespace {

// The header's first kHashedHeaderBytes bytes for a payload of this size.
std::string hashed_header(std::uint64_t payload_size, std::uint64_t row_count,
                          const ClipChangePoint& point) {
    std::string header;
    header.reserve(kHistoryIndexFileHeaderSize);
    header.append(kIndexFileMagic);
    append_int(header, kHistoryIndexFileVersion);
    append_int(header, kSearchPreparationVersion);
    append_int(header, point.generation);
    append_int(header, row_count);
    append_int(header, payload_size);
    const std::array<std::uint8_t, 32> id_digest = point_digest(point);
    header.append(reinterpret_cast<const char*>(id_digest.data()), id_digest.size());
    return header;
}

void append_hash(std::string& header, const std::array<std::uint8_t, 32>& hash) {
    header.append(reinterpret_cast<const char*>(hash.data()), hash.size());
}

// Writes the header over the first kHistoryIndexFileHeaderSize bytes of a file whose payload
// follows them, its hash worked out by reading the payload back in pieces; 0 or the error
// number.
int write_header(int fd, std::uint64_t row_count, const ClipChangePoint& point) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return errno;
    }
    const auto payload_size =
        static_cast<std::uint64_t>(info.st_size) - kHistoryIndexFileHeaderSize;
    std::string header = hashed_header(payload_size, row_count, point);
    Blake3Hasher hasher;
    hasher.update(header);
    std::string piece(kWriteBuffer, '\0');
    for (std::uint64_t at = 0; at < payload_size;) {
        const ssize_t got = ::pread(fd, piece.data(), piece.size(),
                                    static_cast<off_t>(kHistoryIndexFileHeaderSize + at));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return got < 0 ? errno : EIO;
        }
        hasher.update(std::string_view(piece).substr(0, static_cast<std::size_t>(got)));
        at += static_cast<std::uint64_t>(got);
    }
    append_hash(header, hasher.finalize_bytes());
    return write_at(fd, header, 0);
}

}  // namespace

std::string seal_history_index_payload(std::string_view payload, std::uint64_t row_count,
                                       const ClipChangePoint& point) {
    std::string out = hashed_header(payload.size(), row_count, point);
    append_hash(out, file_hash(out, payload));
    out.append(payload);
    return out;
}

Expected<void, std::string> write_history_index_file(const std::filesystem::path& path,
                                                     const HistoryRecordsSnapshot& snapshot,
                                                     const ClipChangePoint& point) {
    remove_stale_temp_files(path);
    const auto fill = [&](int fd) {
        const int failed = write_snapshot_payload(fd, snapshot, kHistoryIndexFileHeaderSize);
        return failed != 0 ? failed : write_header(fd, snapshot.rows.size(), point);
    };
    if (auto written = write_file_filled_by_atomically(path, fill); !written) {
        return std::unexpected(failure("cannot write " + path.string() + ": " + written.error()));
    }
    return {};
}

std::unique_ptr<TextsSpool> TextsSpool::open(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        return nullptr;
    }
    return std::unique_ptr<TextsSpool>(new TextsSpool(fd));
}

TextsSpool::TextsSpool(int fd) : fd_(fd) {
    buffer_.reserve(kWriteBufferRoom);
}

TextsSpool::~TextsSpool() {
    ::close(fd_);
}

void TextsSpool::put(std::size_t key, ClipSearchTexts& texts) {
    placed_.resize(std::max(placed_.size(), key + 1));
    if (failed_) {
        return;
    }
    const std::span<const char> bytes = clip_search_block_bytes(texts);
    Placed& placed = placed_[key];
    placed.shape = clip_search_block_shape(texts);
    buffer_.append((8 - (size_ + buffer_.size()) % 8) % 8, '\0');
    placed.offset = size_ + buffer_.size();
    buffer_.append(bytes.data(), bytes.size());
    buffered_.emplace_back(key, &texts);
    if (buffer_.size() >= kWriteBuffer) {
        finish();
    }
}

void TextsSpool::finish() {
    if (!failed_ && write_at(fd_, buffer_, size_) != 0) {
        failed_ = true;
    }
    if (!failed_) {
        size_ += buffer_.size();
        for (const auto& [key, texts] : buffered_) {
            placed_[key].written = true;
            drop_clip_search_block(*texts);
        }
    }
    buffer_.clear();
    buffered_.clear();
}

bool TextsSpool::map() {
    finish();
    if (size_ == 0) {
        return false;
    }
    auto mapped = std::make_shared<IndexFileMap>();
    if (!mapped->map("/proc/self/fd/" + std::to_string(fd_))) {
        return false;
    }
    map_ = std::move(mapped);
    return true;
}

void TextsSpool::restore(std::size_t key, ClipSearchTexts& texts) const {
    if (key >= placed_.size() || !placed_[key].written) {
        return;
    }
    const Placed& placed = placed_[key];
    if (map_) {
        view_clip_search_texts_block(texts, placed.shape, map_->bytes().data() + placed.offset);
        return;
    }
    // Read back into a block of the texts' own: the copy of `texts` owns it.
    ClipSearchTexts owned;
    const std::size_t size =
        static_cast<std::size_t>(std::uint64_t{placed.shape.texts} * sizeof(ClipSearchTexts::Text) +
                                 std::uint64_t{placed.shape.kind_texts} * sizeof(std::uint32_t) +
                                 std::uint64_t{placed.shape.units} * sizeof(char16_t));
    std::vector<std::uint64_t> block((size + 7) / 8);
    auto* at = reinterpret_cast<char*>(block.data());
    for (std::size_t done = 0; done < size;) {
        const ssize_t got =
            ::pread(fd_, at + done, size - done, static_cast<off_t>(placed.offset + done));
        if (got <= 0 && errno != EINTR) {
            break;
        }
        done += got > 0 ? static_cast<std::size_t>(got) : 0;
    }
    view_clip_search_texts_block(texts, placed.shape, at);
    texts.owned = std::move(block);
}

std::shared_ptr<const IndexFileMap> TextsSpool::file() const {
    return map_;
}

Expected<LoadedIndexFile, std::string> read_history_index_file(const std::filesystem::path& path,
                                                               std::size_t processor_count) {
    auto mapped = std::make_shared<IndexFileMap>();
    QM_TRY(mapped->copy(path));
    const std::shared_ptr<const IndexFileMap> file = mapped;
    const std::string_view bytes = file->bytes();
    ByteReader header(bytes.substr(0, kHistoryIndexFileHeaderSize));
    std::string_view magic;
    std::uint32_t version = 0;
    std::uint32_t preparation = 0;
    LoadedIndexFile loaded;
    std::uint64_t row_count = 0;
    std::uint64_t payload_size = 0;
    std::string_view id_digest;
    std::string_view stored_hash;
    if (!header.read_bytes(kIndexFileMagic.size(), magic) || !header.read(version) ||
        !header.read(preparation) || !header.read(loaded.store_generation) ||
        !header.read(row_count) || !header.read(payload_size) ||
        !header.read_bytes(32, id_digest) || !header.read_bytes(32, stored_hash)) {
        return std::unexpected(failure("too short for its header"));
    }
    if (magic != kIndexFileMagic) {
        return std::unexpected(failure("not a search index file"));
    }
    if (version != kHistoryIndexFileVersion) {
        return std::unexpected(failure("format version " + std::to_string(version) +
                                       ", this program reads " +
                                       std::to_string(kHistoryIndexFileVersion)));
    }
    if (preparation != kSearchPreparationVersion) {
        return std::unexpected(failure("search texts of version " + std::to_string(preparation) +
                                       ", this program prepares " +
                                       std::to_string(kSearchPreparationVersion)));
    }
    const std::string_view payload = bytes.substr(kHistoryIndexFileHeaderSize);
    if (payload_size != payload.size()) {
        return std::unexpected(failure("payload of " + std::to_string(payload.size()) +
                                       " bytes, the header says " + std::to_string(payload_size)));
    }
    // The hash and the decoding each drop the pages they are done with: the process then
    // holds only the pages either is still reading beside the decoded rows, not the whole file
    // (a page one drops that the other reads is read again from the page cache).
    const auto release = [&file](std::string_view range) { file->release(range); };
    std::array<std::uint8_t, 32> hash{};
    std::optional<std::shared_ptr<HistoryRecordsSnapshot>> read = read_payload(
        file, payload, row_count, processor_count,
        [&] { hash = file_hash(bytes.substr(0, kHashedHeaderBytes), payload, release); }, release);
    if (std::memcmp(hash.data(), stored_hash.data(), hash.size()) != 0) {
        return std::unexpected(failure("checksum mismatch"));
    }
    if (!read) {
        return std::unexpected(failure("damaged content"));
    }
    std::memcpy(loaded.point_id_digest.data(), id_digest.data(), loaded.point_id_digest.size());
    // The header's page and whatever the reads left behind at the parts' edges.
    file->release(bytes);
    loaded.snapshot = std::move(*read);
    return loaded;
}

void release_index_file_pages(const HistoryRecordsSnapshot& snapshot) {
    if (snapshot.file) {
        snapshot.file->release(snapshot.file->bytes());
    }
}

std::string_view index_file_bytes(const IndexFileMap& file) {
    return file.bytes();
}

std::pair<std::uintptr_t, std::uintptr_t> clip_search_texts_extent(const ClipSearchTexts& texts) {
    std::uintptr_t start = UINTPTR_MAX;
    std::uintptr_t end = 0;
    const auto take = [&](const auto& part) {
        if (!part.empty()) {
            start = std::min(start, reinterpret_cast<std::uintptr_t>(part.data()));
            end = std::max(end, reinterpret_cast<std::uintptr_t>(part.data() + part.size()));
        }
    };
    take(texts.units);
    take(texts.texts);
    take(texts.kind_texts);
    return {start, end};
}

void release_index_file_range(const IndexFileMap& file, const void* first, const void* last) {
    const std::string_view bytes = file.bytes();
    const auto map_start = reinterpret_cast<std::uintptr_t>(bytes.data());
    const auto map_end = map_start + bytes.size();
    const auto start = std::max(reinterpret_cast<std::uintptr_t>(first), map_start);
    const auto end = std::min(reinterpret_cast<std::uintptr_t>(last), map_end);
    if (start < end) {
        file.release(bytes.substr(start - map_start, end - start));
    }
}

}  // namespace qm
