#include "core/lan/settings/lan_settings_signal.h"

#include <utility>

namespace qm {

LanSettingsSignal::Wake::~Wake() {
    const std::lock_guard lock(signal_->mutex_);
    signal_->wakes_.erase(number_);
}

void LanSettingsSignal::notify() {
    const std::lock_guard lock(mutex_);
    for (const auto& [number, wake] : wakes_) {
        wake();
    }
}

LanSettingsSignal::Wake LanSettingsSignal::on_change(std::function<void()> wake) {
    const std::lock_guard lock(mutex_);
    const std::uint64_t number = next_number_++;
    wakes_.emplace(number, std::move(wake));
    return Wake(*this, number);
}

}  // namespace qm
