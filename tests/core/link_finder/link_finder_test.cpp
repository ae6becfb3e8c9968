#include "core/link_finder/link_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/link_finder/domain_rules.h"
#include "core/util/json.h"

namespace qm {
namespace {

// A found link as the tests read it: kind, target and the text it covers.
struct Found {
    ContentLinkKind kind;
    std::string target;
    std::string covered;

    bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Found& found) {
    return out << (found.kind == ContentLinkKind::Web ? "Web" : "Path") << " `" << found.target
               << "` over `" << found.covered << "`";
}

std::vector<Found> found_links(std::string_view text) {
    std::vector<Found> result;
    for (const ContentLink& link : find_content_links(text)) {
        EXPECT_LE(link.start, link.end);
        EXPECT_LE(link.end, text.size());
        result.push_back(
            {link.kind, link.target, std::string(text.substr(link.start, link.end - link.start))});
    }
    return result;
}

Found web(std::string target, std::string covered) {
    return {ContentLinkKind::Web, std::move(target), std::move(covered)};
}

Found path(std::string target, std::string covered) {
    return {ContentLinkKind::Path, std::move(target), std::move(covered)};
}

struct FinderCase {
    std::string_view text;
    std::vector<Found> links;
};

void expect_cases(const std::vector<FinderCase>& cases) {
    for (const FinderCase& c : cases) {
        EXPECT_EQ(found_links(c.text), c.links) << "text: `" << c.text << "`";
    }
}

TEST(FindContentLinks, SchemeUrls) {
    expect_cases({
        {"see https://example.com/docs.",
         {web("https://example.com/docs", "https://example.com/docs")}},
        {"https://example.com/a_(b)", {web("https://example.com/a_", "https://example.com/a_")}},
        {"http://[::1]:8080/x", {web("http://[::1]:8080/x", "http://[::1]:8080/x")}},
        {"https://example.com/[x]", {web("https://example.com/", "https://example.com/")}},
        {"xhttps://example.com", {web("https://example.com/", "https://example.com")}},
        {"HTTPS://Example.COM:443/A?b=c d",
         {web("https://example.com/A?b=c", "HTTPS://Example.COM:443/A?b=c")}},
        {"go to https://example.com/path?q=1#top!",
         {web("https://example.com/path?q=1#top", "https://example.com/path?q=1#top")}},
        // The token ends at a quotation mark; a scheme with nothing after it is no link.
        {"\"http://a.example/\" and http:// alone",
         {web("http://a.example/", "http://a.example/")}},
        {"https://user:pw@example.com/x",
         {web("https://user:pw@example.com/x", "https://user:pw@example.com/x")}},
        {"http://192.168.0.1:80/", {web("http://192.168.0.1/", "http://192.168.0.1:80/")}},
        {"https://bad host", {web("https://bad/", "https://bad")}},
        {"https://[x]/", {}},
        // An address literal opens at the authority start or right after an at sign only.
        {"http://user@[::1]/x", {web("http://user@[::1]/x", "http://user@[::1]/x")}},
        {"http://a[b]/", {web("http://a/", "http://a")}},
        {"https://exa%mple.com", {}},
    });
}

TEST(FindContentLinks, WwwHostsAndBareDomains) {
    expect_cases({
        {"(www.example.com)", {web("https://www.example.com/", "www.example.com")}},
        {"example.com", {web("https://example.com/", "example.com")}},
        {"Visit Example.COM/Path.", {web("https://example.com/Path", "Example.COM/Path")}},
        {"readme.md", {}},
        {"main.rs", {}},
        {"www.readme.md", {web("https://www.readme.md/", "www.readme.md")}},
        {"example.com:8080/path", {web("https://example.com:8080/path", "example.com:8080/path")}},
        {"example.com:0", {}},
        {"example.com:99999", {}},
        {"example.com:", {web("https://example.com/", "example.com")}},
        {"example.com:443", {web("https://example.com/", "example.com:443")}},
        {"write to john@example.com today", {}},
        {"a.b", {}},
        {"www.com", {}},
        {"foo,bar.com", {}},
        {"foo, bar.com", {web("https://bar.com/", "bar.com")}},
        // The word's one candidate starts at the "x" and fails.
        {"x(bar.com)", {}},
        {"x (bar.com)", {web("https://bar.com/", "bar.com")}},
        {"1.2.3.4", {}},
        {"a..com", {}},
        {"-a.com", {}},
        {"a-.com", {}},
        {"under_score.com", {}},
        {"path/example.com", {}},
        {"dir\\example.com", {}},
        {"版本example.com", {}},
        {"见example.com", {}},
        {"看：example.com", {web("https://example.com/", "example.com")}},
        {"www.bücher.de", {web("https://www.xn--bcher-kva.de/", "www.bücher.de")}},
        {"bücher.de", {}},
        {"sub.example.co.uk/a/b?c#d",
         {web("https://sub.example.co.uk/a/b?c#d", "sub.example.co.uk/a/b?c#d")}},
    });
}

TEST(FindContentLinks, DrivePaths) {
    expect_cases({
        {"C:\\My Files\\a.txt, done",
         {path("C:\\My Files\\a.txt, done", "C:\\My Files\\a.txt, done")}},
        {"c:/temp//x", {path("C:\\temp\\x", "c:/temp//x")}},
        {"C:\\", {}},
        {"C:x", {}},
        {"AC:\\x", {}},
        {"9C:\\x", {}},
        {"open D:\\work\\report.docx.", {path("D:\\work\\report.docx", "D:\\work\\report.docx.")}},
        {"C:\\a\\b? no", {path("C:\\a\\b", "C:\\a\\b")}},
        {"(C:\\dir\\)", {path("C:\\dir\\", "C:\\dir\\)")}},
        {"C:\\a|D:\\b", {path("C:\\a", "C:\\a"), path("D:\\b", "D:\\b")}},
    });
}

TEST(FindContentLinks, UncPaths) {
    expect_cases({
        {"\\\\server\\share\\dir", {path("\\\\server\\share\\dir", "\\\\server\\share\\dir")}},
        {"\\\\server", {}},
        {"\\\\server\\", {}},
        {"\\\\server\\share", {path("\\\\server\\share", "\\\\server\\share")}},
        {"at \\\\srv\\pub\\a b\\c.txt? yes",
         {path("\\\\srv\\pub\\a b\\c.txt", "\\\\srv\\pub\\a b\\c.txt")}},
        {"\\\\srv\\share\\\\", {path("\\\\srv\\share\\\\", "\\\\srv\\share\\\\")}},
        {"\\\\a:b\\c", {}},
        {"//server/share", {}},
        // Two separators after the server leave no share; the search goes on inside.
        {"\\\\a\\\\b\\c", {path("\\\\b\\c", "\\\\b\\c")}},
        {"\\\\a//b", {}},
    });
}

TEST(FindContentLinks, FileUrls) {
    expect_cases({
        {"file:///C:/My%20Docs/a.txt", {path("C:\\My Docs\\a.txt", "file:///C:/My%20Docs/a.txt")}},
        {"file:///C:/a+b", {path("C:\\a b", "file:///C:/a+b")}},
        {"file://server/share/x", {path("\\\\server\\share\\x", "file://server/share/x")}},
        // The range keeps trailing punctuation; the target does not.
        {"see file:///D:/x.txt.", {path("D:\\x.txt", "file:///D:/x.txt.")}},
        {"FILE://localhost/C:/x", {path("C:\\x", "FILE://localhost/C:/x")}},
        {"(file:///C:/x)", {path("C:\\x", "file:///C:/x)")}},
        {"file:///tmp/x", {}},
        {"file:///C:%5Cx", {}},
    });
    // A broken escape or a path that is not UTF-8 drops the file URL; the drive path inside it
    // is still found on its own.
    expect_cases({
        {"file:///C:/a%2", {path("C:\\a%2", "C:/a%2")}},
        {"file:///C:/%FF", {path("C:\\%FF", "C:/%FF")}},
        {"file://server/share/%FF", {}},
    });
}

TEST(FindContentLinks, EmphasisMarkersAreCutAroundLinks) {
    expect_cases({
        {"**https://example.com**", {web("https://example.com/", "https://example.com")}},
        {"__www.example.com__", {web("https://www.example.com/", "www.example.com")}},
        {"see ~~example.com~~.", {web("https://example.com/", "example.com")}},
        // Markers after a letter stay, so the word is no domain.
        {"x**www.example.com**", {}},
        // A marker closes only before a delimiter, a colon, a full stop or the end, and opens
        // only before a character that is not white space.
        {"**example.com**x", {}},
        {"** example.com**", {}},
        {"**example.com**: ok", {web("https://example.com/", "example.com")}},
        // A marker inside the URL (after its first URL-ish character) opens nothing.
        {"https://example.com/**a**",
         {web("https://example.com/**a**", "https://example.com/**a**")}},
    });
}

TEST(FindContentLinks, MarkdownInlineLinks) {
    expect_cases({
        {"[docs](https://example.com \"Title\")",
         {web("https://example.com/", "https://example.com")}},
        {"[docs](https://example.com 'Title')",
         {web("https://example.com/", "https://example.com")}},
        {"[docs](https://example.com (Title))",
         {web("https://example.com/", "https://example.com")}},
        {"[site](example.com)", {web("https://example.com/", "example.com")}},
        {"\\[site](example.com)", {}},
        {"[https://a.example.com](https://b.example.com)",
         {web("https://b.example.com/", "https://b.example.com")}},
        {"[x](<https://example.com/a b>)", {web("https://example.com/a", "https://example.com/a")}},
        {"[x](https://example.com/a_(b))",
         {web("https://example.com/a_", "https://example.com/a_")}},
        // The destination must start with the link.
        {"[x](<see example.com>)", {}},
        // A destination cut by a blank fails the Markdown link; the ordinary passes run.
        {"[x](see example.com)", {web("https://example.com/", "example.com")}},
        // A bare destination needs a free-standing Markdown link.
        {"[a](x/y)[c](d.com)", {}},
        {"[a](b.com)[c](d.com)", {web("https://b.com/", "b.com"), web("https://d.com/", "d.com")}},
        {"[c](d.com)\\x", {}},
        {"[c](d.com) \\x", {web("https://d.com/", "d.com")}},
        {"[c](https://d.com)\\x", {web("https://d.com/", "https://d.com")}},
        // The word after a link's ")" stops at the next Markdown link.
        {"[a](b.com)[c](d.com)\\x", {web("https://b.com/", "b.com")}},
        // Inside a title opened by "(", another "(" fails the Markdown link.
        {"[a](b.com (t(x)))", {}},
        {"[a](b.com (t))", {web("https://b.com/", "b.com")}},
        // A failed attempt leaves the text to the ordinary passes.
        {"[a] (example.com)", {web("https://example.com/", "example.com")}},
        {"[a](example.com \"open", {}},
        {"text [a](https://x.com) and www.example.org",
         {web("https://x.com/", "https://x.com"),
          web("https://www.example.org/", "www.example.org")}},
    });
}

TEST(FindContentLinks, LinksNeverSpanLinesAndOverlapsKeepTheFirst) {
    expect_cases({
        {"https://a.com\r\nhttps://b.com",
         {web("https://a.com/", "https://a.com"), web("https://b.com/", "https://b.com")}},
        {"https://a.com\u2028b.com",
         {web("https://a.com/", "https://a.com"), web("https://b.com/", "b.com")}},
        {"https://exam\nple.com",
         {web("https://exam/", "https://exam"), web("https://ple.com/", "ple.com")}},
        // The drive path starts first and covers the domain inside it.
        {"C:\\x\\www.example.com", {path("C:\\x\\www.example.com", "C:\\x\\www.example.com")}},
        // At an equal start the longer link wins: the file URL over its own drive path.
        {"file:///C:/x", {path("C:\\x", "file:///C:/x")}},
        {"", {}},
        {"\n\r\n", {}},
    });
}

TEST(FindContentLinks, OffsetsAreBytesOfTheWholeText) {
    const std::string text = "中文 https://例子.example/路径\nwww.例子.com";
    const std::vector<ContentLink> links = find_content_links(text);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].start, text.find("https"));
    EXPECT_EQ(links[0].end, text.find('\n'));
    EXPECT_EQ(links[0].target, "https://xn--fsqu00a.example/%E8%B7%AF%E5%BE%84");
    EXPECT_EQ(links[1].start, text.find("www"));
    EXPECT_EQ(links[1].end, text.size());
    EXPECT_EQ(links[1].target, "https://www.xn--fsqu00a.com/");
}

