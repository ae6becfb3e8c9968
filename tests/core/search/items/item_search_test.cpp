/*
 * Checks which texts a clip record is searched by and how a query is held against them, for the
 * different kinds of record. The clip helper builds small records, and the first test runs a table
 * of record, query and expected answer through clip_item_matches_search. The second test looks
 * straight at the list clip_item_search_texts returns, to pin its length and order when a text is
 * absent or cannot be parsed.
 */
#include "core/search/items/item_search.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qm {
namespace {

ClipRecord clip(ClipKind kind, std::optional<std::string> body,
                std::optional<std::string> title = std::nullopt) {
    ClipRecord record;
    record.kind = kind;
    record.body_text = std::move(body);
    record.title = std::move(title);
    return record;
}

TEST(ClipItemMatchesSearch, SearchesEachKindByItsTexts) {
    // The body stays absent, so a match on this record can come only from file_paths.
    ClipRecord files = clip(ClipKind::FileClipItem, std::nullopt);
    files.file_paths = {"/home/u/report.pdf", "/home/u/中国地图.png"};
    // The JSON body carries a title and a description of its own beside the record's two fields,
    // so each of the four texts has a word the others lack: run, launcher, browser and 网页.
    ClipRecord action = clip(ClipKind::ActionClipItem,
                             R"({"id":"a1","title":"Open Browser","description":"网页"})", "Run");
    action.description = "launcher action";
    struct Case {
        const char* name;
        ClipRecord record;
        const char* query;
        bool matches;
    };
    // The two file paths count as separate texts: zgdt gives the pinyin initials of 中国地图 in the
    // second, while report and 地图 lie in different paths and so fail together.
    const Case cases[] = {
        {"text body", clip(ClipKind::TextClipItem, "Hello World"), "hello wor", true},
        {"html body", clip(ClipKind::HtmlClipItem, "Hello World"), "world", true},
        {"messenger body", clip(ClipKind::QQRichTextItem, "我爱中国"), "zhongguo", true},
        {"text title is not the kind's text", clip(ClipKind::TextClipItem, "x", "Hello"), "hello",
         false},
        {"every file path", files, "zgdt", true},
        {"file path terms must share a path", files, "report 地图", false},
        {"link title", clip(ClipKind::LinkClipItem, "https://example.org", "Docs"), "docs", true},
        {"link url", clip(ClipKind::LinkClipItem, "https://example.org", "Docs"), "example", true},
        {"step text", clip(ClipKind::StepClipItem, "copy then paste"), "paste", true},
        {"action title", action, "run", true},
        {"action description", action, "launcher", true},
        {"action data title", action, "browser", true},
        {"action data description", action, "wangye", true},
        {"image, any query", clip(ClipKind::ImageClipItem, "picture"), "picture", false},
        {"image, empty query", clip(ClipKind::ImageClipItem, "picture"), "", true},
        {"image, blank query", clip(ClipKind::ImageClipItem, "picture"), " ", false},
        {"favorite", clip(ClipKind::FavoriteClipItem, "anything"), "anything", false},
        {"command, other case", clip(ClipKind::CmdClipItem, "Git Status"), "STATUS", true},
        {"command, no fuzzy matching", clip(ClipKind::CmdClipItem, "Git Status"), "gitstatus",
         false},
        {"command, no pinyin", clip(ClipKind::CmdClipItem, "中国"), "zg", false},
        {"command, empty query", clip(ClipKind::CmdClipItem, std::nullopt), "", true},
        {"command, full lower-case mapping", clip(ClipKind::CmdClipItem, "İSTANBUL"), "i̇st", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clip_item_matches_search(c.record, c.query), c.matches) << c.name;
    }
}

TEST(ClipItemSearchTexts, ListsAbsentTextsAsEmpty) {
    const ClipItemSearchTexts link =
        clip_item_search_texts(clip(ClipKind::LinkClipItem, std::nullopt));
    EXPECT_EQ(link.mode, ClipSearchMode::Texts);
    EXPECT_EQ(link.texts, (std::vector<std::string>{"", ""}));
    // A body that is not valid JSON leaves the texts taken from it empty but keeps the list at
    // four entries.
    const ClipItemSearchTexts action =
        clip_item_search_texts(clip(ClipKind::ActionClipItem, "{not json"));
    EXPECT_EQ(action.texts, (std::vector<std::string>{"", "", "", ""}));
}

}  // namespace
}  // namespace qm
