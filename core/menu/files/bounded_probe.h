#pragma once
// Questions to the file system that must not hold up a menu: each runs on a short-lived thread
// of its own and the caller waits at most the given bound for the answer. A late answer is
// dropped (the thread finishes on its own and nobody waits for it) and the caller takes the
// fallback, so a hung mount or a slow share never blocks the menu.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace qm::menu_files {

// The bound of the existence probe.
inline constexpr std::chrono::milliseconds kExistenceProbeBound{50};
// The bound of the questions about network paths (directory, entries, hidden).
inline constexpr std::chrono::milliseconds kNetworkProbeBound{100};

// Runs `question` on a new detached thread and waits until `bound` has passed; the answer when
// it arrived in time, else none. The question must own everything it uses (copy the path in).
template <typename T>
std::optional<T> ask_bounded(std::chrono::milliseconds bound, std::function<T()> question) {
    struct Channel {
        std::mutex mutex;
        std::condition_variable ready;
        std::optional<T> answer;
    };
    auto channel = std::make_shared<Channel>();
    const auto deadline = std::chrono::steady_clock::now() + bound;
    try {
        std::thread([channel, question = std::move(question)]() mutable {
            T answer = question();
            {
                std::lock_guard lock(channel->mutex);
                channel->answer.emplace(std::move(answer));
            }
            channel->ready.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return std::nullopt;  // no thread to be had: no answer
    }
    std::unique_lock lock(channel->mutex);
    channel->ready.wait_until(lock, deadline, [&] { return channel->answer.has_value(); });
    return std::move(channel->answer);
}

// What the existence probe learnt of a path.
enum class PathState {
    Present,  // a file, a folder or anything else is there
    Missing,  // nothing is there (an empty path is missing without asking)
    Unknown,  // no answer within the bound
};

// The existence probe (bound kExistenceProbeBound unless given); links are not followed, so a
// dangling link is present.
PathState probe_path_state(std::string_view path,
                           std::chrono::milliseconds bound = kExistenceProbeBound);
// True only when an answer arrived within the bound and says the path exists.
bool probe_path_exists(std::string_view path, std::chrono::milliseconds bound);
// True only when an answer arrived in time and says directory (links followed); an empty or
// missing path, an error or a late answer give false.
bool probe_is_directory(std::string_view path, std::chrono::milliseconds bound);
// The same for a regular file.
bool probe_is_file(std::string_view path, std::chrono::milliseconds bound);
// is_hidden_path under the bound; no answer in time means not hidden.
bool probe_is_hidden(std::string_view path, std::chrono::milliseconds bound);

// The questions themselves, asked directly (for local paths and inside probes).
// Whether something is at the path (links not followed); any error reads as nothing there.
bool path_exists_now(const std::string& path);
bool is_directory_now(const std::string& path);
bool is_regular_file_now(const std::string& path);

}  // namespace qm::menu_files
