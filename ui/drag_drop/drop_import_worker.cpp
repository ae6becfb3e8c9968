#include "ui/drag_drop/drop_import_worker.h"

#include <string>
#include <utility>

namespace qm {

void run_native_drop_import(NativeDropImportJob job) {
    const std::string text = "Importing native drops is not built yet.";
    finish_accepted_drop_write(std::move(job.ticket), std::unexpected(text));
    (void)job.events.send(native_events::DropImported{std::move(job.route), std::unexpected(text)});
}

}  // namespace qm
