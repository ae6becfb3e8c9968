// The history search's snapshot file over 100,000 mixed clips: writing it (with and without the
// candidate index attached) and reading it back into a snapshot, from a file in the page cache,
// on one, two and four processors; in this process (whose heap the snapshots it built and freed
// have shaped) and in a fresh process of its own, as a start reads it. Counters report the
// file's size, and for the fresh process what the read adds to the resident memory and the
// size of the sealed copy it reads (outside the resident set but for the pages in use).
//   build/bench/qm_history_index_file_bench

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "bench/support/mixed_history.h"
#include "core/history/history_index.h"
#include "core/history/history_index_file.h"

namespace qm {
namespace {

constexpr int kClips = 100'000;

// The snapshot a reload of the clips gives, its index built or not.
std::shared_ptr<const HistoryRecordsSnapshot> make_snapshot(bool indexed) {
    auto names = std::make_shared<ProcessNamePool>();
    std::vector<HistoryIndexRow> rows;
    for (const ClipRecord& record : bench::mixed_history(kClips)) {
        HistoryIndexRow row = make_history_row(record, names->intern(record.source_process_name));
        row.rowid = static_cast<std::int64_t>(rows.size()) + 1;
        row.listed_exactly = true;
        rows.push_back(std::move(row));
    }
    auto snapshot = snapshot_of_rows(std::move(rows), std::move(names));
    if (indexed) {
        snapshot->index.reload->build(2, [] { return true; });
    }
    return snapshot;
}

const HistoryRecordsSnapshot& snapshot_of(bool indexed) {
    static const auto with_index = make_snapshot(true);
    static const auto without_index = make_snapshot(false);
    return indexed ? *with_index : *without_index;
}

// A folder of its own under the system's temporary folder, removed at exit.
const std::filesystem::path& bench_folder() {
    static const struct Folder {
        std::filesystem::path path;
        Folder() {
            std::string pattern =
                (std::filesystem::temp_directory_path() / "qm-index-file-bench-XXXXXX").string();
            if (::mkdtemp(pattern.data()) != nullptr) {
                path = pattern;
            }
        }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } folder;
    return folder.path;
}

std::filesystem::path file_of(bool indexed) {
    return bench_folder() / (indexed ? "indexed.idx" : "plain.idx");
}

// A field of /proc/self/status in MiB (its value is in kB).
double status_mib(std::string_view field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
            return std::strtod(line.c_str() + field.size() + 1, nullptr) / 1024;
        }
    }
    return 0;
}

// The MiB of this process's maps of the index file's sealed copies (their whole size, resident
// or not: the copy holds every byte in memory).
double copy_mib() {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool in_copy = false;
    double kb = 0;
    while (std::getline(smaps, line)) {
        const std::string range = line.substr(0, line.find(' '));
        if (range.find('-') != std::string::npos &&
            range.find_first_not_of("0123456789abcdef-") == std::string::npos) {
            in_copy = line.find("/memfd:qm-search-index") != std::string::npos;
        } else if (in_copy && line.starts_with("Size:")) {
            kb += std::strtod(line.c_str() + 5, nullptr);
        }
    }
    return kb / 1024;
}

