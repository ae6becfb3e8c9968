#pragma once
// How one request of the hover registry becomes a command for the popup: whether it is still
// wanted, the previous preview taken down at once, the anchor on the screen, the content (a text
// directly; an image resolved from its address, looked up in the image cache or decoded), and
// finally the show command for the popup thread. The popup service's own state (tickets per
// owner, the popup generation, the pending command, the gates and the image cache) is reached
// through `NativeHoverRequestService`.
//
// A request is processed by one call on a blocking worker: the waits for the gates and the
// image work happen inside it. A result computed for a superseded preview is dropped silently:
// each show or hide decision takes the next popup generation, and a request whose generation is
// no longer current ends without showing anything.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/util/expected.h"
#include "core/util/screen_point.h"
#include "ui/hover/hover_registry.h"
#include "ui/native_popup/hover_frames.h"
#include "ui/native_popup/hover_placement.h"
#include "ui/native_popup/hover_popup_host.h"

namespace qm {

// The most characters (Unicode scalar values) a preview shows of its text.
inline constexpr std::size_t kHoverTextLimit = 8192;

inline constexpr std::string_view kInvalidCapturedHoverAnchorText = "Invalid captured hover anchor";
inline constexpr std::string_view kHoverOwnerUnavailableText = "Hover owner is unavailable";
inline constexpr std::string_view kInvalidHoverAnchorText = "Invalid hover anchor";
inline constexpr std::string_view kMissingHoverImageText = "Missing hover image";

// Opens a link clicked in a preview: success, or the text of why it was not opened.
using HoverLinkOpener = std::function<Expected<void, std::string>(std::string_view url)>;

// One shown preview, shared by the show command and the popup window once shown.
struct HoverPopupContent {
    std::u16string text;     // the first 8,192 characters of the text (or the image's caption)
    bool truncated = false;  // the source had more characters
    bool dark = false;
    std::shared_ptr<const HoverImage> image;  // image previews only
    std::shared_ptr<const HoverLinkOpener> link_opener;
};

// The first 8,192 characters of a text as UTF-16 (a malformed UTF-8 sequence counts as one
// character and becomes U+FFFD), and whether any character was left out.
struct HoverPopupText {
    std::u16string text;
    bool truncated = false;
};
HoverPopupText hover_popup_text(std::string_view text);

// The opener of links clicked in the host's previews: the link opened the way the shell's open
// link request opens one ("uri is required." for an empty link; only mailto, http and https
// links; the host's open hook, else the desktop's opener). The failure text comes back unchanged.
std::shared_ptr<const HoverLinkOpener> make_hover_link_opener(
    std::shared_ptr<const HoverPopupHost> host);

// The anchor of a show request in physical screen pixels. A captured anchor must not be empty
// ("Invalid captured hover anchor"). Otherwise it needs the owner's client origin ("Hover owner
// is unavailable" without one) and finite numbers with a positive width, height and scale
// ("Invalid hover anchor"); each edge is the origin plus the scaled coordinate rounded half away
// from zero, clamped to the 32-bit range.
Expected<HoverScreenRect, std::string> hover_request_anchor(
    const NativeHoverRequest& request, std::optional<ScreenPoint> client_origin);

// A show command for the popup thread: show the content beside the anchor.
struct HoverShowCommand {
    std::shared_ptr<const HoverPopupContent> content;
    WindowHandle owner = 0;
    HoverScreenRect anchor;
    double scale = 1;
    std::uint64_t generation = 0;
};

// The service's two gates: at most one image fetch and one image decode run at a time.
enum class HoverGate : std::uint8_t { fetch, decode };

// A gate's permit, held while its job runs and given back when destroyed.
class HoverGatePermit {
public:
    HoverGatePermit() = default;
    explicit HoverGatePermit(std::function<void()> release) : release_(std::move(release)) {}
    HoverGatePermit(HoverGatePermit&& other) noexcept
        : release_(std::exchange(other.release_, {})) {}
    HoverGatePermit& operator=(HoverGatePermit&& other) noexcept;
    HoverGatePermit(const HoverGatePermit&) = delete;
    HoverGatePermit& operator=(const HoverGatePermit&) = delete;
    ~HoverGatePermit();

private:
    std::function<void()> release_;
};

// What request processing asks of the popup service. Every call that finds the service closed
// fails with its close error.
class NativeHoverRequestService {
public:
    virtual ~NativeHoverRequestService();
    // The first half of a show, under the service's lock: a ticket not above the owner's last
    // one is ignored (else it is stored); an owner whose window is not visible changes nothing
    // more; otherwise the next popup generation goes to this request, the owner becomes the
    // current one and a hide command is posted, so the previous preview disappears while this
    // one is prepared. The generation; none when the request changes nothing.
    virtual Expected<std::optional<std::uint64_t>, std::string> begin_show(
        WindowHandle owner, std::uint64_t ticket) = 0;
    // A hide request: the same ticket filter; for the current owner the next generation and a
    // hide command (owner cleared) or a rekey that keeps the shown preview under the new
    // generation (ticket cancelled). Success also when nothing changes.
    virtual Expected<void, std::string> submit_hide(WindowHandle owner, std::uint64_t ticket,
                                                    HoverHideReason reason) = 0;
    // The screen position of the owner's client point (0, 0); none when the window system
    // does not tell.
    virtual std::optional<ScreenPoint> client_origin(WindowHandle owner) const = 0;
    // Waits for the gate's permit, or for the service to close.
    virtual Expected<HoverGatePermit, std::string> acquire_gate(HoverGate gate) = 0;
    // The generation check and the image cache that the image work uses.
    virtual HoverImageJobs& image_jobs() = 0;
    // Stores the show command and posts it to the popup thread while its generation is still
    // current: true; false when a newer decision came first (nothing is stored).
    virtual Expected<bool, std::string> show(HoverShowCommand command) = 0;
};

// Processes one request of the registry; `host` opens the links clicked in the preview. Success
// when it was applied, ignored or found stale; else the failure text for the owner's notice (the
// previous preview is already down then). Sets the request's popup generation once the show's first
// half has taken one.
Expected<void, std::string> submit_native_hover_request(
    NativeHoverRequestService& service, NativeHoverRequest& request,
    const std::shared_ptr<const HoverPopupHost>& host);

}  // namespace qm
