/*
 * Calls the ping and web session operations directly on a blank host, with no router in between,
 * and checks their exact replies. The ping tests build a host for a given port and read that port
 * back from the reply. The session tests share a fixture whose host keeps the open sessions: they
 * open some, ask for a deletion with a params value, then compare the reply and, where sessions
 * are open, the number left, which shows that a refused request closed nothing.
 */
#include "bridge/host_ping.h"

#include <gtest/gtest.h>

#include <string>

#include "core/host/host_handle.h"
#include "core/host/process_mode.h"
#include "tests/support/blank_host.h"
#include "tests/support/host_state_access.h"

namespace qm {
namespace {

HostCore host_on_port(std::uint16_t port) {
    return test::blank_host_core(port);
}

TEST(HostPing, NamesTheBridgeAndItsRpcEndpointInKeyOrder) {
    // Comparing the dumped text checks the order of the keys as well as their values. The keys are
    // not alphabetical, so the reply must keep the order in which they were added.
    EXPECT_EQ(
        ping_host(host_on_port(28965)).dump(),
        R"({"bridge":true,"backend":"native","apiPort":28965,)"
        R"("rpcUrl":"http://127.0.0.1:28965/api/rpc","service":"galvorine-stowlark-native"})");
}

TEST(HostPing, ReadsThePortOfTheHostItIsGiven) {
    // 0 and 65535 are the ends of the 16-bit range. A port read through a signed 16-bit type would
    // turn 65535 into -1 and fail here.
    for (const std::uint16_t port : {std::uint16_t{0}, std::uint16_t{80}, std::uint16_t{65535}}) {
        const Json reply = ping_host(host_on_port(port));
        EXPECT_EQ(reply.at("apiPort"), port);
        EXPECT_EQ(reply.at("rpcUrl"), "http://127.0.0.1:" + std::to_string(port) + "/api/rpc");
    }
}

class WebSessionDelete : public ::testing::Test {
protected:
    std::string open_session() {
        return create_web_session(host_).at("sessionId").get<std::string>();
    }
    std::size_t open_count() { return test::web_session_count(host_); }

    // No session test reads the port, so any value would do.
    HostCore host_ = host_on_port(0);
};

TEST_F(WebSessionDelete, ClosesAnOpenSessionOnceThenReportsItUnknown) {
    const std::string id = open_session();
    // The second session shows that a deletion takes just the named one: the count goes from 2 to
    // 1, not to 0.
    const std::string other = open_session();

    const auto first = delete_web_session_request(host_, Json{{"sessionId", id}});
    ASSERT_TRUE(first.has_value()) << first.error().message;
    EXPECT_EQ(first->dump(), R"({"ok":true})");
    EXPECT_EQ(open_count(), 1u);  // the other session stays open

    const auto second = delete_web_session_request(host_, Json{{"sessionId", id}});
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error(), OperationError::not_found("Unknown session."));

    EXPECT_TRUE(delete_web_session_request(host_, Json{{"sessionId", other}}).has_value());
    EXPECT_EQ(open_count(), 0u);
}

TEST_F(WebSessionDelete, MatchesTheIdExactly) {
    const std::string id = open_session();
    std::string upper = id;
    for (char& c : upper) {
        // toupper is undefined for a negative argument other than EOF, and char may be signed,
        // hence the cast to unsigned char first.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    for (const std::string& near : {" " + id, id + " ", upper, id.substr(1)}) {
        const auto reply = delete_web_session_request(host_, Json{{"sessionId", near}});
        ASSERT_FALSE(reply.has_value()) << near;
        EXPECT_EQ(reply.error(), OperationError::not_found("Unknown session.")) << near;
    }
    EXPECT_EQ(open_count(), 1u);
}

TEST_F(WebSessionDelete, RequiresANonEmptySessionIdString) {
    // A real session is open so that a params shape accepted by mistake would have something to
    // close. Several cases carry its true id in the wrong place or under the wrong key.
    const std::string id = open_session();
    const Json cases[] = {
        Json(),                        // no params
        Json::array({id}),             // not an object
        Json(id),                      // the id alone
        Json::object(),                // no member
        Json{{"sessionId", 5}},        // a number
        Json{{"sessionId", ""}},       // empty
        Json{{"sessionId", nullptr}},  // null
        Json{{"webSessionId", id}},    // another key is not read
        Json{{"SessionId", id}},       // nor another spelling
    };
    for (const Json& params : cases) {
        const auto reply = delete_web_session_request(host_, params);
        ASSERT_FALSE(reply.has_value()) << params.dump();
        EXPECT_EQ(reply.error(), OperationError::invalid_params("sessionId is required."))
            << params.dump();
    }
    EXPECT_EQ(open_count(), 1u);
}

TEST_F(WebSessionDelete, ABlankSessionIdIsLookedUpAsGiven) {
    // One space is not empty, so it passes the required check and fails at the lookup. The error
    // is therefore not_found, where "" gives invalid_params.
    const auto reply = delete_web_session_request(host_, Json{{"sessionId", " "}});
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), OperationError::not_found("Unknown session."));
}

}  // namespace
}  // namespace qm
