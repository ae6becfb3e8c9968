// The Wayland notice: given in a Wayland session only, and saying what is lost there.
#include "platform/linux/session_notice.h"

#include <gtest/gtest.h>

#include <vector>

namespace qm::platform {
namespace {

TEST(SessionNotice, OnlyAWaylandSessionGetsIt) {
    struct Case {
        std::optional<std::string_view> session_type;
        bool notice;
    };
    const std::vector<Case> cases = {
        {"wayland", true}, {"Wayland", true}, {"x11", false},
        {"tty", false},    {"", false},       {std::nullopt, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wayland_session_notice(c.session_type).has_value(), c.notice)
            << c.session_type.value_or("(unset)");
    }
    const std::string notice = *wayland_session_notice("wayland");
    for (const char* says : {"XWayland", "hotkeys", "simulated input", "clipboard"}) {
        EXPECT_NE(notice.find(says), std::string::npos) << says;
    }
}

}  // namespace
}  // namespace qm::platform
