// A splice reads again only what the change can have affected and keeps the other records,
// shifted. Whatever the change, the document must come out exactly as a scan of its new source
// from scratch: these tests splice documents at every kind of place and compare every table.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "ui/html_document/html_inline_edits.h"
#include "ui/html_document/html_scanner.h"

namespace qm {
namespace {

// Where two lists first differ: "<name>[<index>]", "<name> size <a> vs <b>", or empty.
template <typename T>
std::string rescan_list_difference(std::string_view name, const std::vector<T>& a,
                                   const std::vector<T>& b) {
    if (a.size() != b.size()) {
        return std::string(name) + " size " + std::to_string(a.size()) + " vs " +
               std::to_string(b.size());
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i])) {
            return std::string(name) + "[" + std::to_string(i) + "]";
        }
    }
    return {};
}

// The first table in which the document differs from a scan of its source from scratch.
std::string rescan_difference_from_fresh_scan(const HtmlEditDocument& document) {
    const HtmlEditDocument fresh = make_html_document(document.source);
    for (const std::string& difference : {
             rescan_list_difference("runs", document.runs, fresh.runs),
             rescan_list_difference("blocks", document.blocks, fresh.blocks),
             rescan_list_difference("images", document.images, fresh.images),
             rescan_list_difference("opaque_elements", document.opaque_elements,
                                    fresh.opaque_elements),
             rescan_list_difference("run_segments", document.run_segments, fresh.run_segments),
             rescan_list_difference("run_wrappers", document.run_wrappers, fresh.run_wrappers),
             rescan_list_difference("block_wrappers", document.block_wrappers,
                                    fresh.block_wrappers),
             rescan_list_difference("block_wrapper_starts", document.block_wrapper_starts,
                                    fresh.block_wrapper_starts),
             rescan_list_difference("breaks", document.breaks, fresh.breaks),
         }) {
        if (!difference.empty()) {
            return difference;
        }
    }
    return document.caret_hint ? "caret_hint set" : "";
}

std::string rescan_shown(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte < 0x20 || byte >= 0x7F) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// Splices and checks the result against a fresh scan; false (with a failure naming the splice)
// when they differ.
bool rescan_splice_and_check(HtmlEditDocument& document, std::uint64_t start, std::uint64_t end,
                             std::string_view text) {
    splice_html_source(document, start, end, text);
    const std::string difference = rescan_difference_from_fresh_scan(document);
    EXPECT_EQ(difference, "") << "after replacing [" << start << ", " << end << ") with \""
                              << rescan_shown(text) << "\"";
    return difference.empty();
}

bool rescan_is_boundary(std::string_view source, std::uint64_t at) {
    return at >= source.size() || (static_cast<unsigned char>(source[at]) & 0xC0) != 0x80;
}

