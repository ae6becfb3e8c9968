#include "ui/app/lan_link_start.h"

#include <boost/system/system_error.hpp>

#include <optional>
#include <string>
#include <utility>

#include <spdlog/logger.h>

#include "http/lan/discovery/lan_discovery.h"
#include "http/lan/peer/lan_connection.h"
#include "http/lan/wire/lan_byte_stream.h"
#include "ui/app/host_tasks.h"

namespace qm {

namespace {

namespace asio = boost::asio;

// The request layer on one connection's decrypted stream. Phone sync is not built: its paths
// are answered as not available.
asio::awaitable<void> serve_requests(http::LanTlsStream& stream, HostCore host,
                                     std::string remote_address, runtime::AsyncRuntime& runtime) {
    http::AsioLanByteStream<http::LanTlsStream> bytes(stream);
    co_await http::serve_lan_connection(bytes, std::move(host),
                                        std::optional<std::string>(std::move(remote_address)),
                                        nullptr, runtime);
}

asio::awaitable<http::LanIoError> discover(runtime::AsyncRuntime& runtime,
                                           runtime::ApiServerState state,
                                           asio::ip::address_v4 bind_address, std::uint16_t port) {
    co_return co_await http::run_lan_discovery(runtime, std::move(state), bind_address, port);
}

asio::awaitable<void> run_listener_task(runtime::ApiServerState state,
                                        runtime::AsyncRuntime& runtime,
                                        http::LanListenerOptions options) {
    const std::shared_ptr<spdlog::logger> log = state.host.log;
    std::string failure;
    try {
        failure = (co_await http::run_lan_listener(state, runtime, std::move(options))).message;
    } catch (const boost::system::system_error& error) {
        if (error.code() == asio::error::operation_aborted) {
            co_return;  // the service shuts down
        }
        failure = error.code().message();
    }
    if (log) {
        log->warn("Native host configured LAN listener stopped error={}", failure);
    }
}

}  // namespace

http::LanListenerOptions process_lan_listener_options(runtime::AsyncRuntime& runtime) {
    http::LanListenerOptions options = http::default_lan_listener_options();
    options.serve_connection = [&runtime](http::LanTlsStream& stream, HostCore host,
                                          std::string remote_address) {
        return serve_requests(stream, std::move(host), std::move(remote_address), runtime);
    };
    options.run_discovery = [&runtime](runtime::ApiServerState state,
                                       asio::ip::address_v4 bind_address, std::uint16_t port) {
        return discover(runtime, std::move(state), bind_address, port);
    };
    return options;
}

runtime::TaskHandle spawn_lan_listener_task(runtime::AsyncRuntime& runtime,
                                            const runtime::ApiServerState& state) {
    http::LanListenerOptions options = process_lan_listener_options(runtime);
    return spawn_host_task(
        runtime, [state, &runtime, options] { return run_listener_task(state, runtime, options); });
}

}  // namespace qm
