#pragma once
// What a window's drag and drop with other programs asks of the host: whether the process has
// windows at all, the log and the UI language of the refusals, the runner slot of the host's
// outgoing drags, the host's incoming-drop record, the currency check and the import of an
// external drop, the favorites move or copy of an internal drop and the preparation of a drag
// out. The composition hands it to the windows' native interactions (NativeInteractionHost);
// ui/app implements it over the host's own operations. The drop handler, the drag event sink,
// the import worker and the preparation threads hold it, so it is safe to call from any thread.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/clipboard/capture/capture_services.h"
#include "core/clipboard/capture/clipboard_snapshot.h"
#include "core/drop/native_interaction_types.h"
#include "core/drop/outgoing_drag_request.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace spdlog {
class logger;
}

namespace qm {

class DropHost {
public:
    virtual ~DropHost();

    // Whether the process runs headless (no window then takes part in drag and drop).
    virtual bool headless() const = 0;
    // Where the drop target logs the drops it refuses (none: not logged).
    virtual std::shared_ptr<spdlog::logger> log() const = 0;
    // Whether the host's UI language is Chinese (the texts of the refusals made here).
    virtual bool ui_language_is_chinese() const = 0;
    // Makes `runner` the one the host's outgoing drags run through (the last one installed
    // wins).
    virtual void install_drag_runner(std::shared_ptr<OutgoingDragRunner> runner) const = 0;

    // Opens the host's incoming drop of the surface shown in `window`: its sequence, or why
    // none was opened (begin_incoming_native_drop).
    virtual Expected<std::uint64_t, std::string> begin_incoming_drop(std::string_view surface,
                                                                     WindowHandle window) const = 0;
    // Closes the host's incoming drop when it still carries `sequence`; whether it did.
    virtual bool end_incoming_drop(std::uint64_t sequence) const = 0;

    // Under one hold of the host lock: whether the route's window still shows the live page of
    // the route's kind (else kRetiredPageText), and the session values the host keeps for that
    // window now, which go into the route with the host the drop belongs to.
    virtual Expected<void, std::string> admit_external_drop(DropRoute& route) const = 0;
    // The launcher's payload decoders a drop's launcher formats go through (the ones a
    // clipboard capture of this process uses).
    virtual std::shared_ptr<const CaptureServices> capture_services() const = 0;
    // Stores a decoded external drop through its admitted route (import_native_drop); on a
    // blocking worker.
    virtual Expected<NativeDropImport, std::string> import_drop(const ClipboardSnapshot& snapshot,
                                                                const DropRoute& route) const = 0;

    // Applies an internal drop's request as a favorites move or copy; the failure's display
    // text. On a blocking worker.
    virtual Expected<void, std::string> apply_favorite_drag(const Json& request) const = 0;
    // Prepares and runs the drag out of a window's gesture through `runner` (rather than the
    // host's installed one): the drag's result or its error text. On the preparation thread.
    virtual Expected<Json, std::string> start_drag_out(const Json& request,
                                                       std::shared_ptr<OutgoingDragRunner> runner) const = 0;
};

}  // namespace qm
