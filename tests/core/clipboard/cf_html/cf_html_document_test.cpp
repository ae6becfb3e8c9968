/*
 * Pins how CF_HTML clipboard text is recognised, read, built and merged with an edit, where the
 * header gives byte offsets into the same text. Expected offsets are counted by hand as the header
 * length plus the bytes before the place in question, so a change in header layout or wrapping
 * shifts many of them together. Two checkers compare a produced header with its body: one demands
 * a single marker pair and a body that starts with a tag, the other accepts whatever body the
 * input led to. Small builders supply documents that rely on header offsets without markers, or
 * whose offsets are deliberately false. The tests share no state and can run in any order.
 */
#include "core/clipboard/cf_html/cf_html_document.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/util/text.h"

namespace qm {
namespace {

using namespace std::string_literals;

using Bounds = std::pair<std::size_t, std::size_t>;

std::size_t count_of(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    // The search resumes one byte after a hit, not after the whole match, so overlapping
    // occurrences are counted too.
    for (std::size_t at = text.find(part); at != std::string_view::npos;
         at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Checks that a written document's header describes it: StartHTML at the body, EndHTML at the
// end, the fragment offsets just inside the one marker pair.
void expect_consistent_document(const std::string& document) {
    const auto number = [&](std::string_view key) {
        // A missing or malformed number is recorded as a failure naming its key, and 0 stands in
        // so that the remaining checks still run.
        const auto value = cf_html_header_number(document, key);
        EXPECT_TRUE(value.has_value()) << key;
        return static_cast<std::size_t>(value.value_or(0));
    };
    const std::size_t start_html = number("StartHTML:");
    const std::size_t end_html = number("EndHTML:");
    const std::size_t start_fragment = number("StartFragment:");
    const std::size_t end_fragment = number("EndFragment:");
    EXPECT_EQ(end_html, document.size());
    // Stops this helper before the index below could run past the text. Equality is allowed
    // because reading a string at its size yields a NUL, which then fails the comparison with '<'.
    // The calling test goes on either way.
    ASSERT_LE(start_html, document.size());
    EXPECT_EQ(document[start_html], '<');
    // The first '<' of the whole text has to be the one at StartHTML, which proves both that the
    // header is free of markup and that the offset is not too late.
    EXPECT_EQ(document.find('<'), start_html) << "the header holds no tag";
    // The next check subtracts the marker length from this unsigned offset. A smaller offset, such
    // as the 0 of a missing key, would wrap to a huge position.
    ASSERT_GE(start_fragment, kStartFragmentMarker.size());
    EXPECT_EQ(
        document.substr(start_fragment - kStartFragmentMarker.size(), kStartFragmentMarker.size()),
        kStartFragmentMarker);
    EXPECT_EQ(document.substr(end_fragment, kEndFragmentMarker.size()), kEndFragmentMarker);
    // Markers are matched without regard to case when a document is read, so the text is lowered
    // first. A second pair in other letters would otherwise go unnoticed.
    EXPECT_EQ(count_of(ascii_lower(document), "<!--startfragment-->"), 1u) << document;
    EXPECT_EQ(count_of(ascii_lower(document), "<!--endfragment-->"), 1u) << document;
}

// A CF_HTML document whose fragment is marked by its header offsets only.
std::string header_only_document(std::string_view before, std::string_view fragment,
                                 std::string_view after) {
    // The three parts are joined without separators, so the fragment starts before.size() bytes
    // into the body and its end needs no search.
    const std::string body = std::string(before) + std::string(fragment) + std::string(after);
    // Pads with zeros to ten digits, so the header length does not depend on the values. A value
    // of more than ten digits would make the unsigned subtraction wrap.
    const auto ten = [](std::size_t value) {
        std::string digits = std::to_string(value);
        return std::string(10 - digits.size(), '0') + digits;
    };
    // Length of the header built below: 13 bytes for the version line, then 22, 20, 26 and 24 for
    // the four offset lines, each counted with its ten digits and CRLF. Changing a line means
    // changing this number.
    const std::size_t start_html = 105;
    return "Version:0.9\r\nStartHTML:" + ten(start_html) +
           "\r\nEndHTML:" + ten(start_html + body.size()) +
           "\r\nStartFragment:" + ten(start_html + before.size()) +
           "\r\nEndFragment:" + ten(start_html + before.size() + fragment.size()) + "\r\n" + body;
}

TEST(CfHtmlDocument, RecognisesTheVersionHeaderAfterBlanksAndByteOrderMarks) {
    // Blanks and byte order marks may alternate before the key, and the ideographic space counts
    // as a blank. The key needs its colon, while its letter case and the version after it do not
    // matter.
    const std::pair<std::string, bool> cases[] = {
        {"Version:0.9\r\n", true},
        {"version:1.0", true},
        {"VERSION:", true},
        {"   \r\n\tVersion:0.9", true},
        {"\xEF\xBB\xBFVersion:0.9", true},
        {"\xEF\xBB\xBF \xEF\xBB\xBF\u3000Version:0.9", true},
        {"Version 0.9\r\nStartHTML:1", false},
        {"<html>Version:0.9", false},
        {"Versio", false},
        {"", false},
        // The key must end on a character: a stray continuation byte right after it is none.
        {"Version:\x80"
         "0.9",
         false},
        {"Version:\u00e9", true},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(is_cf_html(text), expected) << text;
    }
}

// One space or several around the value and a leading plus are accepted, as is an extra carriage
// return before the line feed. Anything else that is not a digit makes the whole value unusable
// instead of giving the digits read so far.
TEST(CfHtmlDocument, ReadsHeaderNumbersStrictly) {
    struct Case {
        std::string header;
        // Empty when the number must be refused. The largest 64-bit value is still read, and one
        // more gives no value instead of wrapping to 0.
        std::optional<std::uint64_t> value;
    };
    const Case cases[] = {
        {"StartFragment:0000000139\r\n", 139},
        {"StartFragment: +42 \r\n", 42},
        {"Version:0.9\nStartFragment:7\r\r\n", 7},
        {"StartFragment:18446744073709551615", UINT64_MAX},
        {"StartFragment:18446744073709551616", std::nullopt},
        {"StartFragment:-5", std::nullopt},
        {"StartFragment:1a2", std::nullopt},
        {"StartFragment:+", std::nullopt},
        {"StartFragment:", std::nullopt},
        // The first line with the key decides; a bad one is not rescued by a later one.
        {"StartFragment:x\r\nStartFragment:5\r\n", std::nullopt},
        // The key is compared exactly.
        {"startfragment:5\r\n", std::nullopt},
        {" StartFragment:5\r\n", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cf_html_header_number(c.header, "StartFragment:"), c.value) << c.header;
    }
}

TEST(CfHtmlDocument, CutsPrefixesByUtf16Units) {
    // The text is UTF-8 but the limit counts UTF-16 units, so the byte length of a result may
    // exceed the limit.
    EXPECT_EQ(utf16_prefix("abc", 2), "ab");
    // U+1F600 takes two units and is not split.
    EXPECT_EQ(utf16_prefix("a\U0001F600b", 2), "a");
    // The limit of 3 is spent as one unit for the letter and two for the emoji, five bytes in all.
    // The escape takes exactly eight hex digits, so the b after it is a character of its own.
    EXPECT_EQ(utf16_prefix("a\U0001F600b", 3), "a\U0001F600");
    // One unit admits the first character whole, although it occupies three bytes.
    EXPECT_EQ(utf16_prefix("\u4E2D\u6587", 1), "\u4E2D");
    EXPECT_EQ(utf16_prefix("abc", 0), "");
}

TEST(CfHtmlDocument, BuildsTheDocumentOfAOneByteFragment) {
    // The header takes 105 bytes, the opening tags with their line break 14 and the start marker
    // 20, so the fragment starts at 139. Its single byte ends at 140, and 18 for the end marker, 2
    // for the line break and 14 for the closing tags give 174.
    const std::string document = build_cf_html("x", std::nullopt);
    EXPECT_EQ(document,
              "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000174\r\n"
              "StartFragment:0000000139\r\nEndFragment:0000000140\r\n"
              "<html><body>\r\n<!--StartFragment-->x<!--EndFragment-->\r\n</body></html>");
}

TEST(CfHtmlDocument, WritesATrimmedSourceLineOnlyForANonBlankUrl) {
    const std::string with_url = build_cf_html("<b>x</b>", " https://a.example/p \t");
    EXPECT_NE(with_url.find("\r\nSourceURL:https://a.example/p\r\n<html>"), std::string::npos);
    // The extra header line is 31 bytes: 10 for the key, 19 for the trimmed URL and 2 for the line
    // break. It moves the body from 105 to 136, and the fragment offsets have to move with it.
    EXPECT_EQ(cf_html_header_number(with_url, "StartHTML:"), 105u + 31u);
    expect_consistent_document(with_url);

    // A URL made of blanks must give the same bytes as no URL at all, not a source line with an
    // empty value.
    EXPECT_EQ(build_cf_html("<b>x</b>", "  "), build_cf_html("<b>x</b>", std::nullopt));
    EXPECT_EQ(build_cf_html("<b>x</b>", "  ").find("SourceURL"), std::string::npos);
}

TEST(CfHtmlDocument, MarksTheBodyContentOfAFullDocument) {
    const std::string document =
        build_cf_html("<html><BODY class=\"a\">\r\n<p>hi</p></body>\r\n</html>", std::nullopt);
    expect_consistent_document(document);
    // The markers go directly against the body tags with no line break added, and the tag keeps
    // its attributes and letter case. The line break after the opening tag therefore belongs to
    // the fragment.
    EXPECT_NE(document.find("<BODY class=\"a\"><!--StartFragment-->\r\n<p>hi</p>"
                            "<!--EndFragment--></body>"),
              std::string::npos);
    EXPECT_EQ(parse_cf_html(document)->fragment, "\r\n<p>hi</p>");
}

TEST(CfHtmlDocument, MarksTheWholeTextOfADocumentWithoutBody) {
    const std::string document = build_cf_html("<!DOCTYPE html><html>x</html>", std::nullopt);
    expect_consistent_document(document);
    // With no body element to mark, the markers surround the text from its first byte, doctype
    // included, and no further html or body tags are put around it.
    EXPECT_TRUE(document.ends_with(
        "\r\n<!--StartFragment--><!DOCTYPE html><html>x</html><!--EndFragment-->"));
}

TEST(CfHtmlDocument, KeepsTheMarkersAFragmentAlreadyCarries) {
    // Wrapping such a fragment in a second pair would end the fragment at the inner end marker.
    const std::string document =
        build_cf_html("<div>a<!--StartFragment-->b<!--EndFragment-->c</div>", std::nullopt);
    expect_consistent_document(document);
    EXPECT_EQ(parse_cf_html(document)->fragment, "b");
}

TEST(CfHtmlDocument, RebuildingMovesHeaderOffsetsIntoMarkers) {
    const std::string old = header_only_document("<html><body>", "<i>frag</i>", "</body></html>");
    // The 12 bytes of opening tags put the start at 117, and the 11 bytes of the fragment put the
    // end at 128. There are no markers here, so these bounds come from the header.
    EXPECT_EQ(html_fragment_bounds(old), (Bounds{105 + 12, 105 + 12 + 11}));
    const std::string rebuilt = build_cf_html(old, "http://s");
    expect_consistent_document(rebuilt);
    // The markers land where the old offsets pointed, and the body around them is unchanged. From
    // here on the fragment can be found without the header.
    EXPECT_TRUE(rebuilt.ends_with(
        "SourceURL:http://s\r\n<html><body><!--StartFragment--><i>frag</i><!--EndFragment-->"
        "</body></html>"));
}

TEST(CfHtmlDocument, RebuildingDropsTrailingNulsAndTheOldHeader) {
    // The two NULs have to be appended by count, since a plain literal would end at the first of
    // them.
    const std::string old = build_cf_html("<b>x</b>", "http://old") + std::string(2, '\0');
    const std::string rebuilt = build_cf_html(old, std::nullopt);
    expect_consistent_document(rebuilt);
    // Building takes the source URL from its argument alone, so the one in the old header is lost.
    // Merging an edit, by contrast, carries it over.
    EXPECT_EQ(rebuilt.find("SourceURL"), std::string::npos);
    EXPECT_EQ(rebuilt.find('\0'), std::string::npos);
    EXPECT_EQ(parse_cf_html(rebuilt)->fragment, "<b>x</b>");
}

TEST(CfHtmlDocument, FindsFragmentsByMarkersThenByUsableHeaderOffsets) {
    // One letter and a 20-byte marker put the start at 21, and two more bytes put the end at 23.
    // The bounds are byte positions in the whole text, end excluded.
    EXPECT_EQ(html_fragment_bounds("a<!--STARTFRAGMENT-->bc<!--endFragment-->d"), (Bounds{21, 23}));
    // Letter case is ignored for finding the markers but kept in the returned text.
    EXPECT_EQ(cf_html_marked_fragment("<!--startfragment-->Ab<!--ENDFRAGMENT-->"), "Ab");
    // An end marker before the start marker does not count.
    EXPECT_EQ(html_fragment_bounds("<!--EndFragment--><!--StartFragment-->x"), std::nullopt);

    const std::string good = header_only_document("<p>", "\u00e9t\u00e9", "</p>");
    // The fragment begins after the 105-byte header and the 3-byte tag. It is three characters but
    // five bytes, as both accented letters take two.
    EXPECT_EQ(html_fragment_bounds(good), (Bounds{108, 108 + 5}));
    EXPECT_EQ(parse_cf_html(good), (ParsedCfHtml{"\u00e9t\u00e9", std::nullopt}));

    // Offsets inside a two-byte character, or past the end, are not used.
    std::string mid_char = good;
    // Skips the 14 bytes of the key and overwrites its ten digits with ten others, so the text
    // keeps its length and the remaining offsets stay true. Position 109 is the second byte of the
    // first accented letter.
    mid_char.replace(mid_char.find("StartFragment:") + 14, 10, "0000000109");
    EXPECT_EQ(html_fragment_bounds(mid_char), std::nullopt);
    EXPECT_EQ(parse_cf_html(mid_char), std::nullopt);
    std::string past_end = good;
    // The key is 12 bytes here. The start offset is still good, yet one bad end is enough to
    // reject the pair.
    past_end.replace(past_end.find("EndFragment:") + 12, 10, "0000009999");
    EXPECT_EQ(html_fragment_bounds(past_end), std::nullopt);
    EXPECT_EQ(parse_cf_html(past_end), std::nullopt);
    // Header offsets count only in a CF_HTML document.
    EXPECT_EQ(html_fragment_bounds("StartFragment:1\r\nEndFragment:2\r\n<p>"), std::nullopt);
}

TEST(CfHtmlDocument, ParsesFragmentAndSourceUrl) {
    const std::string document = build_cf_html("<b>bold</b>", "https://src.example/");
    EXPECT_EQ(parse_cf_html(document),
              (ParsedCfHtml{"<b>bold</b>", std::string("https://src.example/")}));
    // Without the version header the text is no CF_HTML document, so even valid markup yields
    // nothing.
    EXPECT_EQ(parse_cf_html("<b>bold</b>"), std::nullopt);
    // An empty header range is no fragment.
    EXPECT_EQ(parse_cf_html(header_only_document("<p>", "", "</p>")), std::nullopt);
    // Header offsets that take in a marker lose it.
    EXPECT_EQ(parse_cf_html(header_only_document("<p>", "<!--startfragment-->z", "</p>"))->fragment,
              "z");
}

TEST(CfHtmlDocument, RecognisesFullDocuments) {
    // Leading blanks or a byte order mark may come first and letter case is ignored, but the html
    // tag or doctype must then follow directly. A body tag alone does not qualify.
    EXPECT_TRUE(looks_like_html_document("  <HTML lang=en>"));
    EXPECT_TRUE(looks_like_html_document("\xEF\xBB\xBF<!doctype html>"));
    EXPECT_FALSE(looks_like_html_document("<body>"));
    EXPECT_FALSE(looks_like_html_document("text <html>"));
}

TEST(CfHtmlMerge, KeepsThePreviousDocumentWhenNothingChanged) {
    const std::string old = build_cf_html("<b>x</b>", "http://old");
    // Handing back the complete old document as the edit returns it byte for byte, so its header
    // is not rebuilt.
    EXPECT_EQ(merge_edited_html(old, old, std::nullopt), old);
    // The edit equals the previous fragment.
    EXPECT_EQ(merge_edited_html(old, "<b>x</b>", std::nullopt), old);
    // Without a previous text an equal empty edit is still the empty text.
    EXPECT_EQ(merge_edited_html(std::nullopt, "", std::nullopt), "");
    // An edit that empties the text gives an empty string, not a document around an empty
    // fragment, even when a new URL is supplied.
    EXPECT_EQ(merge_edited_html(old, "", "http://new"), "");
}

TEST(CfHtmlMerge, SplicesAnEditedFragmentIntoTheOldBody) {
    const std::string old = build_cf_html(
        "<html><head><style>p{}</style></head><body><p>old</p></body></html>", "http://src");
    // With no override the URL of the old header is kept. Only the marked part is replaced, so the
    // style in the head still applies to the new fragment.
    const std::string merged = merge_edited_html(old, "<p>new</p>", std::nullopt);
    expect_consistent_document(merged);
    EXPECT_TRUE(
        merged.ends_with("SourceURL:http://src\r\n<html><head><style>p{}</style></head><body>"
                         "<!--StartFragment--><p>new</p><!--EndFragment--></body></html>"))
        << merged;
}

TEST(CfHtmlMerge, MarksTheEditWhenTheOldFragmentHadHeaderOffsetsOnly) {
    const std::string old = header_only_document("<html><body>", "<i>old</i>", "</body></html>");
    // The old body has no markers to splice between, so the range from its header chooses the
    // place and the result gains a marker pair there.
    const std::string merged = merge_edited_html(old, "<i>new</i>", std::nullopt);
    expect_consistent_document(merged);
    EXPECT_TRUE(merged.ends_with(
        "<html><body><!--StartFragment--><i>new</i><!--EndFragment--></body></html>"));
}

TEST(CfHtmlMerge, CarriesTheOverrideElseTheRebuiltDocumentsOwnUrl) {
    const std::string old = build_cf_html("<b>x</b>", "http://old");
    // Same fragment but a new URL: rebuilt with the new URL.
    const std::string moved = merge_edited_html(old, "<b>x</b>", "http://new");
    expect_consistent_document(moved);
    EXPECT_EQ(parse_cf_html(moved)->source_url, "http://new");
    EXPECT_EQ(parse_cf_html(moved)->fragment, "<b>x</b>");

    // An edit that is itself a document brings its own URL.
    const std::string pasted = build_cf_html("<i>y</i>", "http://pasted");
    // The order of preference is the override, then the URL of an edit that is itself CF_HTML,
    // then the URL of the previous document.
    EXPECT_EQ(parse_cf_html(merge_edited_html(old, pasted, std::nullopt))->source_url,
              "http://pasted");
    EXPECT_EQ(parse_cf_html(merge_edited_html(old, pasted, "http://o"))->source_url, "http://o");

    // A full-document edit keeps the old URL.
    const std::string full = merge_edited_html(old, "<html><body>z</body></html>", std::nullopt);
    expect_consistent_document(full);
    // The full document replaces the old body instead of being nested in it, so the fragment is
    // the content of the new body.
    EXPECT_EQ(parse_cf_html(full), (ParsedCfHtml{"z", std::string("http://old")}));
}

TEST(CfHtmlMerge, BuildsAFreshDocumentOverPlainOrMissingPreviousHtml) {
    // Both values spell out the optional type because a loop over a braced list needs one common
    // element type. The views refer to literals, which outlive the loop.
    for (const std::optional<std::string_view> previous :
         {std::optional<std::string_view>{}, std::optional<std::string_view>{"<p>plain</p>"}}) {
        const std::string merged = merge_edited_html(previous, "<p>e</p>", std::nullopt);
        // Plain previous HTML has no marked place to splice into, so none of it survives and the
        // result equals a build from the edit alone.
        EXPECT_EQ(merged, build_cf_html("<p>e</p>", std::nullopt));
    }
    EXPECT_EQ(merge_edited_html("<p>plain</p>", "<p>e</p>", "http://u"),
              build_cf_html("<p>e</p>", "http://u"));
}

TEST(CfHtmlMerge, KeepsASingleMarkerPairWhenTheOldBodyIsNotAFullDocument) {
    // The first build turns header offsets into markers inside a plain div, and the empty URL adds
    // no source line.
    const std::string old = build_cf_html(header_only_document("<div>", "a", "</div>"), "");
    // Confirms the starting point before merging: the old body has a marker pair but no html tag.
    // If it were something else, the checks below would no longer cover this case.
    ASSERT_TRUE(old.ends_with("<div><!--StartFragment-->a<!--EndFragment--></div>"));
    const std::string merged = merge_edited_html(old, "<b>b</b>", std::nullopt);
    expect_consistent_document(merged);
    EXPECT_EQ(parse_cf_html(merged)->fragment, "<b>b</b>");
}

// Checks that a document's header describes it, without assuming anything about its body:
// StartHTML at the body, EndHTML at the end, the fragment offsets where the markers put them.
void expect_header_describes(const std::string& document, std::size_t start_html) {
    const auto number = [&](std::string_view key) -> std::optional<std::size_t> {
        // Keeps a missing number as an empty optional, so a lost header line fails the comparisons
        // below and cannot pass as offset 0.
        const auto value = cf_html_header_number(document, key);
        return value ? std::optional<std::size_t>(static_cast<std::size_t>(*value)) : std::nullopt;
    };
    EXPECT_EQ(number("StartHTML:"), start_html);
    EXPECT_EQ(number("EndHTML:"), document.size());
    // Markers take precedence over header offsets in this lookup, so for a document with a marker
    // pair the header is compared with positions found independently of it.
    const auto bounds = html_fragment_bounds(document);
    ASSERT_TRUE(bounds.has_value());
    EXPECT_EQ(number("StartFragment:"), bounds->first);
    EXPECT_EQ(number("EndFragment:"), bounds->second);
}

TEST(CfHtmlDocument, BuildsDocumentsByteForByte) {
    // Whole documents are compared, so a changed line break or digit count fails here even when
    // the header still agrees with the body.
    struct Case {
        std::string name;
        std::string html;
        std::optional<std::string> url;
        std::string document;
    };
    // Markers go inside the body only when a complete opening tag comes before the last closing
    // one. A body lacking its close, or closed before it opens, has its whole text marked instead.
    // The emoji case shows bytes being counted: 2 and 4 bytes move the end from 139 to 145. The
    // last input uses a string-object literal because its trailing NULs would otherwise be cut
    // off.
    const Case cases[] = {
        {"fragment with a trimmed source URL", "<b>x</b>", " https://a/ ",
         "Version:0.9\r\nStartHTML:0000000127\r\nEndHTML:0000000203\r\n"
         "StartFragment:0000000161\r\nEndFragment:0000000169\r\nSourceURL:https://a/\r\n"
         "<html><body>\r\n<!--StartFragment--><b>x</b><!--EndFragment-->\r\n</body></html>"},
        {"full document", "<html><body>hi</body></html>", std::nullopt,
         "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000171\r\n"
         "StartFragment:0000000137\r\nEndFragment:0000000139\r\n"
         "<html><body><!--StartFragment-->hi<!--EndFragment--></body></html>"},
        {"doctype without body", "<!doctype html><p>x", std::nullopt,
         "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000162\r\n"
         "StartFragment:0000000125\r\nEndFragment:0000000144\r\n"
         "<!--StartFragment--><!doctype html><p>x<!--EndFragment-->"},
        {"offsets count bytes", "\u00e9\U0001F600", "",
         "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000179\r\n"
         "StartFragment:0000000139\r\nEndFragment:0000000145\r\n"
         "<html><body>\r\n<!--StartFragment-->\u00e9\U0001F600<!--EndFragment-->\r\n"
         "</body></html>"},
        {"first body tag, last body close, any case",
         "<HTML><Body bgcolor=\"#fff\"><p>a</p></body><p>b</p></BODY ></HTML>", std::nullopt,
         "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000208\r\n"
         "StartFragment:0000000152\r\nEndFragment:0000000175\r\n"
         "<HTML><Body bgcolor=\"#fff\"><!--StartFragment--><p>a</p></body><p>b</p>"
         "<!--EndFragment--></BODY ></HTML>"},
        {"body without close tag", "<html><body x=1</html>", std::nullopt,
         "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000165\r\n"
         "StartFragment:0000000125\r\nEndFragment:0000000147\r\n"
         "<!--StartFragment--><html><body x=1</html><!--EndFragment-->"},
        {"body close before the body", "<html></body><body>x", std::nullopt,
         "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000163\r\n"
         "StartFragment:0000000125\r\nEndFragment:0000000145\r\n"
         "<!--StartFragment--><html></body><body>x<!--EndFragment-->"},
        {"a CF_HTML document rebuilt: old header, blanks and NULs dropped",
         "\r\n Version:0.9\r\nSourceURL:http://old\r\nStartFragment:1\r\n"
         "<html><body><!--StartFragment-->hi<!--EndFragment--></body></html>\0\0"s,
         std::nullopt,
         "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000171\r\n"
         "StartFragment:0000000137\r\nEndFragment:0000000139\r\n"
         "<html><body><!--StartFragment-->hi<!--EndFragment--></body></html>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(build_cf_html(c.html, as_view(c.url)), c.document) << c.name;
    }
}

// A document with the header lines written as given (ten digits keep the header at 105 bytes).
std::string with_offsets(std::string_view start_fragment, std::string_view end_fragment,
                         std::string_view body) {
    // EndHTML is computed from the assumed 105-byte header, while the two fragment values are
    // inserted unchecked. Values that are not ten characters long move the body: an empty one and
    // one of two blanks give a header of 87 bytes, although StartHTML still says 105.
    return "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:" +
           std::string(10 - std::to_string(105 + body.size()).size(), '0') +
           std::to_string(105 + body.size()) + "\r\nStartFragment:" + std::string(start_fragment) +
           "\r\nEndFragment:" + std::string(end_fragment) + "\r\n" + std::string(body);
}

TEST(CfHtmlDocument, LyingHeadersNeverGiveABrokenDocument) {
    // After a 105-byte header the opening tags end at 117, so the letters ABC occupy 117 to 120.
    // Cases with other results depart from that range.
    const std::string body = "<html><body>ABC</body></html>";
    struct Case {
        std::string name;
        std::string document;
        std::optional<std::string> fragment;  // parse_cf_html
        // Kept apart from the parsed fragment because an empty range has bounds but nothing to
        // read.
        std::optional<Bounds> bounds;         // html_fragment_bounds
        // Differs from the parsed fragment where the offsets are unusable or reach into the
        // header, since a rebuild then falls back to the body content, or to the whole text if
        // there is none.
        std::string rebuilt;                  // the fragment of build_cf_html(document)
    };
    // The range from 0 to 11 covers exactly the text of the version line.
    const std::string into_header = with_offsets("0000000000", "0000000011", body);
    // Starts at 50 within the header and ends at 120 after ABC. The document is kept in a variable
    // because the expected fragment is its own bytes 50 to 120.
    const std::string across_header = with_offsets("0000000050", "0000000120", body);
    const Case cases[] = {
        {"sound offsets", with_offsets("0000000117", "0000000120", body), "ABC", Bounds{117, 120},
         "ABC"},
        {"end beyond the text", with_offsets("0000000117", "9999999999", body), std::nullopt,
         std::nullopt, "ABC"},
        {"beyond 64 bits", with_offsets("0000000117", "99999999999999999999", body), std::nullopt,
         std::nullopt, "ABC"},
        {"negative start", with_offsets("-000000117", "0000000120", body), std::nullopt,
         std::nullopt, "ABC"},
        {"reversed", with_offsets("0000000120", "0000000117", body), std::nullopt, std::nullopt,
         "ABC"},
        {"not numbers", with_offsets("0x00000075", "ABC", body), std::nullopt, std::nullopt, "ABC"},
        {"blank values", with_offsets("", "  ", body), std::nullopt, std::nullopt, "ABC"},
        // An empty range is a place for the markers but no fragment to read.
        {"empty range", with_offsets("0000000117", "0000000117", body), std::nullopt,
         Bounds{117, 117}, ""},
        // Offsets are read as they stand, the header included; a rebuild cannot put markers
        // into the header it drops, so it marks the body content instead.
        {"range inside the header", into_header, "Version:0.9", Bounds{0, 11}, "ABC"},
        {"range from the header into the body", across_header, across_header.substr(50, 70),
         Bounds{50, 120}, "ABC"},
        {"range into a two-byte character",
         with_offsets("0000000118", "0000000119", "<html><body>\u00e9</body></html>"), std::nullopt,
         std::nullopt, "\u00e9"},
        {"markers beat lying offsets",
         with_offsets("9999999999", "-000000001",
                      "<html><body><!--StartFragment-->M<!--EndFragment--></body></html>"),
         "M", Bounds{137, 138}, "M"},
        {"carriage returns alone end no header line",
         "Version:0.9\rStartHTML:0000000105\rStartFragment:0000000117\r"
         "EndFragment:0000000120\r<html><body>ABC</body></html>",
         std::nullopt, std::nullopt, "ABC"},
        {"NULs inside and after the fragment",
         with_offsets("0000000117", "0000000120", "<html><body>A\0B</body></html>\0\0"s), "A\0B"s,
         Bounds{117, 120}, "A\0B"s},
        {"the version line alone", "Version:0.9", std::nullopt, std::nullopt, "Version:0.9"},
        {"empty text", "", std::nullopt, std::nullopt, ""},
        {"a header key with no document after it", "version:", std::nullopt, std::nullopt,
         "version:"},
    };
    for (const Case& c : cases) {
        // Failures inside the shared checker are reported at the checker's own lines, so the trace
        // is what tells which case broke.
        SCOPED_TRACE(c.name);
        const std::optional<ParsedCfHtml> parsed = parse_cf_html(c.document);
        EXPECT_EQ(parsed ? std::optional<std::string>(parsed->fragment) : std::nullopt, c.fragment);
        EXPECT_EQ(html_fragment_bounds(c.document), c.bounds);

        const std::string rebuilt = build_cf_html(c.document, std::nullopt);
        // No URL is passed, so the rebuilt header has its basic length of 105 whatever header the
        // input had, or none.
        expect_header_describes(rebuilt, 105);
        // An empty string is a valid result here: a marker pair with nothing between it parses as
        // an empty fragment, whereas an empty range given by offsets parses as none.
        EXPECT_EQ(parse_cf_html(rebuilt)->fragment, c.rebuilt);

        // An edit of the fragment always lands as the new fragment.
        const std::string merged = merge_edited_html(c.document, "<i>e</i>", "http://u");
        // The source line adds 20 bytes: 10 for the key, 8 for the URL and 2 for the line break.
        expect_header_describes(merged, 105 + 20);
        // Holds even for inputs whose old fragment was unreadable or absent: the edit and the new
        // URL do not depend on the old offsets being usable.
        EXPECT_EQ(parse_cf_html(merged), (ParsedCfHtml{"<i>e</i>", std::string("http://u")}));
    }
}

TEST(CfHtmlDocument, HugeDocumentsAreReadAndWritten) {
    // 8 MiB of markup, with the fragment near the end and stray markers and brackets before it.
    std::string filler;
    filler.reserve(8u << 20);
    while (filler.size() < (8u << 20)) {
        // The comment lacks its closing bracket, so it resembles the start marker without being
        // one. A search that settled for the beginning of a marker would stop thousands of times
        // before the real end.
        filler += "<p>x</p><!--StartFragment--<<";
    }
    const std::string html = "<html><body>" + filler + "<b>end</b></body></html>";
    const std::string document = build_cf_html(html, "http://big");
    // The source line is 22 bytes long here, and a body of this size still fits the ten-digit
    // offsets.
    expect_header_describes(document, 105 + 22);
    EXPECT_EQ(parse_cf_html(document)->fragment, filler + "<b>end</b>");

    const std::string merged = merge_edited_html(document, "<i>small</i>", std::nullopt);
    // The fragment shrinks from over 8 MiB to a few bytes, so the end offsets must be computed
    // afresh while the body start stays at 127.
    expect_header_describes(merged, 105 + 22);
    EXPECT_EQ(parse_cf_html(merged), (ParsedCfHtml{"<i>small</i>", std::string("http://big")}));
    // Leading blanks of any length before the version line.
    EXPECT_TRUE(is_cf_html(std::string(8u << 20, ' ') + "Version:0.9"));
}

}  // namespace
}  // namespace qm
