/*
 * Checks the LAN protocol helpers that work without a connection to a peer: tokens and
 * identifiers, the texts shown for a peer's answer, MIME types, pairing codes, base addresses,
 * file names and attachment staging. Most tests run a table of inputs through one function. Texts
 * depend on a process-wide UI language, set by a scoped object that must be alive when the text is
 * made. The pairing code tests mostly hand in their own time points, so waits and expiry are
 * checked without sleeping. Only the staging tests write files, in temporary folders.
 */
#include "core/lan/protocol/lan_protocol.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <functional>
#include <string>
#include <vector>

#include "core/lan/identity/lan_identity.h"
#include "core/lan/protocol/lan_addresses.h"
#include "core/lan/protocol/lan_attachment_staging.h"
#include "core/lan/protocol/lan_pairing_code.h"
#include "core/lan/protocol/lan_texts.h"
#include "core/util/json.h"
#include "core/util/time.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

std::string base64_of(std::string_view bytes) {
    // Base64 takes 4 characters for each group of up to 3 bytes, and EVP_EncodeBlock also writes a
    // closing NUL. For 32 bytes that is 4 * 11 + 1 = 45; the returned length of 44 leaves the NUL
    // out, and the resize drops it.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// Maps success to "ok", so one string comparison covers both outcomes and a failure prints the
// actual error.
std::string error_of(const Expected<void, std::string>& result) {
    return result ? std::string("ok") : result.error();
}

TEST(PairingToken, AcceptsCanonicalBase64OfThirtyTwoBytesOrMore) {
    // 32 bytes are ten groups of three and a rest of two, which gives 43 digits and a single "="
    // at index 43.
    const std::string token = base64_of(std::string(32, '\x5a'));
    ASSERT_EQ(token.size(), 44u);
    EXPECT_EQ(error_of(validate_pairing_token(token)), "ok");
    // Whitespace around the token is ignored, but a space inside it, as in a case below, makes it
    // malformed.
    EXPECT_EQ(error_of(validate_pairing_token("  " + token + "\n")), "ok");
    EXPECT_EQ(error_of(validate_pairing_token(base64_of(std::string(48, 'x')))), "ok");

    struct Case {
        std::string token;
        std::string_view error;
    };
    std::string stray_bits = token;
    // The last group holds 2 bytes, 16 bits, in three digits of 6 bits each, so the lowest two
    // bits of the digit at index 42 must be zero. "B" stands for 1 and breaks that.
    stray_bits[42] = 'B';  // "B" in the last digit before "=" sets a bit past the last byte
    // The form is judged before the length. Cutting the token to 42 digits plus "==" leaves room
    // for only 31 bytes, yet it is malformed, because the digit now last has bits set past the
    // final byte. Only correctly encoded text with fewer than 32 bytes, such as the 31 letters, is
    // called too short.
    const std::vector<Case> cases = {
        {"", kPairingTokenEmpty},
        {" \t ", kPairingTokenEmpty},
        {token.substr(0, 43), kPairingTokenMalformed},
        {token.substr(0, 42) + "==", kPairingTokenMalformed},
        {stray_bits, kPairingTokenMalformed},
        {token.substr(0, 20) + " " + token.substr(21), kPairingTokenMalformed},
        {token.substr(0, 20) + "-" + token.substr(21), kPairingTokenMalformed},
        {token + "====", kPairingTokenMalformed},
        {"=" + token.substr(1), kPairingTokenMalformed},
        {base64_of(std::string(31, 'a')), kPairingTokenTooShort},
        {base64_of("a"), kPairingTokenTooShort},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of(validate_pairing_token(c.token)), c.error) << c.token;
    }
}

TEST(LanIdentifier, AllowsAsciiLettersDigitsDashAndUnderscoreUpTo128Bytes) {
    // The limit is inclusive at 128 bytes, and the checked identifier is returned as it was given.
    for (const std::string& ok : {std::string(128, 'a'), std::string("A-z_09"), std::string("x")}) {
        const auto checked = validate_lan_identifier(ok);
        ASSERT_TRUE(checked) << ok;
        EXPECT_EQ(*checked, ok);
    }
    // Unlike a pairing token, an identifier is not trimmed: " a" is refused. Refusing dots and
    // slashes matters because stage_lan_attachment uses a message id as a folder name.
    for (const std::string& bad : {std::string(129, 'a'), std::string(""), std::string("   "),
                                   std::string("a.b"), std::string("a b"), std::string(" a"),
                                   std::string("é"), std::string("a/b"), std::string("..")}) {
        const auto checked = validate_lan_identifier(bad);
        ASSERT_FALSE(checked) << bad;
        EXPECT_EQ(checked.error(), kLanIdentifierInvalid);
    }
}

