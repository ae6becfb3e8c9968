#pragma once
// The host's own threads: starting a thread with a system name (or none) and the platform's
// default stack, the "history-projection" worker that the host build waits on until it holds
// the store lock, and the body of the one-shot path check.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/host/host_handle.h"
#include "core/store/store_error.h"
#include "core/util/expected.h"
#include "core/util/named_thread.h"

namespace spdlog {
class logger;
}

namespace qm {

// The name of the history-projection worker.
inline constexpr std::string_view kHistoryProjectionThreadName = "history-projection";

// start_named_thread (core/util/named_thread.h), for the host's own threads.
Expected<std::thread, std::string> start_host_thread(std::optional<std::string_view> name,
                                                     std::move_only_function<void()> body);

// The body of "history-projection": locks the store, tells `locked` that it holds the lock,
// brings the legacy cache up to date, logs "History projection ready" (elapsed_ms) or "History
// projection failed" (the error), and releases the lock. Every other store user waits meanwhile.
void run_history_projection(SharedStore store, std::promise<void> locked,
                            std::shared_ptr<spdlog::logger> log);

// Starts "history-projection" on the shared store and waits until it holds the store lock, so
// that no store user can come first; the projection then goes on in the background. The error
// is the thread's start failure, or "History projection stopped before locking the store." when
// the worker ended before it told.
Expected<void, std::string> start_history_projection(SharedStore store,
                                                     std::shared_ptr<spdlog::logger> log);

// The body of the unnamed path-check thread: answers true when the path names an existing file
// (not a folder), false otherwise (also when it cannot be read), then drops the answer channel.
void report_path_is_file(const std::filesystem::path& path, std::promise<bool> answer);

}  // namespace qm
