#pragma once
// A round trip to another application's window that it answers in turn with what reached the
// window before: once answered, the keys typed into the window before the question have been
// handled. A window system that can ask it implements this beside WindowSystem.

#include <chrono>

#include "platform/api/handles.h"

namespace qm::platform {

// How the window's application answered.
enum class WindowAnswer {
    Answered,     // it answered: what was sent to the window before has been handled
    NoAnswer,     // it did not answer within the limit (hung or busy), or the window went away
    Unsupported,  // the window takes no such round trip
};

class WindowAnswers {
public:
    virtual ~WindowAnswers() = default;

    // Asks the window's application for its answer, waiting at most `limit`.
    virtual WindowAnswer await_window_answer(WindowId window, std::chrono::milliseconds limit) = 0;
};

}  // namespace qm::platform
