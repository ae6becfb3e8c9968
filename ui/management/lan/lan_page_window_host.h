#pragma once
// What the LAN page asks of the host about itself rather than about the LAN: the owner its LAN
// operation worker is kept for, whether the window a file pick was leased for is still the
// host's shown main window, and the file pick itself. The management window's host makes the
// implementation for each page; the page holds it as long as itself and hands it to the
// picker's job on the worker thread.

#include <memory>
#include <string>

#include "core/shell/service/pick_sessions.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

class LanPageWindowHost {
public:
    virtual ~LanPageWindowHost() = default;

    // The host the page belongs to, by the identity of its shared state: every page and every
    // share of one host answers the same owner, so they share one LAN operation worker; none
    // for a handle to no host.
    virtual std::shared_ptr<const void> lan_worker_owner() const = 0;
    // Whether `owner` is the window the host registered as its main window and marks shown.
    virtual bool management_window_shown(platform::WindowId owner) const = 0;
    // The file pick of `session` (blocks while the dialog is open; the worker thread calls it).
    virtual Expected<Json, std::string> pick_files(PagePickSession& session,
                                                   PagePickKind kind) const = 0;
};

}  // namespace qm
