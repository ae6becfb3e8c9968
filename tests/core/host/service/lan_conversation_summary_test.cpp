/*
 * Checks the one-line preview of a LAN message and the summary of a conversation built from its
 * stored messages. The preview tests hand parsed JSON straight to lan_message_preview. The summary
 * tests write rows through LanHost, wrap its store with lan_of and compare what
 * summarize_lan_conversation returns. Preview and time come from the newest readable message, the
 * unread count from all readable messages of the conversation. Labels depend on the process-wide
 * UI language, so the expected texts are English unless a test switches it for its own scope.
 */
#include "core/host/service/lan_conversation_summary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "core/lan/context/lan_context.h"
#include "core/model/tables/payload_tables.h"
#include "core/store/store_connection.h"
#include "core/util/core_error.h"
#include "tests/core/host/service/status_test_host.h"
#include "tests/core/store/store_fixture.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

// A host with an opened store whose LAN messages the test writes with chosen creation times.
// The LAN context of a test host: the summary reads only its store.
LanContext lan_of(const HostCore& host) {
    LanContext lan;
    lan.store = host.store;
    return lan;
}

// Opens a real database in the host's layout, so the summary goes through the same store code as
// the rows written by add.
struct LanHost : test::StatusHost {
    int stored = 0;

    LanHost() {
        // The folder has to exist before the database file can be created in it.
        std::filesystem::create_directories(host.layout->root);
        auto opened = open_store_connection(host.layout->database);
        if (!opened) {
            // ASSERT macros cannot be used in a constructor because they return a void expression.
            // ADD_FAILURE records the error, and the return keeps the failed result from being
            // dereferenced below.
            ADD_FAILURE() << display_core_error(opened.error());
            return;
        }
        host.store = std::make_shared<Guarded<StoreConnection>>(std::move(*opened));
    }

    // Stores a message of the conversation created at `created_ms`.
    void add(std::string_view conversation, std::int64_t created_ms, std::string_view payload) {
        // Ids run m1, m2, and so on within one host, so rows stay distinct even when conversation
        // and payload repeat.
        const std::string id = "m" + std::to_string(++stored);
        // The lock is held to the end of the method, covering both the insert and the update that
        // uses the raw handle.
        auto store = host.store->lock();
        ASSERT_TRUE(insert_lan_message_row(*store, id, conversation, payload).has_value());
        // The insert takes no creation time, so the row's time is overwritten afterwards. This
        // gives tests a fixed order that does not depend on the clock or on how fast rows are
        // written.
        test::exec_sql(store->handle(), "UPDATE lan_message SET created_at=" +
                                            std::to_string(created_ms) + " WHERE id='" + id + "'");
    }
};

// The text must be valid RFC 3339 with an offset; value() throws otherwise, which fails the test.
Instant utc(std::string_view text) {
    return parse_rfc3339(text).value();
}

TEST(LanMessagePreview, TextWinsOverAttachmentsWhichAreCountedOrNamed) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    const std::pair<const char*, const char*> cases[] = {
        // Text, trimmed of every Unicode blank, wins even with attachments beside it.
        {R"({"text":"  hello  ","attachments":[{"name":"a"},{"name":"b"}]})", "hello"},
        {R"({"text":"\u3000你好\n"})", "你好"},
        // Blank or non-text "text" falls through to the attachments.
        {R"({"text":" \t ","attachments":[{"name":"a.pdf","mimeType":"application/pdf"}]})",
         "[文件] a.pdf"},
        {R"({"text":7,"attachments":[{"name":"a.pdf"}]})", "[文件] a.pdf"},
        // One image, its type in any letter case.
        {R"({"attachments":[{"name":"p.png","mimeType":"IMAGE/PNG"}]})", "[图片]"},
        {R"({"attachments":[{"name":"p","mimeType":"Image/jpeg"}]})", "[图片]"},
        // One other file: its name, or nothing after the label when it has no text name.
        {R"({"attachments":[{"mimeType":"text/plain"}]})", "[文件] "},
        {R"({"attachments":[{"name":5,"mimeType":"text/plain"}]})", "[文件] "},
        {R"({"attachments":[{"name":"x.image","mimeType":"application/image"}]})",
         "[文件] x.image"},
        {R"({"attachments":["not an object"]})", "[文件] "},
        // Two or more, images or not, are counted.
        {R"({"attachments":[{"name":"a"},{"name":"b"},{"name":"c"}]})", "[3 个文件]"},
        {R"({"attachments":[{"mimeType":"image/png"},{"mimeType":"image/gif"}]})", "[2 个文件]"},
        // Nothing to show.
        {R"({"attachments":[]})", ""},
        {R"({"attachments":{"name":"a"}})", ""},
        {R"({"text":""})", ""},
        {"{}", ""},
    };
    for (const auto& [payload, preview] : cases) {
        EXPECT_EQ(lan_message_preview(Json::parse(payload)), preview) << payload;
    }
}

// No language is set here: the test relies on English being in force and so also notices if the
// Chinese scope of another test leaked out.
TEST(LanMessagePreview, TheEnglishUiNamesAttachmentsInEnglish) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"attachments":[{"name":"p.png","mimeType":"image/png"}]})", "[Image]"},
        {R"({"attachments":[{"name":"a.pdf"}]})", "[File] a.pdf"},
        {R"({"attachments":[{"name":"a"},{"name":"b"}]})", "[2 files]"},
        {R"({"text":" hello "})", "hello"},
    };
    for (const auto& [payload, preview] : cases) {
        EXPECT_EQ(lan_message_preview(Json::parse(payload)), preview) << payload;
    }
}

