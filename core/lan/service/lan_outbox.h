#pragma once
// The LAN outbox: the "lan-outbox" thread that carries every delivery of a stored outgoing
// message to its paired PC and writes the outcome back into the message (delivered; failed with
// the time of the next attempt, 5 s doubling up to 300 s; or canceled). Each delivery runs on
// a short-lived worker thread, at most maxParallelDeliveries at a time. Ids on the outbox queue
// only wake it: the stored delivery decides what is sent, and a delivery that is "sending" is
// never claimed twice. While LAN sharing is on an idle outbox scans the stored messages for
// due deliveries about four times a second.

#include <span>
#include <string>
#include <string_view>

#include "core/host/host_handle.h"
#include "core/lan/outbox/lan_outbox_queue.h"
#include "core/util/json.h"

namespace qm {

// Starts the "lan-outbox" thread running run_lan_outbox and returns at once; nobody joins it.
// The thread keeps the host's state only weakly and none of the outbox queue's senders, so a
// host that is shut down ends it. Nothing is reported when the thread cannot be started.
void start_lan_outbox(const HostCore& host, LanOutboxReceiver receiver);

// The thread's loop, until every sender of the queue is gone or the host's state is: wait up
// to 250 ms for an id; in the first cycle recover the interrupted sends; then run the batch of
// ids that arrived (at most max(4, 2 x maxParallelDeliveries)), or, when none did and LAN
// sharing is on, the due deliveries.
void run_lan_outbox(const HostCore& host, LanOutboxReceiver& receiver);

// Runs one batch: drops it while LAN sharing is off; else runs the deliveries in chunks of
// maxParallelDeliveries (at least 1), one worker thread each, waiting for each chunk to end
// before the next starts. Returns when every delivery of the batch has ended.
void run_scoped_workers(const HostCore& host, std::span<const std::string> delivery_ids);

// One delivery run: claims the delivery, exchanges the message with the peer (the text path, or
// prepare, the uploads the peer still needs and commit), records the outcome and announces the
// stored message with lan.share.changed.
void deliver_lan_message(const HostCore& host, std::string_view delivery_id);

// Puts the id of each delivery of the message on the outbox queue, in array order; entries
// without a text id are passed over and a failed send is ignored.
void queue_lan_deliveries(const HostCore& host, const Json& message);

}  // namespace qm
