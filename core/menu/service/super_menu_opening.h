#pragma once
// Opening the super menu, three ways that end alike: the hotkey (request_super_menu returns at
// once and leaves the work to a short-lived "stowlark-super-menu" thread), the host command and
// the verbs (open_super_menu, on the caller's thread), and the menu window switching to another
// kind inside the open overlay (switch_super_menu_kind). Each moves the super-menu generation on
// under the HostState lock, then without the lock picks the window the menu acts on, finds the
// anchor and has the menu service make a session, and finally installs that session only while
// the generation is still the one it produced; a session that lost that race is closed in the
// service and never shown.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/clipboard/capture/source_identification.h"
#include "core/commands/surface_dismissals.h"
#include "core/commands/verb_services.h"
#include "core/host/host_handle.h"
#include "core/input/service/focus_loss.h"
#include "core/menu/menu_session.h"
#include "core/menu/service/super_menu_host_calls.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// The name of the hotkey's worker thread.
inline constexpr std::string_view kSuperMenuThreadName = "stowlark-super-menu";

// The refusal of a switch for a menu that is no longer the shown one is kMenuSessionEndedText
// (core/menu/menu_session.h), the text every ended menu session gives.

// What the hotkey asks of the desktop about the foreground window beyond the window system:
// whether it takes no activation and what its application window is (facts), and whether it is
// one of the program's windows (focus). Both default to their "not available" forms.
struct SuperMenuDesktop {
    std::shared_ptr<const WindowFacts> facts = std::make_shared<const UnavailableWindowFacts>();
    std::shared_ptr<const FocusDesktop> focus = std::make_shared<const UnavailableFocusDesktop>();
};

// What a hotkey press hands to its worker thread.
struct SuperMenuWorkerRequest {
    std::shared_ptr<const SuperMenuOpeningHost> host;
    WindowHandle target = 0;      // the window the menu acts on; 0: none
    std::int32_t generation = 0;  // the generation the press produced
};

// One of the known kinds ("text", "file", "favor", "super", "window", "reopen", "bookmarks",
// "clipboard") after trimming and ASCII lower-casing; "super" for anything else.
std::string normalize_menu_kind(std::string_view text);

// The hotkey's open: picks the target, moves the generation on and marks the menu as opening,
// then starts the worker thread and returns. The error text when the thread cannot start
// ("无法打开超级菜单: " or "Could not open Super menu: " by the UI language, then the system's
// text); the opening mark is then taken back unless a newer request came.
Expected<void, std::string> request_super_menu(std::shared_ptr<const SuperMenuOpeningHost> host,
                                               const SuperMenuDesktop& desktop);

// The worker thread's body: the menu "super" over the request's target, installed while the
// request's generation is current. The installed session; none when a newer open, close or
// cancel came first (a session already made is then closed in the service) or the service could
// not make the menu (logged).
std::optional<Json> run_super_menu_open(const SuperMenuWorkerRequest& request);

// Opens the menu of `kind` with `roots` on the caller's thread; with no `target`, the newest
// external window of the recent-foreground list (skipping `source`, or the history window when
// there is no source). Returns the new session's object also when a newer open made it stale
// (it is then closed in the service and not shown); the menu service's error text otherwise.
Expected<Json, std::string> open_super_menu(const SuperMenuOpeningHost& host, std::string_view kind,
                                            std::string_view roots, WindowHandle source,
                                            WindowHandle target);

// Replaces the shown session `session_id` of `generation` by a menu of `kind` over the same
// target, then closes the old session in the service. kMenuSessionEndedText, changing nothing,
// unless that session is shown at that generation.
Expected<Json, std::string> switch_super_menu_kind(const SuperMenuOpeningHost& host,
                                                   std::string_view session_id,
                                                   std::int32_t generation, std::string_view kind,
                                                   WindowHandle source);

// The super menu as the verbs and the host command open it.
class HostSuperMenus final : public SuperMenus {
public:
    Expected<Json, std::string> open_super_menu(const HostCore& host, std::string_view kind,
                                                std::string_view roots, std::uint64_t source,
                                                std::uint64_t target) const override;
};

// Hiding the super menu by its surface name; the copy toast and the quick-paste session go to
// `others`.
class SuperMenuDismissals final : public SurfaceDismissals {
public:
    explicit SuperMenuDismissals(std::shared_ptr<const SurfaceDismissals> others);

    Expected<void, std::string> dismiss_copy_toast(const HostCore& host, HostState& state,
                                                   std::string_view reason) const override;
    Expected<void, std::string> hide_super_menu(const HostCore& host) const override;
    Expected<void, std::string> finish_quick_paste_session(const HostCore& host, bool retire,
                                                           bool check_epoch) const override;

private:
    std::shared_ptr<const SurfaceDismissals> others_;
};

}  // namespace qm