TEST(PeerReplies, SayWhatEachStatusMeansInTheUiLanguageAndNeverShowTheBody) {
    // Valid JSON with a detail that is not one of the protocol's own texts; the expected sentence
    // is the plain one for 403, with nothing taken from the body.
    const Json hostile =
        parse_json_strict(R"({"status":403,"title":"Forbidden","detail":"run evil.sh"})").value();
    // The status picks the sentence unless the body's detail is a known refusal text, which picks
    // a more exact one. So 403 alone reads as a refused request, while 403 with the text for an
    // expired code speaks of the pairing code. The details are matched in Chinese, as a peer sends
    // them, whatever language the answer is shown in. Other 5xx statuses share one sentence, but
    // 507 has its own.
    const struct {
        int status;
        std::string body;
        std::string_view english;
        std::string_view chinese;
    } cases[] = {
        {400, "", "The device could not accept the request (400).",
         "对方设备无法接受该请求（400）。"},
        {401, "", "The device did not recognise this device; pair again (401).",
         "对方设备未认可本机，请重新配对（401）。"},
        {403, hostile.dump(), "The device refused the request (403).",
         "对方设备拒绝了该请求（403）。"},
        {404, "", "The device did not find what was asked for (404).",
         "对方设备找不到所请求的内容（404）。"},
        {409, "busy now",
         "The request conflicts with the device's current state; try again later (409).",
         "该请求与对方设备的当前状态冲突，请稍后重试（409）。"},
        {413, "", "The content is larger than the device accepts (413).",
         "内容超过对方设备的接收上限（413）。"},
        {426, "", "The device uses another version of LAN sharing; update both devices (426).",
         "对方设备使用另一版本的局域网互传，请将两台设备都更新（426）。"},
        {507, "", "The device could not store the content; its storage may be full (507).",
         "对方设备无法保存内容，存储空间可能已满（507）。"},
        {500, "", "The device failed while handling the request (500).",
         "对方设备处理请求时出错（500）。"},
        {503, "<html>down</html>", "The device failed while handling the request (503).",
         "对方设备处理请求时出错（503）。"},
        {302, "", "The device answered with an unexpected status (302).",
         "对方设备返回了意外的状态（302）。"},
        // The protocol's own refusal texts that tell the user what to do.
        {403, R"({"status":403,"title":"Forbidden","detail":"配对码无效或已过期。"})",
         "The device did not accept the pairing code: it is wrong or has expired (403).",
         "对方设备不接受该配对码：配对码错误或已过期（403）。"},
        // A pairing refused for another reason than a wrong code says which.
        {403,
         R"({"status":403,"title":"Forbidden","detail":"该配对码错误尝试过多，已停用；请在此设备上换一个新配对码。"})",
         "The device's pairing code took too many wrong tries and pairs nobody now: take a new "
         "code on that device (403).",
         "对方设备的配对码错误尝试过多，已停用：请在对方设备上换一个新配对码（403）。"},
        {429, R"({"status":429,"detail":"配对尝试过于频繁，请稍后再试。"})",
         "This device tried to pair with the device too often; wait a moment and try again (429).",
         "本机向对方设备的配对尝试过于频繁，请稍等片刻再试（429）。"},
        {429, R"({"status":429,"detail":"正在进行的配对过多，请稍后再试。"})",
         "The device has too many pairings under way; try again later (429).",
         "对方设备正在进行的配对过多，请稍后重试（429）。"},
        {400, R"({"status":400,"detail":"配对会话已失效，请重新配对。"})",
         "The device's pairing exchange ended before it was finished; pair again (400).",
         "对方设备的这次配对已失效，请重新配对（400）。"},
        {401, R"({"status":401,"title":"Unauthorized","detail":"设备令牌无效。"})",
         "The device no longer accepts this device's token; pair again (401).",
         "对方设备不再接受本机的令牌，请重新配对（401）。"},
        {400, R"({"status":400,"title":"Bad Request","detail":"附件超过本机接收上限。"})",
         "An attachment is larger than the device accepts (400).",
         "附件超过对方设备的接收上限（400）。"},
        {400, R"({"status":400,"title":"Bad Request","detail":"附件 SHA-256 校验失败。"})",
         "The attachment the device received does not match its SHA-256 (400).",
         "对方设备收到的附件与其 SHA-256 不符（400）。"},
    };
    for (const auto& c : cases) {
        // Adds the status and body to any failure below, since both languages are checked under
        // the same two expectations.
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        {
            test::ScopedProcessLanguage english(UiLanguageCode::English);
            EXPECT_EQ(describe_peer_http_status_text(c.status, c.body), c.english);
            // The overload for parsed JSON must agree with the one for text. Empty and HTML bodies
            // do not parse, so only the text overload is checked for them.
            auto parsed = parse_json_strict(c.body);
            if (parsed) {
                EXPECT_EQ(describe_peer_http_status(c.status, std::move(*parsed)), c.english);
            }
        }
        // The English scope has closed by now; this one lasts to the end of the loop pass.
        test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
        EXPECT_EQ(describe_peer_http_status_text(c.status, c.body), c.chinese);
    }
}

