#pragma once
// What the copy toast's window and the loopback API's toast route ask of the copy toast's host
// side: the messages of the toast's client ("idle", "hover", "unhover", "dismiss", "openEdit",
// "pasteEnter", "simulateText", "contentBounds") answered with a JSON object that says "ok"
// and, when it refused, a "reason"; the registration of the window that shows the toast now (a
// presentation); the hide deadline its cards give; and the claim and the run of one card
// action. The service that owns the toast implements CopyToastRequests; a process without it
// has UnavailableCopyToastRequests.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

struct HostCore;
// A claimed card action: its target, the presentation it runs for (core/surface/service/
// copy_toast/copy_toast_actions.h).
struct CopyToastActionContext;

// The shared flag of a presentation (or a card): true while it lives.
using CopyToastFlag = std::shared_ptr<std::atomic<bool>>;

class CopyToastRequests {
public:
    virtual ~CopyToastRequests();

    // Handles the message (any JSON value); never fails as a call, may queue host events.
    virtual Json handle_copy_toast_request(const HostCore& host, const Json& request) const = 0;

    // Makes `window` with `presentation` the live copy toast of the host (confirmed when it is
    // already); a replaced presentation's flag goes false. The refusal text when the toast is not
    // shown, the window is 0 or not ours, or the flag is false.
    virtual std::optional<std::string> register_copy_toast_presentation(
        const HostCore& host, std::uint64_t window, const CopyToastFlag& presentation) const = 0;
    // The toast's cards end `milliseconds` from now (none: `has_deadline` false); ignored unless
    // `window` is the registered, live presentation of a shown toast.
    virtual void store_copy_toast_deadline(const HostCore& host, std::uint64_t window,
                                           bool has_deadline, std::uint64_t milliseconds) const = 0;
    // Claims a card action of the toast in `window`: checks the registration, brings the window
    // the action goes to forward and returns the claim; `flag` is the card's (the action stops
    // when it goes false); `needs_target`: the action types into that window. The refusal text.
    virtual Expected<std::shared_ptr<const CopyToastActionContext>, std::string>
    begin_copy_toast_action(const HostCore& host, std::uint64_t window, const CopyToastFlag& flag,
                            bool needs_target) const = 0;
    // Runs one claimed action (blocking: call it on a background thread): the reply object, or
    // the text of the step that stopped it.
    virtual Expected<Json, std::string> run_toast_action_task(
        const HostCore& host, const Json& request,
        const std::shared_ptr<const CopyToastActionContext>& context) const = 0;
};

// No copy-toast service: every message is answered {"ok": false, "reason": "unavailable",
// "message": "Handling copy toast requests is not available in this process."}, never a
// success; registrations, claims and runs are refused with "Showing the copy toast is not
// available in this process." and deadlines are dropped.
class UnavailableCopyToastRequests final : public CopyToastRequests {
public:
    Json handle_copy_toast_request(const HostCore& host, const Json& request) const override;
    std::optional<std::string> register_copy_toast_presentation(
        const HostCore& host, std::uint64_t window,
        const CopyToastFlag& presentation) const override;
    void store_copy_toast_deadline(const HostCore& host, std::uint64_t window, bool has_deadline,
                                   std::uint64_t milliseconds) const override;
    Expected<std::shared_ptr<const CopyToastActionContext>, std::string> begin_copy_toast_action(
        const HostCore& host, std::uint64_t window, const CopyToastFlag& flag,
        bool needs_target) const override;
    Expected<Json, std::string> run_toast_action_task(
        const HostCore& host, const Json& request,
        const std::shared_ptr<const CopyToastActionContext>& context) const override;
};

}  // namespace qm
