// Fuzz target: the history search's snapshot file as a start reads it. An input is a row count
// (two bytes, little-endian) and a payload, sealed under a header and hash that are right, so
// that the reader gets past the checksum to the content checks. Besides not crashing, a snapshot
// it accepts answers searches with positions inside its rows, also once its candidate index is
// built from the texts it read.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/history/history_index.h"
#include "core/history/history_index_file.h"
#include "core/history/history_row_filter.h"
#include "core/search/matching/text_match.h"
#include "fuzz/fuzz_target.h"

namespace qm::fuzz {

namespace {

namespace fs = std::filesystem;

// The folder the inputs are written in (a memory-backed one when there is one), made once.
class Folder {
public:
    Folder() {
        std::error_code error;
        fs::path base = "/dev/shm";
        if (!fs::is_directory(base, error) || ::access(base.c_str(), W_OK) != 0) {
            base = fs::temp_directory_path();
        }
        std::string pattern = (base / "qm-index-file-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            fail("cannot create a folder under", base.c_str());
        }
        path_ = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    fs::path file() const { return path_ / "history-search.idx"; }

private:
    fs::path path_;
};

const Folder& folder() {
    static const Folder made;
    return made;
}

void write_bytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        fail("cannot write", path.c_str());
    }
}

const char* const kQueries[] = {"a", "re", "rep", "中国", "zg", "zhong", "git st", "x y"};

// Every query over the snapshot: candidates and survivors name its rows only.
void search_all(const HistoryRecordsSnapshot& snapshot) {
    for (const char* text : kQueries) {
        FilterInputs inputs;
        inputs.query = prepare_search_query(text);
        const FilterContext context = make_filter_context(std::move(inputs));
        const ClipSearchQuery query = make_clip_search_query(context.query);
        const std::optional<std::vector<std::size_t>> candidates =
            snapshot_candidates(snapshot, query);
        std::optional<std::span<const std::size_t>> tested;
        if (candidates) {
            for (const std::size_t position : *candidates) {
                if (position >= snapshot.rows.size()) {
                    fail("a candidate outside the rows for", text);
                }
            }
            tested = std::span<const std::size_t>(*candidates);
        }
        for (const std::size_t position :
             filter_history_indices(snapshot.rows, context, query, 1, tested)) {
            if (position >= snapshot.rows.size()) {
                fail("a match outside the rows for", text);
            }
        }
    }
}

// The snapshot of a few records of every kind, its index built or not.
std::shared_ptr<HistoryRecordsSnapshot> sample_snapshot(bool indexed) {
    auto names = std::make_shared<ProcessNamePool>();
    const struct {
        ClipKind kind;
        const char* text;
    } samples[] = {
        {ClipKind::TextClipItem, "the meeting report"},
        {ClipKind::TextClipItem, "我爱中国，长城好，长城"},
        {ClipKind::TextClipItem, "ﬁle STRASSE ΟΔΟΣ a😀b"},
        {ClipKind::FileClipItem, "/data/Ｒｅｐｏｒｔ.pdf"},
        {ClipKind::ImageClipItem, "/home/u/beach.png"},
        {ClipKind::LinkClipItem, "https://example.org/zhongguo"},
        {ClipKind::CmdClipItem, "Git Status"},
    };
    std::vector<HistoryIndexRow> rows;
    for (const auto& sample : samples) {
        ClipRecord record = new_text_clip(std::string(sample.text), "code.exe");
        record.kind = sample.kind;
        if (sample.kind == ClipKind::FileClipItem) {
            record.body_text.reset();
            record.file_paths = {sample.text};
        } else if (sample.kind == ClipKind::ImageClipItem) {
            record.body_text.reset();
            record.image_path = sample.text;
        }
        rows.push_back(make_history_row(record, names->intern(record.source_process_name)));
        rows.back().rowid = static_cast<std::int64_t>(rows.size());
    }
    auto snapshot = snapshot_of_rows(std::move(rows), std::move(names));
    if (indexed) {
        snapshot->index.reload->build(1, [] { return true; });
    }
    return snapshot;
}

}  // namespace

std::vector<std::string> generated_inputs() {
    // The payloads of real files, with the index and without.
    std::vector<std::string> inputs;
    for (const bool indexed : {true, false}) {
        const auto snapshot = sample_snapshot(indexed);
        const fs::path path = folder().file();
        if (!write_history_index_file(path, *snapshot, ClipChangePoint{1})) {
            fail("cannot write the sample file");
        }
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        const auto rows = static_cast<std::uint16_t>(snapshot->rows.size());
        std::string input = {static_cast<char>(rows & 0xFF), static_cast<char>(rows >> 8)};
        input += bytes.substr(kHistoryIndexFileHeaderSize);
        inputs.push_back(std::move(input));
    }
    return inputs;
}

}  // namespace qm::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qm;
    if (size < 2) {
        return 0;
    }
    const std::uint64_t rows = data[0] | (std::uint64_t{data[1]} << 8);
    const std::string_view payload(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::filesystem::path path = qm::fuzz::folder().file();
    qm::fuzz::write_bytes(path, seal_history_index_payload(payload, rows, ClipChangePoint{1}));
    const auto loaded = read_history_index_file(path, 1);
    if (!loaded) {
        if (!loaded.error().starts_with("search index file: ")) {
            qm::fuzz::fail("a refusal that does not say what it is about:", loaded.error().c_str());
        }
        return 0;
    }
    const HistoryRecordsSnapshot& snapshot = *loaded->snapshot;
    if (snapshot.rows.size() != rows) {
        qm::fuzz::fail("the snapshot does not hold the rows the header counts");
    }
    qm::fuzz::search_all(snapshot);
    // The index built from the texts read, as a start would build it.
    if (!snapshot_index_ready(snapshot)) {
        snapshot.index.reload->build(1, [] { return true; });
        qm::fuzz::search_all(snapshot);
    }
    return 0;
}
