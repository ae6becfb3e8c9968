#pragma once
// Recovery of interrupted sends: a delivery is "sending" only while an outbox worker runs it, so
#include "core/lan/context/lan_context.h"
// one found "sending" when the outbox starts was cut off by the end of an earlier run. Such
// deliveries go back to "queued", due now, with a note for the user; the outbox's due scan
// then sends them like any queued delivery.


namespace qm {

// Re-queues every stored delivery left "sending" (lastError "上次发送被中断，已自动重试") and
// derives its message's status again. Runs once per start of the outbox thread, before it
// sends anything; emits no event and queues no id. Every failure is passed over: a table that
// cannot be read re-queues nothing, a message that cannot be written keeps its deliveries.
void recover_interrupted_lan_sends(const LanContext& lan);

}  // namespace qm
