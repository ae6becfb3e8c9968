#pragma once
// What the paste and copy flows started from the history window ask of the clipboard service:
// a record of the window's session taken when the flow starts, and the check that the session
// is still the live one before the flow touches the clipboard or sends input. A process without
// that service has UnavailableClipboardSessions, whose snapshot fails, so such a flow stops
// before it does anything.

#include <cstdint>
#include <optional>
#include <string>

#include "core/surface/surface_queue.h"
#include "core/util/expected.h"

namespace qm {

struct HostCore;
struct HostState;

// The history window's session as a flow started from it recorded it.
struct ClipboardSessionSnapshot {
    // The queued request that started the flow, when there was one.
    std::optional<SurfaceRequest> request;
    // The window's session token in the host state.
    std::string session_token;
    // Which host state the snapshot belongs to (compared, never followed).
    const void* host = nullptr;
    // The history window registered in the host state.
    std::uint64_t history_window = 0;
    std::uint64_t window_input_generation = 0;
    std::uint64_t input_generation = 0;
    std::uint64_t presentation_generation = 0;
};

class ClipboardSessions {
public:
    virtual ~ClipboardSessions();

    // Records the window's session for a flow the request started (takes the host lock) and
    // checks it at once; the check's error text otherwise.
    virtual Expected<ClipboardSessionSnapshot, std::string> snapshot_clipboard_session(
        const HostCore& host, const std::optional<SurfaceRequest>& request) const = 0;
    // Whether the recorded session is still the live one (lock held); the error text otherwise.
    virtual Expected<void, std::string> check_clipboard_copy_session(
        const HostCore& host, const HostState& state,
        const ClipboardSessionSnapshot& snapshot) const = 0;
};

// No clipboard service: both answer "The history window's session check is not available in
// this process.".
class UnavailableClipboardSessions final : public ClipboardSessions {
public:
    Expected<ClipboardSessionSnapshot, std::string> snapshot_clipboard_session(
        const HostCore& host, const std::optional<SurfaceRequest>& request) const override;
    Expected<void, std::string> check_clipboard_copy_session(
        const HostCore& host, const HostState& state,
        const ClipboardSessionSnapshot& snapshot) const override;
};

}  // namespace qm
