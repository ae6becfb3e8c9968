#pragma once
// The hover popup service: one popup window for the previews of every window of the process,
// on a thread of its own ("stowlark-hover-ui") with its own display connection and event loop,
// so that a busy UI thread never delays it. Its shared state (`NativeHoverState`) is where the
// owners' UI threads, the popup thread, the blocking image jobs and the link-opening threads
// meet: the one pending command for the popup thread, the highest ticket seen per owner, the
// popup generation (each show decision, each hide decision and the close take the next value;
// work done for an older one is dropped), the owners linked to the service, the close error and
// the decoded-image cache (32 MiB, most recently used first).
//
// Other threads never touch the popup window: they store a command and post a message number
// through the window's message port, and what they need to know about an owner window (whether
// it is visible, where it is) they ask the popup thread for and wait briefly for its answer.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/util/expected.h"
#include "platform/api/popup_window.h"
#include "ui/hover/hover_registry.h"
#include "ui/native_popup/hover_frames.h"
#include "ui/native_popup/hover_popup_host.h"
#include "ui/native_popup/hover_requests.h"

namespace spdlog {
class logger;
}

namespace qm {

inline constexpr std::string_view kHoverPopupClassName = "StowLarkHoverPopup";
inline constexpr std::string_view kHoverPopupTitle = "Quillmarsh hover preview";
inline constexpr std::string_view kHoverUiThreadName = "stowlark-hover-ui";

// The message numbers posted to the popup thread: apply the pending command, close the window,
// and answer the owner queries waiting for it.
inline constexpr std::uint32_t kHoverApplyMessage = 0x8047;
inline constexpr std::uint32_t kHoverCloseMessage = 0x0010;
inline constexpr std::uint32_t kHoverOwnerQueryMessage = 0x8048;

inline constexpr std::uint64_t kHoverImageCacheBudget = 33'554'432;
inline constexpr std::chrono::milliseconds kHoverUiReadyTimeout{3000};
inline constexpr std::chrono::milliseconds kHoverOwnerQueryTimeout{1000};

inline constexpr std::string_view kHoverWindowUnavailableText =
    "Native hover UI window is unavailable";
inline constexpr std::string_view kHoverLinkOwnerText =
    "Hover link must be bound on its current-process owner UI thread";
inline constexpr std::string_view kHoverReadinessClosedText =
    "Hover UI readiness receiver was closed";
inline constexpr std::string_view kHoverDispatchFailedText = "Hover message dispatch failed: ";
inline constexpr std::string_view kHoverUiTimeoutText =
    "Timed out waiting for the hover UI thread to open its window";
inline constexpr std::string_view kHoverUiDisconnectedText =
    "The hover UI thread ended before it opened its window";
inline constexpr std::string_view kHoverWorkerRefusedText =
    "Hover request could not be handed to a blocking worker";
inline constexpr std::string_view kHoverWorkerDroppedText =
    "Hover request was dropped before a blocking worker ran it";

// The decoded images of recent previews by key, most recently used first, within a byte budget
// (each image counts its own recorded byte size). Not locked: the state's cache mutex guards it.
class HoverImageCache {
public:
    explicit HoverImageCache(std::uint64_t budget = kHoverImageCacheBudget) : budget_(budget) {}

    // The image stored under the key (byte for byte), moved to the front; none when absent.
    std::shared_ptr<const HoverImage> lookup(std::string_view key);
    // Stores the image at the front, replacing an entry of the same key, and drops the least
    // recently used entries while the total would exceed the budget. An image larger than the
    // whole budget empties the cache and is still stored.
    void store(std::string key, std::shared_ptr<const HoverImage> image);
    void clear();

