/*
 * Turns sd-bus failures into text and opens client connections; results below zero are negative
 * errno values, so they are negated before they become text.
 */
#include "platform/linux/sd_bus_helpers.h"

#include "core/util/atomic_file.h"

namespace qm::platform {

std::string BusError::text(int result) const {
    if (sd_bus_error_is_set(&error_) != 0) {
        return std::string(error_.name) + ": " + (error_.message ? error_.message : "");
    }
    return os_error_text(-result);
}

Expected<BusHandle, std::string> connect_bus(const std::string& address) {
    sd_bus* raw = nullptr;
    if (const int r = sd_bus_new(&raw); r < 0) {
        return std::unexpected("cannot create a bus connection: " + os_error_text(-r));
    }
    BusHandle bus(raw);
    int r = sd_bus_set_address(bus.get(), address.c_str());
    // A bus client says Hello to the daemon when it starts, so this must be set before
    // sd_bus_start.
    r = r < 0 ? r : sd_bus_set_bus_client(bus.get(), 1);
    r = r < 0 ? r : sd_bus_start(bus.get());
    if (r < 0) {
        return std::unexpected("cannot connect to the session bus " + address + ": " +
                               os_error_text(-r));
    }
    return bus;
}

}  // namespace qm::platform
