/*
 * Turns names into atoms of the X server, answering from a map where it can and making a blocking
 * round trip for a name not yet held.
 */
#include "platform/x11/xcb_atoms.h"

#include <cstdint>
#include <cstdlib>

#include "platform/x11/xcb_reply.h"

namespace qm::platform::x11 {

xcb_atom_t XcbAtoms::get(xcb_connection_t* connection, std::string_view name) {
    if (auto found = atoms_.find(name); found != atoms_.end()) {
        return found->second;
    }
    // The 0 lets the server create an atom that does not exist yet, so NONE means a failed
    // request, not an unknown name.
    ReplyPtr<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
            nullptr),
        &std::free);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    if (value != XCB_ATOM_NONE) {
        atoms_.emplace(std::string(name), value);
    }
    return value;
}

}  // namespace qm::platform::x11
