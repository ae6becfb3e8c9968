#pragma once
// The folders the desktop's file manager publishes on the session bus: the owner of
// org.freedesktop.FileManager1 with its property OpenWindowsWithLocations (a{sas}: window id ->
// location URIs), else OpenLocations (as). The calls of one reading share one time limit, the
// greeting of the bus has one of its own, and no file manager is started by asking (the calls
// forbid activation).

#include <chrono>
#include <memory>

#include "platform/api/file_manager_locations.h"
#include "platform/api/system_info.h"

namespace qm::platform {

class BusFileManagerLocations final : public FileManagerLocations {
public:
    // Reads the session bus address from `system` (never null) at each call; the greeting of the
    // bus waits at most `limit`, and the calls of one reading at most `limit` together.
    explicit BusFileManagerLocations(
        std::shared_ptr<const SystemInfo> system,
        std::chrono::milliseconds limit = std::chrono::milliseconds(200));

    // None without a session bus, without an owner of the name, or when the owner publishes
    // neither property (or publishes it with another type); the bus error text (a time-out
    // included) otherwise.
    Expected<std::optional<PublishedLocations>, std::string> published_locations() const override;

private:
    std::shared_ptr<const SystemInfo> system_;
    std::chrono::milliseconds limit_;
};

}  // namespace qm::platform
