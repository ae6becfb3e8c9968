#pragma once
// The server's open connections, with what each is doing, so that the end of serving closes
// them and a connection past the limit makes room by closing the least useful ones.

#include <boost/asio/ip/tcp.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace qm::http {

// What a connection is doing, in the order connections are closed to make room.
enum class ConnectionActivity {
    kIdle,       // no request in progress: waiting for the next one
    kReceiving,  // waiting for the rest of a request (or the HTTP/2 preface)
    kBusy,       // a request is handled or its reply written
};

class ConnectionRegistry {
public:
    explicit ConnectionRegistry(std::size_t max_connections);

    // Registers a new connection (receiving), first closing as many others as needed to stay
    // within the limit; returns the id the connection reports under (ids grow with age).
    std::uint64_t add(const std::shared_ptr<boost::asio::ip::tcp::socket>& socket);
    // Records what the connection does now.
    void set_activity(std::uint64_t id, ConnectionActivity activity);
    void remove(std::uint64_t id);
    // Closes every connection (on its own executor) and forgets them.
    void close_all();

private:
    struct Entry {
        std::weak_ptr<boost::asio::ip::tcp::socket> socket;
        ConnectionActivity activity = ConnectionActivity::kReceiving;
    };

    std::size_t max_connections_;
    std::mutex mutex_;
    std::uint64_t last_id_ = 0;
    std::unordered_map<std::uint64_t, Entry> entries_;
};

// A connection's place in the registry, left when the connection ends.
class ConnectionSlot {
public:
    ConnectionSlot(std::shared_ptr<ConnectionRegistry> registry, std::uint64_t id);
    ~ConnectionSlot();
    ConnectionSlot(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(const ConnectionSlot&) = delete;

    void set(ConnectionActivity activity);

private:
    std::shared_ptr<ConnectionRegistry> registry_;
    std::uint64_t id_;
    ConnectionActivity activity_ = ConnectionActivity::kReceiving;
};

}  // namespace qm::http
