// The path and link checks against hostile texts: what passes comes out absolute and folded,
// what could reach another file or run another program is refused with its message.
#include "core/shell/open_paths/local_paths.h"
#include "tests/support/scoped_ui_language.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

// Refusals are compared as complete Chinese texts, so a test that uses these constants must hold
// the process language at Chinese while it calls the check.
const std::string kEmpty = "路径不能为空。";
const std::string kBadUrl = "file: 链接格式无效或不是本地文件 URL。";
const std::string kDevice = "不允许打开此类系统设备路径。";
const std::string kNul = "路径无效：包含空字符。";
const std::string kRelative = "需要绝对路径（例如 /home/user/file.txt）。";

// One input with its full outcome: the cleaned text on success, the exact message on refusal. The
// path and the link tests share it.
struct PathCase {
    std::string text;
    Expected<std::string, std::string> expected;
};

TEST(LocalPaths, ValidateLocalPath) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    // Percent decoding comes before folding: "/tmp/%2e%2e/etc/passwd" turns into
    // "/tmp/../etc/passwd" and then "/etc/passwd". An encoded slash is refused instead, since
    // decoding it would add a separator the URL did not have. Query and fragment are dropped. The
    // NUL case states its length, 6 + 1 + 11 = 18, because a plain literal would end at the zero
    // byte and pass as "/tmp/a".
    const std::vector<PathCase> cases = {
        {"", std::unexpected(kEmpty)},
        {" \t\u3000 ", std::unexpected(kEmpty)},
        {" /home/u/a.txt\n", std::string("/home/u/a.txt")},
        {"/", std::string("/")},
        {"//home///u//", std::string("/home/u")},
        {"/home/u/./x/../a.txt", std::string("/home/u/a.txt")},
        // ".." cannot climb above the root.
        {"/../../etc/passwd", std::string("/etc/passwd")},
        {"/home/u/...", std::string("/home/u/...")},
        // Relative texts of every kind.
        {"a.txt", std::unexpected(kRelative)},
        {"notes\\a.txt", std::unexpected(kRelative)},
        {"../etc/passwd", std::unexpected(kRelative)},
        {"./a", std::unexpected(kRelative)},
        {"~/a.txt", std::unexpected(kRelative)},
        {"C:\\Temp\\a.txt", std::unexpected(kRelative)},
        {"\\\\server\\share\\x", std::unexpected(kRelative)},
        {"\\\\?\\C:\\x", std::unexpected(kRelative)},
        // Device paths keep their own refusal.
        {"\\\\.\\PhysicalDrive0", std::unexpected(kDevice)},
        {"\\\\?\\globalroot\\Device\\x", std::unexpected(kDevice)},
        {std::string("/tmp/a\0/etc/passwd", 18), std::unexpected(kNul)},
        // file: URLs.
        {"FILE:///tmp/a%20b.txt", std::string("/tmp/a b.txt")},
        {"file:/tmp/a", std::string("/tmp/a")},
        {"file://localhost/tmp/x/../a", std::string("/tmp/a")},
        {"file://LOCALHOST/tmp/a", std::string("/tmp/a")},
        {"file:///tmp/a?x=1#frag", std::string("/tmp/a")},
        {"file:///tmp/%E4%B8%AD", std::string("/tmp/中")},
        {"file://server/share/x", std::unexpected(kBadUrl)},
        {"file://evil.example.com/etc/passwd", std::unexpected(kBadUrl)},
        {"file://", std::unexpected(kBadUrl)},
        {"file:", std::unexpected(kBadUrl)},
        {"file:tmp/a", std::unexpected(kBadUrl)},
        {"file:///tmp/a%2fb", std::unexpected(kBadUrl)},
        {"file:///tmp/a%2Fb", std::unexpected(kBadUrl)},
        {"file:///tmp/..%2f..%2fetc", std::unexpected(kBadUrl)},
        {"file:///tmp/a%5cb", std::unexpected(kBadUrl)},
        {"file:///tmp/a%00.txt", std::unexpected(kBadUrl)},
        {"file:///tmp/%FF", std::unexpected(kBadUrl)},
        {"file:///tmp/%2e%2e/etc/passwd", std::string("/etc/passwd")},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(validate_local_path(c.text), c.expected) << c.text;
    }
}

