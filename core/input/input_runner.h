#pragma once
// Where paste flows run their units of simulated input: a thread that must own the input (the
// window layer's, should it ever need one) takes each job through its runner. The program itself
// has none, so its runner runs every job on the calling thread.

#include <functional>
#include <string>

#include "core/util/expected.h"

namespace qm {

// One unit of input work; the runner runs it to its end and answers its outcome.
using InputWork = std::move_only_function<Expected<void, std::string>()>;

class InputRunner {
public:
    virtual ~InputRunner();
    // Runs the work to its end and answers its outcome.
    virtual Expected<void, std::string> run(InputWork work) const = 0;
};

// No input thread: the work runs on the calling thread.
class CallingThreadInputRunner final : public InputRunner {
public:
    Expected<void, std::string> run(InputWork work) const override;
};

}  // namespace qm
