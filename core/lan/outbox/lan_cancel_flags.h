#pragma once
// The cancel flags of LAN messages: message id -> shared on/off flag. The outbox adds a clear
// flag the first time it runs a delivery of a message; the cancel method raises it, the retry
// method lowers it. Entries are never removed while the process lives. The table's lock is held
// only while a flag is looked up or added; the flag itself is read and written without it.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/lan/client/delivery_cancel.h"

namespace qm {

class LanCancelFlags {
public:
    // The message's flag, added clear when the table has none.
    LanCancelFlag flag_for(std::string_view message_id);
    // The message's flag when the table has one; null otherwise.
    LanCancelFlag find(std::string_view message_id) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, LanCancelFlag, std::less<>> flags_;
};

}  // namespace qm
