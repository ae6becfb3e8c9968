#pragma once
// The icon requests of the host: a process's icon (its executable from the store's process
// icon table, else from the running processes, then remembered there), or the icon of a path or
// icon text. The icons come from the host's FileIconLoader (HostServices::file_icons).

#include <cstdint>
#include <string>
#include <string_view>

#include "core/shell/context/shell_context.h"
#include "core/util/expected.h"
#include "platform/api/handles.h"

namespace qm {

// A non-blank `proc` is served as its process's standard icon ("process exe not found" when
// neither the table nor a running process gives its executable); otherwise the path or icon text
// request of FileIconLoader::resolve_icon_request. PNG bytes or the failure text.
Expected<std::string, std::string> resolve_process_icon(const ShellContext& shell,
                                                        std::string_view path,
                                                        std::string_view proc,
                                                        std::string_view spec);

// A process's icon at `size` (clamped to 16..256); "proc is required." for a blank `proc`.
Expected<std::string, std::string> resolve_process_icon_at_size(const ShellContext& shell,
                                                                std::string_view proc,
                                                                std::uint32_t size);

}  // namespace qm