    std::size_t size() const { return entries_.size(); }
    std::uint64_t total_bytes() const { return total_; }
    // The keys, most recently used first.
    std::vector<std::string> keys() const;

private:
    struct Entry {
        std::string key;
        std::shared_ptr<const HoverImage> image;
    };
    std::list<Entry> entries_;
    std::uint64_t total_ = 0;
    std::uint64_t budget_;
};

// Keep a shown preview of that owner and previous generation, move it to the new generation and
// start its leave countdown; anything else shown is hidden.
struct HoverRekeyCommand {
    std::uint64_t generation = 0;
    std::uint64_t previous_generation = 0;
    WindowHandle owner = 0;
};
// Hide the popup at once.
struct HoverHideCommand {};
// The one command waiting for the popup thread (none: nothing to apply); a new one replaces it.
using HoverPopupCommand =
    std::variant<std::monostate, HoverHideCommand, HoverShowCommand, HoverRekeyCommand>;

// What the popup thread answers about an owner window.
struct HoverOwnerSnapshot {
    bool visible = false;
    std::optional<platform::PixelRect> rect;  // the window's area on the screen
};

// A question about an owner window waiting for the popup thread's answer.
struct HoverOwnerQuery {
    WindowHandle owner = 0;
    std::optional<HoverOwnerSnapshot> answer;
};

// The service fields, all under the state mutex.
struct NativeHoverFields {
    HoverPopupCommand pending;
    std::unordered_map<WindowHandle, std::uint64_t> owner_tickets;
    std::optional<std::string> close_error;
    // The owner windows linked to this service. The window layer keeps no marks on the owners
    // for us, so this set is the whole record of which owners belong to this service; it is
    // emptied when the service closes.
    std::set<WindowHandle> bound_owners;
    std::uint64_t popup_generation = 0;
    WindowHandle current_owner = 0;
    // The popup window and its port, stored by the popup thread once it opened the window.
    WindowHandle window = 0;
    std::shared_ptr<platform::PopupMessagePort> port;
    std::thread::id thread_id;
    bool closed = false;
    bool finalized = false;
    bool destroying = false;
    // The gates: whether an image fetch or an image decode holds its one permit.
    bool fetch_busy = false;
    bool decode_busy = false;
    std::vector<std::shared_ptr<HoverOwnerQuery>> owner_queries;
};

// The service's shared state. `wake` is the close notifier: it is fired (after the state mutex
// is released) whenever the service closes, a gate permit comes back or an owner query is
// answered, and every wait of the service's callers waits on it.
struct NativeHoverState {
    std::mutex mutex;
    NativeHoverFields fields;
    std::condition_variable wake;
    std::mutex cache_mutex;
    HoverImageCache cache;
    std::chrono::milliseconds owner_query_timeout = kHoverOwnerQueryTimeout;
};

// The close error, or "Native hover service is closed" when none is stored.
std::string hover_close_error(const NativeHoverFields& fields);

// Closes the fields (state mutex held): the first close takes the next generation; no owner, no
// pending command, no tickets; the error is kept when none is stored yet.
void close_native_hover_state(NativeHoverFields& fields, std::optional<std::string> error);

// Closes the service: the fields as above, the window forgotten, the bound owners released, the
// waiters woken and the image cache emptied. Closing twice is harmless.
void close_native_hover_service(NativeHoverState& state, std::optional<std::string> error);

// Whether the generation is the current one; false once closed.
bool is_popup_generation_current(NativeHoverState& state, std::uint64_t generation);
// The same, or the close error when closed.
Expected<bool, std::string> check_popup_generation(NativeHoverState& state,
                                                   std::uint64_t generation);

std::shared_ptr<const HoverImage> lookup_hover_image(NativeHoverState& state, std::string_view key);
// Caches the image while its generation is current: true when stored, false for an older
// generation (nothing changes), the close error when closed.
Expected<bool, std::string> store_hover_image(NativeHoverState& state, std::string key,
                                              std::shared_ptr<const HoverImage> image,
                                              std::uint64_t generation);

// Posts a message number to the popup thread. Closed (unless `allow_closed`): the close error.
// No window to post to: the service closes with "Native hover UI window is unavailable". A
// refused post closes it with "Hover message dispatch failed: " and the port's text.
Expected<void, std::string> post_hover_message(NativeHoverState& state, std::uint32_t message,
                                               bool allow_closed);

// Takes the owner's preview down when it is the current owner (the next generation, no current
// owner, a hide command posted); success without effect for any other owner.
Expected<void, std::string> hide_native_hover_for_owner(NativeHoverState& state,
                                                        WindowHandle owner);

// Asks the popup thread about an owner window and waits for the answer, at most the state's
// owner query timeout; none when it does not come in time or the service closes. Never call it
// on the popup thread.
std::optional<HoverOwnerSnapshot> query_hover_owner(NativeHoverState& state, WindowHandle owner);
// On the popup thread: answers every waiting owner query from the window's desktop queries.
void answer_hover_owner_queries(NativeHoverState& state, const platform::PopupWindow& window);

// The service's state as request processing and the image jobs see it: the ticket filter, the
// show and hide decisions, the gates, the generation check and the image cache. Blocking
// workers hold it (a reference to the state) for as long as their request runs.
class NativeHoverRequests final : public NativeHoverRequestService, public HoverImageJobs {
public:
    explicit NativeHoverRequests(std::shared_ptr<NativeHoverState> state)
        : state_(std::move(state)) {}

