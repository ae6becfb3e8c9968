#include "core/host/host_threads.h"

#include <chrono>
#include <system_error>
#include <utility>

#include <spdlog/logger.h>

#include "core/host/host_handle.h"
#include "core/store/store_execution.h"
#include "core/util/expected.h"

namespace qm {

namespace {

std::int64_t elapsed_ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 since)
        .count();
}

}  // namespace

Expected<std::thread, std::string> start_host_thread(std::optional<std::string_view> name,
                                                     std::move_only_function<void()> body) {
    return start_named_thread(name, std::move(body));
}

void run_history_projection(SharedStore store, std::promise<void> locked,
                            std::shared_ptr<spdlog::logger> log) {
    auto connection = store->lock();
    locked.set_value();
    const auto started = std::chrono::steady_clock::now();
    auto done = ensure_legacy_cache(*connection);
    if (done) {
        log->info("History projection ready elapsed_ms={}", elapsed_ms(started));
    } else {
        log->error("History projection failed error={}", display_store_error(done.error()));
    }
}

Expected<void, std::string> start_history_projection(SharedStore store,
                                                     std::shared_ptr<spdlog::logger> log) {
    std::promise<void> locked;
    std::future<void> store_locked = locked.get_future();
    auto worker = start_host_thread(
        kHistoryProjectionThreadName,
        [store = std::move(store), locked = std::move(locked), log = std::move(log)]() mutable {
            run_history_projection(std::move(store), std::move(locked), std::move(log));
        });
    if (!worker) {
        return std::unexpected(std::move(worker.error()));
    }
    worker->detach();
    try {
        store_locked.get();
    } catch (const std::future_error&) {
        // The worker dropped its end without telling: it never held the store.
        return std::unexpected("History projection stopped before locking the store.");
    }
    return {};
}

void report_path_is_file(const std::filesystem::path& path, std::promise<bool> answer) {
    std::error_code error;
    const bool is_file = std::filesystem::is_regular_file(path, error) && !error;
    answer.set_value(is_file);
}

}  // namespace qm
