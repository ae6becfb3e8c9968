#include "core/util/parallel_chunks.h"

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <system_error>
#include <thread>

namespace qm {

std::size_t usable_processor_count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        if (const int count = CPU_COUNT(&set); count > 0) {
            return static_cast<std::size_t>(count);
        }
    }
    return std::max(1U, std::thread::hardware_concurrency());
}

ChunkPlan plan_chunks(std::size_t item_count, std::size_t processor_count) {
    const std::size_t workers =
        std::min(std::max<std::size_t>(processor_count, 1), item_count / kMinItemsPerWorker);
    if (workers < 2) {
        return {workers, item_count};
    }
    const std::size_t chunk_size = (item_count + workers - 1) / workers;
    // Rounding the chunks up can leave nothing for the last workers (many processors): only
    // non-empty chunks get a worker.
    return {(item_count + chunk_size - 1) / chunk_size, chunk_size};
}

void end_with_worker_failure(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::terminate();
}

void run_joined_workers(std::size_t count, std::string_view what,
                        const std::function<void(std::size_t)>& body) {
    // One flag per worker, each written by its own worker only (char, not the packed bool).
    std::vector<char> failed(count, 0);
    bool start_failed = false;
    {
        std::vector<std::jthread> workers;
        workers.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            try {
                workers.emplace_back([&body, i, &flag = failed[i]] {
                    try {
                        body(i);
                    } catch (...) {
                        flag = 1;
                    }
                });
            } catch (const std::system_error&) {
                start_failed = true;
                break;
            }
        }
        for (std::jthread& worker : workers) {
            worker.join();
        }
    }
    if (start_failed) {
        end_with_worker_failure(std::string(what) + " worker could not be started");
    }
    if (std::find(failed.begin(), failed.end(), 1) != failed.end()) {
        end_with_worker_failure(std::string(what) + " worker panicked");
    }
}

}  // namespace qm
