#include "http/server/connection_registry.h"

#include <boost/asio/post.hpp>

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

#include "http/server/connection_common.h"

namespace qm::http {

namespace {

using tcp = boost::asio::ip::tcp;

// Closing is posted to the connection's own executor (its strand); its pending operations end
// with an error there and the connection winds down by itself.
void close_on_its_executor(const std::shared_ptr<tcp::socket>& socket) {
    boost::asio::post(socket->get_executor(), [socket] { close_connection(*socket); });
}

}  // namespace

ConnectionRegistry::ConnectionRegistry(std::size_t max_connections)
    : max_connections_(std::max<std::size_t>(1, max_connections)) {}

// The victims are chosen by (activity, age): idle connections lose nothing but a later
// reconnect, a connection still sending its request loses that request, a busy one its reply.
// Within a class the oldest goes first. The new connection is never chosen.
std::uint64_t ConnectionRegistry::add(const std::shared_ptr<tcp::socket>& socket) {
    std::vector<std::shared_ptr<tcp::socket>> victims;
    std::uint64_t id = 0;
    {
        const std::lock_guard lock(mutex_);
        std::erase_if(entries_, [](const auto& entry) { return entry.second.socket.expired(); });
        while (entries_.size() + 1 > max_connections_ && !entries_.empty()) {
            const auto victim = std::ranges::min_element(entries_, {}, [](const auto& entry) {
                return std::tuple(entry.second.activity, entry.first);
            });
            if (auto victim_socket = victim->second.socket.lock()) {
                victims.push_back(std::move(victim_socket));
            }
            entries_.erase(victim);
        }
        id = ++last_id_;
        entries_.emplace(id, Entry{socket, ConnectionActivity::kReceiving});
    }
    for (const auto& victim : victims) {
        close_on_its_executor(victim);
    }
    return id;
}

void ConnectionRegistry::set_activity(std::uint64_t id, ConnectionActivity activity) {
    std::vector<std::shared_ptr<tcp::socket>> closing;
    {
        const std::lock_guard lock(mutex_);
        const auto found = entries_.find(id);
        if (found != entries_.end()) {
            found->second.activity = activity;
            close_if_drained(found->second, closing);
        }
    }
    for (const auto& socket : closing) {
        close_on_its_executor(socket);
    }
}

void ConnectionRegistry::set_streaming(std::uint64_t id, bool streaming) {
    std::vector<std::shared_ptr<tcp::socket>> closing;
    {
        const std::lock_guard lock(mutex_);
        const auto found = entries_.find(id);
        if (found != entries_.end()) {
            found->second.streaming = streaming;
            close_if_drained(found->second, closing);
        }
    }
    for (const auto& socket : closing) {
        close_on_its_executor(socket);
    }
}

void ConnectionRegistry::remove(std::uint64_t id) {
    std::function<void()> drained;
    {
        const std::lock_guard lock(mutex_);
        entries_.erase(id);
        drained = take_drained_if_empty();
    }
    if (drained) {
        drained();
    }
}

void ConnectionRegistry::drain(std::function<void()> drained) {
    std::vector<std::shared_ptr<tcp::socket>> closing;
    {
        const std::lock_guard lock(mutex_);
        draining_ = true;
        drained_ = std::move(drained);
        std::erase_if(entries_, [](const auto& entry) { return entry.second.socket.expired(); });
        for (const auto& [id, entry] : entries_) {
            close_if_drained(entry, closing);
        }
        drained = take_drained_if_empty();
    }
    for (const auto& socket : closing) {
        close_on_its_executor(socket);
    }
    if (drained) {
        drained();
    }
}

bool ConnectionRegistry::draining() const {
    const std::lock_guard lock(mutex_);
    return draining_;
}

void ConnectionRegistry::close_if_drained(
    const Entry& entry, std::vector<std::shared_ptr<tcp::socket>>& closing) const {
    if (!draining_ || !entry.finished()) {
        return;
    }
    if (auto socket = entry.socket.lock()) {
        closing.push_back(std::move(socket));
    }
}

std::function<void()> ConnectionRegistry::take_drained_if_empty() {
    if (!draining_ || !entries_.empty()) {
        return nullptr;
    }
    return std::exchange(drained_, nullptr);
}

void ConnectionRegistry::close_all() {
    std::unordered_map<std::uint64_t, Entry> entries;
    {
        const std::lock_guard lock(mutex_);
        entries.swap(entries_);
        drained_ = nullptr;
    }
    for (const auto& [id, entry] : entries) {
        if (auto socket = entry.socket.lock()) {
            close_on_its_executor(socket);
        }
    }
}

ConnectionSlot::ConnectionSlot(std::shared_ptr<ConnectionRegistry> registry, std::uint64_t id)
    : registry_(std::move(registry)), id_(id) {}

ConnectionSlot::~ConnectionSlot() {
    registry_->remove(id_);
}

void ConnectionSlot::set(ConnectionActivity activity) {
    if (activity != activity_) {
        activity_ = activity;
        registry_->set_activity(id_, activity);
    }
}

void ConnectionSlot::set_streaming(bool streaming) {
    if (streaming != streaming_) {
        streaming_ = streaming;
        registry_->set_streaming(id_, streaming);
    }
}

}  // namespace qm::http
