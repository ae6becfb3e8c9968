#include "core/util/named_thread.h"

#include <pthread.h>

#include <system_error>
#include <utility>

namespace qm {

namespace {

bool is_utf8_continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

std::string system_thread_name(std::string_view name) {
    if (name.size() <= kMaxThreadNameBytes) {
        return std::string(name);
    }
    std::size_t end = kMaxThreadNameBytes;
    while (end > 0 && is_utf8_continuation(name[end])) {
        --end;
    }
    return std::string(name.substr(0, end));
}

Expected<std::thread, std::string> start_named_thread(std::optional<std::string_view> name,
                                                      std::move_only_function<void()> body) {
    std::optional<std::string> system_name;
    if (name) {
        system_name = system_thread_name(*name);
    }
    try {
        return std::thread(
            [system_name = std::move(system_name), body = std::move(body)]() mutable {
                if (system_name) {
                    // Only a diagnostic aid: a refused name leaves the thread unnamed.
                    pthread_setname_np(pthread_self(), system_name->c_str());
                }
                body();
            });
    } catch (const std::system_error& error) {
        return std::unexpected(error.code().message());
    }
}

}  // namespace qm