TEST(TextContainsLink, WebLinksOnly) {
    const std::pair<std::string_view, bool> cases[] = {
        {"", false},
        {"plain words", false},
        {"see example.com", true},
        {"HTTP://x", true},
        {"https:/x", false},
        {"C:\\dir\\file", false},
        {"\\\\server\\share", false},
        {"file:///C:/x", false},
        {"readme.md", false},
        {"line one\r\nline two www.example.org", true},
        {"first\u2029second.com", true},
        {"C:\\x\\www.example.com", false},  // hidden by the path that starts first
        {"a.b.c.d.e", false},
        {"**https://example.com**", true},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(text_contains_link(text), expected) << "`" << text << "`";
    }
}

TEST(TextContainsLink, AgreesWithTheFinderOverWholeTexts) {
    const std::string_view pieces[] = {
        "example.com", "C:\\a\\b", "http://x.org/", "plain", "**",      "[a](b.com)", "\r\n",
        "\n",          "\u2028",   "www.",          ".",     "x@y.com", "https:/",    "(",
    };
    // Every text of up to three pieces.
    std::vector<std::string> texts = {""};
    std::size_t from = 0;
    for (int length = 1; length <= 3; ++length) {
        const std::size_t to = texts.size();
        for (std::size_t i = from; i < to; ++i) {
            for (const std::string_view piece : pieces) {
                texts.push_back(texts[i] + std::string(piece));
            }
        }
        from = to;
    }
    for (const std::string& text : texts) {
        const std::vector<ContentLink> links = find_content_links(text);
        const bool has_web = std::any_of(links.begin(), links.end(), [](const ContentLink& link) {
            return link.kind == ContentLinkKind::Web;
        });
        ASSERT_EQ(text_contains_link(text), has_web) << "`" << text << "`";
    }
}

