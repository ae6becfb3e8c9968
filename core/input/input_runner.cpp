#include "core/input/input_runner.h"

#include <utility>

namespace qm {

Expected<void, std::string> run_input_job(InputRunnerSlot& slot, InputWork work) {
    InputJobRunner runner = *slot.lock();
    if (runner) {
        return runner(std::move(work));
    }
    return work();
}

}  // namespace qm
