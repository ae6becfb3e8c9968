// The history list's menus as their builders make them (pure: the facts of the target rows and
// the UI language in, the lines out), and the notice texts of the action pipeline.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/history/action_tasks.h"
#include "ui/history/history_menus.h"

namespace qm {
namespace {

// Checks the menu lines and the notice texts against literal expectations, without opening a
// window. A menu case goes from target ids and kRows through row_menu_facts to the builder, and
// then either shape turns the lines into words that can be compared as a whole or label_of picks
// out a single label. The menu builders take the language as a bool argument. The notice texts
// take none and read the process-wide UI language, so the last test has to set it before it asks
// for a text.
HistoryRow row(std::string id, std::string kind, bool pinned = false, std::string summary = "",
               std::string display_text = "", std::int32_t file_count = 0) {
    // The summary and the display text are set apart from each other, because the cases below
    // depend on which of the two is read. Fields not set here stay as HistoryRow makes them.
    HistoryRow made;
    made.item.id = std::move(id);
    made.item.kind = std::move(kind);
    made.item.is_top = pinned;
    made.item.summary = std::move(summary);
    made.item.display_text = std::move(display_text);
    made.item.file_count = file_count;
    return made;
}

// The two bools stand side by side, so the compiler would accept them swapped. The case with
// Snipaste alone would catch that, since it expects pin-snipaste and no pin-pixpin.
RowMenuFacts facts_of(const std::vector<std::string>& targets, const std::vector<HistoryRow>& rows,
                      bool snipaste, bool pix_pin) {
    return row_menu_facts(targets, rows, snipaste, pix_pin);
}

// A menu as one word per line: an item's id ("*" after a quick one, "!" after a danger one), a
// separator "--", a section "[title]".
std::vector<std::string> shape(const std::vector<ContextMenuLine>& lines) {
    // Keeps the order of the lines and makes one word for each, so comparing two shapes also finds
    // a moved, doubled or extra line.
    std::vector<std::string> words;
    for (const ContextMenuLine& line : lines) {
        // A new kind of line needs its own case here. Without one it would add no word, and the
        // comparison would pass over it.
        switch (line.kind) {
            case ContextMenuLine::Kind::Item:
                // The quick mark comes before the danger mark, so an entry with both flags reads
                // "delete*!". Expected words must use the same order.
                words.push_back(line.item.id + (line.item.quick ? "*" : "") +
                                (line.item.danger ? "!" : ""));
                break;
            case ContextMenuLine::Kind::Separator:
                words.push_back("--");
                break;
            case ContextMenuLine::Kind::Header:
                // The title is the one part of a shape that depends on the language. Expected
                // shapes with a section therefore hold the English title and need a menu built in
                // English.
                words.push_back("[" + line.header + "]");
                break;
        }
    }
    return words;
}

// Takes the first item with this id. A missing entry gives "(absent)" rather than an empty string,
// so a failure tells a missing line from a line with an empty label.
std::string label_of(const std::vector<ContextMenuLine>& lines, const std::string& id) {
    for (const ContextMenuLine& line : lines)
        if (line.kind == ContextMenuLine::Kind::Item && line.item.id == id)
            return line.item.label;
    return "(absent)";
}

// Every row menu below starts with these six lines, five entries and a separator, at indexes 0 to
// 5. The label test relies on this when it reads the section title at index 6.
const std::vector<std::string> kQuickHead = {"paste*",      "copy-only*", "favorite*",
                                             "pin-toggle*", "delete*!",   "--"};
// Brings its own leading separator. The entries that follow it in a case, such as "edit" or
// "distinct", come directly after "lan-share" with no separator between.
const std::vector<std::string> kPlainTail = {"--", "fifo-paste", "lan-share"};

// Chains the parts in the order given, so a case can mix the shared lists with its own braces and
// still spell out the whole menu.
std::vector<std::string> join(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The rows a case picks its targets from.
const std::vector<HistoryRow> kRows = {
    row("text", "TextClipItem", false, "one line"),
    row("lines", "TextClipItem", false, "first\nsecond"),
    row("shown-lines", "HtmlClipItem", false, "", "first\nsecond"),
    row("summary-wins", "TextClipItem", false, "no feed", "first\nsecond"),
    row("pinned", "TextClipItem", true, "pinned"),
    row("image", "ImageClipItem"),
    row("one-file", "FileClipItem", false, "a.txt", "", 1),
    row("two-files", "FileClipItem", false, "a.txt b.txt", "", 2),
    row("link", "LinkClipItem", false, "https://example.org"),
    row("rich", "QQRichTextItem", false, "chat\nmessage"),
};

// Each case compares the complete menu, so an entry that should be absent is checked as strictly
// as one that should be there.
TEST(RowMenu, EntriesFollowTheTargetsFacts) {
    struct Case {
        const char* name;
        // The ids in selection order, repeats included. Targets are counted as listed, not as
        // distinct rows: "image" given twice is two targets, which brings "reverse-paste" and
        // drops "edit".
        std::vector<std::string> targets;
        // A found tool is not enough for a pin entry. The link and the unloaded target are run
        // with both tools found and still expect none.
        bool snipaste;
        bool pix_pin;
        std::vector<std::string> lines;
    };
    // The options when the targets hold text and no image or file. Once an image or file is among
    // them the title goes, and the paste entries stand without it.
    const std::vector<std::string> text_options = {"[Paste options]", "paste-plain-text*",
                                                   "paste-standard-text*"};
    // Two things decide a menu: the number of targets and what their loaded rows hold. For
    // {"gone", "text"} the count is two, so "reverse-paste" appears and "edit" does not, while the
    // one loaded row brings "paste-standard-text" and, with no image or file, the title.
    const std::vector<Case> cases = {
        {"a single text without a line feed: no split",
         {"text"},
         false,
         false,
         join({kQuickHead, text_options, kPlainTail, {"edit", "distinct"}})},
        {"a text whose summary holds a line feed splits",
         {"lines"},
         false,
         false,
         join({kQuickHead, text_options, kPlainTail, {"edit", "split-lines", "distinct"}})},
        {"an empty summary gives way to the display text",
         {"shown-lines"},
         false,
         false,
         join({kQuickHead, text_options, kPlainTail, {"edit", "split-lines", "distinct"}})},
        {"a summary that is not empty is the text, whatever the display text holds",
         {"summary-wins"},
         false,
         false,
         join({kQuickHead, text_options, kPlainTail, {"edit", "distinct"}})},
        {"a messenger text with a line feed splits",
         {"rich"},
         false,
         false,
         join({kQuickHead, text_options, kPlainTail, {"edit", "split-lines", "distinct"}})},
        {"a single image: no section, no plain text (it has none), locate chips, copy as GIF",
         {"image"},
         false,
         false,
         join({kQuickHead,
               {"reveal-file*", "reveal-folder*"},
               kPlainTail,
               {"edit", "copy-as-gif", "distinct"}})},
        {"a file with one file: no split by file",
         {"one-file"},
         false,
         false,
         join({kQuickHead,
               {"paste-plain-text*", "reveal-file*", "reveal-folder*"},
               kPlainTail,
               {"edit", "distinct"}})},
        {"a file with two files splits by file",
         {"two-files"},
         false,
         false,
         join({kQuickHead,
               {"paste-plain-text*", "reveal-file*", "reveal-folder*"},
               kPlainTail,
               {"edit", "split-files", "distinct"}})},
        {"a link is neither text-like nor content: no normalized paste, no pin tools",
         {"link"},
         true,
         true,
         join({kQuickHead,
               {"[Paste options]", "paste-plain-text*"},
               kPlainTail,
               {"edit", "distinct"}})},
        {"two images: no plain text either",
         {"image", "image"},
         false,
         false,
         join({kQuickHead,
               {"reverse-paste*", "reveal-file*", "reveal-folder*"},
               kPlainTail,
               {"distinct"}})},
        {"an image with a text: the text pastes as plain text",
         {"image", "text"},
         false,
         false,
         join({kQuickHead,
               {"paste-plain-text*", "paste-standard-text*", "reverse-paste*", "reveal-file*",
                "reveal-folder*"},
               kPlainTail,
               {"distinct"}})},
        {"three selected rows: reverse paste, nothing for a single item",
         {"lines", "image", "text"},
         false,
         false,
         join({kQuickHead,
               {"paste-plain-text*", "paste-standard-text*", "reverse-paste*", "reveal-file*",
                "reveal-folder*"},
               kPlainTail,
               {"distinct"}})},
        {"a target without a loaded row adds no facts but still counts as a target",
         {"gone", "text"},
         false,
         false,
         join({kQuickHead,
               {"[Paste options]", "paste-plain-text*", "paste-standard-text*", "reverse-paste*"},
               kPlainTail,
               {"distinct"}})},
        {"a single unloaded target: no single-item entries",
         {"gone"},
         true,
         true,
         join({kQuickHead, {"[Paste options]", "paste-plain-text*"}, kPlainTail, {"distinct"}})},
        {"no targets at all",
         {},
         false,
         false,
         join({kQuickHead, {"[Paste options]", "paste-plain-text*"}, kPlainTail, {"distinct"}})},
        {"Snipaste found, PixPin not: one pin entry for content",
         {"text"},
         true,
         false,
         join({kQuickHead, text_options, kPlainTail, {"edit", "pin-snipaste", "distinct"}})},
        {"both pin tools found",
         {"image"},
         true,
         true,
         join({kQuickHead,
               {"reveal-file*", "reveal-folder*"},
               kPlainTail,
               {"edit", "copy-as-gif", "pin-snipaste", "pin-pixpin", "distinct"}})},
    };
    for (const Case& c : cases) {
        // All cases fail at the same line, so the name is what tells which one did.
        SCOPED_TRACE(c.name);
        const RowMenuFacts facts = facts_of(c.targets, kRows, c.snipaste, c.pix_pin);
        // Built in English because the expected words hold "[Paste options]".
        EXPECT_EQ(shape(build_row_menu_lines(facts, false)), c.lines);
    }
}

// The two labels follow different counts. The paste label goes by the number of targets, loaded or
// not, and the pin label by the loaded rows alone. So {"gone", "pinned"} pastes "in selection
// order" for its two targets, yet says "Unpin" because its only loaded row is pinned. With no
// loaded row the label stays "Pin or unpin".
TEST(RowMenu, PasteAndPinLabelsFollowTheSelectionInBothLanguages) {
    struct Case {
        std::vector<std::string> targets;
        bool chinese;
        std::string paste;
        std::string pin;
    };
    const Case cases[] = {
        {{"text"}, false, "Paste", "Pin or unpin"},
        {{"pinned"}, false, "Paste", "Unpin"},
        {{"pinned", "text"}, false, "Paste in selection order", "Pin or unpin"},
        {{"gone", "pinned"}, false, "Paste in selection order", "Unpin"},
        {{"gone"}, false, "Paste", "Pin or unpin"},
        {{"text"}, true, "粘贴", "置顶或取消置顶"},
        {{"pinned"}, true, "粘贴", "取消置顶"},
        {{"pinned", "text"}, true, "按选择顺序粘贴", "置顶或取消置顶"},
    };
    for (const Case& c : cases) {
        const auto lines =
            build_row_menu_lines(facts_of(c.targets, kRows, false, false), c.chinese);
        // A failure prints the number of targets followed by the language as 0 or 1, so "21" means
        // two targets in Chinese.
        EXPECT_EQ(label_of(lines, "paste"), c.paste) << c.targets.size() << c.chinese;
        EXPECT_EQ(label_of(lines, "pin-toggle"), c.pin) << c.targets.size() << c.chinese;
    }
}

// Needs two tables, because no single selection shows every entry: "reverse-paste" takes several
// targets, while "edit", the splits and the GIF copy take exactly one. The labels of "paste" and
// "pin-toggle" change with the selection and are left to the test above.
TEST(RowMenu, EveryLabelInBothLanguages) {
    struct Label {
        std::string id;
        std::string english;
        std::string chinese;
    };
    const Label labels[] = {
        {"copy-only", "Copy", "复制"},
        {"favorite", "Favorites", "收藏"},
        {"delete", "Delete", "删除"},
        {"paste-plain-text", "Paste as plain text", "纯文本粘贴"},
        {"paste-standard-text", "Normalized paste", "规范粘贴"},
        {"reverse-paste", "Paste in reverse order", "逆序粘贴"},
        {"reveal-file", "Locate file", "定位文件"},
        {"reveal-folder", "Locate folder", "定位文件夹"},
        {"fifo-paste", "Sequential paste…", "连续粘贴…"},
        {"lan-share", "Send to LAN (all devices)", "发送到局域网（所有设备）"},
        {"pin-snipaste", "Pin with Snipaste", "Snipaste贴图"},
        {"pin-pixpin", "Pin with PixPin", "PixPin贴图"},
        {"distinct", "Remove duplicates", "去除重复"},
    };
    // Two text rows and an image: every multi-row entry at once.
    const RowMenuFacts many = facts_of({"lines", "image"}, kRows, true, true);
    // The facts hold no language, so one set serves both rounds. The text row brings the
    // normalized paste, the image brings the locate entries, and the two together bring the
    // reverse paste.
    for (const bool chinese : {false, true}) {
        const auto lines = build_row_menu_lines(many, chinese);
        for (const Label& label : labels)
            EXPECT_EQ(label_of(lines, label.id), chinese ? label.chinese : label.english)
                << label.id;
        // The section title is the paste options', and only without an image or file.
        const auto text_only =
            build_row_menu_lines(facts_of({"lines"}, kRows, false, false), chinese);
        // Index 6 is the first line after the six of kQuickHead. A new entry in the quick head
        // moves the title, and this index must move with it.
        EXPECT_EQ(text_only[6].header, chinese ? "粘贴方式" : "Paste options");
    }
    struct Single {
        std::string target;
        std::string id;
        std::string english;
        std::string chinese;
    };
    // Each target is picked for the fact its entry needs: "lines" has a line feed in its summary,
    // "two-files" has a file count of 2, and "image" is an image.
    const Single singles[] = {
        {"text", "edit", "Edit", "编辑"},
        {"image", "copy-as-gif", "Copy as GIF", "复制为GIF"},
        {"lines", "split-lines", "Split by line", "按行拆分"},
        {"two-files", "split-files", "Split by file", "按文件拆分"},
    };
    for (const Single& single : singles) {
        const RowMenuFacts facts = facts_of({single.target}, kRows, false, false);
        EXPECT_EQ(label_of(build_row_menu_lines(facts, false), single.id), single.english);
        EXPECT_EQ(label_of(build_row_menu_lines(facts, true), single.id), single.chinese);
    }
}

TEST(RowMenu, FactsOverTheFirstLoadedRowOfEachId) {
    // The same id twice in the rows: the first row decides.
    const std::vector<HistoryRow> rows = {row("dup", "TextClipItem", true, "a\nb"),
                                          row("dup", "ImageClipItem", false)};
    const RowMenuFacts facts = facts_of({"dup"}, rows, false, false);
    // Single counts targets, not matching rows: one id is asked for, although two rows carry it.
    EXPECT_TRUE(facts.single);
    EXPECT_EQ(facts.single_kind, "TextClipItem");
    EXPECT_TRUE(facts.text_like);
    // This and the pinned check below would turn out the other way if the second row, an unpinned
    // image, were merged in.
    EXPECT_FALSE(facts.image_or_file);
    EXPECT_TRUE(facts.all_pinned);
    EXPECT_TRUE(facts.single_text_has_line_feed);
    // Nothing resolved is never "all pinned".
    EXPECT_FALSE(facts_of({"gone"}, rows, false, false).all_pinned);
    // A plain "every row is pinned" test is true over no rows at all, which would label the menu
    // "Unpin" with nothing to unpin. The fact therefore also needs at least one loaded row.
    EXPECT_FALSE(facts_of({}, rows, false, false).all_pinned);
}

TEST(ListAreaMenu, ThreeCommandsWithoutFlagsInBothLanguages) {
    const std::vector<std::string> ids = {"scroll-top", "add-text", "clear-history"};
    // The bare ids also check the flags: a quick or danger mark, even on "clear-history", would
    // add "*" or "!" and break the match.
    EXPECT_EQ(shape(build_list_area_menu_lines(false)), ids);
    const auto english = build_list_area_menu_lines(false);
    const auto chinese = build_list_area_menu_lines(true);
    // Stops the test on a wrong size, because the indexing below would otherwise read past the end
    // of the vector.
    ASSERT_EQ(english.size(), 3u);
    ASSERT_EQ(chinese.size(), 3u);
    EXPECT_EQ(english[0].item.label, "Scroll to top");
    EXPECT_EQ(english[1].item.label, "Add text");
    EXPECT_EQ(english[2].item.label, "Clear history");
    EXPECT_EQ(chinese[0].item.label, "回到开头");
    EXPECT_EQ(chinese[1].item.label, "添加文本");
    EXPECT_EQ(chinese[2].item.label, "清空");
}

// Only a count of exactly 1 takes the singular, so 0 reads "Added 0 items". Duplicates has its own
// sentence for 0. The count is written without digit grouping, as 12345 shows, and None gives an
// empty text in both languages.
TEST(ActionNotices, SingularForOneElsePluralWithTheCount) {
    struct Case {
        ActionNoticeKind kind;
        std::uint64_t count;
        std::string english;
        std::string chinese;
    };
    const Case cases[] = {
        {ActionNoticeKind::Favorites, 1, "Added to favorites", "已收藏"},
        {ActionNoticeKind::Favorites, 3, "Added 3 items to favorites", "已收藏 3 项"},
        {ActionNoticeKind::Favorites, 0, "Added 0 items to favorites", "已收藏 0 项"},
        {ActionNoticeKind::Favorites, 12345, "Added 12345 items to favorites", "已收藏 12345 项"},
        {ActionNoticeKind::LanSendQueue, 1, "Added to LAN send queue", "已加入局域网发送队列"},
        {ActionNoticeKind::LanSendQueue, 2, "Added 2 items to LAN send queue",
         "已将 2 项加入局域网发送队列"},
        {ActionNoticeKind::LanSendQueue, 0, "Added 0 items to LAN send queue",
         "已将 0 项加入局域网发送队列"},
        {ActionNoticeKind::Duplicates, 0, "No duplicates found.", "没有找到重复项。"},
        {ActionNoticeKind::Duplicates, 1, "Removed 1 duplicate.", "已删除 1 个重复项。"},
        {ActionNoticeKind::Duplicates, 4, "Removed 4 duplicates.", "已删除 4 个重复项。"},
        {ActionNoticeKind::GifCopy, 1, "Copied as GIF.", "已复制为GIF。"},
        {ActionNoticeKind::None, 1, "", ""},
    };
    for (const Case& c : cases) {
        // The formatter takes no language argument, so the language must be set right before each
        // call. Each case switches to English and then to Chinese.
        set_process_resolved_ui_language(UiLanguageCode::English);
        EXPECT_EQ(format_action_notice_text(c.kind, c.count), c.english);
        set_process_resolved_ui_language(UiLanguageCode::Chinese);
        EXPECT_EQ(format_action_notice_text(c.kind, c.count), c.chinese);
    }
    // Expects Chinese because the loop's last step left the process in that language. Moving this
    // line or reordering the loop would change the text it gets.
    EXPECT_EQ(lan_send_interrupted_text(), "发送等待已中断。");
    // The language outlives the test, so from here on the process stays in English until something
    // sets it again.
    set_process_resolved_ui_language(UiLanguageCode::English);
    EXPECT_EQ(lan_send_interrupted_text(), "Waiting for the send was interrupted.");
}

}  // namespace
}  // namespace qm
