#pragma once
// Whether the process runs headless (no clipboard monitor, Explorer tracking, native dialogs
// or effects on other applications) and whether it may show native dialogs, asked wherever a
// desktop effect would happen; and the web sessions that clients obtain for their history
// queries.

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm::platform {
class SystemInfo;
}

namespace qm {

struct HostCore;

// The headless switch: set to anything but "false", "False" or "0" the process is headless.
inline constexpr std::string_view kHeadlessVariable = "STOWLARK_VEYRO_HEADLESS";
// The dialogs switch: native dialogs are allowed only when it is exactly "1" (and not headless).
inline constexpr std::string_view kAllowDialogsVariable = "STOWLARK_VEYRO_ALLOW_DIALOGS";

// The process-wide mode. The headless flag is set once at start-up and never cleared; the two
// switches are read from the live environment at every call, so a change takes effect at once.
class ProcessMode {
public:
    // `system` supplies the live environment; a null one counts as an empty environment.
    explicit ProcessMode(std::shared_ptr<const platform::SystemInfo> system);

    // Makes the process headless for good (the start-up's headless option).
    void set_headless();

    // The flag when set; else the headless switch: unset or not valid UTF-8 is false, exactly
    // "false", "False" or "0" is false, anything else (the empty value included) is true.
    bool is_headless_mode() const;

    // False when headless; else true only when the dialogs switch is exactly "1".
    bool native_dialogs_enabled() const;

private:
    std::shared_ptr<const platform::SystemInfo> system_;
    std::atomic<bool> headless_{false};
};

// Whether the host's process runs headless; false when it has no process mode.
bool host_is_headless(const HostCore& host);

// Registers a new web session (32 lower-case hex digits of a random version-4 UUID) in the
// host's set and returns {"sessionId": id, "webSessionId": id}.
Json create_web_session(const HostCore& host);

// Removes the session id from the host's set; NotFound "Unknown session." when it is not there.
OperationResult<void> delete_web_session(const HostCore& host, std::string_view session_id);

}  // namespace qm
