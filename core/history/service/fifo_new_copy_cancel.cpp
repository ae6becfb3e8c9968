#include "core/history/service/fifo_new_copy_cancel.h"

#include "core/history/service/sequential_paste.h"

namespace qm {

void cancel_fifo_on_new_copy(CancelFifoOnNewCopy job) {
    if (job.generation) {
        cancel_fifo_paste(job.host, kFifoCancelNewCopy, true, *job.generation);
    }
}

}  // namespace qm
