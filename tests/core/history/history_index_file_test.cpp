#include "core/history/history_index_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/mixed_history.h"
#include "core/history/history_index.h"
#include "core/model/tables/clip_table.h"
#include "core/model/tables/usage_records.h"
#include "core/search/matching/text_match.h"
#include "core/util/hash.h"
#include "tests/core/search/items/search_test_inputs.h"
#include "tests/core/store/store_fixture.h"
#include "tests/support/system_program.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Sets a file's times two minutes back: a temporary file no live write is still writing.
void backdate(const fs::path& path) {
    const struct timespec back = {::time(nullptr) - 120, 0};
    const struct timespec times[2] = {back, back};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The resident kB of this process's maps of the search index's private copies (from
// /proc/self/smaps, which counts each map's pages as they stand); none when there is no such
// map.
std::optional<long> copy_resident_kb() {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    std::optional<long> total;
    bool in_copy = false;
    while (std::getline(smaps, line)) {
        // A map's first line begins with its address range, "start-end".
        const std::string range = line.substr(0, line.find(' '));
        const bool map_line = range.find('-') != std::string::npos &&
                              std::ranges::all_of(range, [](char c) {
                                  return c == '-' || std::isxdigit(static_cast<unsigned char>(c));
                              });
        if (map_line) {
            in_copy = line.find("/memfd:qm-search-index") != std::string::npos;
            if (in_copy && !total) {
                total = 0;
            }
        } else if (in_copy && line.starts_with("Rss:")) {
            *total += std::strtol(line.c_str() + 4, nullptr, 10);
        }
    }
    return total;
}

std::vector<std::string> index_file_queries() {
    return test::typed_queries({"meeting r", "中国", "zhongguo", "zg", "，长城", "rep", "ｒｅｐ",
                                "beach", "git st", "example", "report", "#1"},
                               13, 7);
}

// The ids a search answers, ranked, and the candidates it tested.
struct Answer {
    std::vector<std::string> ids;
    std::optional<std::vector<std::size_t>> candidates;
    bool operator==(const Answer&) const = default;
};

Answer answer(const HistoryRecordsSnapshot& snapshot, const std::string& text) {
    FilterInputs inputs;
    inputs.query = prepare_search_query(text);
    const FilterContext context = make_filter_context(std::move(inputs));
    const ClipSearchQuery query = make_clip_search_query(context.query);
    Answer out;
    out.candidates = snapshot_candidates(snapshot, query);
    if (out.candidates) {
        std::ranges::sort(*out.candidates);
    }
    std::optional<std::span<const std::size_t>> tested;
    if (out.candidates) {
        tested = std::span<const std::size_t>(*out.candidates);
    }
    for (const std::size_t position :
         filter_history_indices(snapshot.rows, context, query, 2, tested)) {
        out.ids.push_back(snapshot.rows[position]->id);
    }
    return out;
}

std::string texts_bytes(const ClipSearchTexts& texts) {
    std::string out;
    append_clip_search_texts(out, texts, 0);
    return out;
}

// The loaded snapshot holds the same rows and answers every query as the original.
void expect_same_snapshot(const HistoryRecordsSnapshot& original,
                          const HistoryRecordsSnapshot& loaded) {
    ASSERT_EQ(loaded.rows.size(), original.rows.size());
    EXPECT_EQ(loaded.inexact_rows, original.inexact_rows);
    for (std::size_t i = 0; i < original.rows.size(); ++i) {
        const HistoryIndexRow& a = *original.rows[i];
        const HistoryIndexRow& b = *loaded.rows[i];
        EXPECT_EQ(b.id, a.id);
        EXPECT_EQ(light_row_of(b), light_row_of(a)) << a.id;
        EXPECT_EQ(b.rowid, a.rowid) << a.id;
        EXPECT_EQ(b.create_time, a.create_time) << a.id;
        EXPECT_EQ(b.last_access, a.last_access) << a.id;
        EXPECT_EQ(b.sub_index, a.sub_index) << a.id;
        EXPECT_EQ(b.body_has_link, a.body_has_link) << a.id;
        EXPECT_EQ(b.title_has_link, a.title_has_link) << a.id;
        EXPECT_EQ(b.listed_exactly, a.listed_exactly) << a.id;
        EXPECT_EQ(texts_bytes(b.texts), texts_bytes(a.texts)) << a.id;
        EXPECT_EQ(b.source_process, loaded.names->intern(*b.source_process)) << "interned";
    }
    for (const std::string& text : index_file_queries()) {
        ASSERT_EQ(answer(loaded, text), answer(original, text)) << text;
    }
}

class HistoryIndexFile : public test::StoreFixture {
protected:
    void SetUp() override { store_.emplace(open_native_store()); }

    fs::path file() const { return folder() / "history-search.idx"; }

    // Records of every kind the search treats apart, pinned and used ones among them.
    void insert_varied(int mixed) {
        std::vector<ClipRecord> records = {
            test::record_of(ClipKind::TextClipItem, "the meeting report"),
            test::record_of(ClipKind::TextClipItem, "我们的中国 zhongguo", "中国 title"),
            test::record_of(ClipKind::TextClipItem, "我爱中国，长城好，长城"),
            test::record_of(ClipKind::FileClipItem, "/data/Ｒｅｐｏｒｔ.pdf"),
            test::record_of(ClipKind::ImageClipItem, "/home/u/Pictures/beach_day.png"),
            test::record_of(ClipKind::LinkClipItem, "https://example.org/zhongguo", "Example"),
            test::record_of(ClipKind::CmdClipItem, "Git Status"),
            test::record_of(ClipKind::TextClipItem, "see https://example.org/report #1"),
        };
        for (ClipRecord& record : bench::mixed_history(mixed)) {
            records.push_back(std::move(record));
        }
        for (std::size_t i = 0; i < records.size(); ++i) {
            records[i].id = "r" + std::to_string(i);
            records[i].create_time = from_unix_millis(1'700'000'000'000LL + (i % 50) * 1000);
            records[i].is_top = i % 17 == 3;
            records[i].source_process_name = i % 3 == 0 ? "code.exe" : "chrome.exe";
        }
        ASSERT_TRUE(insert_clip_item_rows(*store_, records).has_value());
        for (const char* id : {"r1", "r4", "r9"}) {
            ASSERT_TRUE(record_item_usage(*store_, std::string("clip_item_") + id).has_value());
        }
    }

    std::shared_ptr<const HistoryRecordsSnapshot> reload() {
        return build_records_snapshot(load_history_rows(*store_).value(), record_json_of(*store_),
                                      2)
            .value();
    }

    static void build_index(const HistoryRecordsSnapshot& snapshot) {
        ASSERT_TRUE(snapshot.index.reload->build(2, [] { return true; }));
    }

    LoadedIndexFile write_and_read(const HistoryRecordsSnapshot& snapshot,
                                   std::int64_t generation = 7) {
        const ClipChangePoint point{generation, "clip-" + std::to_string(generation)};
        const auto written = write_history_index_file(file(), snapshot, point);
        EXPECT_TRUE(written.has_value()) << (written ? "" : written.error());
        auto loaded = read_history_index_file(file());
        EXPECT_TRUE(loaded.has_value()) << (loaded ? "" : loaded.error());
        if (!loaded) {
            return {};
        }
        EXPECT_EQ(loaded->store_generation, generation);
        // The point as written, and no other: another id, none, or another generation.
        EXPECT_TRUE(loaded->written_at(point));
        EXPECT_FALSE(loaded->written_at(ClipChangePoint{generation, "clip-x"}));
        EXPECT_FALSE(loaded->written_at(ClipChangePoint{generation, std::nullopt}));
        EXPECT_FALSE(loaded->written_at(ClipChangePoint{generation, ""}));
        EXPECT_FALSE(loaded->written_at(ClipChangePoint{generation + 1, point.id}));
        EXPECT_EQ(loaded->snapshot->stamp, StoreChangeStamp{}) << "the stamp is the caller's";
        return std::move(*loaded);
    }

    std::optional<StoreConnection> store_;
};

TEST_F(HistoryIndexFile, ASnapshotWithoutItsIndexReadsBackAndIndexesAlike) {
    insert_varied(300);
    const auto original = reload();
    const LoadedIndexFile loaded = write_and_read(*original);
    ASSERT_NE(loaded.snapshot, nullptr);
    EXPECT_FALSE(snapshot_index_ready(*loaded.snapshot));
    expect_same_snapshot(*original, *loaded.snapshot);
    // The loaded snapshot builds its index as a reload does.
    build_index(*original);
    build_index(*loaded.snapshot);
    expect_same_snapshot(*original, *loaded.snapshot);
}

// Rows past one run of rows (2,048), read side by side.
TEST_F(HistoryIndexFile, ASnapshotWithItsIndexReadsBackIndexed) {
    insert_varied(2500);
    const auto original = reload();
    build_index(*original);
    const LoadedIndexFile loaded = write_and_read(*original, -3);
    ASSERT_NE(loaded.snapshot, nullptr);
    EXPECT_TRUE(snapshot_index_ready(*loaded.snapshot)) << "attached as read";
    ASSERT_TRUE(snapshot_candidates(*loaded.snapshot, make_clip_search_query("meeting")));
    expect_same_snapshot(*original, *loaded.snapshot);
    // Read on the calling thread alone, the same snapshot.
    const auto alone = read_history_index_file(file(), 1);
    ASSERT_TRUE(alone.has_value()) << alone.error();
    expect_same_snapshot(*original, *alone->snapshot);
}

// The rows and the index read from a file view its map: they stay whole while the snapshot is
// in use, whatever happens to the file meanwhile (a new write replaces it, then it is removed),
// also after their resident pages were dropped, and the snapshot writes the same file again.
TEST_F(HistoryIndexFile, ARowsSnapshotOutlivesItsFileBeingReplacedOrRemoved) {
    insert_varied(2500);
    const auto original = reload();
    build_index(*original);
    const LoadedIndexFile loaded = write_and_read(*original);
    ASSERT_NE(loaded.snapshot, nullptr);
    ASSERT_NE(loaded.snapshot->file, nullptr) << "the rows view the file";
    const std::string written = read_bytes(file());
    const auto unindexed = reload();
    ASSERT_TRUE(write_history_index_file(file(), *unindexed, ClipChangePoint{9}).has_value());
    release_index_file_pages(*loaded.snapshot);
    fs::remove(file());
    expect_same_snapshot(*original, *loaded.snapshot);
    ASSERT_TRUE(write_history_index_file(file(), *loaded.snapshot, ClipChangePoint{7, "clip-7"})
                    .has_value());
    EXPECT_EQ(read_bytes(file()), written);
}


// Another program that cuts, empties or overwrites the file in place after it was read changes
// nothing the rows and the index hold: they keep the bytes that were checked, also once their
// pages were given back and read again, and the file itself is then refused. The pages a
// search went through are given back.
TEST_F(HistoryIndexFile, ARowsSnapshotKeepsTheBytesItCheckedWhenItsFileChangesInPlace) {
    insert_varied(2500);
    const auto original = reload();
    build_index(*original);
    const LoadedIndexFile loaded = write_and_read(*original);
    ASSERT_NE(loaded.snapshot, nullptr);
    ASSERT_NE(loaded.snapshot->file, nullptr) << "the rows view the file's bytes";
    const std::string size = std::to_string(fs::file_size(file()));
    const std::vector<std::string> damages[] = {
        {"dd", "if=/dev/urandom", "of=" + file().string(), "bs=" + size, "count=1",
         "iflag=fullblock", "conv=notrunc", "status=none"},
        {"truncate", "-s", std::to_string(fs::file_size(file()) / 2), file().string()},
        {"truncate", "-s", "0", file().string()},
    };
    for (const std::vector<std::string>& damage : damages) {
        SCOPED_TRACE(damage[0] + " " + damage[damage.size() - 2]);
        ASSERT_TRUE(test::run_system_program(damage));
        release_index_file_pages(*loaded.snapshot);
        expect_same_snapshot(*original, *loaded.snapshot);
        const auto again = read_history_index_file(file());
        ASSERT_FALSE(again.has_value()) << "the damaged file reads";
        EXPECT_TRUE(again.error().starts_with("search index file: ")) << again.error();

        // What the searches above left resident goes once the pages are given back.
        const std::optional<long> searched = copy_resident_kb();
        ASSERT_TRUE(searched.has_value()) << "no copy of the file is mapped";
        EXPECT_GT(*searched, 0);
        release_index_file_pages(*loaded.snapshot);
        EXPECT_EQ(copy_resident_kb(), 0L);
    }
}

// A reload that writes its records' texts aside gives the rows a reload on the heap gives, their
// texts viewed in a map of the spool, which leaves no file behind in the folder; texts put back
// without a map are read back into blocks of their own, alike.
TEST_F(HistoryIndexFile, AReloadWritingItsTextsAsideGivesTheSameRows) {
    insert_varied(2500);
    const auto entries = [&] {
        return std::distance(fs::directory_iterator(folder()), fs::directory_iterator());
    };
    const auto before = entries();
    const auto heap = reload();
    const auto spooled = build_records_snapshot(load_history_rows(*store_).value(),
                                                record_json_of(*store_), 2, folder())
                             .value();
    ASSERT_NE(spooled->file, nullptr);
    EXPECT_EQ(entries(), before);
    expect_same_snapshot(*heap, *spooled);
    build_index(*heap);
    build_index(*spooled);
    expect_same_snapshot(*heap, *spooled);

    const auto spool = TextsSpool::open(folder());
    ASSERT_NE(spool, nullptr);
    std::vector<ClipSearchTexts> texts;
    for (const HistoryIndexRowHandle& row : heap->rows) {
        texts.push_back(row->texts);
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        spool->put(i, texts[i]);
    }
    spool->finish();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        ASSERT_TRUE(texts[i].texts.empty()) << "written and dropped";
        ASSERT_TRUE(texts[i].owned.empty());
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        spool->restore(i, texts[i]);
        ASSERT_EQ(texts_bytes(texts[i]), texts_bytes(heap->rows[i]->texts)) << i;
    }
}

// A file of several hash pieces (4 MiB) and runs of rows: the hash and the decoding each drop
// the map's pages behind them, and a run read after the hash dropped its pages (or the other
// way round) reads the same bytes, whichever worker count reads it.
TEST_F(HistoryIndexFile, AFileOfManyPiecesReadsBackAlikeOnAnyWorkerCount) {
    insert_varied(9000);
    const auto original = reload();
    build_index(*original);
    const LoadedIndexFile loaded = write_and_read(*original);
    ASSERT_NE(loaded.snapshot, nullptr);
    ASSERT_GT(fs::file_size(file()), std::uintmax_t{8} << 20) << "more than two hash pieces";
    expect_same_snapshot(*original, *loaded.snapshot);
    for (const std::size_t workers : {1, 3, 8}) {
        const auto again = read_history_index_file(file(), workers);
        ASSERT_TRUE(again.has_value()) << again.error();
        expect_same_snapshot(*original, *again->snapshot);
    }
}

TEST_F(HistoryIndexFile, AFileWrittenInPiecesIsItsPayloadSealedWhole) {
    insert_varied(5000);
    const auto original = reload();
    build_index(*original);
    const ClipChangePoint point{11, "clip-11"};
    ASSERT_TRUE(write_history_index_file(file(), *original, point).has_value());
    const std::string bytes = read_bytes(file());
    ASSERT_GT(bytes.size(), std::size_t{4} << 20) << "more than one piece";
    EXPECT_EQ(
        seal_history_index_payload(std::string_view(bytes).substr(kHistoryIndexFileHeaderSize),
                                   original->rows.size(), point),
        bytes);
}

// An advanced snapshot keeps the reload's index with holes and indexes its rows read again on
// the side: both come back, and so do the rows read again, which bound the next advances.
TEST_F(HistoryIndexFile, AnAdvancedSnapshotReadsBackWithTheRowsIndexedSinceTheReload) {
    insert_varied(200);
    const auto first = reload();
    build_index(*first);
    ClipRecord added = test::record_of(ClipKind::TextClipItem, "fresh meeting 中国 notes");
    added.id = "fresh";
    added.create_time = from_unix_millis(1'700'000'100'000LL);
    ASSERT_TRUE(insert_clip_item_row(*store_, added, true).has_value());
    const std::vector<std::string> removed = {"r5", "r30"};
    ASSERT_TRUE(delete_clip_items(*store_, removed).has_value());
    ASSERT_TRUE(record_item_usage(*store_, "clip_item_r2").has_value());
    const auto advanced =
        advance_records_snapshot(*store_, *first, read_store_change_stamp(*store_).value());
    ASSERT_NE(advanced, nullptr);
    ASSERT_NE(advanced->index.added, nullptr);

    const LoadedIndexFile loaded = write_and_read(*advanced);
    ASSERT_NE(loaded.snapshot, nullptr);
    EXPECT_TRUE(snapshot_index_ready(*loaded.snapshot));
    EXPECT_NE(loaded.snapshot->index.added, nullptr);
    EXPECT_EQ(loaded.snapshot->rows_read_again, advanced->rows_read_again);
    expect_same_snapshot(*advanced, *loaded.snapshot);

    // And the loaded snapshot advances like the one it was written from.
    ASSERT_TRUE(record_item_usage(*store_, "clip_item_r3").has_value());
    const StoreChangeStamp now = read_store_change_stamp(*store_).value();
    // A store stamp is the caller's to give: the loaded one stands where the written one did.
    auto from_file = std::const_pointer_cast<HistoryRecordsSnapshot>(loaded.snapshot);
    from_file->stamp = advanced->stamp;
    const auto again = advance_records_snapshot(*store_, *from_file, now);
    const auto reference = advance_records_snapshot(*store_, *advanced, now);
    ASSERT_NE(again, nullptr);
    ASSERT_NE(reference, nullptr);
    expect_same_snapshot(*reference, *again);
}

// A small written file and its parts.
class DamagedIndexFile : public HistoryIndexFile {
protected:
    void SetUp() override {
        HistoryIndexFile::SetUp();
        insert_varied(20);
        original_ = reload();
        build_index(*original_);
        ASSERT_TRUE(write_history_index_file(file(), *original_, ClipChangePoint{11}).has_value());
        whole_ = read_bytes(file());
        ASSERT_GT(whole_.size(), kHistoryIndexFileHeaderSize + 100);
    }

    // The error reading these bytes gives (empty when they read).
    std::string error_of(std::string_view bytes) {
        const fs::path damaged = folder() / "damaged.idx";
        write_bytes(damaged, bytes);
        const auto loaded = read_history_index_file(damaged);
        if (loaded) {
            return {};
        }
        EXPECT_TRUE(loaded.error().starts_with("search index file: ")) << loaded.error();
        return loaded.error();
    }

    // The bytes with the header field at `at` replaced and the hash made to fit again.
    std::string resealed(std::size_t at, std::uint32_t value) const {
        std::string bytes = whole_;
        std::memcpy(bytes.data() + at, &value, sizeof value);
        Blake3Hasher hasher;
        hasher.update(std::string_view(bytes).substr(0, 40));
        hasher.update(std::string_view(bytes).substr(kHistoryIndexFileHeaderSize));
        const auto hash = hasher.finalize_bytes();
        std::memcpy(bytes.data() + 40, hash.data(), hash.size());
        return bytes;
    }

    std::shared_ptr<const HistoryRecordsSnapshot> original_;
    std::string whole_;
};

TEST_F(DamagedIndexFile, EveryHeaderByteFlippedIsAnError) {
    EXPECT_EQ(error_of(whole_), "");
    for (std::size_t at = 0; at < kHistoryIndexFileHeaderSize; ++at) {
        for (const char flip : {'\x01', '\x80'}) {
            std::string bytes = whole_;
            bytes[at] ^= flip;
            EXPECT_NE(error_of(bytes), "") << "byte " << at;
        }
    }
}

TEST_F(DamagedIndexFile, DamagedCutOrMissingFilesAreErrors) {
    const std::size_t payload = whole_.size() - kHistoryIndexFileHeaderSize;
    for (const std::size_t at : {std::size_t{0}, payload / 3, payload / 2, payload - 1}) {
        std::string bytes = whole_;
        bytes[kHistoryIndexFileHeaderSize + at] ^= 0x20;
        EXPECT_EQ(error_of(bytes), "search index file: checksum mismatch") << at;
    }
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{7}, kHistoryIndexFileHeaderSize - 1,
          kHistoryIndexFileHeaderSize, whole_.size() / 2, whole_.size() - 1}) {
        EXPECT_NE(error_of(std::string_view(whole_).substr(0, size)), "") << size;
    }
    EXPECT_NE(error_of(whole_ + "x"), "");
    // A file of another layout, the one before this one included, is refused by its version.
    for (const std::uint32_t version :
         {kHistoryIndexFileVersion - 1, kHistoryIndexFileVersion + 1}) {
        EXPECT_NE(error_of(resealed(8, version)).find("format version"), std::string::npos)
            << version;
    }
    EXPECT_NE(error_of(resealed(12, kSearchPreparationVersion + 1)).find("search texts"),
              std::string::npos);
    const auto missing = read_history_index_file(folder() / "none.idx");
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().find("No such file"), std::string::npos) << missing.error();
}

