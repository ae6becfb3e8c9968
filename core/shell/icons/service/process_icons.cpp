/*
 * Serves icon requests in two steps: a process key is turned into the path of its executable, then
 * the shell's icon loader turns that path into an image. The store is a memo for the first step,
 * read before the running processes are scanned and written after a scan that found something. The
 * store may be null, and then a process request goes straight to the scan.
 */
#include "core/shell/icons/service/process_icons.h"

#include <optional>

#include "core/model/tables/payload_tables.h"
#include "core/shell/context/shell_context.h"
#include "core/shell/icons/file_icons.h"
#include "core/shell/icons/process_icon_path.h"
#include "core/shell/process_names/process_names.h"
#include "core/store/store_connection.h"
#include "core/util/text.h"
#include "platform/api/platform.h"

namespace qm {
namespace {

// The executable of the process: the stored one while it still names a file, else the running
// process's, which is then stored (a store failure only loses the memo).
std::optional<std::string> process_executable(const ShellContext& shell, std::string_view proc) {
    const std::string id = normalize_lowercase(proc);
    if (shell.store) {
        // The lock lives only inside this lambda, so the store is not held while the processes are
        // scanned below.
        auto stored = [&] {
            auto store = shell.store->lock();
            return select_process_icon_exe_path(*store, id);
        }();
        // The query can fail, or succeed without a path; both cases fall through to the scan.
        if (stored && *stored)
            return std::move(**stored);
    }
    auto exe = resolve_process_icon_path(*shell.platform->processes, proc);
    if (!exe)
        return std::nullopt;
    // Stored under the same normalized id the lookup uses. A process that was not found leaves no
    // row, so the next request scans again.
    if (shell.store) {
        auto store = shell.store->lock();
        (void)remember_process_icon_path(*store, id, *exe);
    }
    return exe;
}

}  // namespace

Expected<std::string, std::string> resolve_process_icon(const ShellContext& shell,
                                                        std::string_view path,
                                                        std::string_view proc,
                                                        std::string_view spec) {
    // A non-blank `proc` wins outright: `path` and `spec` are not a fallback when its executable
    // is missing.
    if (!trim_unicode(proc).empty()) {
        const auto exe = process_executable(shell, proc);
        if (!exe)
            return std::unexpected(std::string(kProcessExeNotFoundText));
        return shell.file_icons->load_file_icon_cached(*exe);
    }
    return shell.file_icons->resolve_icon_request(path, spec);
}

Expected<std::string, std::string> resolve_process_icon_at_size(const ShellContext& shell,
                                                                std::string_view proc,
                                                                std::uint32_t size) {
    if (trim_unicode(proc).empty())
        return std::unexpected(std::string(kProcRequiredText));
    const auto exe = process_executable(shell, proc);
    if (!exe)
        return std::unexpected(std::string(kProcessExeNotFoundText));
    return shell.file_icons->load_file_icon_cached_at_size(*exe, size);
}

}  // namespace qm
