// The LAN page in the management window: its loads, actions and their replies, read marks and
// stale results, against host methods the test scripts (the worker and the page run for real).

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/host/host_core.h"
#include "core/surface/surface_requests.h"
#include "tests/ui/management/lan_page_window_fixture.h"
#include "tests/ui/management/scripted_lan_page_host.h"
#include "ui/management/lan/lan_page_state.h"
#include "ui/management/lan/lan_settings_values.h"
#include "ui/widgets/multiline_input.h"

namespace qm {
namespace {

using namespace lan_actions;

// The scripted host methods: a reply per method (null when none is set), the calls made, and a
// method whose calls wait until the test lets them go.
struct ScriptedLan {
    // Guards the fields below, which the worker's calls read and append to while the test body
    // sets replies and reads the log.
    std::mutex mutex;
    // A key is a method name, or "lan.messages.list:" plus a conversation id to override
    // "messages" for that one conversation. std::less<> lets find take the string_view method as
    // it is.
    std::map<std::string, Expected<Json, std::string>, std::less<>> replies;
    std::vector<std::pair<std::string, Json>> calls;
    // Empty means nothing is held. One method at a time can be held, and release_held reads this
    // to know whether the gate is still to be opened.
    std::string held_method;
    // Shared, so that several calls of the held method can wait on the one gate. A default one is
    // not valid(), which scripted_call takes as no wait.
    std::shared_future<void> held;
};

// scripted_call is a free function with no fixture to reach, so the script sits in one static for
// the whole process. It outlives each test, which is why the LanPageTest constructor resets it.
ScriptedLan& scripted() {
    static ScriptedLan lan;
    return lan;
}

// Picks and copies the reply under the lock and only then waits. A held call thus returns the
// reply that was set when it arrived, even if the test calls set_reply before letting it go.
Expected<Json, std::string> scripted_call(std::string_view method, const Json& params) {
    std::shared_future<void> wait;
    // A method with no reply set succeeds with null; it does not fail.
    Expected<Json, std::string> reply = Json();
    {
        std::lock_guard lock(scripted().mutex);
        // Logged before any wait, so a test can see through calls_of that a held call has reached
        // the host.
        scripted().calls.emplace_back(std::string(method), params);
        // The copy of the future, taken under the lock, keeps this call at the gate it met,
        // whatever hold or release_held does to the fields afterwards.
        if (scripted().held_method == method)
            wait = scripted().held;
        if (auto found = scripted().replies.find(method); found != scripted().replies.end())
            reply = found->second;
        // A conversation's own messages, when the test gave them.
        if (method == "messages" && params.contains("conversationId")) {
            // For conversationId "dm:p1" the key is "lan.messages.list:dm:p1". With no such entry
            // the plain "messages" reply found above stands.
            const std::string own =
                "lan.messages.list:" + params["conversationId"].get<std::string>();
            if (auto found = scripted().replies.find(own); found != scripted().replies.end())
                reply = found->second;
        }
        // Like the host, a confirmed read mark marks the incoming messages read.
        if (method == "mark_conversation_read" && reply) {
            // This changes the stored script, not the reply being returned, so that later loads
            // agree with the confirmed mark and do not bring the unread state back. Both entries
            // must hold arrays here, as they are dereferenced as values. A refused mark is a false
            // `reply` and changes nothing.
            for (Json& message : *scripted().replies["messages"]) {
                if (message["direction"] == "incoming")
                    message["isRead"] = true;
            }
            // Zeroes the count of all scripted conversations, whichever id the call named.
            for (Json& conversation : *scripted().replies["conversations"])
                conversation["unreadCount"] = 0;
        }
    }
    // Must come after the lock's scope: release_held takes the same mutex to open the gate, so
    // waiting with it held would deadlock.
    if (wait.valid())
        wait.wait();
    return reply;
}

// Runs the real page over a host answered by scripted_call. The constructor sets a plain script, a
// test changes it with set_reply, and open_lan then opens the page. Replies meant for the page's
// first loads have to be set before open_lan.
class LanPageTest : public management_test::LanPageWindowFixture {
protected:
    LanPageTest() : LanPageWindowFixture("management-window") {
        std::lock_guard lock(scripted().mutex);
        scripted().replies.clear();
        scripted().calls.clear();
        scripted().held_method.clear();
        scripted().held = {};
        // The port differs from 29766, the default used for a status without one, so a test can
        // tell a loaded port from a filled-in default.
        scripted().replies["status"] = Json{{"enabled", true},
                                            {"deviceAlias", "Desk"},
                                            {"port", 29800},
                                            {"pairingCode", Json::object()}};
        scripted().replies["peers"] = Json::array();
        // One group conversation with nothing unread. Its id "all" is the one most sends below
        // name.
        scripted().replies["conversations"] =
            Json::array({Json{{"id", "all"}, {"kind", "group"}, {"unreadCount", 0}}});
        scripted().replies["messages"] = Json::array();
        lan_host_ = lan_test::scripted_lan_page_host(&scripted_call);
    }
    // Opens the gate for a test that left early on a failed ASSERT with a method still held. This
    // runs before the base fixture's destructor, so no worker call is waiting at the gate during
    // that teardown.
    ~LanPageTest() override { release_held(); }