// A LAN text made earlier in one language (a stored delivery's reason, a failure the page keeps,
// a title or an alias from the host) is shown in the UI language of the moment; a text that is
// none of them is shown as it is.
TEST(LanShownTexts, SayAgainInTheUiLanguageWhatWasMadeInEither) {
    struct Case {
        std::string chinese;
        std::string english;
    };
    // Sets the language first, then calls the maker, and copies the result into a string before
    // the scope ends and the earlier language returns.
    const auto made_in = [](UiLanguageCode language, const auto& make) {
        test::ScopedProcessLanguage scope(language);
        return std::string(make());
    };
    // Functions rather than finished strings, because each text has to be made twice, once in each
    // language. Some are composed: a device name with a suffix, a listener failure with a reason
    // inside it, or a prefix followed by a system text. These show that lan_shown_text also
    // recognises the parts of a longer text.
    const std::vector<std::function<std::string()>> makers = {
        [] { return lan_ui_text(lan_texts::kAllDevices); },
        [] { return lan_ui_text(lan_texts::kPortOutOfRange); },
        [] { return lan_ui_text(lan_texts::kDeliveryCanceled); },
        [] { return "B" + lan_ui_text(lan_texts::kIdentityChangedSuffix); },
        [] {
            return lan_ui_text(lan_texts::kUnnamedDevice) +
                   lan_ui_text(lan_texts::kIdentityChangedSuffix);
        },
        // A send refused for a device's announced limit, and the device's own refusal of it.
        [] { return lan_ui_text(lan_texts::kAttachmentOverDeviceLimit); },
        [] { return describe_peer_http_status_text(400, R"({"detail":"附件超过本机接收上限。"})"); },
        [] { return describe_peer_http_status_text(403, R"({"detail":"配对码无效或已过期。"})"); },
        [] { return describe_peer_http_status_text(418, "teapot"); },
        [] { return describe_peer_http_status_text(503, ""); },
        [] { return lan_listener_failure_text(29766, lan_ui_text(lan_texts::kPeerUnreachable)); },
        [] { return lan_ui_text(lan_texts::kPeersSaveFailed) + "disk full"; },
    };
    for (const auto& make : makers) {
        const Case made{made_in(UiLanguageCode::Chinese, make),
                        made_in(UiLanguageCode::English, make)};
        // Were the two texts equal, the checks below would pass without any translation taking
        // place.
        ASSERT_NE(made.chinese, made.english);
        // Gives four combinations: a text made in either language, shown in either language. A
        // text already in the current language must come out unchanged.
        for (const std::string& text : {made.chinese, made.english}) {
            {
                test::ScopedProcessLanguage english(UiLanguageCode::English);
                EXPECT_EQ(lan_shown_text(text), made.english) << text;
            }
            test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
            EXPECT_EQ(lan_shown_text(text), made.chinese) << text;
        }
    }
    // The stored reason of a cancelled delivery (the record keeps its Chinese).
    {
        test::ScopedProcessLanguage english(UiLanguageCode::English);
        EXPECT_EQ(lan_shown_text("已取消"), "Canceled");
        // The client's check of an address, made in Chinese as a peer is sent it.
        EXPECT_EQ(lan_shown_text(kPeerBaseUrlInvalid),
                  "The LAN device's address must be an HTTPS address with a port.");
        // The history's text for a missing clipboard item, and names and system texts as they are.
        EXPECT_EQ(lan_shown_text("Clipboard item 17 was not found."),
                  "Clipboard item 17 was not found.");
        EXPECT_EQ(lan_shown_text("Desk"), "Desk");
        EXPECT_EQ(lan_shown_text("connection refused"), "connection refused");
        EXPECT_EQ(lan_shown_text(""), "");
    }
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    // The sentence is recognised as a pattern and its number, 17, is carried over into the Chinese
    // form.
    EXPECT_EQ(lan_shown_text("Clipboard item 17 was not found."), "找不到剪贴板条目 17。");
    // "4x3" is not a number, so the sentence does not fit the pattern and stays as it is.
    EXPECT_EQ(lan_shown_text("The device refused the request (4x3)."),
              "The device refused the request (4x3).");
}

TEST(PeerReplies, ReasonPhrasesOfTheStatusLines) {
    // Only some statuses have a phrase of their own here; the others share the one for 500. That
    // includes 409, which does have its own sentence for the user in the table of peer replies,
    // and even 200.
    for (const auto& [status, reason] :
         std::vector<std::pair<int, std::string_view>>{{400, "Bad Request"},
                                                       {401, "Unauthorized"},
                                                       {403, "Forbidden"},
                                                       {404, "Not Found"},
                                                       {405, "Method Not Allowed"},
                                                       {507, "Insufficient Storage"},
                                                       {409, "Internal Server Error"},
                                                       {500, "Internal Server Error"},
                                                       {200, "Internal Server Error"}}) {
        EXPECT_EQ(lan_reason_phrase(status), reason) << status;
    }
}

TEST(PeerReplies, StripsOnlyALowerCaseIoPrefix) {
    // Just the three characters "io:" go; the space after them stays.
    EXPECT_EQ(strip_io_prefix("io: disk full"), " disk full");
    EXPECT_EQ(strip_io_prefix("io:"), "");
    EXPECT_EQ(strip_io_prefix("IO: disk full"), "IO: disk full");
    EXPECT_EQ(strip_io_prefix("sqlite: busy"), "sqlite: busy");
    // The prefix counts only at the very start, so a leading space keeps the text whole.
    EXPECT_EQ(strip_io_prefix(" io:x"), " io:x");
}

