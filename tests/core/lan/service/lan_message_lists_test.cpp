/*
 * Checks the read side of LAN messaging: the messages of one conversation, the list of
 * conversations and the list of peers. The tests put messages and peers into the fixture's store
 * and LAN state, then compare the JSON the listing functions return. Conversation entries join
 * both sources, paired peers from the state and summaries from stored messages. Listing peers is
 * more than a read, as it also removes stale entries from the state.
 */
#include "core/lan/service/lan_message_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/store/store_connection.h"
#include "tests/core/lan/lan_host_fixture.h"
#include "tests/core/store/store_fixture.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

using LanMessageLists = test::LanHostFixture;

// Every message gets the same creation time, so an expected order cannot come from that field.
// They count as read unless a test lowers the flag, which keeps unread counts under the test's
// control.
Json text_message(std::string id, std::string conversation, std::string text,
                  std::string direction = "outgoing") {
    return {{"id", std::move(id)},     {"conversationId", std::move(conversation)},
            {"senderAlias", "Peer"},   {"direction", std::move(direction)},
            {"text", std::move(text)}, {"createdAtUtc", "2026-03-01T08:15:30.250Z"},
            {"isRead", true}};
}

std::vector<std::string> listed_ids(const Json& listed) {
    std::vector<std::string> ids;
    for (const Json& message : listed) {
        ids.push_back(message.at("id").get<std::string>());
    }
    return ids;
}

// A payload that is not JSON is passed over without failing the call, so one bad row cannot hide
// the rest of a conversation.
TEST_F(LanMessageLists, MessagesComeOldestFirstAsStoredWithoutUnreadablePayloads) {
    store_message(text_message("m1", "all", "one"));
    store_payload("broken", "all", "{not json");
    store_message(text_message("m2", "all", "two"));
    store_message(text_message("other", "dm:x", "elsewhere"));
    const auto listed = list_lan_messages(lan_, Json{{"conversationId", "all"}});
    ASSERT_TRUE(listed.has_value()) << listed.error().message;
    EXPECT_EQ(listed_ids(*listed), (std::vector<std::string>{"m1", "m2"}));
    // The whole object is compared: a listed message is the stored payload with nothing added or
    // dropped.
    EXPECT_EQ(listed->at(0), text_message("m1", "all", "one"));
}

TEST_F(LanMessageLists, TheLimitKeepsTheNewestAndReadsOnlyIntegers) {
    // 520 rows are more than the cap of 500, so a limit of 1000 can be seen to be cut.
    for (int i = 0; i < 520; ++i) {
        store_message(text_message("m" + std::to_string(i), "all", "t"));
    }
    // Integers are brought into the range 1 to 500, so 0 and -5 give 1. Anything else falls back
    // to 200: a text, a fraction, null, and also the largest unsigned 64-bit number, which does
    // not fit a signed one and is not cut to 500.
    const std::pair<Json, std::size_t> cases[] = {
        {Json(0), 1},         {Json(-5), 1},
        {Json(3), 3},         {Json(1000), 500},
        {Json("50"), 200},    {Json(2.5), 200},
        {Json(nullptr), 200}, {Json(18446744073709551615ULL), 200},
    };
    for (const auto& [limit, count] : cases) {
        const auto listed =
            list_lan_messages(lan_, Json{{"conversationId", "all"}, {"limit", limit}});
        ASSERT_TRUE(listed.has_value());
        ASSERT_EQ(listed->size(), count) << limit.dump();
        // The newest message is last whatever the limit: a limit of 3 gives m517, m518 and m519.
        EXPECT_EQ(listed->back().at("id"), "m519") << limit.dump();
    }
    // A broken row does not count towards the limit.
    store_payload("late-broken", "all", "[");
    // The unreadable row is now the newest. Had the limit been applied before the payloads were
    // parsed, a limit of 1 would return an empty list.
    EXPECT_EQ(listed_ids(*list_lan_messages(lan_, Json{{"conversationId", "all"}, {"limit", 1}})),
              (std::vector<std::string>{"m519"}));
}

// A key whose value is an empty string or not a string counts as absent, and the search goes on to
// the next key. So a numeric "id" does not stop "endId" from being used.
TEST_F(LanMessageLists, TheConversationIdFallsBackToTheItemIdKeys) {
    store_message(text_message("a", "all", "x"));
    store_message(text_message("d", "dm:p", "y"));
    EXPECT_EQ(listed_ids(*list_lan_messages(lan_, Json{{"id", "all"}})),
              (std::vector<std::string>{"a"}));
    EXPECT_EQ(
        listed_ids(*list_lan_messages(lan_, Json{{"conversationId", ""}, {"itemId", "dm:p"}})),
        (std::vector<std::string>{"d"}));
    EXPECT_EQ(listed_ids(*list_lan_messages(lan_, Json{{"id", 4}, {"endId", "dm:p"}})),
              (std::vector<std::string>{"d"}));
    // Null parameters are treated like an empty object. All three cases must end in an error, not
    // in an empty list.
    for (const Json& params : {Json(), Json::object(), Json{{"id", ""}, {"conversationId", 7}}}) {
        const auto refused = list_lan_messages(lan_, params);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), OperationError::invalid_params("endId is required."))
            << params.dump();
    }
}

TEST_F(LanMessageLists, AStoreThatCannotBeReadFailsWithItsText) {
    // Dropping the table makes the query itself fail, unlike a bad row, which is skipped. Just the
    // prefix is checked, since the text after it comes from SQLite.
    test::exec_sql(host_.store->lock()->handle(), "DROP TABLE lan_message");
    const auto listed = list_lan_messages(lan_, Json{{"conversationId", "all"}});
    ASSERT_FALSE(listed.has_value());
    EXPECT_TRUE(listed.error().message.starts_with("sqlite: ")) << listed.error().message;
}

