#pragma once
// The copy toast's host side: which toast window (with which presentation flag) is the live
// copy toast of a host, the hide deadline its cards give, the claim of a card action (the
// registration checked, the window the action goes to brought forward), the Enter press of
// "paste and Enter", and the messages of the toast's client (copy_toast_messages.cpp).
//
// The registration lives in the host's copy-toast context (toast_presentations.h), so the
// service itself holds no state.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/commands/copy_toast_requests.h"
#include "core/commands/service/host_toast.h"
#include "core/input/target/paste_target.h"
#include "core/surface/copy_toast/toast_presentations.h"
#include "core/surface/service/copy_toast/copy_toast_actions.h"

namespace qm {

// How long the host waits past the cards' last end before it hides the toast itself.
inline constexpr std::uint64_t kToastDeadlineMarginMs = 700;
// The pause between the paste and the Enter of "paste and Enter".
inline constexpr std::chrono::milliseconds kPasteEnterPause{40};

// The Enter press of "paste and Enter" in `target` (none: the foreground window, brought
// forward): the target checked, the pause, checked again, then Return down and up as the
// program's own input. The check's text when the target went away or lost the front (no key is
// sent then); headless nothing is sent.
Expected<void, std::string> press_enter_in_target(const HostCore& host,
                                                  std::chrono::milliseconds delay,
                                                  std::optional<InputTarget> target);

// The hide deadline a card end `milliseconds` from `now` gives: that plus the margin, saturating.
RoutingInstant copy_toast_deadline_after(RoutingInstant now, std::uint64_t milliseconds);

// The host's own hide of a shown toast whose hide deadline passed while it is not hovered and
// does not own the keyboard routing (its window went quiet): dismissed with "idle-fallback"
// through the host's dismissals. True when it hid the toast.
bool hide_expired_copy_toast(const HostCore& host, RoutingInstant now);

class HostCopyToast final : public CopyToastRequests, public CopyToastOperations {
public:
    HostCopyToast() = default;
    HostCopyToast(const HostCopyToast&) = delete;
    HostCopyToast& operator=(const HostCopyToast&) = delete;

    // ----- CopyToastRequests
    // handle_copy_toast_message.
    Json handle_copy_toast_request(const HostCore& host, const Json& request) const override;
    std::optional<std::string> register_copy_toast_presentation(
        const HostCore& host, std::uint64_t window,
        const CopyToastFlag& presentation) const override;
    void store_copy_toast_deadline(const HostCore& host, std::uint64_t window, bool has_deadline,
                                   std::uint64_t milliseconds) const override;
    Expected<std::shared_ptr<const CopyToastActionContext>, std::string> begin_copy_toast_action(
        const HostCore& host, std::uint64_t window, const CopyToastFlag& flag,
        bool needs_target) const override;
    // run_copy_toast_action with this service; the claim's references go when it returns.
    Expected<Json, std::string> run_toast_action_task(
        const HostCore& host, const Json& request,
        const std::shared_ptr<const CopyToastActionContext>& context) const override;

    // ----- CopyToastOperations
    // Removes the host's registration and sets its flag false (after the registration lock).
    void finish_copy_toast_operation(const HostCore& host, HostState& state) const override;
    bool runs_copy_toast_session(const HostCore& host,
                                 const std::atomic<bool>* session) const override;

    // The toast's registration (a copy), for the report and the tests.
    std::optional<CopyToastRegistration> registration_of(const CopyToastContext& toast) const;
};

// One message of the toast's client (see HostCopyToast::handle_copy_toast_request): the reply.
Json handle_copy_toast_message(const HostCore& host, const Json& message,
                               const CopyToastOperations& operations);

}  // namespace qm
