#pragma once
// Where the desktop services of a live process send what the process log should warn about.

#include <functional>
#include <string>

namespace qm::platform {

// Receives one warning line.
using WarningSink = std::function<void(const std::string&)>;

}  // namespace qm::platform