    Expected<std::optional<std::uint64_t>, std::string> begin_show(WindowHandle owner,
                                                                   std::uint64_t ticket) override;
    Expected<void, std::string> submit_hide(WindowHandle owner, std::uint64_t ticket,
                                            HoverHideReason reason) override;
    std::optional<ScreenPoint> client_origin(WindowHandle owner) const override;
    Expected<HoverGatePermit, std::string> acquire_gate(HoverGate gate) override;
    HoverImageJobs& image_jobs() override { return *this; }
    Expected<bool, std::string> show(HoverShowCommand command) override;

    HoverGenerationCheck check_generation(std::uint64_t generation) const override;
    std::shared_ptr<const HoverImage> lookup_image(std::string_view key) const override;
    // The decode job stores right after its own generation check; the cache refuses only once
    // the service is closed (an image decoded for a superseded preview is still the right image
    // for its key).
    void store_image(std::string key, std::shared_ptr<const HoverImage> image) override;

private:
    std::shared_ptr<NativeHoverState> state_;
};

// Runs a job on a pool of blocking workers; false when the pool does not take it.
using HoverBlockingRunner = std::function<bool(std::move_only_function<void()> job)>;

// What the service is started with.
struct NativeHoverServiceParts {
    // Opens the popup window on the popup thread.
    platform::OpenPopupWindow open_window;
    // Resolves image addresses and opens clicked links.
    std::shared_ptr<const HoverPopupHost> host;
    // Where show requests are processed (they wait for gates and decode images).
    HoverBlockingRunner run_blocking;
    std::shared_ptr<spdlog::logger> log;  // may be null
    // The popup thread's clock (leave countdown, animation, scroll indicator); null: steady.
    std::function<HoverClock::time_point()> clock;
    // How long start waits for the popup thread to open its window.
    std::chrono::milliseconds ready_timeout = kHoverUiReadyTimeout;
    std::chrono::milliseconds owner_query_timeout = kHoverOwnerQueryTimeout;
};

// The handle of a running popup service. When its last reference goes it asks the popup to
// shut down and lets the popup thread finish on its own (the thread is never joined; it holds
// its own reference to the state).
class NativeHoverService final : public HoverPopupService {
public:
    NativeHoverService(const NativeHoverService&) = delete;
    NativeHoverService& operator=(const NativeHoverService&) = delete;
    ~NativeHoverService() override;

    // Links an owner window: refused once closed, without a live popup window, and for window 0
    // or the popup window itself (the registry has checked that the window is the calling
    // thread's own before it links).
    Expected<void, std::string> link_owner_window(WindowHandle owner) override;
    // Applies the hide at once (it never waits): done, or the close error.
    Expected<HoverSubmitState, std::string> submit_hide(const HoverHideRequest& request) override;
    // Processes the request on a blocking worker and answers `done` with its result.
    void submit_show(NativeHoverRequest request, HoverShowDone done) override;
    // hide_native_hover_for_owner; a failure is logged at debug level.
    void hide_for_owner_quietly(WindowHandle owner) override;
    // shutdown_native_hover unless the window is finalized or was never stored; a failure is
    // logged at warning level.
    void request_shutdown() override;

    // Closes the service and posts the close message that ends the popup's loop.
    Expected<void, std::string> shutdown_native_hover();
    // Not closed, the window opened, and it is the window this service opened.
    bool is_native_hover_window_live();

    WindowHandle window() const { return window_; }
    const std::shared_ptr<NativeHoverState>& state() const { return state_; }
    NativeHoverRequests& requests() { return *requests_; }

private:
    friend Expected<std::shared_ptr<NativeHoverService>, std::string> start_native_hover_service(
        NativeHoverServiceParts parts);
    NativeHoverService(std::shared_ptr<NativeHoverState> state, WindowHandle window,
                       std::shared_ptr<const HoverPopupHost> host, HoverBlockingRunner run_blocking,
                       std::shared_ptr<spdlog::logger> log, std::thread thread);

    std::shared_ptr<NativeHoverState> state_;
    std::shared_ptr<NativeHoverRequests> requests_;
    WindowHandle window_ = 0;
    std::shared_ptr<const HoverPopupHost> host_;
    HoverBlockingRunner run_blocking_;
    std::shared_ptr<spdlog::logger> log_;
    std::mutex thread_mutex_;
    std::optional<std::thread> thread_;
};

// Starts the popup thread, which opens the popup window and runs its loop, and waits for the
// window (at most the parts' ready timeout). The popup thread's or the window's error text, or
// the time-out's; a thread still starting up then finds nobody waiting and closes itself with
// "Hover UI readiness receiver was closed".
Expected<std::shared_ptr<NativeHoverService>, std::string> start_native_hover_service(
    NativeHoverServiceParts parts);

}  // namespace qm