// Where the parts of the payload lie: the names, the run ends, the first row's fields, the
// index section.
struct PayloadLayout {
    std::size_t run_ends = 0;
    std::size_t first_row = 0;
    std::size_t index = 0;
    std::uint32_t names = 0;

    explicit PayloadLayout(const std::string& payload) {
        std::size_t at = 8;
        std::memcpy(&names, payload.data() + at, 4);
        at += 4;
        for (std::uint32_t i = 0; i < names; ++i) {
            std::uint32_t size = 0;
            std::memcpy(&size, payload.data() + at, 4);
            at += 4 + size;
        }
        std::uint32_t runs = 0;
        std::memcpy(&runs, payload.data() + at, 4);
        run_ends = at + 4;
        first_row = run_ends + 8 * runs;
        std::uint64_t last_end = 0;
        std::memcpy(&last_end, payload.data() + run_ends + 8 * (runs - 1), 8);
        index = static_cast<std::size_t>(last_end);
    }
};

// Content that the hash vouches for but that lies outside what the snapshot may hold.
TEST_F(DamagedIndexFile, ContentOutOfRangeUnderAValidHashIsRefused) {
    const std::string payload = whole_.substr(kHistoryIndexFileHeaderSize);
    const PayloadLayout at(payload);
    const std::size_t row = at.first_row;  // rowid, created, last use (i64), then 32-bit fields
    const struct {
        const char* what;
        std::size_t offset;
        std::string bytes;
    } cases[] = {
        {"creation past the record date range", row + 8,
         std::string("\xff\xff\xff\xff\xff\xff\xff\x7f", 8)},
        {"creation nanoseconds past a second", row + 24, std::string("\x00\xca\x9a\x3b", 4)},
        {"process name past the names", row + 40,
         std::string(reinterpret_cast<const char*>(&at.names), 4)},
        {"kind out of range", row + 44, "\x0a"},
        {"unknown row flag", row + 45, "\x40"},
        {"run ending past the payload", at.run_ends,
         std::string("\xff\xff\xff\x00\x00\x00\x00\x00", 8)},
        {"index mark not 0 or 1", at.index, "\x02"},
    };
    for (const auto& c : cases) {
        std::string damaged = payload;
        damaged.replace(c.offset, c.bytes.size(), c.bytes);
        EXPECT_EQ(error_of(seal_history_index_payload(damaged, original_->rows.size(),
                                                      ClipChangePoint{1})),
                  "search index file: damaged content")
            << c.what;
    }
    EXPECT_EQ(
        error_of(seal_history_index_payload(payload, original_->rows.size(), ClipChangePoint{1})),
        "");
}

