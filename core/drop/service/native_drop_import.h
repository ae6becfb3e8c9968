#pragma once
// The host side of drops from other programs: the host's incoming drop route of the drag
// currently over a surface, the check that a route still belongs to the surface's current
// session, and the storing of a decoded drop into history or favorites.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/clipboard/capture/clipboard_snapshot.h"
#include "core/drop/native_interaction_types.h"
#include "core/host/host_handle.h"
#include "core/util/expected.h"

namespace qm {

// Stores a decoded drop through its route, at most once per route: the created items.
Expected<NativeDropImport, std::string> import_native_drop(const HostCore& host,
                                                           const ClipboardSnapshot& snapshot,
                                                           const DropRoute& route);
// The route belongs to this host, its snapshot is current, and the surface still has the
// session values recorded in it.
bool is_native_drop_request_current(const HostCore& host, const DropRoute& route);
// Records {surface, next sequence} as the host's incoming drop route: the sequence, or the text.
Expected<std::uint64_t, std::string> begin_incoming_native_drop(const HostCore& host,
                                                                std::string_view surface,
                                                                WindowHandle window);
// Clears the host's incoming drop route when it still carries `sequence`; whether it did.
bool end_incoming_native_drop(const HostCore& host, std::uint64_t sequence);

}  // namespace qm
