#pragma once
// The LAN outbox: the "lan-outbox" thread that carries every delivery of a stored outgoing
// message to its paired PC and writes the outcome back into the message (delivered; failed with
// the time of the next attempt, 5 s doubling up to 300 s; or canceled). Each delivery runs on
// a short-lived worker thread, at most maxParallelDeliveries at a time; a worker that ends frees
// its place at once, so one slow or hung peer never holds back the other deliveries (every peer
// call is bounded, core/lan/client/peer_https_client.h). Ids on the outbox queue only wake it:
// the stored delivery decides what is sent, and a delivery that is "sending" is never claimed
// twice. While LAN sharing is on an idle outbox scans the stored messages for due deliveries
// about four times a second. Once every delivery of a message has ended, its copies in
// LanShare/Outbox go.

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/lan/client/delivery_cancel.h"
#include "core/lan/context/lan_context.h"
#include "core/lan/outbox/lan_outbox_queue.h"
#include "core/lan/outbox/lan_outbox_thread.h"
#include "core/util/json.h"

namespace qm {

// Starts the "lan-outbox" thread running the outbox loop and returns its owner, which stops and
// joins it (null, reporting nothing, when the thread cannot be started); the context's outbox
// adopts it. The thread keeps a copy of the context without its outbox, so it holds neither its
// owner nor any of the outbox queue's senders.
std::shared_ptr<LanOutboxThread> start_lan_outbox(const LanContext& lan,
                                                  LanOutboxReceiver receiver);

// Stops the context's outbox for the shut-down: no further deliveries are queued, the running
// ones are cancelled and the "lan-outbox" thread is joined.
void stop_lan_outbox(const LanContext& lan);

// The outbox loop on the calling thread, until every sender of the queue is gone (what is still
// queued then is run first) or `stop` is raised: wait for an id, a wake (a worker's end, a
// change of the settings) or the next stored delivery's due time (none in the first cycle,
// which recovers the interrupted sends at once); take the ids that arrived (at most
// max(4, 2 x maxParallelDeliveries) waiting at once), or, when none wait and LAN sharing is on,
// the due deliveries; start as many as there are free places. Returns when its workers have
// ended.
void run_lan_outbox(const LanContext& lan, LanOutboxReceiver& receiver,
                    LanCancelFlag stop = nullptr);

// Runs one batch on the calling thread: drops it while LAN sharing is off; else runs the
// deliveries with at most maxParallelDeliveries (at least 1) at once, one worker thread each,
// a new one starting as soon as a place is free. Returns when every delivery has ended.
void run_scoped_workers(const LanContext& lan, std::span<const std::string> delivery_ids);

// One delivery run: claims the delivery, exchanges the message with the peer (the text path, or
// prepare, the uploads the peer still needs and commit), records the outcome (a failure is
// tried again later, save the peer's refusal of an attachment as larger than it accepts, which
// fails the delivery for good: mark_lan_delivery_failed_for_good), lets the
// message's copies go once all its deliveries have ended, and announces the stored message with
// lan.share.changed. A raised `stop` ends the exchange and records nothing: the delivery stays
// "sending" for the recovery at the next start.
void deliver_lan_message(const LanContext& lan, std::string_view delivery_id,
                         LanCancelFlag stop = nullptr);

// The start-up cleaning of LanShare/Outbox (clean_lan_outbox over the stored messages); runs
// before the outbox thread and before anything can send.
void clean_lan_outbox_at_start(const LanContext& lan);

// Removes the message's copies when every one of its stored deliveries has ended.
void release_ended_lan_outbox_copies(const LanContext& lan, std::string_view message_id);

// Puts the id of each delivery of the message on the outbox queue, in array order; entries
// without a text id are passed over and a failed send is ignored.
void queue_lan_deliveries(const LanContext& lan, const Json& message);

}  // namespace qm