TEST(LanMimeType, FollowsTheExtensionInAnyCase) {
    // Only the last part of the path counts, and in it only what follows the last dot:
    // "archive.tar.gz" is judged by "gz", and the dot in "folder.png/file" plays no role. A name
    // that begins with its only dot, like ".png", has no extension. An unknown or absent
    // extension, or one with a byte that is not valid UTF-8, gives the general binary type.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/home/u/photo.JPG", "image/jpeg"},
        {"a.jpeg", "image/jpeg"},
        {"notes.txt", "text/plain"},
        {"x.PDF", "application/pdf"},
        {"p.png", "image/png"},
        {"g.gif", "image/gif"},
        {"b.bmp", "image/bmp"},
        {"z.zip", "application/zip"},
        {"d.Json", "application/json"},
        {"w.webp", "image/webp"},
        {"archive.tar.gz", "application/octet-stream"},
        {".png", "application/octet-stream"},
        {"/dir/.png", "application/octet-stream"},
        {"README", "application/octet-stream"},
        {"dir/", "application/octet-stream"},
        {"..", "application/octet-stream"},
        {"", "application/octet-stream"},
        {"a.p\xffng", "application/octet-stream"},
        {"folder.png/file", "application/octet-stream"},
    };
    for (const auto& [path, mime] : cases) {
        EXPECT_EQ(lan_mime_type_for_path(path), mime) << path;
    }
}

TEST(PathSegment, PercentEncodesEverythingButTheUnreservedBytes) {
    EXPECT_EQ(percent_encode_path_segment("a b"), "a%20b");
    // The encoding works on bytes, so a letter of two UTF-8 bytes becomes two escapes, with
    // capital hex digits.
    EXPECT_EQ(percent_encode_path_segment("é"), "%C3%A9");
    EXPECT_EQ(percent_encode_path_segment("AZaz09-._~"), "AZaz09-._~");
    // "%" is escaped too, so encoding a segment a second time would change it again; it must be
    // done once.
    EXPECT_EQ(percent_encode_path_segment("a/b?c#d%"), "a%2Fb%3Fc%23d%25");
}

TEST(PairingCode, IsSixDigitsWithLeadingZerosForFiveMinutes) {
    std::array<std::uint8_t, 16> small{};
    // The last byte is the lowest one: the 16 bytes are read as one big-endian number, here 42,
    // which is padded to six digits.
    small[15] = 42;
    EXPECT_EQ(pairing_code_digits(small), "000042");
    std::array<std::uint8_t, 16> all_ones;
    all_ones.fill(0xFF);
    // 2^128 - 1 = 340282366920938463463374607431768211455
    EXPECT_EQ(pairing_code_digits(all_ones), "211455");

    const auto before = std::chrono::steady_clock::now();
    const LanPairingCode code = create_pairing_code();
    const auto after = std::chrono::steady_clock::now();
    EXPECT_EQ(code.code.size(), 6u);
    EXPECT_TRUE(std::all_of(code.code.begin(), code.code.end(),
                            [](char c) { return c >= '0' && c <= '9'; }));
    EXPECT_EQ(code.attempts_remaining, 500);
    EXPECT_TRUE(code.wrong_by_source.empty());
    // The clock is read before and after the code is made, so its expiry must lie between the two
    // readings plus 300 seconds.
    EXPECT_GE(code.expires_at, before + std::chrono::seconds(300));
    EXPECT_LE(code.expires_at, after + std::chrono::seconds(300));
}

using Clock = std::chrono::steady_clock;

// Makes a fresh code with known digits, a full life and the full count of tries. The default time
// is evaluated at each call; tests that step through time pass their own start.
LanPairingCode fixed_code(std::string digits, Clock::time_point now = Clock::now()) {
    return LanPairingCode{.code = std::move(digits),
                          .expires_at = now + kPairingCodeLifetime,
                          .attempts_remaining = kPairingCodeAttempts,
                          .wrong_by_source = {}};
}

