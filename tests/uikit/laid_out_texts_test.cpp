// The record of laid-out texts a one-language check reads: what the UI thread's text system
// shapes (served from its cache or not) and what a canvas lays out on a worker thread, one
// record at a time; and the check's verdict on texts of either language.
#include "uikit/laid_out_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/one_language.h"
#include "uikit/offscreen_canvas.h"
#include "uikit/text_system.h"

namespace qm::uikit {
namespace {

using ::testing::ElementsAre;

TEST(LaidOutTexts, KeepsWhatTheTextSystemAndACanvasLayOutCachedOrNot) {
    auto record = LaidOutTexts::open();
    ASSERT_TRUE(record.has_value()) << record.error();
    EXPECT_FALSE(LaidOutTexts::open().has_value()) << "a second record opened beside the first";

    TextSystem text;
    (void)text.shape_line("Paste", 14, {});
    (void)text.shape_line("Paste", 14, {});  // from the cache: still laid out, kept once
    (void)text.shape_text("Two\nlines", 14, {}, 100.0F, 18);
    std::thread worker([] { (void)CanvasTextLayout("on a worker", {"DejaVu Sans", 12}, {}, {}); });
    worker.join();
    EXPECT_EQ((*record)->take(), (std::vector<std::string>{"Paste", "Two\nlines", "on a worker"}));

    (void)text.shape_line("Paste", 14, {});
    EXPECT_EQ((*record)->take(), std::vector<std::string>{"Paste"}) << "take() starts again";

    record->reset();
    (void)text.shape_line("unseen", 14, {});
    auto next = LaidOutTexts::open();
    ASSERT_TRUE(next.has_value()) << "a closed record leaves room for the next";
    EXPECT_TRUE((*next)->take().empty());
}

struct VerdictCase {
    const char* text;
    UiLanguageCode language;
    std::vector<std::string> found;
};

TEST(OneLanguageCheck, FindsTheOtherLanguageAndLetsNamesKeysAndFilesStand) {
    using L = UiLanguageCode;
    const VerdictCase cases[] = {
        {"Paste and press Enter", L::English, {}},
        {"Saved 3 items · 2 KB", L::English, {}},
        {"添加选中", L::English, {"\"添加选中\""}},
        {"【Favorites】", L::English, {"\"【Favorites】\""}},
        {"Open \"a.png\"：failed", L::English, {"\"Open \"a.png\"：failed\""}},
        {"中文", L::English, {}},  // the language choice names each language in its own words
        {"粘贴并按 Enter", L::Chinese, {}},
        {"按 Ctrl+Shift+V 打开 · Esc 关闭", L::Chinese, {}},
        {"无法读取 ClipConfig.json：/home/u/a_b.txt", L::Chinese, {}},
        {"HTML 源码 · 12 KB · F11", L::Chinese, {}},
        {"Quillmarsh 已在运行", L::Chinese, {}},
        {"1 paired devices", L::Chinese, {"\"1 paired devices\" (paired, devices)"}},
        {"Not available without administrator rights.",
         L::Chinese,
         {"\"Not available without administrator rights.\" (Not, available, without, "
          "administrator, rights)"}},
        {"English", L::Chinese, {}},
    };
    for (const VerdictCase& c : cases) {
        const std::vector<std::string> texts{c.text};
        EXPECT_EQ(test::texts_outside_language(texts, c.language), c.found) << c.text;
    }
    // The test's own content is cut out and what the program wrote around it is checked; a
    // piece of a content (a wrapped line, an elided start) is content.
    const std::vector<std::string> content{"hello world", "hello"};
    const std::vector<std::string> texts{"hello world", "粘贴 hello world", "hello wo…",
                                         "Open hello world", "240KB"};
    EXPECT_EQ(test::texts_outside_language(texts, L::Chinese, content),
              std::vector<std::string>{"\"Open hello world\" (Open)"});
    EXPECT_EQ(test::texts_outside_language(texts, L::English, content),
              std::vector<std::string>{"\"粘贴 hello world\""});
    const std::vector<std::string> around{"删除文件夹「hello」？"};
    EXPECT_EQ(test::texts_outside_language(around, L::English, content),
              std::vector<std::string>{"\"删除文件夹「hello」？\""});
}

}  // namespace
}  // namespace qm::uikit
