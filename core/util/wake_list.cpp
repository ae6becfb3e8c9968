/*
 * One mutex guards the map and the numbering, so unregistering a wake waits for a running notify.
 */
#include "core/util/wake_list.h"

#include <utility>

namespace qm {

WakeList::Wake::~Wake() {
    // The list must outlive its wakes, as they reach it by pointer.
    const std::lock_guard lock(list_->mutex_);
    list_->wakes_.erase(number_);
}

void WakeList::notify() {
    const std::lock_guard lock(mutex_);
    for (const auto& [number, wake] : wakes_) {
        wake();
    }
}

WakeList::Wake WakeList::add(std::function<void()> wake) {
    const std::lock_guard lock(mutex_);
    const std::uint64_t number = next_number_++;
    wakes_.emplace(number, std::move(wake));
    return Wake(*this, number);
}

}  // namespace qm
