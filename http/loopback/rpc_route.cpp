#include "http/loopback/rpc_route.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <utility>

#include "bridge/router.h"
#include "core/util/json.h"

namespace qm::http {
namespace {

// The methods that only read host data (a search session's cache aside). Kept in byte order for
// the binary search; a method missing here runs even when its client has gone, which is the
// safe side.
constexpr std::array<std::string_view, 16> kReadOnlyMethods = {
    "clip.config.get",
    "clip.fifo.status",
    "clip.filterView.get",
    "clip.filters.get",
    "clip.items.clear.pending.get",
    "clip.items.detail.get",
    "clip.items.files.list",
    "clip.items.getByIds",
    "clip.items.search",
    "clip.processFilterPresets.get",
    "clip.sourceProcesses.list",
    "favor.cloudSync.logs.get",
    "host.ping",
    "settings.catalog.get",
    "settings.form.get",
    "settings.processOptions.search",
};

static_assert(std::ranges::adjacent_find(kReadOnlyMethods, std::ranges::greater_equal{}) ==
                  kReadOnlyMethods.end(),
              "read-only method names must be unique and in byte order");

// The methods whose work waits on a LAN peer's answers.
constexpr std::array<std::string_view, 2> kPeerWaitingMethods = {
    "lan.peer.pair",
    "lan.peers.discover",
};

// Reads events until the head is found or cannot be found any more, then stops the parser:
// returning false from an event ends the parse there, so the rest of the body is not read.
class HeadReader {
public:
    explicit HeadReader(RpcRequestHead& head) : head_(head) {}

    bool null() { return value(nullptr); }
    bool boolean(bool) { return value(nullptr); }
    bool number_integer(Json::number_integer_t) { return value(nullptr); }
    bool number_unsigned(Json::number_unsigned_t) { return value(nullptr); }
    bool number_float(Json::number_float_t, const Json::string_t&) { return value(nullptr); }
    bool string(Json::string_t& text) { return value(&text); }
    bool binary(Json::binary_t&) { return value(nullptr); }
    bool start_object(std::size_t) { return open(Kind::Object); }
    bool start_array(std::size_t) { return open(Kind::Array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(Json::string_t& name) {
        key_ = depth_ == 1 ? name : std::string();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

private:
    enum class Kind { None, Object, Array };

    bool open(Kind kind) {
        // The envelope's reader refuses a body nested deeper than this, so the head ends here.
        if (depth_ >= kJsonMaxDepth) {
            return false;
        }
        if (depth_ == 0) {
            root_ = kind;
        } else if (depth_ == 1) {
            ++element_;  // a nested value is one member or element of the root
        }
        ++depth_;
        // A nested value in the array form's method place: no method to find.
        return root_ != Kind::Array || element_ < 2;
    }
    bool close() {
        --depth_;
        return depth_ > 0;
    }
    bool value(const std::string* text) {
        if (depth_ != 1) {
            return depth_ > 0;
        }
        if (root_ == Kind::Object && text != nullptr) {
            if (key_ == "id" && !seen_id_) {
                head_.id = *text;
                seen_id_ = true;
            } else if (key_ == "method" && !seen_method_) {
                head_.method = *text;
                seen_method_ = true;
            }
        } else if (root_ == Kind::Array) {
            if (element_ == 0 && text != nullptr) {
                head_.id = *text;
            } else if (element_ == 1) {
                if (text != nullptr) {
                    head_.method = *text;
                }
                return false;
            }
            ++element_;
            return true;
        }
        return !(seen_id_ && seen_method_);
    }

    RpcRequestHead& head_;
    Kind root_ = Kind::None;
    std::size_t depth_ = 0;
    std::size_t element_ = 0;
    std::string key_;
    bool seen_id_ = false;
    bool seen_method_ = false;
};

}  // namespace

RpcRequestHead peek_rpc_request_head(std::string_view body) {
    RpcRequestHead head;
    HeadReader reader(head);
    try {
        (void)Json::sax_parse(body, &reader);
    } catch (const Json::exception&) {
        // Whatever was found before the fault stands.
    }
    return head;
}

bool is_read_only_rpc_method(std::string_view method) {
    return std::ranges::binary_search(kReadOnlyMethods, method);
}

bool is_peer_waiting_rpc_method(std::string_view method) {
    return std::ranges::find(kPeerWaitingMethods, method) != kPeerWaitingMethods.end();
}

HttpResponse rpc_busy_reply(std::string id) {
    HostResponse response;
    response.id = std::move(id);
    response.ok = false;
    response.error = HostError{HostErrorCode::Busy, std::string(kHostBusyMessage)};
    return json_reply(503, host_response_json(std::move(response)));
}

boost::asio::awaitable<HttpResponse> handle_rpc_request(RouteContext context, HttpRequest request) {
    auto body = read_text_body(request);
    if (!body) {
        co_return std::move(body.error());
    }
    auto text = std::make_shared<const std::string>(std::move(*body));
    auto work = [text](runtime::ApiServerState state) {
        std::string envelope = run_host_request_text(state.host, *text);
        // Published whatever the outcome: a failed call may still have queued events.
        runtime::publish_host_events(state);
        return json_response(200, std::move(envelope));
    };
    BlockingRouteOptions options;
    // Only looked at when needed: the body is read in full by the router anyway.
    options.finish_without_client = [text] {
        return !is_read_only_rpc_method(peek_rpc_request_head(*text).method);
    };
    options.busy_reply = [text] { return rpc_busy_reply(peek_rpc_request_head(*text).id); };
    if (is_peer_waiting_rpc_method(peek_rpc_request_head(*text).method)) {
        context.work_limit = context.peer_work_limit;
    }
    auto pending = run_blocking_route(std::move(context), std::move(request.client_gone),
                                      std::move(work), std::move(options));
    co_return co_await std::move(pending);
}

}  // namespace qm::http
