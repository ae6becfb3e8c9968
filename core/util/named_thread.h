#pragma once
// Starting a thread with a system name (or none) and the platform's default stack; the name as
// the system keeps it.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/util/expected.h"

namespace qm {

// The longest thread name the system keeps, in bytes (without the terminating NUL).
inline constexpr std::size_t kMaxThreadNameBytes = 15;

// The name as the system will carry it: cut to at most 15 bytes, never inside a UTF-8 sequence.
std::string system_thread_name(std::string_view name);

// Starts `body` on a new thread with the platform's default stack. A named thread sets its
// system name (system_thread_name) before the body runs. The caller joins the thread or
// detaches it; the error is the system's text when the thread could not be created.
Expected<std::thread, std::string> start_named_thread(std::optional<std::string_view> name,
                                                      std::move_only_function<void()> body);

}  // namespace qm