// Lines are ruled out before the finder runs when no full stop starts a known top-level domain:
// the finder must find no web link in any of them, wherever the domain ends or is cut.
TEST(TextContainsLink, AgreesWithTheFinderAroundFullStops) {
    const std::pair<std::string_view, bool> cases[] = {
        {"The end. Next line.", false},
        {"version 3.14 and 2.0.1", false},
        {"report.pdf report.txt", false},
        {"example.COM", true},
        {"example.Com:8080/path", true},
        {"example.com, then more", true},
        {"(example.org)", true},
        {"example.**com**", false},
        {"**example.com**", true},
        {"example.co**m**", false},
        {"[link](example.org) text", true},
        {"[link](example.invalidtld)", false},
        {"www.例子.中国", true},
        {"例子.中国", false},
        {"example.xn--p1ai", true},
        {"my-host.dev", true},
        {"e.g. this", false},
        {"a.b", false},
        {"ends with a dot.", false},
        {"example.com.", true},
        {"example．com", false},
    };
    for (const auto& [text, expected] : cases) {
        const std::vector<ContentLink> links = find_content_links(text);
        const bool has_web = std::any_of(links.begin(), links.end(), [](const ContentLink& link) {
            return link.kind == ContentLinkKind::Web;
        });
        EXPECT_EQ(has_web, expected) << "`" << text << "`";
        EXPECT_EQ(text_contains_link(text), has_web) << "`" << text << "`";
    }
    const std::string_view pieces[] = {
        "example", ".",    ".com", ".COM",  ".co", ".c", "m",   "om",   ".xn--p1ai", "xn--",
        "www",     "www.", "例子", ".中国", "-",   "_",  "__",  "**",   ":8080",     ":",
        "/",       "?",    "#",    "a",     "1",   " ",  ",",   "\\",   "[a](",      ")",
        "\n",      "．",   "。",   "@",     "%",   "Ab", ".md", ".org", "~~",        "http",
    };
    std::mt19937 random(20261228);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(1, 12);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (int i = length(random); i > 0; --i) {
            text += pieces[pick(random)];
        }
        const std::vector<ContentLink> links = find_content_links(text);
        const bool has_web = std::any_of(links.begin(), links.end(), [](const ContentLink& link) {
            return link.kind == ContentLinkKind::Web;
        });
        ASSERT_EQ(text_contains_link(text), has_web) << "`" << text << "`";
    }
}