// Paragraphs, headings, lists, tables, quotes and code with inline markup, references, line
// breaks, images, comments and CR LF line ends, about `bytes` long.
std::string rescan_varied_document(std::mt19937& random, std::size_t bytes) {
    static const std::vector<std::string_view> words = {
        "alpha",     "beta",   "gamma",   "delta", "caf\xc3\xa9", "na&iuml;ve", "&amp;",
        "&lt;x&gt;", "&nbsp;", "&#8230;", "&copy", "AT&T",        "a\r\nb",     "2 < 3"};
    const auto phrase = [&](int count) {
        std::string out;
        for (int i = 0; i < count; ++i) {
            out += (i ? " " : "") + std::string(words[random() % words.size()]);
        }
        return out;
    };
    std::string out = "<html><head><style>p{margin:0}</style></head><body>\r\n";
    while (out.size() < bytes) {
        switch (random() % 8) {
            case 0:
                out += "<p>" + phrase(5) + " <b>" + phrase(2) +
                       "</b> <a href=\"https://x.test/?a=1&amp;b=" + phrase(1) + "\">" + phrase(2) +
                       "</a></p>\r\n";
                break;
            case 1:
                out += "<h2 style=\"color:#336699\">" + phrase(3) + "</h2>\n";
                break;
            case 2:
                out += "<ul>\n<li>" + phrase(4) + "</li>\n<li><i>" + phrase(2) + "</i><br>" +
                       phrase(2) + "</li>\n</ul>\n";
                break;
            case 3:
                out += "<table><tr><td>" + phrase(2) + "</td><td style='background:#eee'>" +
                       phrase(1) + "</td></tr></table>\n";
                break;
            case 4:
                out += "<div><span style=\"font-weight:bold\">" + phrase(3) +
                       "</span><img src=\"cid:p" + std::to_string(out.size()) +
                       "\" alt=\"x\" width=\"32\"><hr>" + phrase(2) + "</div>\n";
                break;
            case 5:
                out += "<blockquote><p class=\"ql-indent-1\">" + phrase(4) +
                       "</p><!-- note --></blockquote>\n";
                break;
            case 6:
                out += "<pre>" + phrase(3) + "\r\n  " + phrase(2) + "</pre>\n";
                break;
            default:
                out +=
                    "<ol><li data-list=\"bullet\">" + phrase(3) + "</li></ol>" + phrase(2) + "\n";
                break;
        }
    }
    return out + "</body></html>";
}

// What a random splice inserts: markup whole and cut short, text, references, comments, line
// ends and bytes that are no UTF-8.
std::string rescan_random_insertion(std::mt19937& random) {
    static const std::vector<std::string_view> fragments = {
        "x",           "word ",       " ",         "&amp;",      "&lt;",   "&",        "\r\n",
        "\r",          "\n",          "<b>",       "</b>",       "<i>",    "</i>",     "<p>",
        "</p>",        "<div>",       "</div>",    "<li>",       "</ul>",  "<br>",     "<hr>",
        "<img src=x>", "<b",          "<a href='", "'>",         "\">",    ">",        "<",
        "</",          "<!--",        "-->",       "<!-- c -->", "<!x>",   "<script>", "</script>",
        "<table>",     "<tr>",        "</tr>",     "<svg>",      "</svg>", "\xff",     "\x80",
        "\xc3",        "\xe2\x82\xac"};
    std::string out;
    const int count = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < count; ++i) {
        out += fragments[random() % fragments.size()];
    }
    return out;
}

TEST(HtmlRescan, RandomSplicesGiveTheTablesOfAFreshScan) {
    for (const unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 random(seed);
        std::vector<std::string> sources = {
            rescan_varied_document(random, 24000),
            // Paragraphs in one section element, with line ends between them that it lists as
            // blocks of their own.
            "<div class=WordSection1>\r\n" + rescan_varied_document(random, 12000) + "</div>",
            // Everything inside one element that never closes.
            "<div class=\"all\">" + rescan_varied_document(random, 12000),
            // A clipboard document with its header.
            "Version:0.9\r\nStartHTML:0000000105\r\n"
            "EndHTML:0000009999\r\nStartFragment:0000000141\r\n"
            "EndFragment:0000009990\r\n<html><body><!--StartFragment-->" +
                rescan_varied_document(random, 12000)};
        for (std::size_t d = 0; d < sources.size(); ++d) {
            HtmlEditDocument document = make_html_document(sources[d]);
            for (int step = 0; step < 30; ++step) {
                const std::uint64_t size = document.source.size();
                std::uint64_t start = random() % (size + 1);
                std::uint64_t end = start;
                switch (random() % 4) {
                    case 0:  // remove a few bytes
                        end = std::min<std::uint64_t>(size, start + 1 + random() % 12);
                        break;
                    case 1:  // remove a longer stretch
                        end = std::min<std::uint64_t>(size, start + random() % 600);
                        break;
                    default:
                        break;
                }
                while (!rescan_is_boundary(document.source, start)) {
                    --start;
                }
                while (!rescan_is_boundary(document.source, end)) {
                    ++end;
                }
                const std::string text = random() % 5 == 0 ? "" : rescan_random_insertion(random);
                SCOPED_TRACE("seed " + std::to_string(seed) + ", document " + std::to_string(d) +
                             ", step " + std::to_string(step));
                if (!rescan_splice_and_check(document, start, end, text)) {
                    return;
                }
            }
        }
    }
}

