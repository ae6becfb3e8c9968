#pragma once
// The import of one accepted external drop, on a blocking worker: the record decoded into a
// clipboard snapshot (decode_native_drop_record) and stored through its route
// (import_native_drop), the accepted write finished with the outcome, and DropImported sent on
// the window's event channel (a window that is gone loses it). Every step reports once: the
// ticket is finished exactly once and the event sent at most once.

#include <memory>

#include "core/clipboard/capture/capture_services.h"
#include "core/drop/accepted_drop_writes.h"
#include "core/drop/native_drop_record.h"
#include "core/drop/native_interaction_types.h"
#include "ui/drag_drop/drop_host.h"

namespace qm {

struct NativeDropImportJob {
    NativeDropRecord record;
    DropRoute route;
    AcceptedWriteTicket ticket;
    NativeEventSender events;
    // The host the route was admitted by, which stores the drop (none: the page is retired).
    std::shared_ptr<const DropHost> host;
    // The launcher's payload decoders the record's launcher formats go through: the ones a
    // clipboard capture of this process uses (none available unless the process has them).
    std::shared_ptr<const CaptureServices> services =
        std::make_shared<const UnavailableCaptureServices>();
};

void run_native_drop_import(NativeDropImportJob job);

}  // namespace qm
