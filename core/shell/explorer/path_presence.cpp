#include "core/shell/explorer/path_presence.h"

#include <sys/stat.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

namespace qm {
namespace {

// The one answer a probe thread sends; the caller may have stopped waiting for it.
struct ProbeAnswer {
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<bool> present;
};

PathPresence probe(std::string_view path, bool folder_only, std::chrono::milliseconds limit) {
    if (path.empty() || path.find('\0') != std::string_view::npos) {
        return PathPresence::Missing;
    }
    auto answer = std::make_shared<ProbeAnswer>();
    try {
        // The thread owns its copies: it may outlive this call by as long as the file system
        // keeps it waiting.
        std::thread([answer, target = std::string(path), folder_only] {
            struct stat facts {};
            const bool exists = ::stat(target.c_str(), &facts) == 0;
            const bool present = exists && (!folder_only || S_ISDIR(facts.st_mode));
            const std::lock_guard lock(answer->mutex);
            answer->present = present;
            answer->arrived.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return PathPresence::Unknown;
    }
    std::unique_lock lock(answer->mutex);
    if (!answer->arrived.wait_for(lock, limit, [&] { return answer->present.has_value(); })) {
        return PathPresence::Unknown;
    }
    return *answer->present ? PathPresence::Present : PathPresence::Missing;
}

}  // namespace

PathPresence probe_path_presence(std::string_view path, std::chrono::milliseconds limit) {
    return probe(path, false, limit);
}

PathPresence probe_folder_presence(std::string_view path, std::chrono::milliseconds limit) {
    return probe(path, true, limit);
}

}  // namespace qm
