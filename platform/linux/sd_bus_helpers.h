#pragma once
// Owning handles for sd-bus objects, the error a failed call leaves, and a client connection
// to a bus at a given address.

#include <systemd/sd-bus.h>

#include <memory>
#include <string>

#include "core/util/expected.h"

namespace qm::platform {

struct BusCloser {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageReleaser {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
struct SlotReleaser {
    void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};
using BusHandle = std::unique_ptr<sd_bus, BusCloser>;
using MessageHandle = std::unique_ptr<sd_bus_message, MessageReleaser>;
using SlotHandle = std::unique_ptr<sd_bus_slot, SlotReleaser>;

// The error of one call, freed when dropped.
class BusError {
public:
    BusError() = default;
    BusError(const BusError&) = delete;
    BusError& operator=(const BusError&) = delete;
    ~BusError() { sd_bus_error_free(&error_); }
    sd_bus_error* get() { return &error_; }
    // The D-Bus error's name and message when the peer sent one, else the text of `result`
    // (a negative errno).
    std::string text(int result) const;

private:
    sd_bus_error error_ = SD_BUS_ERROR_NULL;
};

// A started client connection to the session bus at `address`, or why there is none.
Expected<BusHandle, std::string> connect_bus(const std::string& address);

}  // namespace qm::platform
