#pragma once
// The change signal of the LAN settings: the tasks that follow the settings register a wake, and
// whoever changes the settings notifies, so that a follower sleeps until a change instead of
// reading the settings on a period.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace qm {

class LanSettingsSignal {
public:
    // A registered wake; dropping it unregisters the wake, which is never called after that.
    class Wake {
    public:
        Wake(LanSettingsSignal& signal, std::uint64_t number) : signal_(&signal), number_(number) {}
        ~Wake();
        Wake(const Wake&) = delete;
        Wake& operator=(const Wake&) = delete;

    private:
        LanSettingsSignal* signal_;
        std::uint64_t number_;
    };

    // Calls every registered wake (under the signal's own lock: a wake must only signal, never
    // wait). Any thread, under the LAN state lock or not.
    void notify();
    // Registers `wake` for every later change; a follower registers first and then reads the
    // settings, so no change is missed.
    [[nodiscard]] Wake on_change(std::function<void()> wake);

private:
    std::mutex mutex_;
    std::uint64_t next_number_ = 0;
    std::map<std::uint64_t, std::function<void()>> wakes_;
};

}  // namespace qm