// Around every end of markup of a document long enough for several checkpoints (a scan keeps
// them only at such ends), so that some splice lands right on each checkpoint and on the bytes
// beside it: an insertion, a tag, a deletion of one byte and of a tag-sized stretch in turn.
TEST(HtmlRescan, SplicesAroundEveryEndOfMarkup) {
    std::mt19937 random(7);
    const std::string source = rescan_varied_document(random, 6000);
    const HtmlEditDocument original = make_html_document(source);
    static const std::vector<std::string_view> insertions = {"y", "<b>", "", ""};
    std::size_t splices = 0;
    for (std::uint64_t at = 0; at <= source.size(); ++at) {
        const bool near_markup_end = (at >= 1 && source[at - 1] == '>') ||
                                     (at >= 2 && source[at - 2] == '>') ||
                                     (at < source.size() && source[at] == '>');
        if (!near_markup_end || !rescan_is_boundary(source, at)) {
            continue;
        }
        const std::size_t kind = splices++ % insertions.size();
        std::uint64_t end = kind == 2 ? at + 1 : kind == 3 ? at + 5 : at;
        end = std::min<std::uint64_t>(end, source.size());
        while (!rescan_is_boundary(source, end)) {
            ++end;
        }
        HtmlEditDocument document = original;
        SCOPED_TRACE("position " + std::to_string(at));
        if (!rescan_splice_and_check(document, at, end, insertions[kind])) {
            return;
        }
    }
}

struct RescanSpliceCase {
    const char* name;
    std::string source;
    std::uint64_t start;
    std::uint64_t end;
    std::string text;
};

std::string rescan_repeated(std::string_view unit, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += unit;
    }
    return out;
}

TEST(HtmlRescan, SplicesAtTheEdgesAndAcrossStructure) {
    const std::string paragraphs = rescan_repeated("<p>one <b>two</b> three &amp; four</p>\n", 200);
    const std::string open_div = "<div>" + paragraphs;         // never closed
    const std::string open_bold = "<p>a</p><b>" + paragraphs;  // an inline element left open
    const std::string far_quote = "<a title='x" + paragraphs;  // a quote that never closes
    const std::string list =
        "<ul>\n" + rescan_repeated("<li>item <i>x</i></li>\n", 300) + "</ul>\n";
    const std::uint64_t middle = paragraphs.size() / 2;
    const std::vector<RescanSpliceCase> cases = {
        {"insert at the very start", paragraphs, 0, 0, "<h1>title</h1>"},
        {"remove the first tag", paragraphs, 0, 3, ""},
        {"insert at the very end", paragraphs, paragraphs.size(), paragraphs.size(), "<p>end"},
        {"remove the last bytes", paragraphs, paragraphs.size() - 5, paragraphs.size(), ""},
        {"replace everything", paragraphs, 0, paragraphs.size(), "<p>new</p>"},
        {"empty splice in the middle", paragraphs, middle, middle, ""},
        {"unclosed comment swallows the rest", paragraphs, middle, middle, "<!--"},
        {"unclosed element opened in the middle", paragraphs, middle, middle, "<div>"},
        {"stray end tag in the middle", paragraphs, middle, middle, "</p></b>"},
        {"raw text element that never closes", paragraphs, middle, middle, "<style>"},
        {"edit inside an element that never closes", open_div, middle, middle, "<i>x</i>"},
        {"close the open element", open_div, middle, middle, "</div>"},
        {"edit under an open inline element", open_bold, middle, middle + 4, "zz"},
        {"edit after a quote that never closes", far_quote, middle, middle, "<b>q</b>"},
        {"close the open quote", far_quote, 11, 11, "'>"},
        {"edit a list item", list, list.size() / 2, list.size() / 2, "<br>"},
        {"remove a list's opening tag", list, 0, 4, ""},
        {"line ends and bytes that are no UTF-8", paragraphs, middle, middle, "\r\n\xff\x80\r"},
    };
    for (const RescanSpliceCase& c : cases) {
        SCOPED_TRACE(c.name);
        HtmlEditDocument document = make_html_document(c.source);
        std::uint64_t start = c.start;
        while (!rescan_is_boundary(document.source, start)) {
            --start;
        }
        rescan_splice_and_check(document, start, std::max(start, c.end), c.text);
        // A second splice reuses what the first one kept.
        rescan_splice_and_check(document, document.source.size() / 3, document.source.size() / 3,
                                "<u>");
    }
}

