#pragma once
// The server's open connections, with what each is doing, so that the end of serving closes
// them and a connection past the limit makes room by closing the least useful ones. When serving
// ends the registry drains: a connection with nothing to answer (idle, or sending an endless
// stream) is closed at once and every other when it comes to that point, so that each request
// under way still gets its reply.

#include <boost/asio/ip/tcp.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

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
    // Records what the connection does now; while draining, a connection that becomes idle is
    // closed.
    void set_activity(std::uint64_t id, ConnectionActivity activity);
    // Records whether all the connection still sends is a streamed reply (an event stream,
    // which ends only with its client); while draining, such a connection is closed.
    void set_streaming(std::uint64_t id, bool streaming);
    void remove(std::uint64_t id);
    // Starts the drain: closes the connections that are idle or streaming, and calls
    // `drained` (on whichever thread the last connection ends) once none is left, at once when
    // none is.
    void drain(std::function<void()> drained);
    // Whether the drain has begun: a connection answers its request and then closes.
    bool draining() const;
    // Closes every connection (on its own executor) and forgets them.
    void close_all();

private:
    struct Entry {
        std::weak_ptr<boost::asio::ip::tcp::socket> socket;
        ConnectionActivity activity = ConnectionActivity::kReceiving;
        bool streaming = false;
        // Nothing left to answer: the drain closes it.
        bool finished() const { return activity == ConnectionActivity::kIdle || streaming; }
    };

    // While draining, closes the entry's connection when it has finished; under the lock.
    void close_if_drained(
        const Entry& entry,
        std::vector<std::shared_ptr<boost::asio::ip::tcp::socket>>& closing) const;
    // Hands out `drained_` once the drain has begun and no connection is left; under the lock.
    std::function<void()> take_drained_if_empty();

    std::size_t max_connections_;
    mutable std::mutex mutex_;
    std::uint64_t last_id_ = 0;
    std::unordered_map<std::uint64_t, Entry> entries_;
    bool draining_ = false;
    std::function<void()> drained_;
};

// A connection's place in the registry, left when the connection ends.
class ConnectionSlot {
public:
    ConnectionSlot(std::shared_ptr<ConnectionRegistry> registry, std::uint64_t id);
    ~ConnectionSlot();
    ConnectionSlot(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(const ConnectionSlot&) = delete;

    void set(ConnectionActivity activity);
    void set_streaming(bool streaming);
    bool draining() const { return registry_->draining(); }

private:
    std::shared_ptr<ConnectionRegistry> registry_;
    std::uint64_t id_;
    ConnectionActivity activity_ = ConnectionActivity::kReceiving;
    bool streaming_ = false;
};

}  // namespace qm::http
