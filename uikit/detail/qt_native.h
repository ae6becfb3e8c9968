#pragma once
// Internal: builds the NativeWindow handle of a QWindow (used by the window code), and the X11
// plumbing shared by the files that talk to the X server beside Qt.

#include <QWindow>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "uikit/native_window.h"

struct xcb_connection_t;

namespace qm::uikit::detail {

// The native handle of `window`, which must outlive it.
NativeWindow make_native_window(QWindow& window);
// The QWindow behind a handle.
QWindow& qt_window(const NativeWindow& native);

// The X connection Qt runs on; null when the application is not on the xcb platform.
xcb_connection_t* x11_connection();
// The atom of `name` (interned when missing); 0 (XCB_ATOM_NONE) when the server does not reply.
std::uint32_t intern_x11_atom(xcb_connection_t* connection, std::string_view name);

// The format-32 items (CARDINAL, at most `count`) of a property of the root or of one of the
// application's own windows; empty when unset. Kept until the server reports a change of it.
std::vector<std::uint32_t> x11_cardinals(xcb_connection_t* connection, std::uint32_t window,
                                         std::string_view name, std::uint32_t count);

// Owns a reply (or event) that xcb allocated with malloc.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

}  // namespace qm::uikit::detail