struct RescanSplice {
    std::uint64_t start;
    std::uint64_t end;
    std::string text;
};

struct RescanTwoSplicesCase {
    const char* name;
    std::string source;
    RescanSplice first;
    RescanSplice second;  // resumes from what the first one kept
};

TEST(HtmlRescan, ASecondSpliceResumesFromWhatTheFirstKept) {
    const std::string paragraphs = rescan_repeated("<p>x y z</p>\n", 600);
    const std::string empty_inline = "abc" + rescan_repeated("<span></span>", 1000) + "<p>z</p>";
    const std::string long_paragraph =
        "<p>" + rescan_repeated("text <b>x</b><br>", 400) + "</p><p>after</p>";
    std::string blocks_in_div = "<div>";
    for (int i = 0; i < 60; ++i) {
        blocks_in_div +=
            "text " + std::to_string(i) + " <p>" + rescan_repeated("para ", 20) + "</p>\n";
    }
    blocks_in_div += "</div><p>end</p>";
    // Where to splice: at the start of some text or tag past a given position.
    const auto at = [](const std::string& source, std::string_view what, std::uint64_t from) {
        return RescanSplice{source.find(what, from), source.find(what, from), ""};
    };
    const auto with = [](RescanSplice splice, std::string text) {
        splice.text = std::move(text);
        return splice;
    };
    // The loose text "\ntext 20 " between two paragraphs of the div, whole.
    const std::uint64_t loose = blocks_in_div.find("text 20 ") - 1;
    const std::vector<RescanTwoSplicesCase> cases = {
        // The first splice leaves a tag that never closes (no single quote follows), so every
        // later state depends on the whole rest; the second one closes it far behind.
        {"a search that ran off the end", paragraphs, with(at(paragraphs, "x y z", 100), "<a '"),
         with(at(paragraphs, "x y z", paragraphs.size() - 200), "'>")},
        // Text at body level stays the current block across thousands of bytes of markup
        // without content.
        {"a current block across markup without content", empty_inline,
         with(at(empty_inline, "<span>", 3000), "<i></i>"),
         with(at(empty_inline, "<span>", 11000), "<b></b>")},
        // One block with hundreds of line breaks: the breaks after the change count its items.
        {"breaks after a change in the same block", long_paragraph,
         with(at(long_paragraph, "text", 2000), "<i>y</i>"),
         with(at(long_paragraph, "text", 5000), "<u>w</u>")},
        // Loose text inside a div makes blocks the div lists until it closes; one fewer or one
        // more of them and the old scan is never met again.
        {"one fewer block listed by an open element",
         blocks_in_div,
         {loose, loose + 9, ""},
         with(at(blocks_in_div, "para", blocks_in_div.size() - 700), "x")},
        {"one more block listed by an open element", blocks_in_div,
         with(at(blocks_in_div, "<p>", loose), "more <p>p</p>"),
         with(at(blocks_in_div, "para", blocks_in_div.size() - 700), "<br>")},
    };
    for (const RescanTwoSplicesCase& c : cases) {
        SCOPED_TRACE(c.name);
        HtmlEditDocument document = make_html_document(c.source);
        if (rescan_splice_and_check(document, c.first.start, c.first.end, c.first.text)) {
            rescan_splice_and_check(document, c.second.start, c.second.end, c.second.text);
        }
    }
}

