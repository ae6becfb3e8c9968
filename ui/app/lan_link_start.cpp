#include "ui/app/lan_link_start.h"

#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>

#include <optional>
#include <string>
#include <utility>

#include <spdlog/logger.h>

#include "http/lan/discovery/lan_discovery.h"
#include "http/lan/peer/lan_connection.h"
#include "http/lan/sync/endpoints/mobile_sync_endpoints.h"
#include "ui/app/host_tasks.h"

namespace qm {

namespace {

namespace asio = boost::asio;

asio::awaitable<void> run_listener_task(LanContext lan, runtime::AsyncRuntime& runtime,
                                        http::LanListenerOptions options) {
    const std::shared_ptr<spdlog::logger> log = lan.log;
    std::string failure;
    try {
        failure = (co_await http::run_lan_listener(lan, runtime, std::move(options))).message;
    } catch (const boost::system::system_error& error) {
        failure = error.code().message();
    }
    // The service shuts down: however the listener's wait ended (a cancelled wait, a cancelled
    // channel receive, a settings read the runtime dropped), that is no failure of the listener.
    const asio::cancellation_state cancellation = co_await asio::this_coro::cancellation_state;
    if (cancellation.cancelled() != asio::cancellation_type::none) {
        co_return;
    }
    if (log) {
        log->warn("Native host configured LAN listener stopped error={}", failure);
    }
}

}  // namespace

http::LanListenerOptions process_lan_listener_options(runtime::AsyncRuntime& runtime) {
    http::LanListenerOptions options = http::default_lan_listener_options();
    // Every run serves phones from its own event feed, made as the run starts.
    options.start_run = [&runtime](const LanContext& lan) {
        return http::lan_request_layer(runtime, http::start_mobile_sync_endpoints(lan, runtime));
    };
    options.run_discovery = http::lan_discovery_runner(runtime);
    return options;
}

runtime::TaskHandle spawn_lan_listener_task(runtime::AsyncRuntime& runtime, const LanContext& lan) {
    http::LanListenerOptions options = process_lan_listener_options(runtime);
    return spawn_host_task(
        runtime, [lan, &runtime, options] { return run_listener_task(lan, runtime, options); });
}

}  // namespace qm