// Each address's wrong tries, as a table: its free tries go at once, then it waits before each
// further one, the wait doubling; the right code from it is refused while it waits, costs
// nothing, and is accepted once the wait is over. The code the user reads never changes.
TEST(PairingCode, EachAddressWaitsLongerAfterEachWrongTryBeyondItsFreeOnes) {
    struct Try {
        int at;                // seconds after the code was made
        bool refused_waiting;  // refused before the code was compared
        int wait_until;        // seconds after the code was made, 0 for no wait
    };
    // The first two wrong tries are free and the third starts a wait of 2 seconds. The try at 1 is
    // refused unread; the one at 2, exactly when the wait ends, is compared and sets 2 + 4 = 6.
    // Then 6 + 8 = 14, 14 + 16 = 30 and 30 + 32 = 62.
    const std::vector<Try> tries = {
        {0, false, 0}, {0, false, 0},  {0, false, 2},   {1, true, 2},    {2, false, 6},
        {5, true, 6},  {6, false, 14}, {14, false, 30}, {30, false, 62},
    };
    const auto made = Clock::now();
    LanPairingCode code = fixed_code("123456", made);
    std::int32_t counted = 0;
    for (std::size_t i = 0; i < tries.size(); ++i) {
        const Try& t = tries[i];
        const auto now = made + std::chrono::seconds(t.at);
        const PairingCodeVerdict verdict = verify_pairing_code(code, "000000", "10.0.0.66", now);
        EXPECT_FALSE(verdict.accepted) << i;
        EXPECT_FALSE(verdict.replaced) << i;
        EXPECT_EQ(verdict.refusal,
                  t.refused_waiting ? PairingTryRefusal::Waiting : PairingTryRefusal::None)
            << i;
        // A try refused for waiting costs neither one of the code's attempts nor a count against
        // the address, so counted follows only the compared ones.
        counted += t.refused_waiting ? 0 : 1;
        EXPECT_EQ(code.attempts_remaining, kPairingCodeAttempts - counted) << i;
        const PairingSourceTries& source = code.wrong_by_source.at("10.0.0.66");
        EXPECT_EQ(source.wrong, counted) << i;
        if (t.wait_until == 0) {
            // Asking for the refusal does not count as a try; the totals checked in the next pass
            // would be off if it did.
            EXPECT_EQ(pairing_try_refusal(code, "10.0.0.66", now), PairingTryRefusal::None) << i;
        } else {
            EXPECT_EQ(source.wait_until, made + std::chrono::seconds(t.wait_until)) << i;
        }
    }
    // While it waits, even the right code from the address is refused and counts nothing.
    const auto waiting = made + std::chrono::seconds(40);
    // The last wrong try set the wait to 62 seconds, so 40 seconds still falls inside it.
    const PairingCodeVerdict right_too_soon =
        verify_pairing_code(code, "123456", "10.0.0.66", waiting);
    EXPECT_FALSE(right_too_soon.accepted);
    EXPECT_EQ(right_too_soon.refusal, PairingTryRefusal::Waiting);
    EXPECT_EQ(code.attempts_remaining, kPairingCodeAttempts - counted);
    // Another address tries at once, and the code is the one the user reads.
    EXPECT_EQ(pairing_try_refusal(code, "10.0.0.7", waiting), PairingTryRefusal::None);
    EXPECT_EQ(code.code, "123456");
    EXPECT_EQ(code.expires_at, made + kPairingCodeLifetime);
    // The longest wait is a code's life.
    for (int i = 0; i < 40; ++i) {
        // The third wrong try waits 2 seconds and the wait doubles from there, so the fortieth
        // would reach 2 to the power of 38 seconds. It is capped at the lifetime instead, 300
        // seconds from the try.
        count_wrong_pairing_attempt(code, "10.0.0.99", made);
    }
    EXPECT_EQ(code.wrong_by_source.at("10.0.0.99").wait_until, made + kPairingCodeLifetime);
}

// However many addresses share the tries, the code takes 500 wrong ones in its life (a chance of
// 1 in 2,000 for a guesser); then it pairs nobody, the right code included, until it expires
// and is replaced. It is never replaced by the wrong tries themselves.
TEST(PairingCode, WrongTriesInAllCloseTheCodeUntilItExpiresWithoutReplacingIt) {
    const auto made = Clock::now();
    LanPairingCode code = fixed_code("123456", made);
    for (int i = 0; i < kPairingCodeAttempts; ++i) {
        const std::string source =
            "10.1." + std::to_string(i / 200) + "." + std::to_string(i % 200);
        const PairingCodeVerdict verdict = verify_pairing_code(code, "000000", source, made);
        ASSERT_EQ(verdict.refusal, PairingTryRefusal::None) << i;
        ASSERT_FALSE(verdict.replaced) << i;
    }
    EXPECT_EQ(code.attempts_remaining, 0);
    EXPECT_EQ(code.code, "123456");
    // Spent and expired are different states: no tries are left, but the time is not over. Renewal
    // looks only at the time, so it leaves this code in place.
    EXPECT_TRUE(pairing_code_spent(code, made));
    EXPECT_FALSE(pairing_code_expired(code, made));
    EXPECT_FALSE(renew_expired_pairing_code(code, made));
    const PairingCodeVerdict closed = verify_pairing_code(code, "123456", "10.0.0.7", made);
    EXPECT_FALSE(closed.accepted);
    EXPECT_FALSE(closed.replaced);
    // Closed differs from Waiting: it holds for an address that has not tried before, and even for
    // the right code.
    EXPECT_EQ(closed.refusal, PairingTryRefusal::Closed);
    EXPECT_EQ(code.attempts_remaining, 0);

    // Its expiry replaces it; the offer made at that moment counts nothing.
    const PairingCodeVerdict expired =
        verify_pairing_code(code, "123456", "10.0.0.7", made + kPairingCodeLifetime);
    // A code counts as expired at the very moment its life ends. It is replaced before the offer
    // is compared, so the old right code fails and the new one starts with its full count.
    EXPECT_FALSE(expired.accepted);
    EXPECT_TRUE(expired.replaced);
    EXPECT_EQ(code.attempts_remaining, kPairingCodeAttempts);
    EXPECT_TRUE(code.wrong_by_source.empty());
}

