#include "core/link_finder/url_parser.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace qm {
namespace {

std::optional<std::string> href(std::string_view input) {
    const std::optional<ParsedUrl> url = parse_url(input);
    return url ? std::optional<std::string>(serialize_url(*url)) : std::nullopt;
}

TEST(ParseUrl, SerialisesWebUrlsLikeBrowsers) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"https://www.example.com", "https://www.example.com/"},
        {"HTTP://EXAMPLE.com:80/A/./b/../c", "http://example.com/A/c"},
        {"https://example.com:443", "https://example.com/"},
        {"https://example.com:0080/", "https://example.com:80/"},
        {"http:\\\\example.com\\a\\b", "http://example.com/a/b"},
        {"http:///example.com", "http://example.com/"},
        {"  https://example.com/ \t", "https://example.com/"},
        {"https://exa\tmple.com/p\nq", "https://example.com/pq"},
        {"https://example.com/a b\"<>`{}", "https://example.com/a%20b%22%3C%3E%60%7B%7D"},
        {"https://example.com/?a b'\"#c d`", "https://example.com/?a%20b%27%22#c%20d%60"},
        {"https://example.com/%2e/%2E%2e/x", "https://example.com/x"},
        {"https://example.com/a/..", "https://example.com/"},
        {"https://example.com/路径", "https://example.com/%E8%B7%AF%E5%BE%84"},
        {"https://a@b@example.com/", "https://a%40b@example.com/"},
        {"https://us er:p:w@example.com/", "https://us%20er:p%3Aw@example.com/"},
        {"https://:@example.com/", "https://example.com/"},
        {"https://EXAMPLE.com.", "https://example.com./"},
        {"https://ex%41mple.com/", "https://example.com/"},
        {"https://Bücher.de/", "https://xn--bcher-kva.de/"},
        {"https://xn--bcher-kva.de/", "https://xn--bcher-kva.de/"},
        {"https://a..b/", "https://a..b/"},
        {"https://-a-.com/", "https://-a-.com/"},
        {"https://under_score.com/", "https://under_score.com/"},
        {"http://0x7f.1/", "http://127.0.0.1/"},
        {"http://3232235521/", "http://192.168.0.1/"},
        {"http://0300.0250.0.1./", "http://192.168.0.1/"},
        {"http://[::1]:8080/x", "http://[::1]:8080/x"},
        {"http://[0:0:0:0:0:0:0:1]/", "http://[::1]/"},
        {"http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"},
        {"http://[1:0::0:1]/", "http://[1::1]/"},
        {"http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/"},
        {"http://[1:2:3:4:5:6:7:8]/", "http://[1:2:3:4:5:6:7:8]/"},
        {"http://[ABCD::]/", "http://[abcd::]/"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(href(input), std::optional<std::string>(expected)) << "`" << input << "`";
    }
}

TEST(ParseUrl, RejectsWhatTheStandardRejects) {
    for (const std::string_view input : {
             "",
             "example.com",
             "ftp://example.com/",
             "mailto:a@b.c",
             "https://",
             "https:///",
             "https://user@/",
             "https://:80/",
             "https://example.com:65536/",
             "https://example.com:8a/",
             "https://exa mple.com/",
             "https://exa%mple.com/",
             "https://exa%20mple.com/",
             "https://a<b.com/",
             "https://a^b.com/",
             "https://%FF.com/",
             "https://xn--a.com/",
             "https://1.2.3.256/",
             "https://1.2.3.4.5/",
             "https://0x100.1.1.1/",
             "https://foo.09/",
             "https://[::1/",
             "https://[::1]x/",
             "https://[1:2:3:4:5:6:7:8:9]/",
             "https://[1::2::3]/",
             "https://[:1]/",
             "https://[1:2]/",
             "https://[::1.2.3]/",
             "https://[::1.2.3.04]/",
             "https://a\xE2\x80\x8D.com/",  // a zero-width joiner where the rules forbid it
         }) {
        EXPECT_EQ(href(input), std::nullopt) << "`" << input << "`";
    }
}

TEST(ParseUrl, ReadsTheParts) {
    const std::optional<ParsedUrl> url = parse_url("https://u:p@[::1]:81/a/b?q#f");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, "https");
    EXPECT_EQ(url->username, "u");
    EXPECT_EQ(url->password, "p");
    EXPECT_EQ(url->host_kind, UrlHostKind::Ipv6);
    EXPECT_EQ(url->host, "[::1]");
    EXPECT_EQ(url->port, 81);
    EXPECT_EQ(serialize_url_path(*url), "/a/b");
    EXPECT_EQ(url->query, "q");
    EXPECT_EQ(url->fragment, "f");
    EXPECT_EQ(parse_url("http://10.0.0.1/")->host_kind, UrlHostKind::Ipv4);
    EXPECT_EQ(parse_url("http://example.com/")->host_kind, UrlHostKind::Domain);
    const std::optional<ParsedUrl> bare = parse_url("http://example.com");
    EXPECT_EQ(bare->query, std::nullopt);
    EXPECT_EQ(bare->fragment, std::nullopt);
    EXPECT_EQ(parse_url("http://example.com?#")->query, "");
}

TEST(ParseUrl, FileUrls) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"file:///C:/My%20Docs/a.txt", "file:///C:/My%20Docs/a.txt"},
        {"FILE:///c|/x", "file:///c:/x"},
        {"file://C:/x", "file:///C:/x"},
        {"file://localhost/C:/x", "file:///C:/x"},
        {"file://server/share/x y", "file://server/share/x%20y"},
        {"file://SERVER/share", "file://server/share"},
        {"file:///C:/..", "file:///C:/"},
        {"file:///C:/a/../../b", "file:///C:/b"},
        {"file:///tmp/x?y#z", "file:///tmp/x?y#z"},
        {"file:", "file:///"},
        {"file:/x", "file:///x"},
        {"file:x", "file:///x"},
        {"file:\\\\server\\share", "file://server/share"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(href(input), std::optional<std::string>(expected)) << "`" << input << "`";
    }
    EXPECT_EQ(parse_url("file://server/x")->host, "server");
    EXPECT_EQ(parse_url("file:///x")->host_kind, UrlHostKind::Empty);
    EXPECT_EQ(href("file://exa mple/x"), std::nullopt);
}

}  // namespace
}  // namespace qm