TEST_F(LanMessageLists, WithoutPeersOrMessagesOnlyTheAllConversationIsListed) {
    // The texts this test names are the Chinese UI's.
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    // The entry exists even with an empty store, with null for the time and false for online, so a
    // reader of the list can rely on its keys.
    EXPECT_EQ(list_lan_conversations(lan_), Json::array({Json{{"id", "all"},
                                                               {"title", "所有设备"},
                                                               {"kind", "group"},
                                                               {"lastMessage", ""},
                                                               {"lastMessageAtUtc", nullptr},
                                                               {"unreadCount", 0},
                                                               {"online", false}}}));
}

TEST_F(LanMessageLists, PairedDevicesFollowInAliasOrderWithTheirSummaries) {
    // Beta is offline, has no messages and was last seen at a fixed time. Its entry can therefore
    // take its time from the peer alone.
    LanDiscoveredPeer beta = test::make_paired_test_peer(
        "b-id", "beta", parse_rfc3339("2026-02-02T10:00:00Z").value(), std::string(64, 'e'));
    beta.online = false;
    add_peer(beta);
    add_paired_peer("a-id", "Alpha");
    // "Aardvark" would sort ahead of Alpha if unpaired devices were listed; the size of 3 stands
    // for "all", Alpha and beta.
    add_peer(test::make_test_peer("unpaired", "Aardvark", now_utc()));

    Json incoming = text_message("in1", "dm:a-id", "  hello  ", "incoming");
    incoming["isRead"] = false;
    store_message(incoming);
    // The newest message has no text, so the summary has to describe its two attachments instead.
    Json unread_text = text_message("in2", "dm:a-id", "", "incoming");
    unread_text["isRead"] = "false";  // a text is no unread flag
    unread_text["attachments"] = Json::array({Json{{"name", "a"}}, Json{{"name", "b"}}});
    store_message(unread_text);

    const Json listed = list_lan_conversations(lan_);
    ASSERT_EQ(listed.size(), 3u);
    // The "all" entry is online as soon as a paired device is, even though beta is not.
    EXPECT_TRUE(listed[0].at("online").get<bool>());  // Alpha is online
    const Json& alpha = listed[1];
    EXPECT_EQ(alpha.at("id"), "dm:a-id");
    EXPECT_EQ(alpha.at("title"), "Alpha");
    EXPECT_EQ(alpha.at("kind"), "direct");
    EXPECT_EQ(alpha.at("lastMessage"), "[2 files]");
    EXPECT_EQ(alpha.at("lastMessageAtUtc"), "2026-03-01T08:15:30.250Z");
    // Two incoming messages were stored, but just in1 has a real false. The text "false" in in2 is
    // not counted.
    EXPECT_EQ(alpha.at("unreadCount"), 1);
    EXPECT_EQ(alpha.at("online"), true);
    const Json& b = listed[2];
    EXPECT_EQ(b.at("title"), "beta");
    EXPECT_EQ(b.at("lastMessage"), "");
    EXPECT_EQ(b.at("lastMessageAtUtc"), "2026-02-02T10:00:00Z");  // last seen, no message
    EXPECT_EQ(b.at("online"), false);
}

// A conversation can outlive its pairing, so it is also found through its stored messages. "dm:p"
// is known from both sources and must appear once, and a conversation with our own device id is
// left out.
TEST_F(LanMessageLists, StoredDirectConversationsOfOtherDevicesAreListedOnceButNeverOurOwn) {
    add_paired_peer("p", "Paired");
    store_message(text_message("x1", "dm:gone", "first"));
    Json second = text_message("x2", "dm:gone", "second");
    second["senderAlias"] = "Later name";
    store_message(second);
    Json nameless = text_message("y1", "dm:nameless", "hi");
    nameless["senderAlias"] = "";
    store_message(nameless);
    store_message(text_message("own", "dm:" + std::string(test::kSelfDeviceId), "to me"));
    store_message(text_message("p1", "dm:p", "paired one"));

    const Json listed = list_lan_conversations(lan_);
    std::vector<std::string> ids;
    for (const Json& entry : listed) {
        ids.push_back(entry.at("id").get<std::string>());
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"all", "dm:p", "dm:gone", "dm:nameless"}));
    // Title and summary come from opposite ends: the first message gives the alias, the last one
    // the text. "Later name" therefore changes nothing.
    EXPECT_EQ(listed[2].at("title"), "Peer");  // the first message's alias
    EXPECT_EQ(listed[2].at("lastMessage"), "second");
    EXPECT_EQ(listed[2].at("online"), false);
    // With an empty alias the title falls back to the device id, which is the conversation id
    // without "dm:".
    EXPECT_EQ(listed[3].at("title"), "nameless");
}

TEST_F(LanMessageLists, ThePeerListDropsStaleUnpairedDevices) {
    add_paired_peer("paired", "P");
    add_peer(test::make_test_peer("fresh", "F", now_utc()));
    // Last seen 60 seconds ago, which is already too old for an unpaired device. The exact
    // threshold is not pinned here.
    add_peer(test::make_test_peer("stale", "S", test::seconds_before(now_utc(), 60)));
    const Json listed = list_lan_peers(lan_);
    std::vector<std::string> ids;
    for (const Json& entry : listed) {
        ids.push_back(entry.at("deviceId").get<std::string>());
    }
    // Sorted because the order of the peer list is not part of this test.
    std::ranges::sort(ids);
    EXPECT_EQ(ids, (std::vector<std::string>{"fresh", "paired"}));
    // The stale device is erased from the shared state too, so code that runs after a listing no
    // longer finds it there.
    EXPECT_FALSE(lan_.state->lock()->peers.contains("stale"));
}

}  // namespace
}  // namespace qm