    void set_reply(const std::string& method, Expected<Json, std::string> reply) {
        std::lock_guard lock(scripted().mutex);
        // The reply serves all later calls of the method until it is replaced; it is not used up
        // by one call.
        scripted().replies.insert_or_assign(method, std::move(reply));
    }
    // Calls of `method` wait until release_held.
    void hold(const std::string& method) {
        std::lock_guard lock(scripted().mutex);
        // A promise can be set only once, so each hold needs a new one.
        gate_ = std::promise<void>();
        scripted().held_method = method;
        scripted().held = gate_.get_future().share();
    }
    void release_held() {
        std::lock_guard lock(scripted().mutex);
        // Makes a second release harmless: set_value on an already set promise would throw, and
        // the destructor calls this again after tests that released by themselves.
        if (!scripted().held_method.empty()) {
            scripted().held_method.clear();
            gate_.set_value();
        }
    }
    // The parameters of each logged call in call order, held calls included. It returns a copy, so
    // the caller can index it without the lock.
    std::vector<Json> calls_of(std::string_view method) {
        std::lock_guard lock(scripted().mutex);
        std::vector<Json> params;
        for (const auto& [name, given] : scripted().calls) {
            if (name == method)
                params.push_back(given);
        }
        return params;
    }

    // Calls start() each time, so a second open_lan in one test gives a new window and page over
    // the same host. An ASSERT in here only returns from this function, which is why callers wrap
    // it in ASSERT_NO_FATAL_FAILURE.
    void open_lan() {
        start();
        ASSERT_NO_FATAL_FAILURE(open("/main/lan"));
        ASSERT_TRUE(page().lan.has_value());
        ASSERT_TRUE(wait_until([&] { return settled(); }));
    }
    // Runs fn(page, cx) inside an update of the page and draws the window; unlike the fixture's,
    // it asks for no redraw itself (what the page does must).
    template <class F>
    void with_lan(F&& fn) {
        // Needs the LAN page to exist already, as `lan` is an optional that open_lan checks.
        app().update(*page().lan, std::forward<F>(fn));
        draw();
    }
    // A new action leaves `request_id` at 0; a retry passes true and the id of the failed request.
    void run(LanAction action, bool retry = false, std::uint64_t request_id = 0) {
        with_lan([&](LanManagementPage& p, uikit::Context<LanManagementPage>& cx) {
            run_action(p, std::move(action), retry, request_id, cx);
        });
    }
    // Goes through the management page, which owns the route. The LAN page object stays while
    // another route shows and only turns inactive, so lan() can still be read then.
    void switch_to(std::string_view route) {
        with_page([&](ManagementPage& p, uikit::Context<ManagementPage>& cx) {
            navigate_management_page(p, route, cx);
        });
    }

    // The composer's text `range` (all of it when none) replaced as the input method would.
    void type_composer(std::string_view text, std::optional<uikit::Utf16Range> range = {}) {
        (void)driven_window().update(app(), [&](uikit::Window& window, uikit::App& a) {
            lan().composer_input->update(
                a, [&](widgets::MultilineInput& in, uikit::Context<widgets::MultilineInput>& icx) {
                    // Goes through the input widget and not set_lan_composer_text, so the page has
                    // to notice the change the way it does for a user's typing.
                    in.ime_replace(range, text, window, icx);
                });
        });
        draw();
    }