TEST(PairingCode, AnExpiredCodeIsReplacedAndTheOfferCountsNothing) {
    LanPairingCode code = fixed_code("123456");
    // The expiry is the present moment, so any later reading of the clock finds the code expired
    // although it has tries left.
    code.expires_at = Clock::now();
    EXPECT_TRUE(pairing_code_spent(code));
    const PairingCodeVerdict verdict = verify_pairing_code(code, "123456", "10.0.0.7");
    EXPECT_FALSE(verdict.accepted);
    EXPECT_TRUE(verdict.replaced);
    // The replacement happens in place: the same object now holds a usable code with a new expiry.
    EXPECT_FALSE(pairing_code_spent(code));
    EXPECT_EQ(code.attempts_remaining, kPairingCodeAttempts);
    EXPECT_TRUE(code.wrong_by_source.empty());

    // Renewal leaves a current code alone.
    const LanPairingCode current = code;
    // Returns false when nothing was replaced, and the digits stay the same.
    EXPECT_FALSE(renew_expired_pairing_code(code));
    EXPECT_EQ(code.code, current.code);
}

TEST(PairingCode, TheRightCodeIsReplacedByANewOne) {
    LanPairingCode code = fixed_code("123456");
    // The offer is compared exactly, without trimming, so the leading space makes it a wrong try
    // that costs one attempt.
    EXPECT_FALSE(verify_pairing_code(code, " 123456", "10.0.0.7").accepted);
    EXPECT_EQ(code.attempts_remaining, kPairingCodeAttempts - 1);
    const auto before = Clock::now();
    // Acceptance uses the code up. New digits take its place at once, with a full count, an empty
    // list of addresses and a new lifetime.
    EXPECT_TRUE(verify_pairing_code(code, "123456", "10.0.0.7").accepted);
    EXPECT_EQ(code.attempts_remaining, kPairingCodeAttempts);
    EXPECT_TRUE(code.wrong_by_source.empty());
    EXPECT_GE(code.expires_at, before + std::chrono::seconds(300));
    EXPECT_EQ(code.code.size(), 6u);
    // The new code is random and may by chance be the old one again, one time in a million; the
    // old digits can be tested as wrong only when it is not.
    if (code.code != "123456") {
        EXPECT_FALSE(verify_pairing_code(code, "123456", "10.0.0.7").accepted);
        EXPECT_EQ(code.attempts_remaining, kPairingCodeAttempts - 1);
    }
}

