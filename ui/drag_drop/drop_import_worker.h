#pragma once
// The import of one accepted external drop, on a blocking worker: the record decoded into a
// clipboard snapshot and stored through its route, the accepted write finished with the
// outcome, and DropImported sent on the window's event channel.

#include "core/drop/accepted_drop_writes.h"
#include "core/drop/native_drop_record.h"
#include "core/drop/native_interaction_types.h"

namespace qm {

struct NativeDropImportJob {
    NativeDropRecord record;
    DropRoute route;
    AcceptedWriteTicket ticket;
    NativeEventSender events;
};

void run_native_drop_import(NativeDropImportJob job);

}  // namespace qm
