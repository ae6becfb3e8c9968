// The HTML preview's bounded parse and build: which text of a stored HTML clip is parsed (the
// CF_HTML fragment, its fallbacks), the 1 MiB cap on a character boundary, parsing that stops
// after the chunk in which the tree passes its node or depth limit, hostile documents (deep
// nesting, huge sibling lists, huge attributes, invalid UTF-8, images that must not be read),
// and the loading of the preview's images: each key once, local files and data: URIs only,
// within the 32 MiB budget in document order.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/util/utf.h"
#include "tests/support/temp_folder.h"
#include "ui/content/content_budget.h"
#include "ui/content/image_holders.h"
#include "ui/html_preview/html_preview_dom.h"
#include "ui/quick_paste/html_preview_model.h"
#include "ui/quick_paste/preview_images.h"

namespace qm::test {
namespace {

// --- helpers ---------------------------------------------------------------------------------

std::string repeat(std::string_view unit, std::size_t times) {
    std::string out;
    out.reserve(unit.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        out += unit;
    }
    return out;
}

// The text of every text node of the tree, in document order.
std::string tree_text(const HtmlPreviewNode& root) {
    std::string text;
    std::vector<const HtmlPreviewNode*> pending{&root};
    while (!pending.empty()) {
        const HtmlPreviewNode* node = pending.back();
        pending.pop_back();
        if (node->kind == HtmlNodeKind::Text) {
            text += node->text;
        }
        for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) {
            pending.push_back(*child);
        }
    }
    return text;
}

std::size_t count_elements(const HtmlPreviewSink& sink, std::string_view name) {
    std::size_t count = 0;
    std::vector<const HtmlPreviewNode*> pending{&sink.document()};
    while (!pending.empty()) {
        const HtmlPreviewNode* node = pending.back();
        pending.pop_back();
        if (node->kind == HtmlNodeKind::Element && node->element.local_name == name) {
            ++count;
        }
        pending.insert(pending.end(), node->children.begin(), node->children.end());
    }
    return count;
}

std::string ten_digits(std::size_t value) {
    std::string digits = std::to_string(value);
    return std::string(10 - digits.size(), '0') + digits;
}

// A CF_HTML document whose header offsets are the given numbers (no fragment markers).
std::string cf_html(std::string_view body, std::size_t start, std::size_t end) {
    return "Version:0.9\r\nStartHTML:0000000000\r\nEndHTML:0000000000\r\nStartFragment:" +
           ten_digits(start) + "\r\nEndFragment:" + ten_digits(end) + "\r\n" + std::string(body);
}

// The header's length (its values have ten digits each), which the offsets count from.
constexpr std::size_t kHeaderLength = 105;

std::string png_bytes(int width, int height, int quality = -1) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 80, 40));
    QByteArray out;
    QBuffer target(&out);
    target.open(QIODevice::WriteOnly);
    QImageWriter writer(&target, "png");
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return std::string(out.constData(), static_cast<std::size_t>(out.size()));
}

