#include "platform/sim/sim_screen_color_pick.h"

#include <utility>

namespace qm::platform {

void SimScreenColorPicker::queue_answer(ScreenColorPickResult answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(answer));
}

void SimScreenColorPicker::hold_picks(bool hold, bool end_when_abandoned) {
    std::lock_guard lock(mutex_);
    hold_ = hold;
    end_when_abandoned_ = end_when_abandoned;
}

void SimScreenColorPicker::release() {
    {
        std::lock_guard lock(mutex_);
        ++releases_;
    }
    changed_.notify_all();
}

bool SimScreenColorPicker::wait_for_picks(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return owners_.size() >= count; });
}

bool SimScreenColorPicker::wait_for_answers(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return answered_ >= count; });
}

std::vector<WindowId> SimScreenColorPicker::owners() const {
    std::lock_guard lock(mutex_);
    return owners_;
}

std::optional<bool> SimScreenColorPicker::last_still_current() const {
    std::lock_guard lock(mutex_);
    return last_still_current_;
}

ScreenColorPickResult SimScreenColorPicker::pick(WindowId owner, PickStillCurrent still_current) {
    std::unique_lock lock(mutex_);
    owners_.push_back(owner);
    changed_.notify_all();
    ScreenColorPickResult answer = std::optional<Rgb8>();
    bool abandoned = false;
    if (hold_) {
        // The check is the caller's and may take the caller's locks: ask it unlocked.
        const bool watch = end_when_abandoned_;
        while (releases_ == 0) {
            if (watch) {
                lock.unlock();
                const bool current = !still_current || still_current();
                lock.lock();
                if (!current) {
                    abandoned = true;
                    break;
                }
            }
            changed_.wait_for(lock, std::chrono::milliseconds(5));
        }
        if (!abandoned) {
            --releases_;
        }
    }
    if (!abandoned && !answers_.empty()) {
        answer = std::move(answers_.front());
        answers_.pop_front();
    }
    lock.unlock();
    const bool current = !still_current || still_current();
    lock.lock();
    last_still_current_ = current;
    ++answered_;
    changed_.notify_all();
    return answer;
}

}  // namespace qm::platform
