#include "core/lan/client/delivery_cancel.h"

#include <string>
#include <utility>

namespace qm {
namespace {

thread_local LanCancelFlag current_flag;

}  // namespace

CurrentDeliveryCancelScope::CurrentDeliveryCancelScope(LanCancelFlag flag) {
    set_current_delivery_cancel_flag(std::move(flag));
}

CurrentDeliveryCancelScope::~CurrentDeliveryCancelScope() {
    clear_current_delivery_cancel_flag();
}

void set_current_delivery_cancel_flag(LanCancelFlag flag) {
    current_flag = std::move(flag);
}

void clear_current_delivery_cancel_flag() {
    current_flag.reset();
}

Expected<void, std::string> check_delivery_canceled() {
    if (current_flag != nullptr && current_flag->load(std::memory_order_acquire)) {
        return std::unexpected(std::string(kLanDeliveryCanceledText));
    }
    return {};
}

}  // namespace qm