std::string base64(std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t v = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8) |
                                std::uint8_t(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (i + 1 == bytes.size()) {
        const std::uint32_t v = std::uint8_t(bytes[i]) << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const std::uint32_t v = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string data_uri(std::string_view png) {
    return "data:image/png;base64," + base64(png);
}

HtmlPreviewBlock image_paragraph(std::vector<std::string> sources) {
    HtmlParagraph paragraph;
    for (const std::string& source : sources) {
        paragraph.inlines.push_back(
            HtmlImageInline{.alt = "alt", .source = resolve_html_image_source(source)});
    }
    return HtmlPreviewBlock{paragraph};
}

std::size_t image_inlines(const std::vector<HtmlPreviewBlock>& blocks) {
    return collect_html_image_sources(blocks).size();
}

bool has_text(const std::vector<HtmlPreviewBlock>& blocks, std::string_view wanted) {
    for (const HtmlPreviewBlock& block : blocks) {
        if (const auto* paragraph = std::get_if<HtmlParagraph>(&block.value)) {
            for (const HtmlInline& item : paragraph->inlines) {
                if (const auto* run = std::get_if<HtmlPreviewRun>(&item)) {
                    if (run->text.find(wanted) != std::string::npos) {
                        return true;
                    }
                }
            }
        }
    }
    return false;
}

// --- the text that is parsed -------------------------------------------------------------------

TEST(HtmlPreviewInput, CfHtmlUsesTheHeaderRangeOnlyWhenItIsSound) {
    const std::string body = "<html><body>outside<b>inside</b>after</body></html>";
    const std::size_t inside = kHeaderLength + body.find("<b>");
    const std::size_t inside_end = kHeaderLength + body.find("after");
    struct Case {
        const char* name;
        std::size_t start;
        std::size_t end;
        std::string expected_text;
    };
    const std::vector<Case> cases = {
        {"sound range", inside, inside_end, "inside"},
        {"end past the text", inside, kHeaderLength + body.size() + 10, "outsideinsideafter"},
        {"end before start", inside_end, inside, "outsideinsideafter"},
    };
    for (const Case& c : cases) {
        const std::string document = cf_html(body, c.start, c.end);
        ASSERT_EQ(document.size(), kHeaderLength + body.size());
        const HtmlPreviewInput input = parse_html_preview_input(document);
        EXPECT_EQ(tree_text(input.sink.document()), c.expected_text) << c.name;
        EXPECT_FALSE(input.input_truncated) << c.name;
    }
}

TEST(HtmlPreviewInput, CfHtmlRangeInsideACharacterFallsBackToTheFirstTag) {
    const std::string body = "<p>\xC3\xA9t\xC3\xA9</p>";
    // The start falls on the second byte of the first é.
    const std::size_t start = kHeaderLength + body.find('\xC3') + 1;
    const HtmlPreviewInput input = parse_html_preview_input(cf_html(body, start, start + 3));
    EXPECT_EQ(tree_text(input.sink.document()), "\xC3\xA9t\xC3\xA9");
}

TEST(HtmlPreviewInput, EmptyTextsGiveAnEmptyTree) {
    for (const std::string& html :
         {std::string{}, cf_html("no tag at all", 500, 400), cf_html("", 0, 0)}) {
        const HtmlPreviewInput input = parse_html_preview_input(html);
        EXPECT_TRUE(input.sink.document().children.empty()) << html;
        EXPECT_EQ(input.sink.node_count(), 1u) << html;
        EXPECT_FALSE(input.input_truncated) << html;
    }
    // Plain HTML (not CF_HTML) is parsed whole, even without a tag.
    EXPECT_EQ(tree_text(parse_html_preview_input("just text").sink.document()), "just text");
}

TEST(HtmlPreviewInput, CapCutsOnTheCharacterBoundaryBeforeTheLimit) {
    // 1 MiB + 1 byte whose last character (é, two bytes) straddles the cap.
    std::string html = "<p>" + std::string(kHtmlPreviewMaxInputBytes - 4, 'a') + "\xC3\xA9";
    ASSERT_EQ(html.size(), kHtmlPreviewMaxInputBytes + 1);
    const HtmlPreviewInput cut = parse_html_preview_input(html);
    EXPECT_TRUE(cut.input_truncated);
    const std::string text = tree_text(cut.sink.document());
    EXPECT_EQ(text, std::string(kHtmlPreviewMaxInputBytes - 4, 'a'));  // no half character

    // Exactly at the cap nothing is cut.
    html.resize(kHtmlPreviewMaxInputBytes - 1);
    html += "b";
    const HtmlPreviewInput whole = parse_html_preview_input(html);
    EXPECT_FALSE(whole.input_truncated);
    EXPECT_TRUE(tree_text(whole.sink.document()).ends_with("ab"));
}

// --- where parsing stops -----------------------------------------------------------------------

TEST(HtmlPreviewInput, SiblingParagraphsStopAfterTheChunkWithNode12001) {
    // Each "<p>x</p>" is 8 bytes and two nodes, so a chunk of 1,024 bytes adds 256 nodes to
    // the document, html, head and body: 46 chunks hold 11,780 nodes, 47 hold 12,036.
    const HtmlPreviewInput input = parse_html_preview_input(repeat("<p>x</p>", 13000));
    EXPECT_TRUE(input.input_truncated);
    EXPECT_EQ(input.sink.node_count(), 12036u);
    EXPECT_EQ(count_elements(input.sink, "p"), 47u * 128u);
    EXPECT_EQ(input.sink.max_depth(), 4u);
}

TEST(HtmlPreviewInput, DeepNestingStopsAfterTheChunkThatPassesTheDepth) {
    // "<div>" is 5 bytes: depth 97 (html 1, body 2) comes with the 95th, in the first chunk.
    const HtmlPreviewInput input = parse_html_preview_input(repeat("<div>", 400));
    EXPECT_TRUE(input.input_truncated);
    EXPECT_GT(input.sink.max_depth(), kHtmlPreviewMaxDepth);
    EXPECT_EQ(count_elements(input.sink, "div"), 1024u / 5u);

    // Just within the depth nothing is left out (the text in the 93rd div is at depth 96).
    const HtmlPreviewInput within = parse_html_preview_input(
        repeat("<div>", 93) + "x" + repeat("</div>", 93) + repeat("<p>y</p>", 200));
    EXPECT_FALSE(within.input_truncated);
    EXPECT_EQ(within.sink.max_depth(), kHtmlPreviewMaxDepth);
}

TEST(HtmlPreviewInput, MarkupTheTreeBuilderIgnoresDoesNotStopTheParse) {
    // Inside a select the tree builder drops other elements: 20,000 of them make no nodes, so
    // the text after them is still parsed.
    const std::string html = "<select>" + repeat("<div></div>", 20000) + "</select><p>end</p>";
    const HtmlPreviewInput input = parse_html_preview_input(html);
    EXPECT_FALSE(input.input_truncated);
    EXPECT_EQ(count_elements(input.sink, "div"), 0u);
    EXPECT_TRUE(tree_text(input.sink.document()).ends_with("end"));
}

TEST(HtmlPreviewInput, MisnestedFormattingIsCountedAsTheTreeBuilderBuildsIt) {
    // Every paragraph makes the unclosed bold elements before it again, one more each time:
    // the tree grows quadratically and deeper with few bytes.
    std::string html;
    for (int i = 0; i < 400; ++i) {
        html += "<p><b id=" + std::to_string(i) + ">x</p>";
    }
    const HtmlPreviewInput input = parse_html_preview_input(html);
    EXPECT_TRUE(input.input_truncated);
    EXPECT_TRUE(input.sink.max_depth() > kHtmlPreviewMaxDepth ||
                input.sink.node_count() > kHtmlPreviewMaxNodes);
    // A formatting end tag that moves a block out of its element, again and again, nests
    // ever deeper; parsing stops at the depth.
    const HtmlPreviewInput moved = parse_html_preview_input(repeat("<b><div>x</b>", 5000));
    EXPECT_TRUE(moved.input_truncated);
    EXPECT_GT(moved.sink.max_depth(), kHtmlPreviewMaxDepth);
    EXPECT_LT(moved.sink.max_depth(), 1000u);
}

TEST(HtmlPreviewInput, AnElementWithTooManyAttributesEndsTheParse) {
    const std::string many = "<p>before</p><p " + repeat("a ", 200000) + ">after</p>";
    const HtmlPreviewInput input = parse_html_preview_input(many);
    EXPECT_TRUE(input.input_truncated);
    EXPECT_EQ(tree_text(input.sink.document()), "before");

    // Attributes merged onto the html element by repeated tags count as well.
    std::string merged = "<p>before</p>";
    for (int i = 0; i < 30000; ++i) {
        merged += "<html a" + std::to_string(i) + ">";
    }
    merged += "<p>after</p>";
    const HtmlPreviewInput merged_input = parse_html_preview_input(merged);
    EXPECT_TRUE(merged_input.input_truncated);
    EXPECT_TRUE(tree_text(merged_input.sink.document()).starts_with("before"));
    EXPECT_EQ(tree_text(merged_input.sink.document()).find("after"), std::string::npos);

    // A thousand attributes are fine.
    const std::string fine = "<p " + repeat("a ", 1000) + ">after</p>";
    EXPECT_FALSE(parse_html_preview_input(fine).input_truncated);
}

// Markup whose nesting a simple scan does not see: the estimate must follow the tree builder, or
// the tree builder is given the whole text, which nests tens of thousands of levels deep (minutes,
// and a clean-up that recurses as deep). Parsing stops soon after the depth is passed.
TEST(HtmlPreviewInput, NestingHiddenFromASimpleScanStillStopsTheParse) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"a comment ended by --!>", "<!-- x --!>" + repeat("<div>", 100000)},
        {"a form's end leaves what it holds open", repeat("<form><div></form>", 50000)},
        {"end tags in select content are ignored",
         repeat("<div><select></div><select></select>", 30000)},
        {"an unknown end tag closes the nearest unknown element",
         repeat("<x-a><x-b></x-a>", 50000)},
        {"a script escape hides end tags",
         repeat("<div><script><!--<script></script></div>--></script>", 20000)},
        {"an end tag stops at a special element",
         repeat("<div><noscript><center></noscript>", 30000)},
    };
    for (const auto& [name, html] : cases) {
        const HtmlPreviewInput input = parse_html_preview_input(html);
        EXPECT_TRUE(input.input_truncated) << name;
        EXPECT_GT(input.sink.max_depth(), kHtmlPreviewMaxDepth) << name;
        EXPECT_LT(input.sink.max_depth(), 1000u) << name;
    }
}

