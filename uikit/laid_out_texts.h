#pragma once
// The texts the process lays out, for a witness that reads what the windows show: while a
// LaidOutTexts record is open, every text the UI thread's TextSystem shapes and every text an
// offscreen canvas lays out (on any thread) is kept in it, cached lines included. With no
// record open, laying out text costs one atomic load more.
//
// One record at a time in the process: opening a second while one is open fails (a record
// names what it saw, and two open at once would each miss what the other took).

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/util/expected.h"

namespace qm::uikit {

class LaidOutTexts {
public:
    // Opens the process's record; fails when another is open.
    static Expected<std::unique_ptr<LaidOutTexts>, std::string> open();
    ~LaidOutTexts();
    LaidOutTexts(const LaidOutTexts&) = delete;
    LaidOutTexts& operator=(const LaidOutTexts&) = delete;

    // The distinct texts laid out since the record opened or since the last take(), in the
    // order first seen; the record starts again empty.
    std::vector<std::string> take();

    // Called by the text layers for each text they lay out.
    void note(std::string_view text);

private:
    LaidOutTexts() = default;

    std::mutex mutex_;
    std::vector<std::string> texts_;
    std::unordered_set<std::string> seen_;
};

// Keeps `text` in the open record, if any.
void note_laid_out_text(std::string_view text);

}  // namespace qm::uikit
