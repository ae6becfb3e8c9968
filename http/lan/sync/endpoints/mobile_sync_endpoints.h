#pragma once
// The phone-sync endpoints of the LAN port: every request under "/wyndlace/sync/v1" after the
// request layer read it whole. Pairing (POST .../pair) needs no credentials; every other
// request is checked again here and marks the phone as seen. Then: the long poll (GET
// .../events), cached images (GET .../blobs/{sha256}), event uploads (POST .../events: a text
// is applied at once, an image waits up to 120 s for its bytes), the image bytes (PUT
// .../events/{id}/media) and acknowledgements (POST .../acks, answered and dropped). Every
// failure is an error reply; calls into the clipboard-sync state run on the blocking pool, the
// feed's lock is held only for short looks, and a waiting poll holds no thread.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "core/lan/context/lan_context.h"
#include "core/runtime/async_runtime.h"
#include "core/util/guarded.h"
#include "http/lan/sync/endpoints/clipboard_sync_calls.h"
#include "http/lan/sync/endpoints/pending_image_uploads.h"
#include "http/lan/sync/sync_event_feed.h"
#include "http/lan/wire/lan_http_message.h"
#include "http/lan/wire/lan_sync_endpoints.h"

namespace qm::http {

// What the requests of one listener run are served with: the run's event feed and the image
// uploads waiting for their bytes (both live as long as the run and its connections).
struct MobileSyncContext {
    runtime::AsyncRuntime& runtime;
    std::shared_ptr<ClipboardSyncCalls> state;
    std::shared_ptr<SyncEventFeed> feed;
    std::shared_ptr<Guarded<PendingImageUploads>> uploads;
    // The monotonic clock of the pending uploads, unless a test drives its own; a poll always
    // waits on the monotonic clock.
    std::function<std::chrono::steady_clock::time_point()> now;
    // Told each time a poll found nothing and starts waiting (tests and benchmarks watch it).
    std::function<void()> poll_waits;
};

// One complete phone-sync request; never fails: every failure is an error reply.
boost::asio::awaitable<SyncReply> handle_mobile_sync_request(MobileSyncContext context,
                                                             LanHttpRequest request);

// The long poll, after the credential check; the header values are the request's, for the
// check once more before answering.
boost::asio::awaitable<SyncReply> poll_sync_events(MobileSyncContext context,
                                                   LanHttpRequest request,
                                                   std::optional<std::string> device_header,
                                                   std::optional<std::string> authorization);

// The phone-sync endpoints of one listener run, as the request layer asks for them.
class MobileSyncEndpoints final : public LanSyncEndpoints {
public:
    // `context`'s uploads, when null, start empty here.
    explicit MobileSyncEndpoints(MobileSyncContext context);
    Expected<void, std::string> verify_client(
        std::optional<std::string_view> device_header,
        std::optional<std::string_view> authorization_header) override;
    boost::asio::awaitable<Expected<SyncReply, SyncFailure>> handle(
        LanHttpRequest request) override;

private:
    MobileSyncContext context_;
};

// The phone-sync endpoints of a listener run that starts now: the run's event feed (its task on
// `runtime`), no pending uploads yet, and the calls into the host's clipboard-sync state.
std::shared_ptr<MobileSyncEndpoints> start_mobile_sync_endpoints(const LanContext& lan,
                                                                 runtime::AsyncRuntime& runtime);

}  // namespace qm::http