// Payloads whose header and hash are right but whose content is garbage or damaged: each is
// refused, or reads as a snapshot whose searches stay inside its rows.
TEST_F(DamagedIndexFile, GarbageUnderAValidHashIsRefusedOrReadsSafely) {
    const std::string payload = whole_.substr(kHistoryIndexFileHeaderSize);
    const std::uint64_t rows = original_->rows.size();
    std::mt19937 random(11);
    const auto random_bytes = [&](std::size_t size) {
        std::string out(size, '\0');
        for (char& c : out) {
            c = static_cast<char>(random());
        }
        return out;
    };
    const auto flipped = [&](int flips) {
        std::string out = payload;
        for (int i = 0; i < flips; ++i) {
            out[random() % out.size()] ^= static_cast<char>(1 + random() % 255);
        }
        return out;
    };
    std::vector<std::pair<std::string, std::uint64_t>> cases = {
        {"", 0},
        {"", rows},
        {std::string(payload.size(), '\0'), rows},
        {std::string(payload.size(), '\xFF'), rows},
        {payload.substr(0, payload.size() - 1), rows},
        {payload + '\0', rows},
        {payload, rows + 1},
        {payload, rows - 1},
    };
    for (int i = 0; i < 40; ++i) {
        cases.emplace_back(random_bytes(random() % 4000), random() % 3 == 0 ? 0 : rows);
    }
    for (int i = 0; i < 400; ++i) {
        cases.emplace_back(flipped(1 + i % 3), rows);
    }
    const std::vector<std::string> queries = index_file_queries();
    std::size_t read = 0;
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const std::string bytes =
            seal_history_index_payload(cases[c].first, cases[c].second, ClipChangePoint{1});
        const fs::path path = folder() / "garbage.idx";
        write_bytes(path, bytes);
        // Read on the calling thread alone and on workers, which read the parts side by side.
        const auto loaded = read_history_index_file(path, c % 2 == 0 ? 1 : 3);
        if (c < 8) {
            EXPECT_FALSE(loaded.has_value()) << "case " << c;
        }
        if (!loaded) {
            continue;
        }
        ++read;
        const HistoryRecordsSnapshot& snapshot = *loaded->snapshot;
        for (std::size_t q = c % 9; q < queries.size(); q += 9) {
            const Answer got = answer(snapshot, queries[q]);
            if (got.candidates) {
                for (const std::size_t position : *got.candidates) {
                    ASSERT_LT(position, snapshot.rows.size()) << "case " << c;
                }
            }
        }
    }
    // Most flips land in texts' units or index lists, which still read: the searches above ran.
    EXPECT_GT(read, 0u);
}

