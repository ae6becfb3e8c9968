/*
 * Decodes an accepted drop's record into a snapshot, has the host store it, and reports the one
 * outcome twice: first to the write ticket, then to the window as an event.
 */
#include "ui/drag_drop/drop_import_worker.h"

#include <string>
#include <utility>

#include "ui/drag_drop/drop_decoders.h"

namespace qm {

void run_native_drop_import(NativeDropImportJob job) {
    // This outcome stands when the record decodes but the job has no host.
    Expected<NativeDropImport, std::string> outcome =
        std::unexpected(std::string(kRetiredPageText));
    if (auto snapshot = decode_native_drop_record(job.record, *job.services); !snapshot) {
        outcome = std::unexpected(std::move(snapshot.error()));
    } else if (job.host) {
        outcome = job.host->import_drop(*snapshot, job.route);
    }
    finish_accepted_drop_write(std::move(job.ticket),
                               outcome
                                   ? Expected<void, std::string>{}
                                   : Expected<void, std::string>(std::unexpect, outcome.error()));
    (void)job.events.send(native_events::DropImported{std::move(job.route), std::move(outcome)});
}

}  // namespace qm
