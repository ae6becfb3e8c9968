#pragma once
// A mutex that hands itself over in the order it was asked for: a thread that takes it again
// right after releasing it queues behind the threads already waiting, so none of them waits for
// more than the holds that were asked for before its own.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace qm {

class FairMutex {
public:
    void lock() {
        std::unique_lock lock(mutex_);
        const std::uint64_t ticket = next_++;
        turn_.wait(lock, [&] { return serving_ == ticket; });
    }

    bool try_lock() {
        std::scoped_lock lock(mutex_);
        if (next_ != serving_) {
            return false;
        }
        ++next_;
        return true;
    }

    void unlock() {
        {
            std::scoped_lock lock(mutex_);
            ++serving_;
        }
        turn_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable turn_;
    std::uint64_t next_ = 0;
    std::uint64_t serving_ = 0;
};

}  // namespace qm