// The row time and the payload time play different parts: created_at (3000 against 1000) picks the
// newest message, and createdAtUtc inside that message supplies last_message_at. The c2 row is
// newer than both but belongs to another conversation. The older incoming message has no isRead,
// so the unread count stays 0.
TEST(LanConversationSummary, TheNewestMessageGivesPreviewAndTime) {
    LanHost f;
    // Stored out of order: the creation time decides which is newest.
    f.add("c1", 3000,
          R"({"text":"","attachments":[{"name":"shot.png","mimeType":"IMAGE/PNG"}],)"
          R"("direction":"outgoing","createdAtUtc":"2024-05-01T10:00:00Z","isRead":true})");
    f.add("c1", 1000,
          R"({"text":"first","direction":"incoming","createdAtUtc":"2024-05-01T08:00:00Z"})");
    f.add("c2", 9000, R"({"text":"other conversation","createdAtUtc":"2030-01-01T00:00:00Z"})");

    const LanConversationSummary summary = summarize_lan_conversation(lan_of(f.host), "c1");
    EXPECT_EQ(summary.last_preview, "[Image]");
    EXPECT_EQ(summary.last_message_at, utc("2024-05-01T10:00:00Z"));
    EXPECT_EQ(summary.unread_count, 0u);
}

// Both fields are matched strictly: the direction must be exactly "incoming" in lower case and
// isRead must be the boolean false. A missing, null or string value does not count as unread,
// which leaves 2 of the nine rows.
TEST(LanConversationSummary, OnlyIncomingMessagesMarkedUnreadAreCounted) {
    LanHost f;
    const char* messages[] = {
        R"({"direction":"incoming","isRead":false})",    // counted
        R"({"direction":"incoming","isRead":false})",    // counted
        R"({"direction":"incoming"})",                   // read state unknown
        R"({"direction":"incoming","isRead":"false"})",  // not the boolean
        R"({"direction":"incoming","isRead":null})",
        R"({"direction":"incoming","isRead":true})",
        R"({"direction":"outgoing","isRead":false})",
        R"({"direction":"Incoming","isRead":false})",
        R"({"isRead":false})",
    };
    std::int64_t created = 0;
    for (const char* message : messages) {
        f.add("c1", ++created, message);
    }
    EXPECT_EQ(summarize_lan_conversation(lan_of(f.host), "c1").unread_count, 2u);
}

// The four later rows are newer than the good one, so the summary must skip them instead of
// letting them clear the preview. They cover text that is not JSON, an array, a bare string and an
// object cut short. The expected time also shows the offset applied: 08:00 at +02:00 is 06:00Z.
TEST(LanConversationSummary, PayloadsThatAreNoObjectArePassedOver) {
    LanHost f;
    f.add("c1", 1,
          R"({"text":"kept","createdAtUtc":"2024-05-01T08:00:00+02:00",)"
          R"("direction":"incoming","isRead":false})");
    f.add("c1", 2, "not json");
    f.add("c1", 3, R"(["text","array"])");
    f.add("c1", 4, R"("text")");
    f.add("c1", 5, R"({"text":"unfinished")");

    const LanConversationSummary summary = summarize_lan_conversation(lan_of(f.host), "c1");
    EXPECT_EQ(summary, (LanConversationSummary{.last_preview = "kept",
                                               .last_message_at = utc("2024-05-01T06:00:00Z"),
                                               .unread_count = 1}));
}

// The older message has both a text and a valid time, so any fallback to it would show up as
// "older" or 08:00Z. An unusable time in the newest message gives no time at all.
TEST(LanConversationSummary, TheNewestMessagesFieldsReplaceEvenWhenEmptyOrUnreadable) {
    const std::pair<const char*, std::optional<Instant>> newest[] = {
        {R"({"createdAtUtc":"yesterday"})", std::nullopt},
        {R"({"createdAtUtc":"2024-05-01T08:00:00"})", std::nullopt},  // no offset
        {R"({"createdAtUtc":1714550400})", std::nullopt},
        {R"({})", std::nullopt},
        {R"({"createdAtUtc":"2024-06-01T14:30:00.5+02:00"})", utc("2024-06-01T12:30:00.5Z")},
    };
    for (const auto& [payload, time] : newest) {
        // A new host per case keeps the rows of earlier cases out of conversation c1.
        LanHost f;
        f.add("c1", 1, R"({"text":"older","createdAtUtc":"2024-05-01T08:00:00Z"})");
        f.add("c1", 2, payload);
        const LanConversationSummary summary = summarize_lan_conversation(lan_of(f.host), "c1");
        // The newest message has no text and no attachments: its empty preview stands.
        EXPECT_EQ(summary.last_preview, "") << payload;
        EXPECT_EQ(summary.last_message_at, time) << payload;
    }
}

// A failed read is not reported as an error: the caller gets the same default summary as for a
// conversation without messages and cannot tell the two apart.
TEST(LanConversationSummary, EmptyConversationOrUnreadableStoreGivesTheEmptySummary) {
    LanHost f;
    f.add("c1", 1, R"({"text":"hi","direction":"incoming","isRead":false})");
    EXPECT_EQ(summarize_lan_conversation(lan_of(f.host), "nobody"), LanConversationSummary{});
    EXPECT_EQ(summarize_lan_conversation(lan_of(f.host), ""), LanConversationSummary{});

    // The plain status host's store was never opened: every read fails.
    test::StatusHost closed;
    EXPECT_EQ(summarize_lan_conversation(lan_of(closed.host), "c1"), LanConversationSummary{});
}

}  // namespace
}  // namespace qm