TEST(FindContentLinks, AnyBytesGiveSortedDisjointLinksInsideTheText) {
    const std::string_view pieces[] = {
        "http://", "https://", "file:///", "www.", "example", ".com", ".md", "C:",     "\\\\",
        "\\",      "/",        "[",        "]",    "(",       ")",    "<",   ">",      "\"",
        "'",       "**",       "__",       "~~",   " ",       "\r\n", "@",   ":",      "%",
        "%2",      "+",        "?",        "#",    ",",       ".",    "中",  "\u2028", "\xFF",
        "\xC3",    "\x80",     "1",        "::",   "[::1]",   "a",    "-",   "|",
    };
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(1, 24);
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        for (int i = length(random); i > 0; --i) {
            text += pieces[pick(random)];
        }
        const std::vector<ContentLink> links = find_content_links(text);
        bool has_web = false;
        for (std::size_t i = 0; i < links.size(); ++i) {
            ASSERT_LT(links[i].start, links[i].end) << text;
            ASSERT_LE(links[i].end, text.size()) << text;
            ASSERT_FALSE(links[i].target.empty()) << text;
            if (i > 0) {
                ASSERT_LE(links[i - 1].end, links[i].start) << text;
            }
            has_web = has_web || links[i].kind == ContentLinkKind::Web;
        }
        ASSERT_EQ(text_contains_link(text), has_web) << text;
    }
}