    // The gate of the current hold; its future is in the script.
    std::promise<void> gate_;
};

// Covers the first load, then a status reply of the wrong type. "broken" is a successful reply
// holding a string, so the page must cope with a non-object and not with a host error.
TEST_F(LanPageTest, LoadsStatusAndFillsTheFormAndReportsAStatusThatIsNotAnObject) {
    ASSERT_NO_FATAL_FAILURE(open_lan());
    EXPECT_TRUE(lan().active);
    EXPECT_TRUE(lan_sharing_enabled(lan()));
    EXPECT_EQ(lan().form_alias_text, "Desk");
    EXPECT_EQ(lan().form_port_text, "29800");
    EXPECT_FALSE(lan().notice.has_value());

    // A status load started while the page is away is dropped; coming back reports again.
    set_reply("status", Json("broken"));
    // Held so that the load is still running when the page goes inactive; its reply then belongs
    // to a period that is over.
    hold("status");
    with_lan([](LanManagementPage& p, uikit::Context<LanManagementPage>& cx) {
        load_lan_status(p, true, cx);
    });
    switch_to("/main/home");
    EXPECT_FALSE(lan().active);
    release_held();
    switch_to("/main/lan");
    // The notice must come from the load that the return to the page starts, as the earlier one is
    // dropped.
    ASSERT_TRUE(wait_until([&] { return settled() && lan().notice.has_value(); }));
    EXPECT_EQ(*lan().notice, "Failed to load LAN sharing status");
    // The odd value is stored as it came, so code reading the status must accept a non-object;
    // lan_sharing_enabled answers false for it.
    EXPECT_EQ(lan().status, Json("broken"));
    EXPECT_FALSE(lan_sharing_enabled(lan()));
    // A status without a name or port fills the empty name and the default port.
    EXPECT_EQ(lan().form_alias_text, "");
    EXPECT_EQ(lan().form_port_text, "29766");
}

// The scan is held to keep the page busy while a second action is tried. That action is dropped
// and not queued: after the scan's reply there is still no "forget_peer" call.
TEST_F(LanPageTest, ASecondActionWhileOneRunsIsDroppedAndTheNextOneAfterTheReplyRuns) {
    ASSERT_NO_FATAL_FAILURE(open_lan());
    set_reply("discover_peers", Json::array({Json{{"deviceId", "p1"}}}));
    hold("discover_peers");
    run(DiscoverPeers{});
    // Busy is set as the action starts, without waiting for the worker.
    EXPECT_TRUE(lan().busy);
    run(ForgetPeer{.device_id = "p1"});
    release_held();
    ASSERT_TRUE(wait_until([&] { return !lan().busy; }));
    EXPECT_EQ(calls_of("discover_peers").size(), 1u);
    EXPECT_TRUE(calls_of("forget_peer").empty());
    ASSERT_EQ(lan().peers.size(), 1u);
    EXPECT_EQ(lan().peers[0]["deviceId"], "p1");

    // The same action as the dropped one, now run while the page is idle, so the drop came from
    // the busy state and not from the action.
    run(ForgetPeer{.device_id = "p1"});
    ASSERT_TRUE(wait_until([&] { return settled() && calls_of("forget_peer").size() == 1; }));
    EXPECT_EQ(calls_of("forget_peer")[0], (Json{{"deviceId", "p1"}}));
}

// Being active when the reply lands is not enough: the reply must also belong to the current
// period of activity. The test leaves and comes back while the scan is held, then repeats the scan
// with the same scripted reply to show that only the period made the difference.
TEST_F(LanPageTest, AScanReplyThatLandsAfterAPageSwitchIsDropped) {
    ASSERT_NO_FATAL_FAILURE(open_lan());
    set_reply("discover_peers", Json::array({Json{{"deviceId", "p1"}, {"online", true}}}));
    hold("discover_peers");
    with_lan([](LanManagementPage& p, uikit::Context<LanManagementPage>& cx) {
        EXPECT_TRUE(handle_lan_trigger(p, "lan-scan", cx));
    });
    ASSERT_TRUE(lan().busy);
    // Makes sure the scan is at the gate before the page is left, so that it surely belongs to the
    // old period.
    ASSERT_TRUE(wait_until([&] { return calls_of("discover_peers").size() == 1; }));
    // Away and back: the page is active again, but in a newer period than the scan's.
    switch_to("/main/home");
    switch_to("/main/lan");
    ASSERT_TRUE(lan().active);
    release_held();
    ASSERT_TRUE(wait_until([&] { return settled(); }));
    EXPECT_TRUE(lan().peers.empty()) << "the stale scan's peers are not shown";
    // A dropped reply leaves no trace beside the peer list either: no code input for the peer and
    // no notice.
    EXPECT_FALSE(lan().pairing_code_inputs.contains("p1"));
    EXPECT_FALSE(lan().notice.has_value());

    // A scan of the current period is applied.
    with_lan([](LanManagementPage& p, uikit::Context<LanManagementPage>& cx) {
        EXPECT_TRUE(handle_lan_trigger(p, "lan-scan", cx));
    });
    ASSERT_TRUE(wait_until([&] { return settled() && !lan().peers.empty(); }));
    EXPECT_EQ(lan().peers[0]["deviceId"], "p1");
}

// Follows one request through failure and retry. The failure leaves it in the worker's list and
// its id in `failed_send`; the retry with that id succeeds, which removes both and empties the
// composer.
TEST_F(LanPageTest, AFailedSendKeepsItsRequestForTheRetryUntilTheRetrySucceeds) {
    ASSERT_NO_FATAL_FAILURE(open_lan());
    set_reply("send_message", std::unexpected(std::string("还没有已配对设备。")));
    // The composer holds what is sent, untouched since.
    const SendMessage sent{.conversation_id = "all", .text = "hello", .file_paths = {"/tmp/a"}};
    with_lan([&](LanManagementPage& p, uikit::Context<LanManagementPage>& cx) {
        set_lan_composer_text(p, "hello", cx.app());
        p.composer_files = {"/tmp/a"};
    });
    // The revision is read after the composer was filled, so the send carries the revision of the
    // very text and files it was made from.
    run(SendMessage{sent.conversation_id, sent.text, sent.file_paths, lan().composer_revision});
    ASSERT_TRUE(wait_until([&] { return !lan().busy; }));
    // The host's error text is shown unchanged.
    EXPECT_EQ(lan().notice, std::optional<std::string>("还没有已配对设备。"));
    ASSERT_TRUE(lan().failed_send.has_value());
    const std::uint64_t failed = *lan().failed_send;
    ASSERT_EQ(snapshot_failed_requests(lan().worker).size(), 1u);
    EXPECT_TRUE(lan().seen_failures.contains(failed));

    const Json stored{{"id", "m1"},
                      {"conversationId", "all"},
                      {"text", "hello"},
                      {"attachments", Json::array()},
                      {"deliveries", Json::array()}};
    set_reply("send_message", stored);
    // The list reply holds the message too, so a reload after the send does not take it away
    // again.
    set_reply("messages", Json::array({stored}));
    // A failed send leaves the composer's text and files in place for the retry.
    EXPECT_EQ(lan_composer_text(lan(), app()), "hello");
    EXPECT_EQ(lan().composer_files, std::vector<std::string>{"/tmp/a"});
    run(SendMessage{sent.conversation_id, sent.text, sent.file_paths, lan().composer_revision},
        true, failed);
    ASSERT_TRUE(wait_until([&] { return settled() && !lan().failed_send.has_value(); }));
    EXPECT_EQ(calls_of("send_message").size(), 2u);
    // The retried request is answered: nothing is left to retry, and the sent message shows.
    EXPECT_TRUE(snapshot_failed_requests(lan().worker).empty());
    ASSERT_FALSE(lan().messages.empty());
    EXPECT_EQ(lan().messages.back()["id"], "m1");
    // The composer that still held the sent message is emptied.
    EXPECT_EQ(lan_composer_text(lan(), app()), "");
    EXPECT_TRUE(lan().composer_files.empty());
}

// Drives the composer through the input widget and the send button. The failed send survives
// further typing but not an emptied composer, and the send after that goes out as a separate
// request.
TEST_F(LanPageTest, TypingTheComposerEmptyGivesUpTheFailedSendAndTheNextSendIsNew) {
    ASSERT_NO_FATAL_FAILURE(open_lan());
    set_reply("send_message", std::unexpected(std::string("Desk is offline")));
    const std::uint64_t before = lan().composer_revision;
    type_composer("hello");
    EXPECT_GT(lan().composer_revision, before) << "a typed change is taken into the snapshot";
    EXPECT_EQ(lan().composer_snapshot, "hello");
    ASSERT_NO_FATAL_FAILURE(click("lan-send"));
    // Waits for `failed_send` as well as for the end of busy, since the checks below read the
    // state the failure leaves behind.
    ASSERT_TRUE(wait_until([&] { return !lan().busy && lan().failed_send.has_value(); }));
    ASSERT_EQ(snapshot_failed_requests(lan().worker).size(), 1u);

    // Typing more keeps the retry; clearing the text (no files) gives it up.
    type_composer(" again", uikit::Utf16Range{5, 5});
    EXPECT_TRUE(lan().failed_send.has_value());
    // The range covers the whole text: "hello" with " again" inserted at 5 makes "hello again", 11
    // UTF-16 units.
    type_composer("", uikit::Utf16Range{0, 11});
    EXPECT_EQ(lan_composer_text(lan(), app()), "");
    EXPECT_FALSE(lan().failed_send.has_value());
    EXPECT_TRUE(snapshot_failed_requests(lan().worker).empty());

    // The next send is a request of its own, not a refused retry of the given-up one.
    set_reply("send_message", Json{{"id", "m1"},
                                   {"conversationId", "all"},
                                   {"attachments", Json::array()},
                                   {"deliveries", Json::array()}});
    type_composer("new");
    ASSERT_NO_FATAL_FAILURE(click("lan-send"));
    // Two calls in all: the failed one, which was never sent again, and this new one at index 1.
    ASSERT_TRUE(wait_until([&] { return settled() && calls_of("send_message").size() == 2; }));
    EXPECT_EQ(lan().notice, std::nullopt);
    EXPECT_EQ(calls_of("send_message")[1]["text"], "new");
    EXPECT_EQ(lan_composer_text(lan(), app()), "") << "the sent composer is emptied";
}

// A failed send lives in the worker's list and not only in the page, so a page opened later over
// the same host can take it up again.
TEST_F(LanPageTest, ASendThatFailedBeforeThePageExistedComesBackIntoTheComposer) {
    ASSERT_NO_FATAL_FAILURE(open_lan());
    set_reply("send_message", std::unexpected(std::string("请先启用局域网互传。")));
    // Selecting another conversation than "all" lets the check after reopening show that the
    // selection came from the failed send.
    with_lan([&](LanManagementPage& p, uikit::Context<LanManagementPage>& cx) {
        select_lan_conversation(p, "dm:p1", cx);
    });
    ASSERT_TRUE(wait_until([&] { return settled(); }));
    run(SendMessage{.conversation_id = "dm:p1", .text = "kept", .file_paths = {"/tmp/b"}});
    ASSERT_TRUE(wait_until([&] { return !lan().busy; }));
    // 0 stands for no failed send here, so the check below stops the test if there is none.
    const std::uint64_t failed = lan().failed_send.value_or(0);
    ASSERT_NE(failed, 0u);

    // A new window (and page) over the same host finds the send in the worker's list.
    ASSERT_NO_FATAL_FAILURE(open_lan());
    // The same request id comes back, not a copy under a new one, together with its conversation,
    // text, files and error notice.
    EXPECT_EQ(lan().failed_send, std::optional<std::uint64_t>(failed));
    EXPECT_EQ(lan().selected_conversation_id, "dm:p1");
    EXPECT_EQ(lan_composer_text(lan(), app()), "kept");
    EXPECT_EQ(lan().composer_files, std::vector<std::string>{"/tmp/b"});
    EXPECT_EQ(lan().notice, std::optional<std::string>("请先启用局域网互传。"));

    // Emptying the composer gives the send up.
    with_lan([&](LanManagementPage& p, uikit::Context<LanManagementPage>& cx) {
        // Both steps are needed: the composer counts as empty only when the text and the file are
        // gone.
        set_lan_composer_text(p, "", cx.app());
        remove_composer_file(p, "/tmp/b", cx);
    });
    EXPECT_FALSE(lan().failed_send.has_value());
    EXPECT_TRUE(snapshot_failed_requests(lan().worker).empty());
}

// Unlike a failed send, a failed "forget_peer" shows its notice but leaves nothing in the worker's
// list for a later page to pick up.
TEST_F(LanPageTest, FailuresOfActionsThatCannotBeRetriedLeaveTheWorkersList) {
    ASSERT_NO_FATAL_FAILURE(open_lan());
    set_reply("forget_peer", std::unexpected(std::string("deviceId is required.")));
    run(ForgetPeer{.device_id = ""});
    ASSERT_TRUE(wait_until([&] { return !lan().busy; }));
    EXPECT_EQ(lan().notice, std::optional<std::string>("deviceId is required."));
    EXPECT_TRUE(snapshot_failed_requests(lan().worker).empty());
    // The next action clears the notice.
    run(DiscoverPeers{});
    // Read straight after the run with no wait: the notice goes when an action starts, not when
    // its reply comes.
    EXPECT_FALSE(lan().notice.has_value());
}

// Opens a fresh page per case with unread messages waiting, and lets the real load send the read
// mark. Only a confirmed mark may change the count and the messages.
TEST_F(LanPageTest, AnUnreadConversationGetsAReadMarkWhoseSuccessAloneClearsTheMarks) {
    struct Case {
        std::string name;
        Expected<Json, std::string> read_reply;
        bool cleared;
    };
    // An empty object is enough for success; what counts is that the reply is a value and not an
    // error.
    const Case cases[] = {{"confirmed", Json::object(), true},
                          {"refused", std::unexpected(std::string("store busy")), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_reply("conversations",
                  Json::array({Json{{"id", "all"}, {"kind", "group"}, {"unreadCount", 2}}}));
        set_reply("messages",
                  Json::array({Json{{"id", "a"}, {"direction", "incoming"}, {"isRead", true}},
                               Json{{"id", "b"}, {"direction", "incoming"}},
                               Json{{"id", "c"}, {"direction", "outgoing"}}}));
        // Set before open_lan, because the page sends the mark by itself during its first loads.
        set_reply("mark_conversation_read", c.read_reply);
        {
            std::lock_guard lock(scripted().mutex);
            // Forgets the calls of the case before, so that index 0 below is this case's first
            // mark.
            scripted().calls.clear();
        }
        ASSERT_NO_FATAL_FAILURE(open_lan());
        ASSERT_TRUE(wait_until([&] { return !calls_of("mark_conversation_read").empty(); }));
        EXPECT_EQ(calls_of("mark_conversation_read")[0], (Json{{"conversationId", "all"}}));
        if (c.cleared) {
            ASSERT_TRUE(wait_until([&] { return lan().conversations[0]["unreadCount"] == 0; }));
            // Index 1 is "b", which came without `isRead`. Index 2 is outgoing and must not gain
            // the field.
            EXPECT_EQ(lan().messages[1]["isRead"], true);
            EXPECT_FALSE(lan().messages[2].contains("isRead"));
        } else {
            // A refusal changes nothing on the page that could be waited for, so the worker's list
            // of failures shows when it has arrived.
            ASSERT_TRUE(
                wait_until([&] { return !snapshot_failed_requests(lan().worker).empty(); }));
            EXPECT_EQ(lan().conversations[0]["unreadCount"], 2);
            EXPECT_FALSE(lan().messages[1].contains("isRead"));
        }
        // The mark never makes the page busy.
        EXPECT_FALSE(lan().busy);
    }
}

// Two reasons for sending no mark: everything is read already, or the page is suspended. The first
// part lets reloads pass before checking, so a mark sent by a later reload would be caught too.
TEST_F(LanPageTest, ReadConversationsAndSuspendedPagesSendNoReadMark) {
    set_reply("messages",
              Json::array({Json{{"id", "a"}, {"direction", "incoming"}, {"isRead", true}}}));
    ASSERT_NO_FATAL_FAILURE(open_lan());
    // The failure poll's reload runs twice more meanwhile.
    const std::size_t loads = calls_of("messages").size();
    // Two more than the loads seen so far, so whole reloads have run and not just the opening one.
    ASSERT_TRUE(wait_until([&] { return calls_of("messages").size() >= loads + 2; }));
    EXPECT_TRUE(calls_of("mark_conversation_read").empty());

    with_lan([](LanManagementPage& p, uikit::Context<LanManagementPage>& cx) {
        set_lan_page_suspended(p, true, cx);
    });
    // The script now has an unread incoming message, so a load by the suspended page could lead to
    // a mark and be noticed.
    set_reply("messages", Json::array({Json{{"id", "b"}, {"direction", "incoming"}}}));
    // Lets a load that was under way at the suspension finish, so the count taken next can serve
    // as the baseline.
    ASSERT_TRUE(wait_until([&] { return !lan().conversations_loading; }));
    const std::size_t before = calls_of("messages").size();
    // A suspended page loads no conversation and runs no action.
    run(DiscoverPeers{});
    EXPECT_FALSE(lan().busy);
    with_lan([](LanManagementPage& p, uikit::Context<LanManagementPage>& cx) {
        // Asks for the load directly; the suspended page must turn it down at once, leaving the
        // loading flag false.
        load_lan_conversations(p, true, cx);
    });
    EXPECT_FALSE(lan().conversations_loading);
    EXPECT_EQ(calls_of("messages").size(), before);
    EXPECT_TRUE(calls_of("mark_conversation_read").empty());
}

// Holds the message load of "all", picks another conversation meanwhile, then lets both go. The
// two conversations have different replies, so the id shown tells which load won.
TEST_F(LanPageTest, AConversationLoadOvertakenByAnotherChoiceIsDropped) {
    ASSERT_NO_FATAL_FAILURE(open_lan());
    ASSERT_TRUE(wait_until([&] { return !lan().conversations_loading; }));
    set_reply("lan.messages.list:all", Json::array({Json{{"id", "old"}}}));
    set_reply("lan.messages.list:dm:p1", Json::array({Json{{"id", "new"}}}));
    hold("messages");
    with_lan([](LanManagementPage& p, uikit::Context<LanManagementPage>& cx) {
        load_lan_conversations(p, true, cx);
    });
    // Waits until the load has asked for the messages of "all"; choosing earlier might leave no
    // old load to overtake.
    ASSERT_TRUE(wait_until([&] {
        return !calls_of("messages").empty() &&
               calls_of("messages").back()["conversationId"] == "all";
    }));
    with_lan([](LanManagementPage& p, uikit::Context<LanManagementPage>& cx) {
        select_lan_conversation(p, "dm:p1", cx);
    });
    // The choice empties the list at once, while both loads are still held, so the old
    // conversation's messages never stand under the new one.
    EXPECT_TRUE(lan().messages.empty());
    release_held();
    ASSERT_TRUE(wait_until([&] { return settled() && !lan().messages.empty(); }));
    // Whatever order the two loads end in, only the chosen conversation's messages show.
    ASSERT_TRUE(wait_until([&] {
        return calls_of("messages").size() >= 3;  // a poll's reload after both
    }));
    ASSERT_TRUE(wait_until([&] { return settled(); }));
    ASSERT_EQ(lan().messages.size(), 1u);
    EXPECT_EQ(lan().messages[0]["id"], "new");
    EXPECT_EQ(lan().selected_conversation_id, "dm:p1");
}

// Calls apply_conversation_read directly with chosen replies, so no worker or timing is involved.
// The marks clear only if the reply is a success, its generation is the page's current one and its
// conversation is the one shown.
TEST_F(LanPageTest, AReadMarkConfirmedForTheShownLoadAloneClearsTheUnreadMarks) {
    ASSERT_NO_FATAL_FAILURE(open_lan());
    struct Case {
        std::string name;
        // No value stands for a worker that went away without answering, as opposed to an answer
        // that is an error.
        std::optional<LanReply> reply;
        // Subtracted from the page's current generation: 1 makes the reply belong to the load
        // before the shown one.
        int generation_shift;
        std::string conversation;
        bool cleared;
    };
    const Case cases[] = {
        {"confirmed", LanReply(Json::object()), 0, "all", true},
        {"refused", LanReply(std::unexpected(std::string("busy"))), 0, "all", false},
        {"worker gone", std::nullopt, 0, "all", false},
        {"another load since", LanReply(Json::object()), 1, "all", false},
        {"another conversation", LanReply(Json::object()), 0, "dm:x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        with_lan([&](LanManagementPage& p, uikit::Context<LanManagementPage>&) {
            // Set afresh for each case, since the confirmed one changes them. "dm:y" has its own
            // unread count, which must stay 1 even on success. Setting, applying and checking
            // share one update, so no reload can come in between.
            p.conversations = {Json{{"id", "all"}, {"unreadCount", 3}},
                               Json{{"id", "dm:y"}, {"unreadCount", 1}}};
            p.messages = {Json{{"id", "a"}, {"direction", "incoming"}, {"isRead", false}},
                          Json{{"id", "b"}, {"direction", "outgoing"}}};
            apply_conversation_read(p, c.reply, p.epoch,
                                    p.conversation_generation - c.generation_shift, c.conversation);
            EXPECT_EQ(p.conversations[0]["unreadCount"], c.cleared ? 0 : 3);
            EXPECT_EQ(p.conversations[1]["unreadCount"], 1);
            EXPECT_EQ(p.messages[0]["isRead"], c.cleared);
            EXPECT_FALSE(p.messages[1].contains("isRead"));
        });
    }
}

// Passes a peer event and a share event in one batch. The message shows at once from the event's
// own data, while the status waits for a scheduled refresh.
TEST_F(LanPageTest, ShareEventsMergeTheShownMessageAndPeerEventsReloadTheStatusOnce) {
    ASSERT_NO_FATAL_FAILURE(open_lan());
    // The baseline after opening; the test expects exactly one status load more.
    const std::size_t status_loads = calls_of("status").size();
    const Json message{{"id", "m9"},
                       {"conversationId", "all"},
                       {"status", "sending"},
                       {"attachments", Json::array()},
                       {"deliveries", Json::array()}};
    with_page([&](ManagementPage& p, uikit::Context<ManagementPage>& cx) {
        follow_lan_host_events(p,
                               {{"lan.peers.changed", Json{{"presence", true}}},
                                {"lan.share.changed", Json{{"message", message}}}},
                               cx);
    });
    // Merged at once, before the delayed refresh.
    ASSERT_EQ(lan().messages.size(), 1u);
    EXPECT_EQ(lan().messages[0], message);
    EXPECT_TRUE(lan().refresh_scheduled);
    ASSERT_TRUE(wait_until([&] { return !lan().refresh_scheduled && settled(); }));
    EXPECT_EQ(calls_of("status").size(), status_loads + 1);
}

// Runs each trigger against a given sharing state and compares the host call with its parameters.
// A trigger whose condition fails still counts as handled; it just leads to no action. The part
// after the colon is the id passed on, so "lan-forget:dev-1" gives deviceId "dev-1".
TEST_F(LanPageTest, TriggersBuildTheirActionsOnlyWhenTheirConditionsHold) {
    struct Row {
        std::string trigger;
        // The sharing flag put in the page's status before the trigger. "lan-enabled" sends its
        // opposite, so true here gives an update with false.
        bool enabled;
        std::string method;  // empty: no host method is called
        // For a row with a method, nullptr means the call's parameters are null. Settings absent
        // from the status are expected as explicit nulls in "update_config", not left out.
        Json params;
    };
    const Row rows[] = {
        {"lan-scan", true, "discover_peers", nullptr},
        {"lan-scan", false, "", nullptr},
        {"lan-refresh-code", false, "", nullptr},
        {"lan-refresh-code", true, "refresh_pairing_code", nullptr},
        {"lan-forget:dev-1", true, "forget_peer", Json{{"deviceId", "dev-1"}}},
        {"lan-retry:m1", true, "retry_message", Json{{"messageId", "m1"}}},
        {"lan-cancel:m1", true, "cancel_message", Json{{"messageId", "m1"}}},
        {"lan-open:a1", true, "open_attachment", Json{{"attachmentId", "a1"}}},
        {"lan-reveal:a1", true, "reveal_attachment", Json{{"attachmentId", "a1"}}},
        {"lan-config-save", true, "update_config",
         Json{{"enabled", true},
              {"deviceAlias", "Desk"},
              {"port", 29800},
              {"inboxFolder", nullptr},
              {"maxIncomingFileSizeBytes", nullptr},
              {"maxParallelDeliveries", nullptr}}},
        {"lan-enabled", true, "update_config",
         Json{{"enabled", false},
              {"deviceAlias", "Desk"},
              {"port", 29800},
              {"inboxFolder", nullptr},
              {"maxIncomingFileSizeBytes", nullptr},
              {"maxParallelDeliveries", nullptr}}},
        {"lan-history-retry:999", true, "", nullptr},
    };
    ASSERT_NO_FATAL_FAILURE(open_lan());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.trigger + (row.enabled ? " on" : " off"));
        // The page must be idle first, or the action would be dropped as a second one while busy.
        ASSERT_TRUE(wait_until([&] { return settled(); }));
        {
            std::lock_guard lock(scripted().mutex);
            scripted().calls.clear();
        }
        bool handled = false;
        with_lan([&](LanManagementPage& p, uikit::Context<LanManagementPage>& cx) {
            // Set in the same update as the trigger, so a status reload cannot replace it before
            // the condition is read.
            p.status = Json{{"enabled", row.enabled}, {"deviceAlias", "Desk"}, {"port", 29800}};
            handled = handle_lan_trigger(p, row.trigger, cx);
        });
        EXPECT_TRUE(handled);
        ASSERT_TRUE(wait_until([&] { return !lan().busy; }));
        if (row.method.empty()) {
            for (const auto& [name, given] : scripted().calls)
                EXPECT_FALSE(name.starts_with("lan.") && name != "status" && name != "peers" &&
                             name != "conversations" && name != "messages")
                    << name;
            continue;
        }
        ASSERT_EQ(calls_of(row.method).size(), 1u);
        EXPECT_EQ(calls_of(row.method)[0], row.params);
    }
    bool handled = true;
    with_lan([&](LanManagementPage& p, uikit::Context<LanManagementPage>& cx) {
        // This function does not take "lan-send" and says so with false; the tests above send by
        // clicking that control.
        handled = handle_lan_trigger(p, "lan-send", cx);
    });
    EXPECT_FALSE(handled);
}

