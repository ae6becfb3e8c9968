#include "core/drop/paragraph_reflow.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/clipboard/write/payload_conversions.h"

namespace qm {
namespace {

struct Case {
    const char* name;
    std::string input;
    std::string expected;
};

void expect_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(reflow_paragraphs(c.input), c.expected) << c.name;
    }
}

TEST(ParagraphReflow, JoinsAndBreaksLines) {
    expect_cases({
        {"a sentence over two lines joins", "This is a\nsentence.", "This is a sentence."},
        {"a sentence end keeps its break", "First sentence.\nSecond line",
         "First sentence.\nSecond line"},
        {"an abbreviation is no sentence end", "See Fig.\n3 for details", "See Fig. 3 for details"},
        {"e.g. is no sentence end", "for instance e.g.\nthe next one",
         "for instance e.g. the next one"},
        {"a year citation is no sentence end", "as said (Smith, 2019;\nJones, 2020)",
         "as said (Smith, 2019; Jones, 2020)"},
        {"an abbreviation before a list item breaks", "shown by Smith et al.\n1. Results",
         "shown by Smith et al.\n1. Results"},
        {"a list item starts a line", "the steps are\n- first\n- second",
         "the steps are\n- first\n- second"},
        {"Chinese lines join directly", "这是第一行\n第二行。", "这是第一行第二行。"},
        {"a Chinese full stop breaks", "第一句。\n第二句", "第一句。\n第二句"},
        {"a full-width question mark and colon break", "为什么？\n如下：\n结果",
         "为什么？\n如下：\n结果"},
        {"a line ending in a Chinese character before an ASCII line", "中文\nabc", "中文abc"},
        {"lines are trimmed before joining", "  one\t\n\u3000two  ", "one two"},
    });
}

TEST(ParagraphReflow, TitlesStandAlone) {
    expect_cases({
        {"Abstract between lines", "Some text\nAbstract\nmore text",
         "Some text\nAbstract\nmore text"},
        {"spaced-out Abstract", "Some text\nA b s t r a c t\nmore text",
         "Some text\nA b s t r a c t\nmore text"},
        {"Chinese abstract title", "前文\n摘要\n后文", "前文\n摘要\n后文"},
        {"a title as the first line", "Introduction\nthe text goes on",
         "Introduction\nthe text goes on"},
        {"a title as the last line", "the text ends\nReferences", "the text ends\nReferences"},
        {"a title word inside a line is no title", "see the\nIntroduction part",
         "see the Introduction part"},
    });
}

TEST(ParagraphReflow, ListItemsEndBeforeACapital) {
    expect_cases({
        {"a joined item ends before a capital line",
         "\u2022 first item text\ncontinues here\nNext paragraph",
         "\u2022 first item text continues here\nNext paragraph"},
        {"the last of several items ends before a capital line", "\u2022 a\n\u2022 b\nNext",
         "\u2022 a\n\u2022 b\nNext"},
        {"an item without a later capital line runs on", "(ii) one\ntwo\nthree",
         "(ii) one two three"},
    });
}

TEST(ParagraphReflow, ReferencesJoinUpToTheNextEntry) {
    expect_cases({
        {"a reference over two lines", "[1] Author, Title,\ncontinued text\n[2] Other",
         "[1] Author, Title, continued text\n[2] Other"},
        {"a sentence end inside a reference joins",
         "[1] A. Author. Title.\nJournal 2020.\n[2] B. Other.",
         "[1] A. Author. Title. Journal 2020.\n[2] B. Other."},
        {"references that do not count on stay apart", "[1] A. Title.\nJournal.\n[3] B.",
         "[1] A. Title.\nJournal.\n[3] B."},
    });

    // The next entry must stand fewer than nine lines after the entry.
    const auto entry_with_lines = [](int continued) {
        std::string text = "[1] First entry.";
        for (int i = 0; i < continued; ++i) {
            text += "\nMore.";
        }
        return text + "\n[2] Second.";
    };
    EXPECT_EQ(reflow_paragraphs(entry_with_lines(7)),
              "[1] First entry. More. More. More. More. More. More. More.\n[2] Second.");
    EXPECT_EQ(reflow_paragraphs(entry_with_lines(8)), entry_with_lines(8));
}

TEST(ParagraphReflow, CleansTypographicArtefacts) {
    expect_cases({
        {"fi ligature", "\uFB01le", "file"},
        {"ff ligature", "\uFB00", "ff"},
        {"ffi and fl ligatures", "o\uFB03ce \uFB02ow", "office flow"},
        {"Eqs. with a space", "Eqs. (2)", "Eq.(2)"},
        {"eq. with a space", "see eq. 3", "see Eq.3"},
        {"eq. with a no-break space", "see eq.\u00A03", "see Eq.3"},
        {"eq. with a vertical tab", "see eq.\v3", "see Eq.3"},
        {"two spaces", "a  b", "a b"},
        {"one space stays", "a b", "a b"},
        {"a space between Chinese characters", "中 文", "中文"},
        {"every single space of a run", "中 文 字 符", "中文字符"},
        {"a space between Chinese and ASCII stays", "中 a 文", "中 a 文"},
        {"a double space between Chinese characters becomes one", "中  文", "中 文"},
        {"STX and ETX become hyphens",
         "a\x02"
         "b\x03"
         "c",
         "a-b-c"},
        {"a single line is cleaned only", "  Some   text, ending\tthere  ",
         "Some text, ending\tthere"},
        {"ideographic spaces at the ends", "\u3000中文\u3000", "中文"},
    });
}

TEST(ParagraphReflow, EmptyLines) {
    expect_cases({
        {"one empty line returns the input as it came", "  First para.\n\nSecond para.  \n",
         "  First para.\n\nSecond para.  \n"},
        {"a run of empty lines is removed", "First.\n\n\nSecond", "First.\nSecond"},
        {"a line of spaces is removed", "a\n  \nb", "a b"},
        {"an empty text", "", ""},
        {"a text of white space comes back as given", " \n\t ", " \n\t "},
    });
}

TEST(ParagraphReflow, CrLfLineEnds) {
    expect_cases({
        {"CR LF lines join", "This is a\r\nsentence.", "This is a sentence."},
        {"a blank CR LF line is removed", "This is a\r\nsentence.\r\n\r\nNext one\r\n",
         "This is a sentence.\nNext one"},
        {"a lone CR is no line end", "one\rtwo", "one\rtwo"},
        // Only LF ends a line for the blank-line pattern: what follows a CR or U+2028 is no
        // blank line of its own.
        {"spaces after a CR are no blank line", "a\r \nb", "a b"},
        {"spaces after a line separator are no blank line", "x\u2028 \nb", "x b"},
    });
}

TEST(ParagraphReflow, MalformedUtf8ComesBackAsGiven) {
    const std::string text = "broken \xFF\nline";
    EXPECT_EQ(reflow_paragraphs(text), text);
}

TEST(ParagraphReflow, ThreadsShareThePatterns) {
    std::vector<std::string> results(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back(
            [&results, i] { results[i] = reflow_paragraphs("This is a\nsentence."); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto& result : results) {
        EXPECT_EQ(result, "This is a sentence.");
    }
}

TEST(StandardTextAction, RunsTheReflow) {
    const auto result = run_standard_text_action("See Fig.\n3 for\ndetails.\n\u2022 Next");
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, "See Fig. 3 for details.\n\u2022 Next");
}

}  // namespace
}  // namespace qm
