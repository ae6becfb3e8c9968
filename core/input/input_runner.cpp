#include "core/input/input_runner.h"

namespace qm {

InputRunner::~InputRunner() = default;

Expected<void, std::string> CallingThreadInputRunner::run(InputWork work) const {
    return work();
}

}  // namespace qm