// The temporary files of a killed write: those of this file older than a minute are removed
// by the next write, a live write's and other writers' are left alone.
TEST_F(HistoryIndexFile, TheNextWriteRemovesOnlyStaleTemporaryFilesOfThisFile) {
    insert_varied(5);
    const auto snapshot = reload();
    const struct {
        const char* name;
        std::string bytes;
        bool stale;
        bool removed;
    } cases[] = {
        {".tmpAbc123", "QMHSIDX1 and the rest", true, true},
        {".tmpEmpty0", "", true, true},
        {".tmpShort0", "QMH", true, true},
        {".tmpLive00", "QMHSIDX1 still being written", false, false},
        {".tmpOther0", "{\"another\": \"writer\"}", true, false},
        {".tmpLong000", "QMHSIDX1", true, false},
        {"kept.tmp", "QMHSIDX1", true, false},
    };
    for (const auto& c : cases) {
        write_bytes(folder() / c.name, c.bytes);
        if (c.stale) {
            backdate(folder() / c.name);
        }
    }
    ASSERT_TRUE(write_history_index_file(file(), *snapshot, ClipChangePoint{1}).has_value());
    for (const auto& c : cases) {
        EXPECT_EQ(fs::exists(folder() / c.name), !c.removed) << c.name;
    }
    EXPECT_TRUE(read_history_index_file(file()).has_value());
}

