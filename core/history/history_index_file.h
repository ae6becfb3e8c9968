#pragma once
// The history search's records snapshot kept in a file beside the database, so that a start
// loads the rows, their prepared search texts and the candidate index instead of reading and
// decoding every stored record and indexing them again.
//
// The file: a header, then the payload.
//   0  8 bytes  magic "QMHSIDX1"
//   8  u32      kHistoryIndexFileVersion (this layout)
//  12  u32      kSearchPreparationVersion (how the texts and index keys were made)
//  16  i64      the store's clip change generation the snapshot was read at
//  24  u64      row count
//  32  u64      payload size (the file's size less the header)
//  40  32 bytes BLAKE3 of the id the store logged under that generation (see point_digest)
//  72  32 bytes BLAKE3 of the header's first 72 bytes followed by the payload
// All integers little-endian. The payload: the rows read again since the reload, the source
// process names, where each run of 2,048 rows ends, every row (its fixed-size fields, its id,
// its search texts), then the candidate index as the snapshot holds it (the reload's index, the
// positions, the index of the rows read since) or a mark that it is not built. The texts' forms
// and units and the index's slot table and lists lie on their boundaries as they lie in memory
// (append_clip_search_texts, write_search_gram_index), so that a read uses them in place.
//
// Writing replaces the file atomically (temporary file beside it, flushed, renamed), so a
// reader finds the complete old file, the complete new one, or none. Reading copies the file
// into memory of the process's own, sealed against any change (a memfd), and maps the copy:
// another program that cuts the file or writes over it in place meanwhile cannot fault the
// process or change a byte it reads (a copy cut short is an error). The read then checks the
// header and the hash, and every offset, size and index of the payload before anything reads
// through them: a damaged file gives an error, never a partial snapshot. The rows' texts and
// the index then read the map where they lie (the snapshot, its rows and its index keep the
// map). The hash and the checks drop the map's pages as they finish with them, and
// release_index_file_pages drops those a search or a write went through, so that the copy's
// pages are not resident in the process between searches; read again, they are the same
// bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/history/history_index.h"
#include "core/util/expected.h"
#include "core/util/parallel_chunks.h"

namespace qm {

// The layout of the file; raise it when the header or the payload changes.
inline constexpr std::uint32_t kHistoryIndexFileVersion = 2;
inline constexpr std::size_t kHistoryIndexFileHeaderSize = 104;

// What the header holds of the store's clip change point: the generation, and a digest of the
// id logged under it (or of none), so that a store naming another id there is told apart.
std::array<std::uint8_t, 32> point_digest(const ClipChangePoint& point);

// What a file held: the snapshot (its stamp and point left for the caller: the file does not
// know the store's) and the point it was written at, as the header holds it.
struct LoadedIndexFile {
    std::shared_ptr<HistoryRecordsSnapshot> snapshot;
    std::int64_t store_generation = 0;
    std::array<std::uint8_t, 32> point_id_digest{};

    // Whether the file was written at this point.
    bool written_at(const ClipChangePoint& point) const {
        return point.generation == store_generation && point_digest(point) == point_id_digest;
    }
};

// Writes the snapshot's rows and its candidate index as it stands now. Temporary files that an
// earlier write of such a file left behind in the folder (killed before it renamed) are removed
// first; a live write's are left alone. Fails with a text saying what failed.
Expected<void, std::string> write_history_index_file(const std::filesystem::path& path,
                                                     const HistoryRecordsSnapshot& snapshot,
                                                     const ClipChangePoint& point);

// The snapshot the file holds, or why there is none ("search index file: checksum mismatch");
// its rows' texts and its index view the map of the file's sealed copy, which the snapshot
// keeps (`file`). The
// process names are interned in a new pool. The rows' runs, the index and the hash are worked
// out side by side on up to `processor_count` scoped workers.
Expected<LoadedIndexFile, std::string> read_history_index_file(
    const std::filesystem::path& path, std::size_t processor_count = usable_processor_count());

// Drops the resident pages of the map the snapshot's rows and index read (none when they are
// not from a file): a search that went through the texts leaves them resident, and they are read
// again from the page cache when needed.
void release_index_file_pages(const HistoryRecordsSnapshot& snapshot);

// Drops the resident pages of the map that lie wholly inside [first, last); bytes of the range
// outside the map are left alone, so the range may span texts on the heap too. A search calls it
// for each block of rows it has tested: the texts it went through then do not add up in the
// process while it goes on through the others.
void release_index_file_range(const IndexFileMap& file, const void* first, const void* last);

// The bytes of the map.
std::string_view index_file_bytes(const IndexFileMap& file);

// Where a record's texts begin and end in memory, their empty parts (which may point nowhere)
// aside; {UINTPTR_MAX, 0} when every part is empty.
std::pair<std::uintptr_t, std::uintptr_t> clip_search_texts_extent(const ClipSearchTexts& texts);

// The search texts of a reload's records written aside while it decodes them, to a file of
// its own in a folder that is removed as it is created (its blocks stay on disk and in the page
// cache, not in the process), and mapped once all are written: a reload then holds the texts of
// the records it is decoding only, beside what the rows keep of the others.
class TextsSpool {
public:
    // A spool in the folder; null when no file can be made there.
    static std::unique_ptr<TextsSpool> open(const std::filesystem::path& folder);
    TextsSpool(const TextsSpool&) = delete;
    TextsSpool& operator=(const TextsSpool&) = delete;
    ~TextsSpool();

    // Writes the texts' block aside as the `key`-th (keys 0, 1, ... in turn) and drops it from
    // the texts once it is written (the blocks go out some at a time: the texts must stay where
    // they are until map()); texts whose block cannot be written keep it, and so do the later
    // ones.
    void put(std::size_t key, ClipSearchTexts& texts);
    // Writes what is still buffered.
    void finish();
    // Finishes, then maps what was written; false when it cannot (the texts are then read back
    // instead).
    bool map();
    // Gives the texts the `key`-th block they put back: viewed in the map, or read back into
    // a block of their own; nothing for texts that kept theirs.
    void restore(std::size_t key, ClipSearchTexts& texts) const;
    // The map the restored texts view (null without one).
    std::shared_ptr<const IndexFileMap> file() const;

private:
    explicit TextsSpool(int fd);
    struct Placed {
        std::uint64_t offset = 0;
        ClipSearchBlockShape shape;
        bool written = false;
    };
    int fd_;
    std::uint64_t size_ = 0;  // where the buffer goes
    bool failed_ = false;
    std::vector<Placed> placed_;
    std::string buffer_;
    std::vector<std::pair<std::size_t, ClipSearchTexts*>> buffered_;
    std::shared_ptr<IndexFileMap> map_;
};

// The file's bytes for a payload: the header (with the current versions) and the payload.
std::string seal_history_index_payload(std::string_view payload, std::uint64_t row_count,
                                       const ClipChangePoint& point);

}  // namespace qm
