#pragma once
// The wakes of the tasks that sleep until another thread announces something (a change, a
// stop): a waiter registers a wake and then looks at what it waits for, so no announcement is
// missed; an announcer calls every registered wake.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace qm {

class WakeList {
public:
    // A registered wake; dropping it unregisters the wake, which is never called after that.
    class Wake {
    public:
        Wake(WakeList& list, std::uint64_t number) : list_(&list), number_(number) {}
        ~Wake();
        Wake(const Wake&) = delete;
        Wake& operator=(const Wake&) = delete;

    private:
        WakeList* list_;
        std::uint64_t number_;
    };

    // Calls every registered wake (under the list's own lock: a wake must only signal, never
    // wait). Any thread.
    void notify();
    // Registers `wake` for every later notify.
    [[nodiscard]] Wake add(std::function<void()> wake);

private:
    std::mutex mutex_;
    std::uint64_t next_number_ = 0;
    std::map<std::uint64_t, std::function<void()>> wakes_;
};

}  // namespace qm