// Watches a folder for what happens to the files in it.
class FolderEvents {
public:
    explicit FolderEvents(const fs::path& folder) : fd_(::inotify_init1(IN_CLOEXEC)) {
        EXPECT_GE(fd_, 0);
        EXPECT_GE(::inotify_add_watch(fd_, folder.c_str(),
                                      IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO),
                  0);
    }
    ~FolderEvents() { ::close(fd_); }
    FolderEvents(const FolderEvents&) = delete;
    FolderEvents& operator=(const FolderEvents&) = delete;

    // Waits until `count` events of the kind have come since the start; false when none came
    // for 30 s.
    bool wait_for(std::uint32_t kind, int count) {
        alignas(struct inotify_event) char buffer[4096];
        while (seen(kind) < count) {
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, 30'000) != 1) {
                return false;
            }
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
                for (auto& [known, times] : seen_) {
                    times += (event->mask & known) != 0 ? 1 : 0;
                }
                at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
            }
        }
        return true;
    }
    // How many events of the kind have come so far.
    int seen(std::uint32_t kind) const {
        for (const auto& [known, times] : seen_) {
            if (known == kind) {
                return times;
            }
        }
        return 0;
    }

private:
    int fd_ = -1;
    std::pair<std::uint32_t, int> seen_[4] = {
        {IN_CREATE, 0}, {IN_MODIFY, 0}, {IN_CLOSE_WRITE, 0}, {IN_MOVED_TO, 0}};
};

