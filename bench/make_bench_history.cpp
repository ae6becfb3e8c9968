// Writes the benchmarks' synthetic history (bench/support/mixed_history.h) into a data root, so
// that a real process can be started on it: qm_make_bench_history <data root> [count].
// The folder must not hold a store yet. --help prints the usage; any other word that begins with
// "-" is refused before anything is made (a data root of that name is given as ./-name).

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "bench/support/mixed_history.h"
#include "core/model/tables/clip_table.h"
#include "core/store/store_connection.h"
#include "core/util/core_error.h"

namespace {

constexpr const char* kUsage =
    "usage: qm_make_bench_history <data root> [count]\n"
    "Writes [count] synthetic clips (default 100000) into a new store in <data root>.\n";

}  // namespace

int main(int argc, char** argv) {
    // Options are read before anything is made, so "--help" never becomes a folder.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg.starts_with('-')) {
            std::fprintf(stderr, "qm_make_bench_history: unknown option %s\n%s", argv[i], kUsage);
            return 1;
        }
    }
    if (argc < 2 || argc > 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    int count = 100'000;
    if (argc == 3) {
        const std::string_view text = argv[2];
        const auto parsed = std::from_chars(text.data(), text.data() + text.size(), count);
        if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size() || count < 1) {
            std::fputs("count must be a positive number\n", stderr);
            return 2;
        }
    }
    const std::filesystem::path root = argv[1];
    std::error_code error;
    std::filesystem::create_directories(root, error);
    if (std::filesystem::exists(root / "userdata.db")) {
        std::fprintf(stderr, "%s already holds a store\n", root.c_str());
        return 1;
    }
    auto store = qm::open_store_connection(root / "userdata.db");
    if (!store) {
        std::fprintf(stderr, "%s\n", qm::display_core_error(store.error()).c_str());
        return 1;
    }
    if (!qm::insert_clip_item_rows(*store, qm::bench::mixed_history(count))) {
        std::fputs("filling the history failed\n", stderr);
        return 1;
    }
    std::printf("%d clips written to %s\n", count, (root / "userdata.db").c_str());
    return 0;
}