// A scan stops writing records once they outgrow its budget. A document just within it stays
// whole; a splice that adds enough before the end must stop where a scan from scratch stops,
// even though the old records after the change would fit in place.
TEST(HtmlRescan, ASpliceThatExhaustsTheBudgetStopsWhereAFreshScanStops) {
    const std::string wrapper = "<span title=\"" + std::string(4000, 'a') + "\">";
    constexpr int kDepth = 16;
    std::string source = rescan_repeated(wrapper, kDepth);
    // Each run costs its wrapper tags; the budget is 64 MiB and 16 bytes per source byte.
    const std::uint64_t per_run = kDepth * (64 + 4 + wrapper.size());
    const std::uint64_t runs = (64ull << 20) / per_run;
    source += rescan_repeated("x<br>", static_cast<int>(runs));
    HtmlEditDocument document = make_html_document(source);
    ASSERT_EQ(document.runs.size(), runs) << "the document must fit its budget";
    const std::uint64_t at = kDepth * wrapper.size() + 5 * 20;
    const std::string more = rescan_repeated("x<br>", 400);
    ASSERT_LT(make_html_document(source.substr(0, at) + more + source.substr(at)).runs.size(),
              runs + 400)
        << "the splice must exhaust the budget";
    rescan_splice_and_check(document, at, at, more);
}

TEST(HtmlRescan, ClipboardHeaderEditsMoveWhereTheScanStarts) {
    const std::string body = rescan_repeated("<p>text <b>bold</b></p>\r\n", 300);
    const std::string header =
        "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000009999\r\n"
        "StartFragment:0000000141\r\nEndFragment:0000009990\r\n";
    HtmlEditDocument document =
        make_html_document(header + "<html><body><!--StartFragment-->" + body);
    // The header names where the fragment starts: change that number, then the header's length.
    const std::uint64_t digit = header.find("0141") + 3;
    ASSERT_TRUE(rescan_splice_and_check(document, digit, digit + 1, "5"));
    ASSERT_TRUE(rescan_splice_and_check(document, 0, 0, "Version:1.0\r\n"));
    ASSERT_TRUE(rescan_splice_and_check(document, document.source.size() / 2,
                                        document.source.size() / 2, "<i>x</i>"));
    // No longer a clipboard document.
    ASSERT_TRUE(rescan_splice_and_check(document, 0, 7, "Note"));
}

TEST(HtmlRescan, ACopySplicedLeavesTheOriginalIntact) {
    const std::string source = rescan_repeated("<p>alpha <b>beta</b> gamma</p>\n", 400);
    const HtmlEditDocument original = make_html_document(source);
    HtmlEditDocument copy = clone_html_document(original);
    ASSERT_TRUE(rescan_splice_and_check(copy, 5000, 5000, "<i>inserted</i>"));
    EXPECT_EQ(original, make_html_document(source));
    // The original, spliced in its turn, still rescans from its own state.
    HtmlEditDocument again = original;
    ASSERT_TRUE(rescan_splice_and_check(again, 9000, 9010, ""));
}

TEST(HtmlRescan, ASourceChangedBehindTheScannerIsScannedWhole) {
    HtmlEditDocument document =
        make_html_document(rescan_repeated("<p>alpha <b>beta</b></p>\n", 400));
    // The same length and markup, other text: the tables kept would no longer fit.
    document.source.replace(3, 5, "omega");
    ASSERT_TRUE(rescan_splice_and_check(document, 6000, 6000, "x"));
}

}  // namespace
}  // namespace qm
