#pragma once
// What hiding a window by its surface name asks of the services that own the copy toast, the
// super menu and the quick-paste session (the favorite panel's is the favorites service's). Those services implement
// SurfaceDismissals; a process without them has UnavailableSurfaceDismissals.

#include <string>
#include <string_view>

#include "core/util/expected.h"

namespace qm {

struct HostCore;
struct HostState;

class SurfaceDismissals {
public:
    virtual ~SurfaceDismissals();

    // Dismisses the copy toast for `reason` (the HostState lock held by the caller).
    virtual Expected<void, std::string> dismiss_copy_toast(const HostCore& host, HostState& state,
                                                           std::string_view reason) const = 0;
    // Hides the super menu.
    virtual Expected<void, std::string> hide_super_menu(const HostCore& host) const = 0;
    // Ends the quick-paste session; `retire` retires its inputs, `check_epoch` ends it only
    // while its epoch is current.
    virtual Expected<void, std::string> finish_quick_paste_session(const HostCore& host,
                                                                   bool retire,
                                                                   bool check_epoch) const = 0;
};

// None of those services in this process: each answers "… is not available in this process.".
class UnavailableSurfaceDismissals final : public SurfaceDismissals {
public:
    Expected<void, std::string> dismiss_copy_toast(const HostCore& host, HostState& state,
                                                   std::string_view reason) const override;
    Expected<void, std::string> hide_super_menu(const HostCore& host) const override;
    Expected<void, std::string> finish_quick_paste_session(const HostCore& host, bool retire,
                                                           bool check_epoch) const override;
};

}  // namespace qm
