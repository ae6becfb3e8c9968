#include "core/clipboard/cf_html/cf_html.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qm {
namespace {

struct SourceUrlCase {
    std::string name;
    std::string text;
    std::optional<std::string> url;
};

TEST(CfHtmlSourceUrl, ReadsTheHeaderLineBeforeTheFirstTag) {
    const std::string header =
        "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000174\r\n"
        "StartFragment:0000000139\r\nEndFragment:0000000140\r\n";
    const SourceUrlCase cases[] = {
        {"crlf line", header + "SourceURL:https://a.example/x?y=1\r\n<html></html>",
         "https://a.example/x?y=1"},
        {"lf line ends at the line feed", "Version:0.9\nSourceURL:http://b\nEndHTML:1\n<p>",
         "http://b"},
        {"any letter case", "version:0.9\r\nsourceurl:http://c\r\n<b>", "http://c"},
        {"value trimmed, unicode blanks too", "SOURCEURL: \t\u3000http://d \u00a0\r\n<b>",
         "http://d"},
        {"no tag at all", "Version:0.9\r\nSourceURL:http://e", "http://e"},
        {"value ends at the first tag", "SourceURL:http://f<html>", "http://f"},
        {"empty value", "Version:0.9\r\nSourceURL:\r\n<html>", std::nullopt},
        {"blank value", "Version:0.9\r\nSourceURL:   \r\n<html>", std::nullopt},
        {"key at the very end", "Version:0.9\r\nSourceURL:", std::nullopt},
        {"no key", header + "<html></html>", std::nullopt},
        {"key after the first tag", "Version:0.9\r\n<html>SourceURL:http://g\r\n", std::nullopt},
        {"plain html", "<html><body>SourceURL:http://h</body></html>", std::nullopt},
        {"empty text", "", std::nullopt},
    };
    for (const SourceUrlCase& c : cases) {
        EXPECT_EQ(cf_html_source_url(c.text), c.url) << c.name;
    }
}

TEST(CfHtmlSourceUrl, LooksOnlyAtTheFirst4096Utf16Units) {
    const std::string key = "SourceURL:http://x\r\n";
    // The whole key inside the window: found.
    const std::string inside = std::string(4096 - key.size(), ' ') + key;
    EXPECT_EQ(cf_html_source_url(inside), "http://x");
    // The key begins inside the window but its value lies beyond it.
    const std::string value_cut = std::string(4096 - 10, ' ') + key;
    EXPECT_EQ(cf_html_source_url(value_cut), std::nullopt);
    // Characters above U+FFFF count two units each: 2047 of them leave room for 2 units, so
    // only "So" of the key is seen.
    std::string wide;
    for (int i = 0; i < 2047; ++i) {
        wide += "\U0001F600";
    }
    EXPECT_EQ(cf_html_source_url(wide + key), std::nullopt);
    // 2036 of them leave 24 units: the key and its value fit.
    std::string narrower;
    for (int i = 0; i < 2036; ++i) {
        narrower += "\U0001F600";
    }
    EXPECT_EQ(cf_html_source_url(narrower + key), "http://x");
}

TEST(CfHtmlSourceUrl, ValueIsCutToWholeCharactersAtTheWindowEdge) {
    // The window ends in the middle of the value: the value is what lies inside, and a
    // character that would straddle the edge is left out entirely.
    const std::string prefix = std::string(4096 - 12, ' ') + "SourceURL:a";  // 4095 units
    EXPECT_EQ(cf_html_source_url(prefix + "\U0001F600" + "b"), "a");
    EXPECT_EQ(cf_html_source_url(prefix + "\u00e9" + "b"), "a\u00e9");
}

}  // namespace
}  // namespace qm
