// The rows of the LAN page's message list: progress figures, status line, failure reasons,
// retry and cancel offers, group headers, time texts and attachment previews, read from stored
// messages that may be malformed.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/management/lan/lan_message_view.h"

namespace qm {
namespace {

// Sets the process-wide UI language for one scope and puts the earlier one back in the destructor,
// so a test that leaves early through a fatal assertion still hands the next test the language it
// found.
class MessageRowLanguage {
public:
    // The member initializer runs before the body, so saved_ holds the language from before the
    // switch; reading it after the set call would save the new language and restore nothing.
    explicit MessageRowLanguage(UiLanguageCode code) : saved_(process_resolved_ui_language()) {
        set_process_resolved_ui_language(code);
    }
    ~MessageRowLanguage() { set_process_resolved_ui_language(saved_); }

private:
    UiLanguageCode saved_;
};

// The process's time zone for one test (POSIX form, no zone database needed).
class MessageTimeZone {
public:
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may no longer be valid once the environment changes. tzset then makes the C library take up
    // the new TZ.
    explicit MessageTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            saved_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // An unset TZ and an empty one mean different things to the C library, so a variable that was
    // absent is removed again instead of being set to an empty text.
    ~MessageTimeZone() {
        if (saved_)
            ::setenv("TZ", saved_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Empty when TZ was not set at construction; the destructor chooses between setenv and
    // unsetenv by it.
    std::optional<std::string> saved_;
};

// The byte counts are Json values and not integers, so a case can store a negative or fractional
// number the way a malformed message would.
Json lan_delivery(Json total, Json transferred, std::string status = "sending") {
    return Json{{"status", std::move(status)},
                {"targetAlias", "pc"},
                {"totalBytes", std::move(total)},
                {"transferredBytes", std::move(transferred)}};
}

// The deliveries come in as plain Json, which lets a case put a text where the array belongs. The
// message starts without timestamps or texts, as the functions tested with it here do not need
// them.
Json outgoing_message(std::string status, Json deliveries = Json::array()) {
    return Json{{"id", "m1"},
                {"direction", "outgoing"},
                {"status", std::move(status)},
                {"deliveries", std::move(deliveries)}};
}

// The percent is the sum of transferred bytes over the sum of total bytes, not an average of the
// deliveries' percents: 100 of 100 and 0 of 300 give 100/400, so 25 and not 50.
TEST(LanMessageProgress, PercentRoundsHalfUpCapsAndIgnoresBadNumbers) {
    struct Case {
        const char* name;
        Json message;
        std::optional<unsigned> percent;
    };
    // The largest 64-bit value, 2^64 - 1. Two such totals add up to 2^65 - 2, which a 64-bit sum
    // cannot hold.
    const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();
    // A bad total counts as zero while its delivery's transferred bytes still count: totals -5 and
    // 4 with 1 byte sent on each give 2/4, so 50. If the usable totals add up to zero, as with 0
    // or 2.5 alone, there is no percent at all, which differs from 0 percent.
    const std::vector<Case> cases{
        {"one of three", outgoing_message("sending", Json::array({lan_delivery(3, 1)})), 33},
        {"two of three", outgoing_message("sending", Json::array({lan_delivery(3, 2)})), 67},
        {"half a percent rounds up",
         outgoing_message("sending", Json::array({lan_delivery(200, 1)})), 1},
        {"more sent than total", outgoing_message("sending", Json::array({lan_delivery(10, 50)})),
         100},
        {"summed over deliveries",
         outgoing_message("sending", Json::array({lan_delivery(100, 100), lan_delivery(300, 0)})),
         25},
        {"no bytes", outgoing_message("sending", Json::array({lan_delivery(0, 0)})), std::nullopt},
        {"negative total ignored",
         outgoing_message("sending", Json::array({lan_delivery(-5, 1), lan_delivery(4, 1)})), 50},
        {"fractional total ignored",
         outgoing_message("sending", Json::array({lan_delivery(2.5, 1)})), std::nullopt},
        {"queued never shows a bar", outgoing_message("queued", Json::array({lan_delivery(3, 1)})),
         std::nullopt},
        {"deliveries not an array", outgoing_message("sending", Json("x")), std::nullopt},
        // Sums beyond 64 bits neither wrap nor lose the share.
        {"sums past 64 bits",
         outgoing_message("sending",
                          Json::array({lan_delivery(huge, huge), lan_delivery(huge, 0)})),
         50},
        {"every byte sent",
         outgoing_message("sending",
                          Json::array({lan_delivery(huge, huge), lan_delivery(huge, huge)})),
         100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lan_delivery_percent(c.message), c.percent) << c.name;
}

// The text, the retry offer and the cancel offer are read from the same message, so a status
// cannot gain a label here without its offers being pinned too. The language is fixed because the
// expected texts are English.
TEST(LanMessageStatusLine, LabelsCountsAndOffers) {
    const MessageRowLanguage english(UiLanguageCode::English);
    struct Case {
        Json message;
        std::string text;
        bool retry;
        bool cancel;
    };
    const Json three_delivered =
        Json::array({lan_delivery(1, 1, "delivered"), lan_delivery(1, 1, "delivered"),
                     lan_delivery(1, 1, "delivered")});
    // Two deliveries arrived and one failed, so the count reads 2/3: the second figure is the
    // number of deliveries, not of those still open.
    const Json two_of_three =
        Json::array({lan_delivery(1, 1, "delivered"), lan_delivery(1, 1, "delivered"),
                     lan_delivery(1, 0, "failed")});
    // The third status is spelled with a capital D on purpose. Status words are compared exactly,
    // so it does not count as delivered and the line reads 1/3, not 2/3.
    const Json one_of_three =
        Json::array({lan_delivery(1, 1, "delivered"), lan_delivery(1, 0, "sending"),
                     lan_delivery(1, 0, "Delivered")});
    // The count appears with "partial" and "sending" but not with "queued" or "delivered". Retry
    // goes with partial, failed and canceled, where sending has ended short of full delivery;
    // cancel goes with queued and sending, where it is still open. An empty status gives an empty
    // line, not the unknown-status text.
    const std::vector<Case> cases{
        {outgoing_message("delivered", three_delivered), "✓", false, false},
        {outgoing_message("partial", two_of_three), "Partially delivered 2/3", true, false},
        {outgoing_message("sending", one_of_three), "Sending 1/3", false, true},
        {outgoing_message("queued", Json::array({lan_delivery(1, 0, "queued")})), "Queued", false,
         true},
        {outgoing_message("failed"), "Send failed", true, false},
        {outgoing_message("canceled"), "Canceled", true, false},
        {outgoing_message("staged"), "Staged", false, false},
        // A status word the program does not know is named as one, with the word.
        {outgoing_message("paused"), "Unknown status (paused)", false, false},
        {outgoing_message(""), "", false, false},
    };
    for (const Case& c : cases) {
        // The dumped message goes with each failure, since the cases have no names of their own.
        EXPECT_EQ(lan_status_line_text(c.message), c.text) << c.message.dump();
        EXPECT_EQ(lan_message_offers_retry(c.message), c.retry) << c.message.dump();
        EXPECT_EQ(lan_message_offers_cancel(c.message), c.cancel) << c.message.dump();
    }
    // Only an exactly "outgoing" message offers retry or cancel.
    Json incoming = outgoing_message("failed");
    // The status stays "failed", which offers retry on an outgoing message, so the capital letter
    // in the direction is the one thing that can withhold it.
    incoming["direction"] = "Outgoing";
    EXPECT_FALSE(lan_message_offers_retry(incoming));
    // The same for cancel: "sending" would offer it if the direction matched.
    incoming["status"] = "sending";
    EXPECT_FALSE(lan_message_offers_cancel(incoming));
}

// An unknown word is put into the Chinese label unchanged, between full-width brackets, where the
// English label uses a space and ASCII brackets.
TEST(LanMessageStatusLine, ChineseLabels) {
    const MessageRowLanguage chinese(UiLanguageCode::Chinese);
    EXPECT_EQ(lan_status_label("partial"), "部分送达");
    EXPECT_EQ(lan_status_label("received"), "已接收");
    EXPECT_EQ(lan_status_label("odd"), "未知状态（odd）");
}

// One error anywhere gives the tooltip a line for each delivery, in their stored order; a delivery
// without an error keeps its alias and colon with nothing after it. With no error there is no
// tooltip at all, which is not the same as an empty text.
TEST(LanMessageFailureReason, OneLinePerDeliveryOnlyWhenAnErrorExists) {
    Json message =
        outgoing_message("partial", Json::array({lan_delivery(1, 0), lan_delivery(1, 1)}));
    EXPECT_EQ(lan_delivery_error_tooltip(message), std::nullopt);
    message["deliveries"][0]["targetAlias"] = "Desk";
    message["deliveries"][0]["lastError"] = "refused";
    message["deliveries"][1]["targetAlias"] = "Laptop";
    EXPECT_EQ(lan_delivery_error_tooltip(message), "Desk: refused\nLaptop: ");
    // An error on the second delivery only still gives the first its line.
    message["deliveries"][0].erase("lastError");
    // The first delivery's error has just been erased, so this number is the sole lastError left;
    // were it read as a reason, the tooltip would appear.
    message["deliveries"][1]["lastError"] = 7;  // not a text: no error
    EXPECT_EQ(lan_delivery_error_tooltip(message), std::nullopt);
    message["deliveries"][1]["lastError"] = "timeout";
    EXPECT_EQ(lan_delivery_error_tooltip(message), "Desk: \nLaptop: timeout");
}

// The header needs both an incoming message and a selected conversation of kind "group". An id
// that is not in the list, as "gone", counts as no group.
TEST(LanMessageGroupHeader, OnlyIncomingInTheGroupConversation) {
    const std::vector<Json> conversations{Json{{"id", "all"}, {"kind", "group"}},
                                          Json{{"id", "dev"}, {"kind", "device"}}};
    const Json incoming{{"direction", "incoming"}, {"senderAlias", "Desk"}};
    EXPECT_TRUE(lan_message_has_group_header(incoming, conversations, "all"));
    EXPECT_FALSE(lan_message_has_group_header(incoming, conversations, "dev"));
    EXPECT_FALSE(lan_message_has_group_header(incoming, conversations, "gone"));
    EXPECT_FALSE(lan_message_has_group_header(outgoing_message("sending"), conversations, "all"));
}

// The zone is fixed so the expected texts hold on a machine in any zone. POSIX writes the offset
// as what is added to local time to reach UTC, so the minus sign means east.
TEST(LanMessageTime, LocalTimeOfValidTimestampsOnly) {
    const MessageTimeZone zone("CST-8");  // eight hours east of UTC
    struct Case {
        const char* text;
        const char* shown;
    };
    // The offset is taken off first, then the zone's eight hours are added: 20:05:59+02:00 is
    // 18:05:59 UTC, so 02:05 on the next day, here also the next year. Seconds are dropped, not
    // rounded, yet a leap second 23:59:60 carries into 00:00 UTC and shows as 08:00.
    const std::vector<Case> cases{
        {"2026-05-01T08:30:00Z", "05/01 16:30"},
        {"2026-05-01t08:30:00.125z", "05/01 16:30"},
        {"2026-12-31T20:05:59+02:00", "01/01 02:05"},
        {"2026-03-01T01:00:00-03:30", "03/01 12:30"},
        {"2024-02-29T00:00:00Z", "02/29 08:00"},
        {"2026-06-30T23:59:60Z", "07/01 08:00"},
        {"2026-02-29T00:00:00Z", ""},  // no such day
        {"2026-05-01T24:00:00Z", ""},
        {"2026-05-01T08:30:00", ""},  // no offset
        {"2026-05-01T08:30:00+0200", ""},
        {"2026-05-01T08:30:00.Z", ""},
        {"2026-05-01T08:30:00Zjunk", ""},
        {"05/01/2026 08:30", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lan_timestamp_text(c.text), c.shown) << c.text;
    // A creation time that is a number gives an empty text, just as an unreadable timestamp does.
    EXPECT_EQ(lan_message_time_text(Json{{"createdAtUtc", 5}}), "");
    EXPECT_EQ(lan_message_time_text(Json{{"createdAtUtc", "2026-05-01T00:00:00Z"}}), "05/01 08:00");
}

// Both the MIME type and the file name must speak for an image, each compared without regard to
// case. A name that begins like an address (https:, data:, blob:) is refused even with a fitting
// ending, and "png" without a dot has no ending.
TEST(LanMessageAttachments, ImageNeedsImageMimeTypeAndImageName) {
    struct Case {
        Json mime;
        const char* name;
        bool image;
    };
    // The MIME type is Json so that one case can store null, which must read like a missing type.
    const std::vector<Case> cases{
        {"IMAGE/PNG", "a.PNG", true},
        {"image/jpeg", "photo.JpEg", true},
        {"image/webp", "x.webp", true},
        {"", "a.png", false},
        {Json(), "a.png", false},
        {"image/tiff", "a.tiff", false},
        {"application/octet-stream", "a.png", false},
        {"image/png", "https://host/a.png", false},
        {"image/png", "data:a.png", false},
        {"image/png", "blob:a.png", false},
        {"image/png", "png", false},
    };
    for (const Case& c : cases) {
        const Json attachment{{"mimeType", c.mime}, {"name", c.name}};
        EXPECT_EQ(is_image_attachment(attachment), c.image) << attachment.dump();
    }
}

// One factor scales both sides, the smaller of the two that fit, and it never exceeds 1. For
// 800x600 the height decides: 180/600 = 0.3 gives 240x180. For 1400x100 the width decides:
// 280/1400 = 0.2 gives 280x20.
TEST(LanMessageAttachments, PreviewFitsIntoTheBoxAndIsNeverEnlarged) {
    struct Case {
        std::uint32_t width, height;
        float drawn_width, drawn_height;
    };
    // The last case has no width; it must give 0x0 instead of dividing by zero.
    const std::vector<Case> cases{
        {800, 600, 240, 180}, {100, 50, 100, 50}, {1400, 100, 280, 20}, {0, 50, 0, 0}};
    for (const Case& c : cases) {
        const LanPreviewSize drawn = fit_lan_attachment_preview(c.width, c.height);
        EXPECT_FLOAT_EQ(drawn.width, c.drawn_width) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(drawn.height, c.drawn_height) << c.width << "x" << c.height;
    }
}

// The readers answer with an empty text, an empty array or 0 where the stored type does not fit,
// so the code that draws a row needs no type checks of its own.
TEST(LanMessageReaders, MistypedMembersReadAsEmpty) {
    const Json message{{"id", 3}, {"deliveries", Json::object()}, {"count", -2}, {"n", 1.5}};
    EXPECT_EQ(lan_json_text(message, "id"), "");
    EXPECT_TRUE(lan_json_array(message, "deliveries").empty());
    // A negative count reads as 0 and does not wrap to a huge unsigned number; 1.5 on the next
    // line is not cut down to 1.
    EXPECT_EQ(lan_json_count(message, "count"), 0u);
    EXPECT_EQ(lan_json_count(message, "n"), 0u);
    EXPECT_EQ(lan_json_text(Json("not an object"), "id"), "");
    // A null message goes through the whole status line, not just one reader, and still gives an
    // empty text.
    EXPECT_EQ(lan_status_line_text(Json()), "");
}

}  // namespace
}  // namespace qm