std::vector<fs::path> temp_files_in(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(".tmp")) {
            out.push_back(entry.path());
        }
    }
    return out;
}

// A writer killed at any point leaves the complete old file or none, never a damaged one; the
// temporary file it leaves goes with the next write once it is stale.
TEST_F(HistoryIndexFile, AWriterKilledAnywhereLeavesTheOldFileOrNone) {
    insert_varied(3000);
    const auto snapshot = reload();
    build_index(*snapshot);
    const fs::path target = folder() / "index" / "history-search.idx";
    fs::create_directories(target.parent_path());
    // Where the writer is killed: once its first temporary file was made, written to (first
    // and second time: a file is written in pieces, its header last), closed or renamed over
    // the target, and so on for the next writes. `after` events come first (the next file's
    // first write comes after its creation).
    const struct {
        std::uint32_t event;
        int count;
        std::uint32_t after = 0;
        int after_count = 0;
    } points[] = {{IN_CREATE, 1},
                  {IN_MODIFY, 1},
                  {IN_MODIFY, 2},
                  {IN_CLOSE_WRITE, 1},
                  {IN_MOVED_TO, 1},
                  {IN_CREATE, 2},
                  {IN_MODIFY, 1, IN_CREATE, 2},
                  {IN_CLOSE_WRITE, 3},
                  {IN_MOVED_TO, 4}};
    for (const auto& point : points) {
        SCOPED_TRACE(testing::Message()
                     << "event " << point.event << " #" << point.count << " after event "
                     << point.after << " #" << point.after_count);
        std::error_code ignored;
        fs::remove(target, ignored);
        FolderEvents events(target.parent_path());
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (std::int64_t generation = 1;; ++generation) {
                if (!write_history_index_file(target, *snapshot, ClipChangePoint{generation})) {
                    ::_exit(3);
                }
            }
        }
        bool came = point.after == 0 || events.wait_for(point.after, point.after_count);
        came = came && events.wait_for(point.event,
                                       point.count + (point.after ? events.seen(point.event) : 0));
        const bool renamed = events.seen(IN_MOVED_TO) > 0;
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(came) << "the writer did nothing";
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed";

        // Once a write renamed its file, the target stays.
        EXPECT_TRUE(fs::exists(target) || !renamed);
        if (fs::exists(target)) {
            const auto loaded = read_history_index_file(target);
            ASSERT_TRUE(loaded.has_value()) << loaded.error();
            EXPECT_EQ(loaded->snapshot->rows.size(), snapshot->rows.size());
            EXPECT_GE(loaded->store_generation, 1);
        }
        for (const fs::path& temp : temp_files_in(target.parent_path())) {
            backdate(temp);
        }
        ASSERT_TRUE(write_history_index_file(target, *snapshot, ClipChangePoint{100}).has_value());
        EXPECT_EQ(temp_files_in(target.parent_path()), std::vector<fs::path>{});
        const auto rewritten = read_history_index_file(target);
        ASSERT_TRUE(rewritten.has_value());
        EXPECT_EQ(rewritten->store_generation, 100);
    }
}

}  // namespace
}  // namespace qm
