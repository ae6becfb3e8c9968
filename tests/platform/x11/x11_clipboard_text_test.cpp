#include "platform/x11/x11_clipboard_text.h"

#include <gtest/gtest.h>

#include "platform/x11/x11_clipboard_formats.h"

namespace qm::platform::x11 {
namespace {

const std::string kReplacement = "\xEF\xBF\xBD";

TEST(X11ClipboardText, EachPlainTextTargetIsDecodedByItsCharset) {
    struct Case {
        const char* target;
        const char* reply_type;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"UTF8_STRING", "", "caf\xC3\xA9 \xE2\x9C\x93", "café ✓"},
        {"STRING", "", "caf\xE9", "café"},
        {"text/plain", "", "caf\xC3\xA9", "café"},
        {"text/plain;charset=utf-8", "", "caf\xC3\xA9", "café"},
        {"text/plain; charset=\"UTF-8\"", "", "caf\xC3\xA9", "café"},
        {"text/plain;charset=UTF8", "", "caf\xC3\xA9", "café"},
        {"text/plain;charset=ISO-8859-1", "", "caf\xE9", "café"},
        {"text/plain;format=flowed;charset=iso-8859-15", "", "\xA4", "€"},
        {"text/plain;charset=windows-1252", "", "\x93q\x94 \x80", "“q” €"},
        {"text/plain;charset=utf-16", "", std::string("\xFF\xFE\xE9\x00", 4), "é"},
        {"text/plain;charset=Shift_JIS", "", "\x93\xFA\x96\x7B", "日本"},
        // Compound text: Latin-1 on the right half by default, other sets by designation, and
        // UTF-8 in extended segments.
        {"COMPOUND_TEXT", "", "caf\xE9", "café"},
        {"COMPOUND_TEXT", "", "\x1B$)B\xC6\xFC\xCB\xDC", "日本"},
        {"COMPOUND_TEXT", "", "a\x1B%G\xE2\x9C\x93\x1B%@b", "a✓b"},
        // TEXT is answered in an encoding the owner chooses; its type tells which.
        {"TEXT", "STRING", "caf\xE9", "café"},
        {"TEXT", "UTF8_STRING", "caf\xC3\xA9", "café"},
        {"TEXT", "COMPOUND_TEXT", "caf\xE9", "café"},
        {"TEXT", "TEXT", "caf\xC3\xA9", "café"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " / " + c.reply_type);
        EXPECT_TRUE(is_plain_text_target(c.target));
        EXPECT_EQ(decode_plain_text(c.target, c.reply_type, c.bytes, TextDecoding::kStrict),
                  c.text);
    }
}

TEST(X11ClipboardText, MalformedBytesFailStrictlyAndBecomeReplacementCharacters) {
    struct Case {
        const char* target;
        std::string bytes;
        std::string replaced;
    };
    const Case cases[] = {
        {"UTF8_STRING", "a\xC3(b", "a" + kReplacement + "(b"},
        {"text/plain", "a\xFF", "a" + kReplacement},
        // An encoded surrogate is three bytes that start no character: one U+FFFD each.
        {"text/plain;charset=utf-8", "a\xED\xA0\x80",
         "a" + kReplacement + kReplacement + kReplacement},
        {"text/plain;charset=Shift_JIS", "a\x81", "a" + kReplacement},
        {"COMPOUND_TEXT", "a\x1B%G\xFF\x1B%@", "a" + kReplacement},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_FALSE(decode_plain_text(c.target, "", c.bytes, TextDecoding::kStrict).has_value());
        const auto replaced = decode_plain_text(c.target, "", c.bytes, TextDecoding::kReplace);
        ASSERT_TRUE(replaced.has_value());
        EXPECT_EQ(*replaced, c.replaced);
    }
    EXPECT_EQ(decode_plain_text("UTF8_STRING", "", "a\xC3(b", TextDecoding::kReplace),
              "a" + kReplacement + "(b");
    // Latin-1 has no malformed bytes.
    EXPECT_EQ(decode_plain_text("STRING", "", "\xFF", TextDecoding::kStrict), "ÿ");
}

TEST(X11ClipboardText, UtfEightTargetsComeFirstAndOtherTargetsAreNotText) {
    EXPECT_EQ(plain_text_targets_best_first(
                  {"TARGETS", "TEXT", "STRING", "COMPOUND_TEXT", "text/plain;charset=ISO-8859-1",
                   "text/plain", "text/html", "text/plain;charset=utf-8", "UTF8_STRING", "STRING"}),
              (std::vector<std::string>{"UTF8_STRING", "text/plain;charset=utf-8", "text/plain",
                                        "text/plain;charset=ISO-8859-1", "COMPOUND_TEXT", "STRING",
                                        "TEXT"}));
    for (const char* target : {"text/plain;charset=no-such-charset", "text/plainish", "text/html",
                               "image/png", "TARGETS"}) {
        SCOPED_TRACE(target);
        EXPECT_FALSE(is_plain_text_target(target));
        EXPECT_FALSE(decode_plain_text(target, "", "x", TextDecoding::kReplace).has_value());
    }
    // The format table agrees: every plain-text target gives the text format, in that order.
    EXPECT_EQ(format_for_target("text/plain;charset=ISO-8859-1"), kUnicodeTextFormat);
    EXPECT_EQ(format_for_target("COMPOUND_TEXT"), kUnicodeTextFormat);
    EXPECT_EQ(format_for_target("text/plain;charset=no-such-charset"),
              "text/plain;charset=no-such-charset");
    EXPECT_EQ(offered_targets_for_format(kUnicodeTextFormat, {"STRING", "text/plain"}),
              (std::vector<std::string>{"text/plain", "STRING"}));
    EXPECT_EQ(format_bytes_from_target(kUnicodeTextFormat, "STRING", "\xE9"),
              std::string("\xE9\0\0\0", 4));
    EXPECT_FALSE(format_bytes_from_target(kUnicodeTextFormat, "UTF8_STRING", "\xE9"));
}

}  // namespace
}  // namespace qm::platform::x11
