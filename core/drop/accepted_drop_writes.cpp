#include "core/drop/accepted_drop_writes.h"

#include <algorithm>
#include <utility>

namespace qm {

namespace detail {

struct AcceptedWriteRegistryState {
    mutable std::mutex mutex;
    bool exit_pending = false;
    std::vector<std::shared_ptr<AcceptedDropWrite>> writes;  // in the order begun
};

}  // namespace detail

namespace {

void erase_write(detail::AcceptedWriteRegistryState& state, const AcceptedDropWrite* write) {
    std::lock_guard lock(state.mutex);
    std::erase_if(state.writes, [&](const std::shared_ptr<AcceptedDropWrite>& listed) {
        return listed.get() == write;
    });
}

}  // namespace

// ----- AcceptedDropWrite

AcceptedWriteOutcome AcceptedDropWrite::outcome() const {
    std::lock_guard lock(mutex_);
    return outcome_;
}

bool AcceptedDropWrite::settle(const Expected<void, std::string>& outcome) {
    std::lock_guard lock(mutex_);
    if (outcome_.state != AcceptedWriteOutcome::State::Pending)
        return false;
    if (outcome) {
        outcome_ = {AcceptedWriteOutcome::State::Succeeded, {}};
    } else {
        outcome_ = {AcceptedWriteOutcome::State::Failed, outcome.error()};
    }
    return true;
}

// ----- AcceptedWriteTicket

AcceptedWriteTicket::AcceptedWriteTicket(
    std::shared_ptr<AcceptedDropWrite> write,
    std::shared_ptr<detail::AcceptedWriteRegistryState> registry)
    : write_(std::move(write)), registry_(std::move(registry)) {}

AcceptedWriteTicket& AcceptedWriteTicket::operator=(AcceptedWriteTicket&& other) noexcept {
    if (this != &other) {
        release();
        write_ = std::move(other.write_);
        registry_ = std::move(other.registry_);
    }
    return *this;
}

AcceptedWriteTicket::~AcceptedWriteTicket() {
    release();
}

void AcceptedWriteTicket::release() {
    if (write_)
        (void)write_->settle(std::unexpected(std::string(kDropWriteInterruptedText)));
    write_.reset();
    registry_.reset();
}

// ----- AcceptedWriteRegistry

AcceptedWriteRegistry::AcceptedWriteRegistry()
    : state_(std::make_shared<detail::AcceptedWriteRegistryState>()) {}

Expected<AcceptedWriteTicket, std::string> AcceptedWriteRegistry::begin() {
    auto write = std::make_shared<AcceptedDropWrite>();
    {
        std::lock_guard lock(state_->mutex);
        if (state_->exit_pending)
            return std::unexpected(std::string(kDropWritesExitPendingText));
        state_->writes.push_back(write);
    }
    return AcceptedWriteTicket(std::move(write), state_);
}

void AcceptedWriteRegistry::set_exit_pending(bool pending) {
    std::lock_guard lock(state_->mutex);
    state_->exit_pending = pending;
}

bool AcceptedWriteRegistry::exit_pending() const {
    std::lock_guard lock(state_->mutex);
    return state_->exit_pending;
}

std::vector<std::shared_ptr<AcceptedDropWrite>> AcceptedWriteRegistry::writes() const {
    std::lock_guard lock(state_->mutex);
    return state_->writes;
}

void AcceptedWriteRegistry::remove(std::span<const std::shared_ptr<AcceptedDropWrite>> writes) {
    std::lock_guard lock(state_->mutex);
    std::erase_if(state_->writes, [&](const std::shared_ptr<AcceptedDropWrite>& listed) {
        return std::find(writes.begin(), writes.end(), listed) != writes.end();
    });
}

AcceptedWriteRegistry& accepted_drop_writes() {
    // Process-wide by nature: a drop accepted in any window holds the exit of the whole program.
    static AcceptedWriteRegistry registry;
    return registry;
}

// ----- The operations

Expected<AcceptedWriteTicket, std::string> begin_accepted_drop_write() {
    return accepted_drop_writes().begin();
}

void finish_accepted_drop_write(AcceptedWriteTicket ticket,
                                const Expected<void, std::string>& outcome) {
    if (!ticket.write_)
        return;
    // The write's lock is let go before the registry's is taken.
    (void)ticket.write_->settle(outcome);
    if (outcome && ticket.registry_)
        erase_write(*ticket.registry_, ticket.write_.get());
    ticket.release();
}

void release_accepted_drop_write(AcceptedWriteTicket ticket) {
    ticket.release();
}

void set_drop_writes_exit_pending(bool pending) {
    accepted_drop_writes().set_exit_pending(pending);
}

std::optional<std::string> join_failed_drop_writes(
    std::span<const std::shared_ptr<AcceptedDropWrite>> writes) {
    std::optional<std::string> joined;
    for (const std::shared_ptr<AcceptedDropWrite>& write : writes) {
        const AcceptedWriteOutcome outcome = write->outcome();
        if (outcome.state != AcceptedWriteOutcome::State::Failed)
            continue;
        if (joined) {
            *joined += '\n';
            *joined += outcome.error;
        } else {
            joined = outcome.error;
        }
    }
    return joined;
}

}  // namespace qm