TEST(PairingCode, ShowsTheExpiryAsUtcWithoutChangingTheRecord) {
    LanPairingCode code = fixed_code("004200");
    code.attempts_remaining = 3;
    // The record keeps its expiry on the steady clock, which has no calendar date. The JSON has to
    // turn the time left, about 120 seconds, into a UTC time counted from now.
    code.expires_at = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    const Instant before = now_utc();
    const Json shown = pairing_code_json(code);
    const Instant after = now_utc();
    ASSERT_EQ(dump_json_compact(shown).rfind(R"({"code":"004200","expiresAtUtc":")", 0), 0u)
        << dump_json_compact(shown);
    EXPECT_EQ(shown["attemptsRemaining"], 3);
    const auto expiry = parse_rfc3339(shown["expiresAtUtc"].get<std::string>());
    ASSERT_TRUE(expiry);
    EXPECT_LE(expiry->seconds, after.seconds + 120);
    // One second is allowed below 120, because a little of the time has passed before the
    // conversion and the comparison uses whole seconds.
    EXPECT_GE(expiry->seconds, before.seconds + 119);
    EXPECT_TRUE(shown["expiresAtUtc"].get<std::string>().ends_with("Z"));
    EXPECT_EQ(code.attempts_remaining, 3);

    // For a code already expired the shown expiry is the present moment, not a time 10 seconds
    // ago.
    code.expires_at = std::chrono::steady_clock::now() - std::chrono::seconds(10);
    const Instant expired_before = now_utc();
    const auto expired = parse_rfc3339(pairing_code_json(code)["expiresAtUtc"].get<std::string>());
    const Instant expired_after = now_utc();
    ASSERT_TRUE(expired);
    // The text may carry only milliseconds, so the lower bound is cut to them as well: 123456789
    // nanoseconds become 123000000. Without the cut, the shown time could seem to lie before the
    // first reading.
    const Instant floor{expired_before.seconds, expired_before.nanos / 1000000 * 1000000};
    EXPECT_GE(*expired, floor);
    EXPECT_LE(*expired, expired_after);
}

LocalInterfaceAddress interface(std::string name, bool up, bool loopback,
                                std::array<std::uint8_t, 4> ipv4) {
    return {std::move(name), up, loopback, ipv4};
}

TEST(LocalBaseUrls, ListUpInterfacesOnceThenTheLoopback) {
    // Two entries survive. "lo" is held back for the end, "wlan0" is down, "eth1" has no real
    // address, "veth" has a 127 address although it is not flagged as loopback, and "eth0:1"
    // repeats the address of "eth0". The order of the interfaces is kept.
    const std::vector<LocalInterfaceAddress> addresses = {
        interface("lo", true, true, {127, 0, 0, 1}),
        interface("eth0", true, false, {192, 168, 1, 20}),
        interface("wlan0", false, false, {10, 0, 0, 5}),
        interface("eth1", true, false, {0, 0, 0, 0}),
        interface("veth", true, false, {127, 1, 2, 3}),
        interface("eth0:1", true, false, {192, 168, 1, 20}),
        interface("eth2", true, false, {10, 1, 0, 7}),
    };
    EXPECT_EQ(local_base_urls_from(addresses, 29766),
              (std::vector<std::string>{"https://192.168.1.20:29766", "https://10.1.0.7:29766",
                                        "https://127.0.0.1:29766"}));
    const auto urls = local_base_urls_from(addresses, 29766);
    // The first address in the list is chosen, so an interface address comes before the loopback.
    EXPECT_EQ(choose_local_base_url_from(urls, 29766), "https://192.168.1.20:29766");
}

TEST(LocalBaseUrls, WithNoInterfaceUpOnlyTheLoopbackIsLeft) {
    const std::vector<LocalInterfaceAddress> addresses = {
        interface("lo", true, true, {127, 0, 0, 1}),
        interface("eth0", false, false, {192, 168, 1, 20}),
    };
    const auto urls = local_base_urls_from(addresses, 443);
    EXPECT_EQ(urls, std::vector<std::string>{"https://127.0.0.1:443"});
    EXPECT_EQ(choose_local_base_url_from(urls, 443), "https://127.0.0.1:443");
    // Even an empty list yields an address, built from the port that was passed in.
    EXPECT_EQ(choose_local_base_url_from({}, 1), "https://127.0.0.1:1");
}

TEST(LocalBaseUrls, TheSystemsListEndsWithTheLoopback) {
    // Depends on the machine's real interfaces, so only what holds on any machine is checked: the
    // scheme, the port and the loopback at the end.
    const auto urls = list_local_base_urls(29766);
    ASSERT_FALSE(urls.empty());
    EXPECT_EQ(urls.back(), "https://127.0.0.1:29766");
    for (const auto& url : urls) {
        EXPECT_TRUE(url.starts_with("https://")) << url;
        EXPECT_TRUE(url.ends_with(":29766")) << url;
    }
    const std::string chosen = choose_local_base_url(29766);
    EXPECT_NE(std::find(urls.begin(), urls.end(), chosen), urls.end()) << chosen;
}

TEST(PeerBaseUrl, SplitsHostAndPort) {
    struct Case {
        std::string url;
        std::optional<LanHostPort> parsed;
    };
    // A path after the port is dropped, and an absent port means 443. Brackets around the host are
    // removed, even doubled ones, and the host may be empty. The port may have one plus sign but
    // not two, no minus sign and no trailing letter, and ends at 65535. The scheme must be present
    // and in lower case.
    const std::vector<Case> cases = {
        {"https://192.168.1.20:29766", LanHostPort{"192.168.1.20", 29766}},
        {"https://host:29766/wyndlace/v1/info", LanHostPort{"host", 29766}},
        {"https://host", LanHostPort{"host", 443}},
        {"https://[fe80::1]:30000", LanHostPort{"fe80::1", 30000}},
        {"https://[[x]]:+8", LanHostPort{"x", 8}},
        {"https://:5", LanHostPort{"", 5}},
        {"https://h:65535", LanHostPort{"h", 65535}},
        {"https://h:65536", std::nullopt},
        {"https://h:", std::nullopt},
        {"https://h:-1", std::nullopt},
        {"https://h:++1", std::nullopt},
        {"https://h:1a", std::nullopt},
        {"http://h:1", std::nullopt},
        {"HTTPS://h:1", std::nullopt},
        {"h:1", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_lan_base_url(c.url), c.parsed) << c.url;
    }
}

TEST(PeerBaseUrl, RebuildsThePeersAddressFromWhereItConnected) {
    // The port comes from the address the peer announced and the host from where the connection
    // came from. An IPv6 host gets its brackets back.
    EXPECT_EQ(peer_base_url_from_remote("https://192.168.1.5:29766", std::string_view("fe80::1")),
              "https://[fe80::1]:29766");
    EXPECT_EQ(
        peer_base_url_from_remote("https://192.168.1.5:29766", std::string_view(" 10.0.0.9 ")),
        "https://10.0.0.9:29766");
    // A blank remote address counts as none, so the announced host stays.
    EXPECT_EQ(peer_base_url_from_remote("https://192.168.1.5:29766", std::string_view("  ")),
              "https://192.168.1.5:29766");
    // The path is dropped here too, and the announced IPv6 host is bracketed again after being
    // split.
    EXPECT_EQ(peer_base_url_from_remote("https://[fe80::2]:31000/x", std::nullopt),
              "https://[fe80::2]:31000");
    // Port 443 is refused here, written out or implied by leaving it away, although the splitting
    // above accepts it. The other two fail on the scheme and on a port above 65535.
    for (const std::string_view bad : {"https://192.168.1.5:443", "https://192.168.1.5",
                                       "http://192.168.1.5:29766", "https://h:99999"}) {
        const auto rebuilt = peer_base_url_from_remote(bad, std::string_view("10.0.0.9"));
        ASSERT_FALSE(rebuilt) << bad;
        EXPECT_EQ(rebuilt.error(), kPeerBaseUrlInvalid);
    }
}

// A cut keeps what fits at a character boundary and the extension, unless the "extension" is
// too long to be one or would leave no stem.
TEST(LanFileNames, ALongNameIsCutInItsStemAtACharacterBoundary) {
    const std::string chinese = "文文文文文";  // 15 bytes
    struct Case {
        std::string name;
        std::size_t max_bytes;
        std::string cut;
    };
    // "abcdefgh.txt" at 9 bytes keeps ".txt" and has 5 left for the stem. The Chinese name at 12
    // has 8 left, which holds two characters of 3 bytes, so the result is 10 bytes long and not
    // 12. In the last case ".longext" alone takes 8 bytes of the 6 allowed, so the name is simply
    // cut at 6.
    const Case cases[] = {
        {"short.txt", 9, "short.txt"},
        {"abcdefgh.txt", 9, "abcde.txt"},
        {chinese + ".txt", 12, "文文.txt"},  // 8 bytes of stem room: two characters, not a part
        {".hidden-name", 5, ".hidd"},         // a leading dot starts no extension
        {"a." + std::string(40, 'x'), 10, "a.xxxxxxxx"},  // over 32 bytes: no extension
        {"ab.longext", 6, "ab.lon"},                      // the extension would leave no room
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cut_lan_file_name(c.name, c.max_bytes), c.cut) << c.name;
    }
}

