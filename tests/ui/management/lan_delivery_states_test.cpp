// Delivery states on the LAN page in the management window: a message's progress and states
// follow the host's "lan.share.changed" events, and the rows' Retry, Cancel and Open buttons run
// their host methods through the page's worker (nothing while another action runs). The host's
// LAN methods are scripted; the page, its worker and the window run for real.

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/ui/management/lan_page_window_fixture.h"
#include "tests/ui/management/scripted_lan_page_host.h"
#include "ui/management/lan/lan_page_state.h"

namespace qm {
namespace {

// The script and call log shared by the test and the page's worker, all guarded by the mutex. An
// empty held_method means that no call is held back. The map's transparent comparison lets a
// string_view be looked up without building a string.
struct DeliveryHost {
    std::mutex mutex;
    std::map<std::string, Json, std::less<>> replies;
    std::vector<std::pair<std::string, Json>> calls;
    std::string held_method;
    std::shared_future<void> held;
};

// The scripted host is given a plain function, which can carry no state, so the script lives in
// one static object. It outlasts each test, and the fixture's constructor has to reset it.
DeliveryHost& delivery_host() {
    static DeliveryHost host;
    return host;
}

// Stands in for each host method: logs the call, picks the scripted reply and, for the held
// method, blocks until the test releases it. A method without a script answers with a default
// Json.
Expected<Json, std::string> delivery_host_call(std::string_view method, const Json& params) {
    std::shared_future<void> wait;
    Json reply;
    {
        std::lock_guard lock(delivery_host().mutex);
        // Logged before any waiting, so a test can see that a held call has arrived while it is
        // still blocked.
        delivery_host().calls.emplace_back(std::string(method), params);
        if (delivery_host().held_method == method)
            wait = delivery_host().held;
        if (auto found = delivery_host().replies.find(method);
            found != delivery_host().replies.end())
            reply = found->second;
    }
    // The wait is done after the lock is gone. release() and calls_of() need the same mutex, so
    // waiting under it would block the very call that ends the wait. A default shared_future is
    // not valid, and calls that are not held pass straight through.
    if (wait.valid())
        wait.wait();
    return reply;
}

// One outgoing message to two targets of 3 bytes each, 6 in total. The parameters drive the
// message and its first delivery, "Desk"; "Laptop" stays at "sending" with 0 bytes unless the
// caller edits it. The fixed id "m1" lets a later event replace the loaded message.
Json progress_message(std::string status, std::uint64_t first_sent, std::string first_status) {
    return Json{{"id", "m1"},
                {"conversationId", "all"},
                {"direction", "outgoing"},
                {"status", std::move(status)},
                {"text", "report"},
                {"attachments", Json::array({Json{{"id", "a1"},
                                                  {"name", "report.pdf"},
                                                  {"mimeType", "application/pdf"},
                                                  {"sizeBytes", 6}}})},
                {"deliveries", Json::array({Json{{"status", std::move(first_status)},
                                                 {"targetAlias", "Desk"},
                                                 {"totalBytes", 3},
                                                 {"transferredBytes", first_sent}},
                                            Json{{"status", "sending"},
                                                 {"targetAlias", "Laptop"},
                                                 {"totalBytes", 3},
                                                 {"transferredBytes", 0}}})}};
}

class LanDeliveryStatesTest : public management_test::LanPageWindowFixture {
protected:
    LanDeliveryStatesTest() : LanPageWindowFixture("management-window") {
        std::lock_guard lock(delivery_host().mutex);
        // Whatever an earlier test scripted, logged or held is cleared first, and the replies are
        // in place before open_lan() starts the window and its first loads.
        delivery_host().replies.clear();
        delivery_host().calls.clear();
        delivery_host().held_method.clear();
        delivery_host().replies["status"] = Json{{"enabled", true}, {"running", true}};
        delivery_host().replies["peers"] = Json::array();
        delivery_host().replies["conversations"] =
            Json::array({Json{{"id", "all"}, {"kind", "group"}, {"unreadCount", 0}}});
        delivery_host().replies["messages"] =
            Json::array({progress_message("sending", 1, "sending")});
        lan_host_ = lan_test::scripted_lan_page_host(&delivery_host_call);
    }
    // A test stopped by a failed ASSERT may still hold a call. Releasing it here, before the base
    // fixture is torn down, lets the worker return and clears the held name from the shared host.
    ~LanDeliveryStatesTest() override { release(); }

