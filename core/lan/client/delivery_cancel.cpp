#include "core/lan/client/delivery_cancel.h"

#include <string>
#include <utility>

namespace qm {
namespace {

thread_local LanCancelFlag current_flag;
thread_local LanCancelFlag current_stop;

bool raised(const LanCancelFlag& flag) {
    return flag != nullptr && flag->load(std::memory_order_acquire);
}

}  // namespace

CurrentDeliveryCancelScope::CurrentDeliveryCancelScope(LanCancelFlag flag, LanCancelFlag stop) {
    set_current_delivery_cancel_flag(std::move(flag), std::move(stop));
}

CurrentDeliveryCancelScope::~CurrentDeliveryCancelScope() {
    clear_current_delivery_cancel_flag();
}

void set_current_delivery_cancel_flag(LanCancelFlag flag, LanCancelFlag stop) {
    current_flag = std::move(flag);
    current_stop = std::move(stop);
}

void clear_current_delivery_cancel_flag() {
    current_flag.reset();
    current_stop.reset();
}

Expected<void, std::string> check_delivery_canceled() {
    if (raised(current_stop)) {
        return std::unexpected(std::string(kLanDeliveryStoppedText));
    }
    if (raised(current_flag)) {
        return std::unexpected(std::string(kLanDeliveryCanceledText));
    }
    return {};
}

}  // namespace qm
