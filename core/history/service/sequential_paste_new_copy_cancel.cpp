#include "core/history/service/sequential_paste_new_copy_cancel.h"

#include "core/history/service/sequential_paste.h"

namespace qm {

void cancel_sequential_paste_on_new_copy(CancelSequentialPasteOnNewCopy job) {
    if (job.generation) {
        cancel_sequential_paste(job.host, kSequentialPasteCancelNewCopy, true, *job.generation);
    }
}

}  // namespace qm