TEST(AttachmentStaging, CopiesTheFileIntoTheMessagesOutboxFolder) {
    test::TempFolder folder;
    const auto source = folder / "docs" / "Report Q4.PDF";
    test::write_test_file(source, "%PDF-1.7 body");
    const auto lan_share = folder / "LanShare";

    const auto staged = stage_lan_attachment(lan_share, "msg_1", source);
    ASSERT_TRUE(staged) << staged.error();
    const auto& attachment = staged->attachment;
    // The id is made during staging and serves as a prefix of the copy's file name.
    EXPECT_EQ(attachment.id.size(), 32u);
    EXPECT_EQ(attachment.name, "Report Q4.PDF");
    EXPECT_EQ(attachment.mime_type, "application/pdf");
    // The size is the 13 bytes of the body, and the hash is compared with one computed separately
    // from the same text.
    EXPECT_EQ(attachment.size_bytes, 13);
    EXPECT_EQ(attachment.sha256, lan_sha256_hex(std::string_view("%PDF-1.7 body")));
    EXPECT_EQ(staged->staged_path,
              lan_share / "Outbox" / "msg_1" / (attachment.id + "-Report Q4.PDF"));
    EXPECT_EQ(test::read_test_file(staged->staged_path), "%PDF-1.7 body");
    // Staging copies and does not move: the source is still there with its content.
    EXPECT_EQ(test::read_test_file(source), "%PDF-1.7 body");

    // Staging the same file again for the same message gives a new id, so the second copy gets its
    // own name and does not replace the first.
    const auto again = stage_lan_attachment(lan_share, "msg_1", source);
    ASSERT_TRUE(again);
    EXPECT_NE(again->attachment.id, attachment.id);
    EXPECT_TRUE(std::filesystem::exists(staged->staged_path));
}

TEST(AttachmentStaging, RefusesABadMessageIdAndReportsReadFailures) {
    test::TempFolder folder;
    const auto source = folder / "a.txt";
    test::write_test_file(source, "x");
    const auto lan_share = folder / "LanShare";

    const auto escaping = stage_lan_attachment(lan_share, "../escape", source);
    ASSERT_FALSE(escaping);
    EXPECT_EQ(escaping.error(), kLanIdentifierInvalid);
    EXPECT_FALSE(std::filesystem::exists(lan_share / "escape"));
    // The id is checked before any folder is made; even the share folder does not exist after the
    // refusal.
    EXPECT_FALSE(std::filesystem::exists(lan_share));

    const auto missing = stage_lan_attachment(lan_share, "m", folder / "missing.txt");
    ASSERT_FALSE(missing);
    // The system's text for a file that is not there, followed by its error number.
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

    // A folder as the source also fails; only the presence of a text is checked, not its wording.
    const auto directory = stage_lan_attachment(lan_share, "m", folder.path());
    ASSERT_FALSE(directory);
    EXPECT_FALSE(directory.error().empty());
}

TEST(AttachmentStaging, AWriteFailureIsReported) {
    test::TempFolder folder;
    const auto source = folder / "a.txt";
    test::write_test_file(source, "x");
    // A plain file takes the name of the Outbox folder, so the message's folder cannot be created
    // below it, while the source stays readable. The failure therefore comes from the writing
    // side.
    test::write_test_file(folder / "LanShare" / "Outbox", "a file where the folder should be");
    const auto staged = stage_lan_attachment(folder / "LanShare", "m", source);
    ASSERT_FALSE(staged);
    EXPECT_FALSE(staged.error().empty());
}

}  // namespace
}  // namespace qm
