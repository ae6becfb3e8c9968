#pragma once
// What the sequential-paste preview panel asks of the host: its session for the menu's
// input-route lease and the checks against it, the rows, the arm, the route's return and the
// capture of its keys while another application keeps the keyboard. Declared here, with the
// panel; ui/app implements it over the host's own operations and the composition hands it to the
// panel's window module. Every call may take the host lock itself: call it without locks held.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/history/sequential_paste_preview_session.h"
#include "core/surface/service/sequential_paste_preview/sequential_paste_keyboard_capture.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

class SequentialPastePanelHost {
public:
    virtual ~SequentialPastePanelHost() = default;

    // A fresh session for `lease` over the history window as it is now.
    virtual Expected<SequentialPastePreviewSession, std::string> open_session(std::uint64_t lease) const = 0;
    // Whether the session is still the live one.
    virtual bool session_valid(const SequentialPastePreviewSession& session) const = 0;
    // The rows for the panel's request object: an array of row objects oldest first, or an
    // error text.
    virtual Expected<Json, std::string> preview_items(const Json& request) const = 0;
    // Arms the request's "ids" through the session; the host's reply, or its error text.
    virtual Expected<Json, std::string> arm(const Json& request,
                                            const SequentialPastePreviewSession& session) const = 0;
    // Whether the arm's reply shows the queue armed through the session and still the host's.
    virtual bool confirm_armed(const SequentialPastePreviewSession& session, const Json& report) const = 0;
    // Gives the lease's input route back.
    virtual void release_route(std::uint64_t lease) const = 0;
    // Starts (or renews) the capture of the panel's keys.
    virtual Expected<SequentialPasteKeyCaptureHandle, std::string> start_key_capture(
        const SequentialPastePreviewSession& session, const SequentialPasteKeyCaptureRequest& request) const = 0;
    // Ends the capture while the host's keyboard session is still this one.
    virtual void end_key_capture(const SequentialPasteKeyCaptureHandle& handle) const = 0;
    // Whether a captured event may still be applied.
    virtual bool accept_key_event(const SequentialPasteKeyCaptureHandle& handle,
                                  const SequentialPastePreviewSession& session,
                                  const SequentialPastePreviewKeyEvent& event) const = 0;
    // The oldest captured key events, at most `limit`, taken out of the host's queue.
    virtual std::vector<SequentialPastePreviewKeyEvent> take_key_events(std::size_t limit) const = 0;
};

}  // namespace qm
