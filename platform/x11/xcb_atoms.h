#pragma once
// Atoms of one xcb connection, interned once each and then kept.

#include <map>
#include <string>
#include <string_view>

#include <xcb/xcb.h>

namespace qm::platform::x11 {

class XcbAtoms {
public:
    // The atom of `name` on `connection` (always the same connection for one cache); NONE when
    // the server does not answer, which is not kept.
    xcb_atom_t get(xcb_connection_t* connection, std::string_view name);

private:
    std::map<std::string, xcb_atom_t, std::less<>> atoms_;
};

}  // namespace qm::platform::x11