TEST(HtmlPreviewInput, AnEndTagWithTooManyAttributesEndsTheParse) {
    // The tree builder compares the attributes of an end tag as well, also of the one that ends
    // a title's text.
    for (const char* end : {"</p", "</title"}) {
        const std::string html =
            std::string("<title>t</title><p>before") + end + repeat(" a", 200000) + "><p>after</p>";
        const HtmlPreviewInput input = parse_html_preview_input(html);
        EXPECT_TRUE(input.input_truncated) << end;
        EXPECT_EQ(tree_text(input.sink.document()).find("after"), std::string::npos) << end;
    }
}

TEST(HtmlPreviewInput, AnElementTheTreeBuilderCannotTakeEndsTheText) {
    // The tree builder in use aborts the process on an SVG element named like a table cell once
    // it works out its mode again: the text parsed ends before it.
    const HtmlPreviewInput input =
        parse_html_preview_input("<p>before</p><table><svg><th><desc><select></table><p>after</p>");
    EXPECT_TRUE(input.input_truncated);
    EXPECT_EQ(tree_text(input.sink.document()), "before");
}

// --- images ---------------------------------------------------------------------------------

TEST(HtmlPreviewImages, EachKeyIsLoadedOnceAndOnlyLocalAndDataSourcesAreRead) {
    TempFolder folder;
    const std::string png = png_bytes(30, 20);
    const std::string path = (folder / "picture.png").string();
    write_test_file(path, png);
    const std::string uri = data_uri(png_bytes(8, 6));
    const std::vector<HtmlPreviewBlock> blocks = {
        image_paragraph({uri, "img/relative.png", "https://example.com/a.png"}),
        image_paragraph({path, uri, "//server/share/a.png", "/etc/passwd", "data:image/png,xx"}),
    };
    const auto images = load_html_preview_images(blocks);
    ASSERT_EQ(images.size(), 2u);
    ASSERT_TRUE(images.contains(path));
    EXPECT_EQ(images.at(path).width, 30.0f);
    EXPECT_EQ(images.at(path).height, 20.0f);
    ASSERT_TRUE(images.contains(uri));
    EXPECT_EQ(images.at(uri).width, 8.0f);
    EXPECT_NE(images.at(uri).image, nullptr);
}

