#pragma once
// The quit start and the quit gate: a quit waits for every write the user already submitted.

namespace qm {

struct QuitState {
    bool quitting = false;
};

}  // namespace qm
