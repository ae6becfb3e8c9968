/*
 * Pins down the text the LAN HTTP server reads and writes, by calling the message functions
 * directly without a socket. Replies are compared byte for byte, so a change in the order of JSON
 * members or headers fails here. The tests share no state and can run in any order.
 */
#include "http/lan/wire/lan_http_message.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::http {
namespace {

// A status outside the eight entries gets the phrase of 500, even a success such as 201. Only the
// phrase falls back.
TEST(LanHttpMessage, ReasonPhrasesHaveEightEntriesAndOneFallback) {
    const struct {
        std::uint16_t status;
        std::string_view reason;
    } cases[] = {{200, "OK"},
                 {204, "No Content"},
                 {400, "Bad Request"},
                 {401, "Unauthorized"},
                 {403, "Forbidden"},
                 {404, "Not Found"},
                 {405, "Method Not Allowed"},
                 {507, "Insufficient Storage"},
                 {413, "Internal Server Error"},
                 {500, "Internal Server Error"},
                 {503, "Internal Server Error"},
                 {201, "Internal Server Error"}};
    for (const auto& c : cases) {
        EXPECT_EQ(lan_status_reason(c.status), c.reason) << c.status;
    }
}

TEST(LanHttpMessage, ProblemDocumentIsCompactWithItsMembersInOrder) {
    EXPECT_EQ(lan_error_body_json(400, "HTTP 请求行缺失。"),
              R"({"status":400,"title":"Bad Request","detail":"HTTP 请求行缺失。"})");
    // A status without an entry of its own carries the fallback as its title too.
    const LanHttpResponse refusal = lan_error_response(413, "同步内容超过大小限制。");
    EXPECT_EQ(refusal.status, 413);
    EXPECT_EQ(refusal.content_type, "application/json; charset=utf-8");
    EXPECT_EQ(
        refusal.body,
        R"({"status":413,"title":"Internal Server Error","detail":"同步内容超过大小限制。"})");
    // Quotes and control characters in a message stay inside the string.
    EXPECT_EQ(lan_error_body_json(401, "a\"b\n"),
              R"({"status":401,"title":"Unauthorized","detail":"a\"b\n"})");
    // Sync errors have a shape of their own: a single "error" member without status or title.
    EXPECT_EQ(sync_error_body_json("同步服务未启动。"), R"({"error":"同步服务未启动。"})");
}

TEST(LanHttpMessage, ReplyHeadCarriesExactlyTheFourHeaders) {
    // The last argument selects keep-alive or close. The length is written even when it is 0.
    EXPECT_EQ(format_lan_response_head(204, "application/octet-stream", 0, true),
              "HTTP/1.1 204 No Content\r\nContent-Type: application/octet-stream\r\n"
              "Content-Length: 0\r\nCache-Control: no-store\r\nConnection: keep-alive\r\n\r\n");
    EXPECT_EQ(format_lan_response_head(413, "application/json; charset=utf-8", 88, false),
              "HTTP/1.1 413 Internal Server Error\r\nContent-Type: application/json; "
              "charset=utf-8\r\nContent-Length: 88\r\nCache-Control: no-store\r\nConnection: "
              "close\r\n\r\n");
}

TEST(LanHttpMessage, SyncPathsAreThePrefixAndWhatLiesBelowIt) {
    EXPECT_TRUE(is_sync_path("/wyndlace/sync/v1"));
    EXPECT_TRUE(is_sync_path("/wyndlace/sync/v1/"));
    EXPECT_TRUE(is_sync_path("/wyndlace/sync/v1/events"));
    // The prefix has to end the path or be followed by a slash, so "v10" does not count although
    // it begins with "v1".
    EXPECT_FALSE(is_sync_path("/wyndlace/sync/v10"));
    EXPECT_FALSE(is_sync_path("/wyndlace/sync/v1x/events"));
    EXPECT_FALSE(is_sync_path("/wyndlace/v1/info"));
    EXPECT_FALSE(is_sync_path("/Wyndlace/sync/v1"));
}

TEST(LanHttpMessage, SyncBodyLimitsAreTestedInOrder) {
    // The method is tested before the path: a GET may carry no body even where the path ends in
    // "/media".
    EXPECT_EQ(sync_body_limit("GET", "/wyndlace/sync/v1/x/media"), 0U);
    // The limits are 32 MiB for paths ending in "/media", 6 MiB plus 16 KiB for the events path
    // and 64 KiB for the rest.
    EXPECT_EQ(sync_body_limit("POST", "/wyndlace/sync/v1/events/media"), 33554432U);
    EXPECT_EQ(sync_body_limit("POST", "/wyndlace/sync/v1/events"), 6307840U);
    EXPECT_EQ(sync_body_limit("PUT", "/wyndlace/sync/v1/events/"), 65536U);
    EXPECT_EQ(sync_body_limit("POST", "/wyndlace/sync/v1/ack"), 65536U);
    // An encoded slash is decoded first, so "/%2Fmedia" ends in "/media" but "%2Fmediax" not.
    EXPECT_EQ(sync_body_limit("POST", percent_decode_path("/wyndlace/sync/v1/a%2Fmediax")), 65536U);
}

TEST(LanHttpMessage, PercentDecodingKeepsWhatIsNoEscape) {
    // Malformed escapes and "+" pass through unchanged. "%ff" alone is not valid UTF-8 and becomes
    // U+FFFD, the bytes EF BF BD. "%00" yields a real NUL, so the expected text needs its length
    // of 3; without it the view would stop after the slash.
    const struct {
        std::string_view in;
        std::string_view out;
    } cases[] = {
        {"/a%2Fb", "/a/b"},   {"/a%2fb", "/a/b"},        {"/%e4%bd%a0", "/你"},
        {"/a%zzb", "/a%zzb"}, {"/a%4", "/a%4"},          {"/a%", "/a%"},
        {"/a+b", "/a+b"},     {"/%ff", "/\xEF\xBF\xBD"}, {"/%00x", std::string_view("/\0x", 3)}};
    for (const auto& c : cases) {
        EXPECT_EQ(percent_decode_path(c.in), c.out) << c.in;
    }
}

TEST(LanHttpMessage, HeaderAndQueryLookups) {
    const std::vector<LanHttpHeader> headers = {
        {"X-Wyndlace-Device", "d1"}, {"x-wyndlace-device", "d2"}, {"Authorization", "Bearer t"}};
    // Names match regardless of case and the first match wins, so "d2" is not returned.
    EXPECT_EQ(request_header_value(headers, "X-WYNDLACE-DEVICE"), "d1");
    EXPECT_EQ(request_header_value(headers, "authorization"), "Bearer t");
    EXPECT_EQ(request_header_value(headers, "Host"), std::nullopt);
}

TEST(LanHttpMessage, DecimalNumbers) {
    EXPECT_EQ(parse_decimal_u64("0"), 0U);
    EXPECT_EQ(parse_decimal_u64("+17"), 17U);
    // The largest 64-bit value still parses; one more, in the list below, is refused instead of
    // wrapping to 0.
    EXPECT_EQ(parse_decimal_u64("18446744073709551615"), 18446744073709551615ULL);
    // After at most one plus sign the whole text must be digits, with at least one of them.
    for (std::string_view bad :
         {"", "+", "-1", "18446744073709551616", "1 2", " 1", "0x10", "++1", "1,1"}) {
        EXPECT_EQ(parse_decimal_u64(bad), std::nullopt) << bad;
    }
}

}  // namespace
}  // namespace qm::http