// Hands picker replies straight to apply_action_reply. An error and a cancelled pick both close
// the menu, but only the error leaves a notice.
TEST_F(LanPageTest, EveryPickerReplyThePageTakesClosesTheAttachMenu) {
    ASSERT_NO_FATAL_FAILURE(open_lan());
    // The lease's window is the host's shown main window, so the lease holds.
    constexpr platform::WindowId kOwner = 77;
    host_.core.state->lock()->management_window = kOwner;
    host_.fakes.surfaces->on_management_window_pick_state = [](const HostState&) {
        return ManagementWindowPickState{.management_window_shown = true};
    };
    struct Row {
        std::string name;
        LanReply reply;
        std::optional<std::string> notice;
    };
    const Row rows[] = {
        {"failed pick", std::unexpected(std::string("The file picker failed.")),
         "The file picker failed."},
        {"cancelled pick", Json{{"cancelled", true}, {"paths", Json::array()}}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        with_lan([&](LanManagementPage& p, uikit::Context<LanManagementPage>& cx) {
            // Opened, and the notice cleared, for each row, so that neither result can be left
            // over from the row before.
            p.attach_menu_open = true;
            p.notice.reset();
            // Built from the page's current lease generation, so the lease counts as current.
            const WindowLease lease{.state = p.lease_state,
                                    .generation = p.lease_state->generation.load(),
                                    .owner = kOwner};
            // Checks the setup itself: the case is about a reply the page takes, which needs a
            // lease that holds.
            ASSERT_TRUE(window_lease_valid(lease, p.host));
            // The page's own epoch and generations are passed, so the reply is not dropped as
            // stale.
            apply_action_reply(p, LanAction(PickFiles{.single = false}), 0, row.reply, p.epoch,
                               p.action_generation, p.form_generation, lease, cx);
        });
        EXPECT_FALSE(lan().attach_menu_open);
        EXPECT_EQ(lan().notice, row.notice);
    }
}

// Separators are skipped and digits past the sixth ignored: " 12-34 56 78" holds 1 to 8 and gives
// "123456". Fewer than six digits make no code, and only ASCII digits count.
TEST(LanPairingCode, TakesTheFirstSixDigitsOfTheField) {
    struct Case {
        const char* field;
        const char* code;  // empty: Pair has no code to send
    };
    const Case cases[] = {
        {"123456", "123456"},
        {" 12-34 56 78", "123456"},
        {"12345", ""},
        {"١٢٣٤٥٦", ""},  // digits of another script
    };
    for (const Case& c : cases) {
        // The expected code is either six digits or empty, so its length also tells whether the
        // field should count as complete.
        const bool complete = std::string_view(c.code).size() == 6;
        EXPECT_EQ(pairing_code_complete(c.field), complete) << c.field;
        if (complete) {
            EXPECT_EQ(pairing_code_digits(c.field), c.code) << c.field;
        }
    }
}

// The message list of a page laid out in a viewport of 300 px, each row 50 px high.
struct LaidOutMessages {
    // Stands alone with no window or host, enough for the message list functions.
    LanManagementPage page;
    void lay_out() {
        // 300 px at 50 px a row shows six rows at a time.
        page.message_list.layout(uikit::Bounds{{0, 0}, {400, 300}},
                                 [](std::size_t) { return 50.0f; });
    }
    // Ids run upward from `first_id`, so messages(2, 100) gives "100" and "101", which do not
    // clash with the ids 0 to 19.
    static std::vector<Json> messages(int count, int first_id = 0) {
        std::vector<Json> list;
        for (int i = 0; i < count; ++i)
            list.push_back(Json{{"id", std::to_string(first_id + i)}});
        return list;
    }
};

// Takes one list through four steps: the first fill shows the end, an equal list changes nothing,
// messages added above keep the reader's message in place, and one added near the end is followed.
TEST(LanMessageList, KeepsTheReadersPlaceOrFollowsTheEnd) {
    LaidOutMessages laid;
    set_lan_messages(laid.page, LaidOutMessages::messages(20));
    laid.lay_out();
    EXPECT_FALSE(laid.page.scroll_to_latest);
    // The rows are 1000 px high in all, so an end of 20 means the first layout starts at the
    // bottom and not at the top.
    EXPECT_EQ(laid.page.message_list.visible_range().end, 20u);

    // An equal list changes nothing, the scroll position included.
    laid.page.message_list.scroll_to(uikit::ListOffset{.item_ix = 4, .offset_in_item = 10});
    laid.lay_out();
    set_lan_messages(laid.page, LaidOutMessages::messages(20));
    EXPECT_EQ(laid.page.message_list.logical_scroll_top(),
              (uikit::ListOffset{.item_ix = 4, .offset_in_item = 10}));

    // Scrolled up: the same message stays at the top after two arrive above it.
    std::vector<Json> grown = LaidOutMessages::messages(2, 100);
    for (Json& message : LaidOutMessages::messages(20))
        grown.push_back(message);
    // The list now has 22 rows. The message that was item 4 is item 6, and the 10 px offset into
    // it stays.
    set_lan_messages(laid.page, grown);
    EXPECT_EQ(laid.page.message_list.logical_scroll_top(),
              (uikit::ListOffset{.item_ix = 6, .offset_in_item = 10}));

    // Within 72 px of the end: the list follows the new messages to the end.
    laid.page.message_list.scroll_to(uikit::ListOffset{.item_ix = 22, .offset_in_item = 0});
    laid.lay_out();
    // 60 px above the end is inside the 72 px limit, so the list still counts as being at the end.
    laid.page.message_list.scroll_by(-60);
    laid.lay_out();
    grown.push_back(Json{{"id", "newest"}});
    set_lan_messages(laid.page, grown);
    laid.lay_out();
    // 22 rows and the newest make 23, and the last of them is in view.
    EXPECT_EQ(laid.page.message_list.visible_range().end, 23u);
    EXPECT_EQ(laid.page.messages.back()["id"], "newest");
}

// The list starts full at 200, so both paths meet the limit: a known id is replaced at its index
// without growing the list, and an unknown one is appended and pushes out the oldest.
TEST(LanMessageMerge, ReplacesByIdOrAppendsAndKeepsTheNewest200) {
    std::vector<Json> list;
    for (int i = 0; i < 200; ++i)
        list.push_back(Json{{"id", std::to_string(i)}});
    merge_lan_message(list, Json{{"id", "5"}, {"text", "edited"}});
    ASSERT_EQ(list.size(), 200u);
    EXPECT_EQ(list[5]["text"], "edited");
    merge_lan_message(list, Json{{"id", "new"}});
    ASSERT_EQ(list.size(), 200u);
    // The append made 201, so the first message, "0", was dropped and "1" leads the list.
    EXPECT_EQ(list.front()["id"], "1");
    EXPECT_EQ(list.back()["id"], "new");
}

}  // namespace
}  // namespace qm