// Starts the process's resident peak (VmHWM) again from what is resident now.
void reset_resident_peak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Also what a write adds to the resident memory at its peak (write_peak_MiB).
void BM_WriteIndexFile(benchmark::State& state) {
    const bool indexed = state.range(0) != 0;
    const HistoryRecordsSnapshot& snapshot = snapshot_of(indexed);
    reset_resident_peak();
    const double resident_before = status_mib("VmRSS");
    for (auto _ : state) {
        if (!write_history_index_file(file_of(indexed), snapshot, ClipChangePoint{1})) {
            state.SkipWithError("write failed");
            return;
        }
    }
    state.counters["file_MiB"] =
        static_cast<double>(std::filesystem::file_size(file_of(indexed))) / (1 << 20);
    state.counters["write_peak_MiB"] = status_mib("VmHWM") - resident_before;
}
BENCHMARK(BM_WriteIndexFile)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadIndexFile(benchmark::State& state) {
    const bool indexed = state.range(0) != 0;
    const auto processors = static_cast<std::size_t>(state.range(1));
    if (!write_history_index_file(file_of(indexed), snapshot_of(indexed), ClipChangePoint{1})) {
        state.SkipWithError("write failed");
        return;
    }
    for (auto _ : state) {
        auto loaded = read_history_index_file(file_of(indexed), processors);
        if (!loaded) {
            state.SkipWithError(loaded.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(loaded->snapshot->rows.data());
        // Freeing the rows is the caller's later work, not the read's.
        state.PauseTiming();
        loaded->snapshot.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = kClips;
}
// Arguments: the index attached or not, the processors the read may use.
BENCHMARK(BM_ReadIndexFile)
    ->ArgsProduct({{1, 0}, {1, 2, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One read in a process that did nothing else before: this program started again with
// "--read-once <file> <processors>", which prints the read's milliseconds and what the read
// added to the process's resident memory at its peak (VmHWM) and once done (VmRSS).
void BM_ReadIndexFileFreshProcess(benchmark::State& state) {
    const bool indexed = state.range(0) != 0;
    const std::string processors = std::to_string(state.range(1));
    if (!write_history_index_file(file_of(indexed), snapshot_of(indexed), ClipChangePoint{1})) {
        state.SkipWithError("write failed");
        return;
    }
    const std::string path = file_of(indexed).string();
    std::vector<double> peaks;
    std::vector<double> helds;
    std::vector<double> copies;
    for (auto _ : state) {
        int out[2];
        if (::pipe(out) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const char* argv[] = {"qm_history_index_file_bench", "--read-once", path.c_str(),
                              processors.c_str(), nullptr};
        pid_t child = 0;
        // This benchmark itself, started again to read the file as a fresh process does.
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr,
                                        const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        char text[96] = {};
        const ssize_t got = spawned == 0 ? ::read(out[0], text, sizeof text - 1) : -1;
        ::close(out[0]);
        int status = 0;
        if (spawned == 0) {
            ::waitpid(child, &status, 0);
        }
        if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the reading process failed");
            return;
        }
        char* rest = nullptr;
        state.SetIterationTime(std::strtod(text, &rest) / 1000);
        peaks.push_back(std::strtod(rest, &rest));
        helds.push_back(std::strtod(rest, &rest));
        copies.push_back(std::strtod(rest, nullptr));
    }
    state.counters["rows"] = kClips;
    std::ranges::sort(peaks);
    std::ranges::sort(helds);
    if (!peaks.empty()) {
        state.counters["peak_MiB"] = peaks[peaks.size() / 2];
        state.counters["held_MiB"] = helds[helds.size() / 2];
        state.counters["copy_MiB"] = copies[copies.size() / 2];
    }
}
BENCHMARK(BM_ReadIndexFileFreshProcess)
    ->ArgsProduct({{1, 0}, {1, 2, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

// The read of --read-once: its milliseconds on standard output, then the MiB it added to the
// resident memory at its peak and at its end, and the MiB of the copy it holds.
int read_once(const char* path, const char* processors) {
    const double resident_before = status_mib("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    const auto loaded = read_history_index_file(path, std::strtoul(processors, nullptr, 10));
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!loaded) {
        std::fprintf(stderr, "%s\n", loaded.error().c_str());
        return 1;
    }
    std::printf("%.3f %.1f %.1f %.1f\n", ms, status_mib("VmHWM") - resident_before,
                status_mib("VmRSS") - resident_before, copy_mib());
    return 0;
}

}  // namespace
}  // namespace qm

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--read-once") == 0) {
        return qm::read_once(argv[2], argv[3]);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
