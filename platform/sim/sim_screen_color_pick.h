#pragma once
// A screen colour picker for tests: each pick takes the next answer the test queued (none
// queued: the user cancels). A held pick waits after it starts until the test releases it, and
// meanwhile ends with no colour as soon as its still-current check answers false, as the real
// picker does; a test that needs a late answer switches that off. Every member function may be
// called from any thread.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/api/screen_color_pick.h"

namespace qm::platform {

class SimScreenColorPicker final : public ScreenColorPicker {
public:
    // The answer of a later pick, in order.
    void queue_answer(ScreenColorPickResult answer);
    // From now on a pick waits, once started, until release() (or, when `end_when_abandoned`,
    // until its still-current check answers false: it then answers no colour).
    void hold_picks(bool hold, bool end_when_abandoned = true);
    // Lets the waiting pick (or the next one to wait) answer.
    void release();
    // Waits until `count` picks have started; false after `timeout`.
    bool wait_for_picks(std::size_t count,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Waits until `count` picks have answered; false after `timeout`.
    bool wait_for_answers(std::size_t count,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // The owners the picks were asked for, in order.
    std::vector<WindowId> owners() const;
    // What the still-current check answered when the last pick returned.
    std::optional<bool> last_still_current() const;

    ScreenColorPickResult pick(WindowId owner, PickStillCurrent still_current) override;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<ScreenColorPickResult> answers_;
    std::vector<WindowId> owners_;
    std::size_t answered_ = 0;
    std::size_t releases_ = 0;
    bool hold_ = false;
    bool end_when_abandoned_ = true;
    std::optional<bool> last_still_current_;
};

}  // namespace qm::platform
