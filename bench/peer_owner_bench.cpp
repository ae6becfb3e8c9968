// What the same-user check costs per accepted connection: one socket-diagnostics lookup of the
// peer's owner by the connection's addresses.
#include <benchmark/benchmark.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "http/server/peer_owner.h"

namespace {

using tcp = boost::asio::ip::tcp;

void BM_PeerSocketOwner(benchmark::State& state) {
    boost::asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0));
    tcp::socket client(io);
    client.connect(acceptor.local_endpoint());
    tcp::socket server = acceptor.accept();
    const tcp::endpoint local = server.local_endpoint();
    const tcp::endpoint peer = server.remote_endpoint();
    for (auto _ : state) {
        auto owner = qm::http::peer_socket_owner(local, peer);
        if (!owner) {
            state.SkipWithError(owner.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(*owner);
    }
}
BENCHMARK(BM_PeerSocketOwner);

}  // namespace
