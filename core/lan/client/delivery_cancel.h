#pragma once
// Cooperative cancellation of a delivery: the thread that runs a delivery puts the message's
// cancel flag into its own slot for the length of the exchange, and the peer client looks at it
// before it connects and before every chunk of a file upload. A request made on a thread whose
// slot is empty is never canceled this way.

#include <atomic>
#include <memory>
#include <string_view>

#include "core/util/expected.h"

namespace qm {

// The text a canceled delivery ends with.
inline constexpr std::string_view kLanDeliveryCanceledText = "已取消";

// One message's cancel flag: raised by the cancel method, cleared by the retry method, read by
// the delivery worker without a lock.
using LanCancelFlag = std::shared_ptr<std::atomic<bool>>;

// Puts the flag into the calling thread's slot and empties the slot again when it ends (the
// slot is emptied, not restored: deliveries do not nest).
class CurrentDeliveryCancelScope {
public:
    explicit CurrentDeliveryCancelScope(LanCancelFlag flag);
    ~CurrentDeliveryCancelScope();
    CurrentDeliveryCancelScope(const CurrentDeliveryCancelScope&) = delete;
    CurrentDeliveryCancelScope& operator=(const CurrentDeliveryCancelScope&) = delete;
};

// Fills or empties the calling thread's slot.
void set_current_delivery_cancel_flag(LanCancelFlag flag);
void clear_current_delivery_cancel_flag();

// "已取消" when the flag in the calling thread's slot is raised; success when it is clear or
// the slot is empty.
Expected<void, std::string> check_delivery_canceled();

}  // namespace qm