TEST(HtmlPreviewImages, ImagesAreTakenInOrderWhileTheyFitTheBudget) {
    // Forty pictures of about 1 MiB each (stored without compression), then a small one.
    std::vector<std::string> pngs;
    std::vector<std::string> sources;
    for (int i = 0; i < 40; ++i) {
        pngs.push_back(png_bytes(512 + i, 512, 100));
        sources.push_back(data_uri(pngs.back()));
    }
    const std::string small = data_uri(png_bytes(4, 4));
    sources.push_back(small);
    const auto images = load_html_preview_images({image_paragraph(sources)});

    // The kept ones are the first n in document order ...
    std::size_t kept_count = 0;
    while (kept_count < 40 && images.contains(sources[kept_count])) {
        ++kept_count;
    }
    EXPECT_GT(kept_count, 3u);
    ASSERT_LT(kept_count, 40u);
    for (std::size_t i = kept_count; i < 40; ++i) {
        EXPECT_FALSE(images.contains(sources[i])) << i;
    }
    // ... and the next one did not fit into what they left of the budget ...
    ContentResources kept;
    for (std::size_t i = 0; i < kept_count; ++i) {
        kept.images[sources[i]] = images.at(sources[i]);
    }
    const std::optional<ContentImage> next = decode_preview_image(
        std::span(reinterpret_cast<const std::uint8_t*>(pngs[kept_count].data()),
                  pngs[kept_count].size()),
        "image/png", false);
    ASSERT_TRUE(next.has_value());
    ContentResources alone;
    alone.images[sources[kept_count]] = *next;
    EXPECT_GT(estimate_content_bytes(alone),
              kHtmlPreviewImageBudget - estimate_content_bytes(kept));
    // ... while the later, smaller picture still fits.
    EXPECT_TRUE(images.contains(small));
    EXPECT_EQ(images.size(), kept_count + 1);
    kept.images[small] = images.at(small);
    EXPECT_LE(estimate_content_bytes(kept), kHtmlPreviewImageBudget);
}

// --- the build ---------------------------------------------------------------------------------

TEST(HtmlPreviewBuild, EmptyHtmlGivesAnEmptyPreview) {
    const OverlayHtmlPreview preview = build_overlay_html_preview(nullptr, "");
    EXPECT_TRUE(preview.blocks.empty());
    EXPECT_FALSE(preview.truncated);
    EXPECT_TRUE(preview.images.empty());
    EXPECT_EQ(preview.holder_lease, nullptr);
}

