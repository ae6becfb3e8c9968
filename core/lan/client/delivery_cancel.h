#pragma once
// Cooperative cancellation of a delivery: the thread that runs a delivery puts the message's
// cancel flag into its own slot for the length of the exchange, and the peer client looks at it
// before it connects, before every chunk of a file upload and while any step waits for the
// peer. Beside it the slot holds the outbox's stop flag, raised when the program quits, which
// ends the exchange the same way with its own text. A request made on a thread whose slot is
// empty is never canceled this way.

#include <atomic>
#include <memory>
#include <string_view>

#include "core/util/expected.h"

namespace qm {

// The text a canceled delivery ends with.
inline constexpr std::string_view kLanDeliveryCanceledText = "已取消";
// The text of an exchange ended because the outbox stops; it is never stored (the delivery is
// left for the recovery at the next start).
inline constexpr std::string_view kLanDeliveryStoppedText = "局域网发送已停止。";

// One message's cancel flag: raised by the cancel method, cleared by the retry method, read by
// the delivery worker without a lock.
using LanCancelFlag = std::shared_ptr<std::atomic<bool>>;

// Puts the flag into the calling thread's slot and empties the slot again when it ends (the
// slot is emptied, not restored: deliveries do not nest).
class CurrentDeliveryCancelScope {
public:
    explicit CurrentDeliveryCancelScope(LanCancelFlag flag, LanCancelFlag stop = nullptr);
    ~CurrentDeliveryCancelScope();
    CurrentDeliveryCancelScope(const CurrentDeliveryCancelScope&) = delete;
    CurrentDeliveryCancelScope& operator=(const CurrentDeliveryCancelScope&) = delete;
};

// Fills or empties the calling thread's slot.
void set_current_delivery_cancel_flag(LanCancelFlag flag, LanCancelFlag stop = nullptr);
void clear_current_delivery_cancel_flag();

// "局域网发送已停止。" when the slot's stop flag is raised, else "已取消" when its cancel flag
// is; success when both are clear or the slot is empty.
Expected<void, std::string> check_delivery_canceled();

}  // namespace qm
