#pragma once
// The X connection the desktop tests open on the test's display.

#include <gtest/gtest.h>

#include <memory>

#include "platform/x11/x11_connection.h"

namespace qm::test {

// A new connection to the display, or null (and a failed expectation) when none opens.
inline std::shared_ptr<platform::x11::X11Connection> connect() {
    auto connection = platform::x11::X11Connection::open();
    EXPECT_TRUE(connection.has_value()) << connection.error();
    return connection.value_or(nullptr);
}

}  // namespace qm::test