TEST(HtmlPreviewBuild, TheSameSourceTwiceIsOneImageDrawnTwice) {
    TempFolder folder;
    const std::string path = (folder / "shot.png").string();
    write_test_file(path, png_bytes(40, 30));
    const std::string uri = data_uri(png_bytes(5, 5));
    const std::string html = "<p>a<img src=\"" + path + "\" alt=\"one\"> b <img src=\"" + path +
                             "\"></p><p><img src=\"" + uri + "\"><img src=\"" + uri + "\"></p>";
    auto registry = std::make_shared<HolderRegistry>();
    const OverlayHtmlPreview preview = build_overlay_html_preview(registry, html);
    EXPECT_EQ(image_inlines(preview.blocks), 4u);
    ASSERT_EQ(preview.images.size(), 2u);
    ASSERT_TRUE(preview.images.contains(path));
    EXPECT_EQ(preview.images.at(path).width, 40.0f);
    EXPECT_TRUE(preview.images.contains(uri));
    EXPECT_FALSE(preview.truncated);

    // The kept images are leased while the preview lives.
    ASSERT_NE(preview.holder_lease, nullptr);
    EXPECT_EQ(preview.holder_lease->holders().size(), 2u);
    EXPECT_TRUE(registry->is_retained(image_key(preview.images.at(path).image)));
    std::uint64_t dropped_id = 0;
    {
        const OverlayHtmlPreview dropped = build_overlay_html_preview(registry, html);
        ASSERT_TRUE(dropped.images.contains(path));
        dropped_id = image_key(dropped.images.at(path).image);
        EXPECT_TRUE(registry->is_retained(dropped_id));
    }
    EXPECT_FALSE(registry->is_retained(dropped_id));
    EXPECT_TRUE(registry->is_retained(image_key(preview.images.at(path).image)));
}

// Hostile documents: each ends in the bounded outcome, without a crash (the time they take is
// a benchmark).
TEST(HtmlPreviewBuild, HostileDocumentsGiveTheBoundedOutcome) {
    std::string nested;
    while (nested.size() < 5'000'000) {
        nested += "<div><span>a";
    }
    std::string many_attributes = "<p>before</p><p ";
    many_attributes += repeat("x=1 ", 250000) + ">after</p>";
    const std::string huge_style =
        "<p style=\"color: red; " + std::string(1'000'000, 'x') + "\">styled</p>";
    struct Case {
        const char* name;
        std::string html;
        bool truncated;
        std::string text;  // a text the preview shows
        std::size_t image_inlines = 0;
    };
    const std::vector<Case> cases = {
        {"5 MB of nested tags", nested, true, "a"},
        {"100,000 sibling paragraphs", repeat("<p>para</p>", 100000), true, "para"},
        {"a local file that is no image",
         "<p>x<img src=\"/etc/passwd\"><img src=\"file:///etc/hostname\"></p>", false, "x", 2},
        {"remote images",
         "<p>x<img src=\"https://example.com/a.png\"><img src=\"//example.com/b.png\">"
         "<img src=\"file://server/c.png\"><img src=\"img/d.png\"></p>",
         false, "x", 4},
        {"invalid UTF-8", "<p>ok \xFF\xFE bad \xC3 end \xED\xA0\x80 x</p>", false, "\xEF\xBF\xBD"},
        {"a style attribute of 1 MB", huge_style, false, "styled"},
        {"a tag with 250,000 attributes", many_attributes, true, "before"},
    };
    for (const Case& c : cases) {
        const OverlayHtmlPreview preview = build_overlay_html_preview(nullptr, c.html);
        EXPECT_EQ(preview.truncated, c.truncated) << c.name;
        EXPECT_FALSE(preview.blocks.empty()) << c.name;
        EXPECT_TRUE(has_text(preview.blocks, c.text)) << c.name;
        EXPECT_EQ(image_inlines(preview.blocks), c.image_inlines) << c.name;
        EXPECT_TRUE(preview.images.empty()) << c.name;
        for (const HtmlPreviewBlock& block : preview.blocks) {
            if (const auto* paragraph = std::get_if<HtmlParagraph>(&block.value)) {
                for (const HtmlInline& item : paragraph->inlines) {
                    if (const auto* run = std::get_if<HtmlPreviewRun>(&item)) {
                        EXPECT_TRUE(is_valid_utf8(run->text)) << c.name;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace qm::test
