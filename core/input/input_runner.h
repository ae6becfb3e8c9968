#pragma once
// The slot through which paste flows run their units of simulated input: a thread that must own
// the input (the window layer's, when it installs one) takes each job through its runner; while
// the slot is empty, jobs run on the calling thread. The program itself installs none.

#include <functional>
#include <string>

#include "core/util/expected.h"
#include "core/util/guarded.h"

namespace qm {

// One unit of input work; the runner runs it to its end and answers its outcome.
using InputWork = std::move_only_function<Expected<void, std::string>()>;
using InputJobRunner = std::function<Expected<void, std::string>(InputWork)>;

// Empty while no runner is installed.
using InputRunnerSlot = Guarded<InputJobRunner>;

// Runs the work through the installed runner (read under the slot's lock, called outside it),
// or on this thread when none is.
Expected<void, std::string> run_input_job(InputRunnerSlot& slot, InputWork work);

}  // namespace qm