// The refusal of a relative path shows a path of this file system as its example.
TEST(LocalPaths, ARelativePathIsRefusedWithALinuxExampleInEitherLanguage) {
    // The message is worded during the call, so the language has to be set before it.
    const test::ScopedProcessLanguage english(UiLanguageCode::English);
    const Expected<std::string, std::string> refused = validate_local_path("notes/a.txt");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "An absolute path is needed (for example /home/user/file.txt).");
}

TEST(LocalPaths, VeryLongPathsAreRefusedWithTheSystemText) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    // The slash and the letters make kMaxLocalPathBytes - 1 bytes, which pass; the refused text
    // below has kMaxLocalPathBytes + 1.
    const std::string just_fits = "/" + std::string(kMaxLocalPathBytes - 2, 'a');
    EXPECT_EQ(validate_local_path(just_fits), just_fits);
    const auto refused = validate_local_path("/" + std::string(kMaxLocalPathBytes, 'a'));
    ASSERT_FALSE(refused.has_value());
    // The part after the colon is the system's own error text, so it is English even inside the
    // Chinese message.
    EXPECT_EQ(refused.error(), "路径无效：File name too long");
    // What counts is the folded path: a long text that folds short passes.
    std::string folding = "/tmp";
    // Each round adds five characters that fold away again: the text is 4 + 2000 * 5 = 10,004
    // characters long before folding and 4 after it.
    for (int i = 0; i < 2000; ++i) {
        folding += "/x/..";
    }
    EXPECT_EQ(validate_local_path(folding), std::string("/tmp"));
}

TEST(LocalPaths, ValidateUri) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    // This message goes to a text without a colon, or with a supported scheme but too little
    // behind it: "http:/example.com" lacks the second slash, "mailto:" has no address. Any other
    // text before the colon gets the scheme message, even an empty one as in ":foo".
    const std::string absolute = "需要绝对 URI（例如 mailto:someone@example.com）。";
    const std::string scheme = "仅支持 mailto、http、https 协议。";
    const std::vector<PathCase> cases = {
        {"  ", std::unexpected(std::string("URI 不能为空。"))},
        {" HTTP://Example.COM/A ", std::string("HTTP://Example.COM/A")},
        {"https://", std::string("https://")},
        {"http:example.com", std::unexpected(absolute)},
        {"http:/example.com", std::unexpected(absolute)},
        {"MAILTO:Someone@Example.com", std::string("mailto:Someone@Example.com")},
        {"mailto:", std::unexpected(absolute)},
        {"example.com", std::unexpected(absolute)},
        {"ftp://example.com/x", std::unexpected(scheme)},
        {"javascript:alert(1)", std::unexpected(scheme)},
        {"file:///etc/passwd", std::unexpected(scheme)},
        {"shell:startup", std::unexpected(scheme)},
        {":foo", std::unexpected(scheme)},
        {"ht tp://x", std::unexpected(scheme)},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(validate_uri(c.text), c.expected) << c.text;
    }
    // The length limit of paths does not apply to links: 20 + 100,000 characters come back whole.
    const std::string long_link = "https://example.com/" + std::string(100000, 'a');
    EXPECT_EQ(validate_uri(long_link), long_link);
}

TEST(LocalPaths, QuotePathWritesAJsonLiteral) {
    // The input holds two backslashes and later one. Each is doubled, which gives four and two
    // inside the added quotes.
    EXPECT_EQ(quote_path("C:\\\\a\\b"), "\"C:\\\\\\\\a\\\\b\"");
    EXPECT_EQ(quote_path("/tmp/a \"b\"\n"), "\"/tmp/a \\\"b\\\"\\n\"");
    EXPECT_EQ(quote_path(""), "\"\"");
}

}  // namespace
}  // namespace qm