TEST(MapUtf16RangesToBytes, CoversWholeCharactersSortedAndMerged) {
    const std::string text = "a\U0001F600b";
    using Ranges = std::vector<std::pair<std::int32_t, std::int32_t>>;
    using Bytes = std::vector<std::pair<std::size_t, std::size_t>>;
    EXPECT_EQ(map_utf16_ranges_to_bytes(text, Ranges{{1, 2}}), (Bytes{{1, 5}}));
    EXPECT_EQ(map_utf16_ranges_to_bytes(text, Ranges{{0, 1}, {1, 3}}), (Bytes{{0, 5}}));
    EXPECT_EQ(map_utf16_ranges_to_bytes(text, Ranges{{-5, 1}}), (Bytes{{0, 1}}));
    EXPECT_EQ(map_utf16_ranges_to_bytes(text, Ranges{{3, 3}}), Bytes{});
    EXPECT_EQ(map_utf16_ranges_to_bytes(text, Ranges{{3, 4}, {0, 1}}), (Bytes{{0, 1}, {5, 6}}));
    EXPECT_EQ(map_utf16_ranges_to_bytes(text, Ranges{{2, 100}}), (Bytes{{1, 6}}));
    EXPECT_EQ(map_utf16_ranges_to_bytes(text, Ranges{{4, 9}, {7, 2}}), Bytes{});
    EXPECT_EQ(map_utf16_ranges_to_bytes("", Ranges{{0, 1}}), Bytes{});
    // Touching ranges merge; "中" is three bytes, one unit.
    EXPECT_EQ(map_utf16_ranges_to_bytes("中a", Ranges{{1, 2}, {0, 1}}), (Bytes{{0, 4}}));
}

TEST(TldTable, ReadFromTheEmbeddedDocument) {
    const TldTable& table = tld_table();
    EXPECT_EQ(&table, &tld_table());
    EXPECT_EQ(table.tlds.size(), 1438u);
    for (const char* tld : {"com", "aaa", "zw", "cn", "xn--fiqs8s", "museum"}) {
        EXPECT_TRUE(table.tlds.contains(tld)) << tld;
    }
    EXPECT_FALSE(table.tlds.contains("COM"));
    EXPECT_FALSE(table.tlds.contains("b"));
    EXPECT_EQ(table.ambiguous_file_suffixes,
              (std::unordered_set<std::string>{"cc", "java", "md", "mov", "pl", "pm", "py", "rs",
                                               "sh", "zip"}));
    for (const std::string& suffix : table.ambiguous_file_suffixes) {
        EXPECT_TRUE(table.tlds.contains(suffix)) << suffix;
    }
}

TEST(TldTable, DocumentLayout) {
    const std::string_view document = domain_rule_document();
    EXPECT_TRUE(document.starts_with("{\r\n  \"source\": "));
    EXPECT_TRUE(document.ends_with("\r\n  ]\r\n}"));
    // Every line break is CR LF.
    for (std::size_t p = document.find('\n'); p != std::string_view::npos;
         p = document.find('\n', p + 1)) {
        ASSERT_EQ(document[p - 1], '\r') << p;
    }
    const Result<Json> parsed = parse_json_strict(document);
    ASSERT_TRUE(parsed.has_value());
    std::vector<std::string> keys;
    for (const auto& [key, value] : parsed->items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys,
              (std::vector<std::string>{"source", "version", "ambiguousFileSuffixes", "tlds"}));
    const Json& tlds = (*parsed)["tlds"];
    std::size_t idn = 0;
    std::string previous;
    for (const Json& entry : tlds) {
        const std::string tld = entry.get<std::string>();
        EXPECT_GT(tld, previous);
        EXPECT_GE(tld.size(), 2u);
        EXPECT_LE(tld.size(), 24u);
        EXPECT_EQ(tld.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-"),
                  std::string::npos);
        idn += tld.starts_with("xn--") ? 1 : 0;
        previous = tld;
    }
    EXPECT_EQ(idn, 151u);
}

}  // namespace
}  // namespace qm
