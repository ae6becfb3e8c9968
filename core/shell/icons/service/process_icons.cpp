#include "core/shell/icons/service/process_icons.h"

#include <optional>

#include "core/host/host_core.h"
#include "core/host/host_services.h"
#include "core/model/tables/payload_tables.h"
#include "core/shell/icons/file_icons.h"
#include "core/shell/icons/process_icon_path.h"
#include "core/shell/process_names/process_names.h"
#include "core/util/text.h"
#include "platform/api/platform.h"

namespace qm {
namespace {

// The executable of the process: the stored one while it still names a file, else the running
// process's, which is then stored (a store failure only loses the memo).
std::optional<std::string> process_executable(const HostCore& host, std::string_view proc) {
    const std::string id = normalize_lowercase(proc);
    if (host.store) {
        auto stored = [&] {
            auto store = host.store->lock();
            return select_process_icon_exe_path(*store, id);
        }();
        if (stored && *stored)
            return std::move(**stored);
    }
    auto exe = resolve_process_icon_path(*host.platform->processes, proc);
    if (!exe)
        return std::nullopt;
    if (host.store) {
        auto store = host.store->lock();
        (void)remember_process_icon_path(*store, id, *exe);
    }
    return exe;
}

}  // namespace

Expected<std::string, std::string> resolve_process_icon(const HostCore& host, std::string_view path,
                                                        std::string_view proc,
                                                        std::string_view spec) {
    if (!trim_unicode(proc).empty()) {
        const auto exe = process_executable(host, proc);
        if (!exe)
            return std::unexpected(std::string(kProcessExeNotFoundText));
        return host.services->file_icons->load_file_icon_cached(*exe);
    }
    return host.services->file_icons->resolve_icon_request(path, spec);
}

Expected<std::string, std::string> resolve_process_icon_at_size(const HostCore& host,
                                                                std::string_view proc,
                                                                std::uint32_t size) {
    if (trim_unicode(proc).empty())
        return std::unexpected(std::string(kProcRequiredText));
    const auto exe = process_executable(host, proc);
    if (!exe)
        return std::unexpected(std::string(kProcessExeNotFoundText));
    return host.services->file_icons->load_file_icon_cached_at_size(*exe, size);
}

}  // namespace qm