    // Returns once the first loads are applied and the scripted message is in the list. Its
    // ASSERTs leave only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void open_lan() {
        start();
        ASSERT_NO_FATAL_FAILURE(open("/main/lan"));
        ASSERT_TRUE(page().lan.has_value());
        ASSERT_TRUE(wait_until([&] { return settled() && !lan().messages.empty(); }));
    }
    // Hands the event to the page directly inside an update, so the tests can check the rows right
    // afterwards without waiting.
    void share_changed(const Json& message) {
        with_page([&](ManagementPage& p, uikit::Context<ManagementPage>& cx) {
            follow_lan_host_events(p, {{"lan.share.changed", Json{{"message", message}}}}, cx);
        });
    }
    // Returns copies of the parameters in call order, made under the lock, so the result stays
    // valid while the worker logs further calls.
    std::vector<Json> calls_of(std::string_view method) {
        std::lock_guard lock(delivery_host().mutex);
        std::vector<Json> params;
        for (const auto& [name, given] : delivery_host().calls) {
            if (name == method)
                params.push_back(given);
        }
        return params;
    }
    // Call this before the click that triggers the method, or the call may slip through. A promise
    // can be fulfilled only once, so every hold gets a new one; the shared future can be waited on
    // by more than one call.
    void hold(const std::string& method) {
        std::lock_guard lock(delivery_host().mutex);
        gate_ = std::promise<void>();
        delivery_host().held_method = method;
        delivery_host().held = gate_.get_future().share();
    }
    void release() {
        std::lock_guard lock(delivery_host().mutex);
        // The held name doubles as the mark that the gate is still closed. A second release, such
        // as the destructor's after the test's own, then does nothing, where a second set_value()
        // would throw.
        if (!delivery_host().held_method.empty()) {
            delivery_host().held_method.clear();
            gate_.set_value();
        }
    }

    std::promise<void> gate_;
};

TEST_F(LanDeliveryStatesTest, ProgressAndStatesFollowTheShareEvents) {
    ASSERT_NO_FATAL_FAILURE(open_lan());
    // The share is summed over both deliveries: (1 + 0) / (3 + 3) is 16.7 percent, shown rounded.
    // The count beside it is of finished deliveries, so bytes under way leave it at 0/2.
    EXPECT_TRUE(shows_text("17%"));  // 1 of 6 bytes
    EXPECT_TRUE(shows_text("Sending 0/2"));
    EXPECT_TRUE(element("lan-cancel:m1").has_value());

    // The first target now has all its 3 bytes, 3 of 6 in total, and is the one delivered out of
    // two.
    share_changed(progress_message("sending", 3, "delivered"));
    EXPECT_TRUE(shows_text("50%"));
    EXPECT_TRUE(shows_text("Sending 1/2"));

    Json partial = progress_message("partial", 3, "delivered");
    // Index 1 is "Laptop", which the helper leaves as sending; its failure and error text are what
    // the row's error element needs.
    partial["deliveries"][1]["status"] = "failed";
    partial["deliveries"][1]["lastError"] = "Laptop went away";
    share_changed(partial);
    EXPECT_FALSE(shows_text("50%"));  // the bar shows only while sending
    EXPECT_TRUE(shows_text("Partially delivered 1/2"));
    EXPECT_FALSE(element("lan-cancel:m1").has_value());
    EXPECT_TRUE(element("lan-retry:m1").has_value());
    EXPECT_TRUE(element("lan-delivery-error:m1").has_value());
    save_picture("lan-partial-delivery");
}

TEST_F(LanDeliveryStatesTest, RowButtonsRunTheirMethodsAndNothingWhileAnActionRuns) {
    // Set before the page opens, so the first load already brings a failed message, whose row
    // offers Retry.
    delivery_host().replies["messages"] = Json::array({progress_message("failed", 0, "failed")});
    ASSERT_NO_FATAL_FAILURE(open_lan());
    // The hold is set before the click so that the open action is certain to be still running when
    // Retry is pressed.
    hold("open_attachment");
    click("lan-open:a1");
    ASSERT_TRUE(wait_until([&] { return calls_of("open_attachment").size() == 1; }));
    EXPECT_TRUE(lan().busy);
    // While the open runs, Retry is drawn faded and its click starts nothing.
    click("lan-retry:m1");
    release();
    // Retry is checked only after the page has settled, so a click that had merely been queued
    // behind the open action would be caught too.
    ASSERT_TRUE(wait_until([&] { return settled(); }));
    EXPECT_TRUE(calls_of("retry_message").empty());
    EXPECT_EQ(calls_of("open_attachment")[0], (Json{{"attachmentId", "a1"}}));

    // The same click now works, which shows that the earlier one was ignored because of the
    // running action and not because the button was missing.
    click("lan-retry:m1");
    ASSERT_TRUE(wait_until([&] { return calls_of("retry_message").size() == 1; }));
    EXPECT_EQ(calls_of("retry_message")[0], (Json{{"messageId", "m1"}}));
    ASSERT_TRUE(wait_until([&] { return settled(); }));
}

}  // namespace
}  // namespace qm
