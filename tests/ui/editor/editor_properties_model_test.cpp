// The model of the editor's Properties page: kind labels, local times, byte sizes, text
// statistics, and which rows each kind of item gets with which values, in both languages.
#include "ui/editor/model/editor_properties_model.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/scoped_env.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

using test::ScopedProcessLanguage;
using test::ScopedTimeZone;

constexpr auto kChinese = UiLanguageCode::Chinese;
constexpr auto kEnglish = UiLanguageCode::English;

// The rows of one section as "key=value" lines, in order.
std::vector<std::string> properties_rows(const PropertiesModel& model, std::string_view section) {
    // A section that the model lacks gives the same empty list as one without rows. Labels and the
    // monospace flag are left out of the lines, so the tests that care about those read the model
    // directly.
    std::vector<std::string> lines;
    for (const auto& s : model.sections) {
        if (s.key != section) {
            continue;
        }
        for (const auto& row : s.rows) {
            lines.push_back(std::string(row.key) + "=" + row.value);
        }
    }
    return lines;
}

// Searches all sections and returns the first row with this key. No such row gives nullopt, which
// differs from a row with an empty value; many tests below depend on that difference.
std::optional<std::string> properties_value(const PropertiesModel& model, std::string_view key) {
    for (const auto& s : model.sections) {
        for (const auto& row : s.rows) {
            if (row.key == key) {
                return row.value;
            }
        }
    }
    return std::nullopt;
}

// Wraps the detail in a filled optional, so the case of no detail cannot be reached through this
// helper and has to call build_properties_model itself. By default the draft is empty and the
// image size unknown.
PropertiesModel properties_build(const Json& detail, bool favorite, const EditorDraft& draft = {},
                                 std::optional<EditorImageSize> size = std::nullopt) {
    return build_properties_model(std::optional<Json>(detail), favorite, draft, size);
}

TEST(EditorPropertiesKindLabel, EveryKindInBothLanguages) {
    struct Case {
        std::string kind;
        std::string chinese;
        std::string english;
    };
    // The first ten rows are the known kinds. The last three show that an unknown, empty or
    // shortened kind gets the common fallback label instead of an empty one.
    for (const Case& c : {
             Case{"TextClipItem", "纯文本", "Plain text"},
             Case{"HtmlClipItem", "HTML 富文本", "HTML rich text"},
             Case{"QQRichTextItem", "即时通讯图文", "IM rich content"},
             Case{"ImageClipItem", "图片", "Image"},
             Case{"FileClipItem", "文件", "Files"},
             Case{"LinkClipItem", "链接", "Link"},
             Case{"CmdClipItem", "命令", "Command"},
             Case{"ActionClipItem", "Ulvoran 动作", "Ulvoran action"},
             Case{"StepClipItem", "Ulvoran 步骤", "Ulvoran steps"},
             Case{"FavoriteClipItem", "收藏夹", "Folder"},
             Case{"textclipitem", "其他条目", "Other item"},  // the match is case-sensitive
             Case{"", "其他条目", "Other item"},
             Case{"Text", "其他条目", "Other item"},
         }) {
        {
            // The label function takes no language argument and reads the one set for the process.
            // The block ends this scope before the English one begins.
            ScopedProcessLanguage language(kChinese);
            EXPECT_EQ(clip_kind_label(c.kind), c.chinese) << c.kind;
        }
        {
            ScopedProcessLanguage language(kEnglish);
            EXPECT_EQ(clip_kind_label(c.kind), c.english) << c.kind;
        }
    }
}

TEST(EditorPropertiesItemTime, ConvertsToTheLocalZoneWithTheRulesOfThatDate) {
    struct Case {
        std::string zone;
        std::string stored;
        std::string shown;
    };
    // The date and time may be parted by "T", "t" or a blank, and the zone may be "Z", "z" or a
    // numeric offset. With 23:30 at -02:30 the instant is 02:00 UTC on the next day, hence 10:00
    // on 6 March in Shanghai. A missing offset, a zone name, a year of five digits, 30 February or
    // a leading blank makes the text no time stamp, and it comes back unchanged.
    for (const Case& c : {
             // The fraction is cut off, not rounded: .5 leaves 09 seconds here, and .999999999 in
             // the UTC case below does not roll over into the year 2000.
             Case{"Asia/Shanghai", "2024-03-05T06:07:09.5Z", "2024-03-05 14:07:09 (UTC+08:00)"},
             Case{"Asia/Shanghai", "2024-03-05 06:07:09+00:00", "2024-03-05 14:07:09 (UTC+08:00)"},
             Case{"Asia/Shanghai", "2024-03-05t06:07:09z", "2024-03-05 14:07:09 (UTC+08:00)"},
             Case{"Asia/Shanghai", "2024-03-05T23:30:00-02:30", "2024-03-06 10:00:00 (UTC+08:00)"},
             // Daylight saving time in force in July, not in January.
             Case{"America/New_York", "2024-07-01T12:00:00Z", "2024-07-01 08:00:00 (UTC-04:00)"},
             Case{"America/New_York", "2024-01-01T12:00:00Z", "2024-01-01 07:00:00 (UTC-05:00)"},
             Case{"UTC", "1999-12-31T23:59:59.999999999Z", "1999-12-31 23:59:59 (UTC+00:00)"},
             // Not time stamps: shown as stored.
             Case{"Asia/Shanghai", "", ""},
             Case{"Asia/Shanghai", "yesterday", "yesterday"},
             Case{"Asia/Shanghai", "2024-03-05T06:07:09", "2024-03-05T06:07:09"},
             Case{"Asia/Shanghai", "2024-03-05T06:07:09 UTC", "2024-03-05T06:07:09 UTC"},
             Case{"Asia/Shanghai", "+12024-03-05T06:07:09Z", "+12024-03-05T06:07:09Z"},
             Case{"Asia/Shanghai", "2024-02-30T06:07:09Z", "2024-02-30T06:07:09Z"},
             Case{"Asia/Shanghai", " 2024-03-05T06:07:09Z", " 2024-03-05T06:07:09Z"},
         }) {
        // Set before the call, because format_item_time takes only the stored text and converts to
        // the zone of the process. The scope ends with each round, so no case inherits the zone of
        // the one before.
        ScopedTimeZone zone(c.zone);
        EXPECT_EQ(format_item_time(c.stored), c.shown) << c.zone << " " << c.stored;
    }
}

TEST(EditorPropertiesByteSize, UnitsAndOneDecimalRoundedToEven) {
    struct Case {
        std::uint64_t bytes;
        std::string shown;
    };
    // The unit follows from the byte count before any rounding: 1048575 is one byte short of a
    // megabyte, so it stays in KB and rounds up to "1024.0 KB". MB is also used for 5 x 1024 x
    // 1024 x 1024 bytes, shown as 5120.0 MB. Counts below 1024 have no decimal.
    for (const Case& c : {
             Case{0, "0 B"},
             Case{1023, "1023 B"},
             Case{1024, "1.0 KB"},
             Case{1280, "1.2 KB"},  // 1.25 exactly: the tie goes to the even digit
             Case{1792, "1.8 KB"},  // 1.75 exactly
             Case{1536, "1.5 KB"},
             Case{1048575, "1024.0 KB"},
             Case{1048576, "1.0 MB"},
             Case{5ull * 1024 * 1024 * 1024, "5120.0 MB"},
         }) {
        EXPECT_EQ(property_byte_size(c.bytes), c.shown) << c.bytes;
    }
}

TEST(EditorPropertiesTextStats, CharactersAndLines) {
    struct Case {
        std::string text;
        std::string english;
    };
    // Characters are code points: the two Chinese characters and the emoji count 3, although they
    // take 10 bytes in UTF-8. A CR LF pair is two characters but one line break, and a lone CR is
    // a break too, so "\r\r\n" holds two breaks and gives 3 lines. Empty text has 0 lines, while a
    // trailing break opens a new one.
    for (const Case& c : {
             Case{"", "0 characters · 0 lines"},
             Case{"abc", "3 characters · 1 line"},
             Case{"abc\n", "4 characters · 2 lines"},
             Case{"a\r\nb", "4 characters · 2 lines"},
             Case{"a\rb", "3 characters · 2 lines"},
             Case{"\r\r\n", "3 characters · 3 lines"},
             Case{"中文😀", "3 characters · 1 line"},
         }) {
        ScopedProcessLanguage language(kEnglish);
        EXPECT_EQ(property_text_stats(c.text), c.english);
    }
    // The English scopes ended with the loop. The Chinese text has no separate form for one, so a
    // single case covers it.
    ScopedProcessLanguage language(kChinese);
    EXPECT_EQ(property_text_stats("a\r\nb"), "4 字符 · 2 行");
}

TEST(EditorPropertiesModel, NoDetailGivesTheEmptyModelEvenForAFavorite) {
    // A typed title, the favorite flag and an image size are all passed in, so that the test shows
    // none of them reaches the model when there is no detail.
    EditorDraft draft;
    draft.title = "typed";
    const PropertiesModel model =
        build_properties_model(std::nullopt, true, draft, EditorImageSize{});
    // Equality with a default-built model covers its fields at once; the two checks after it spell
    // out the parts that matter most to the page.
    EXPECT_EQ(model, PropertiesModel{});
    EXPECT_TRUE(model.sections.empty());
    EXPECT_FALSE(model.is_favorite);
}

TEST(EditorPropertiesModel, ADetailThatIsNoObjectReadsEveryKeyAsMissing) {
    ScopedProcessLanguage language(kEnglish);
    // An array and, further down, a plain string stand for a detail of the wrong type. Neither may
    // throw: the keys read as missing, while the rows that do not depend on a value, such as id
    // and created, stay with empty values.
    const PropertiesModel history = properties_build(Json::array({1, 2}), false);
    EXPECT_EQ(history.effective_kind, "");
    EXPECT_EQ(history.kind_label, "Other item");
    EXPECT_EQ(properties_rows(history, "item"),
              (std::vector<std::string>{"kind=Other item", "location=Clipboard history"}));
    EXPECT_EQ(properties_rows(history, "source"),
              (std::vector<std::string>{"sourceProcess=", "created="}));
    EXPECT_EQ(properties_rows(history, "identifiers"),
              (std::vector<std::string>{"id=", "rawKind="}));

    const PropertiesModel favorite = properties_build(Json("text"), true);
    EXPECT_EQ(properties_rows(favorite, "item"),
              (std::vector<std::string>{"kind=Other item", "location=Favorites"}));
    // A favorite gets its source application only when the key exists.
    EXPECT_EQ(properties_rows(favorite, "source"), (std::vector<std::string>{"created="}));
}

TEST(EditorPropertiesModel, SectionsKeysTitlesAndFlags) {
    ScopedProcessLanguage language(kChinese);
    const PropertiesModel model =
        properties_build(Json{{"kind", "TextClipItem"}, {"id", "c1"}}, false);
    // Stops the test when the count is wrong, since the lines below index the three sections
    // directly.
    ASSERT_EQ(model.sections.size(), 3u);
    EXPECT_EQ(model.sections[0].key, "item");
    EXPECT_EQ(model.sections[0].title, "条目信息");
    EXPECT_FALSE(model.sections[0].collapsible);
    EXPECT_EQ(model.sections[1].key, "source");
    EXPECT_EQ(model.sections[1].title, "来源与时间");
    EXPECT_EQ(model.sections[2].key, "identifiers");
    EXPECT_EQ(model.sections[2].title, "标识");
    EXPECT_TRUE(model.sections[2].collapsible);
    // Monospace belongs to the identifiers section alone: its rows must have the flag and the rows
    // of the other two must not.
    for (const auto& section : model.sections) {
        for (const auto& row : section.rows) {
            EXPECT_EQ(row.monospace, section.key == "identifiers") << row.key;
        }
    }
    EXPECT_EQ(model.id, "c1");
    // The detail has no title and the draft is empty, so the placeholder for untitled items
    // appears in the process language.
    EXPECT_EQ(model.title, "未命名条目");
    EXPECT_EQ(model.sections[2].rows[0].label, "条目 ID");
    EXPECT_EQ(model.sections[2].rows[1].label, "原始类型");
}

TEST(EditorPropertiesModel, AFavoriteFolderIsShownAsAFolderWhateverItsKind) {
    ScopedProcessLanguage language(kEnglish);
    // The body text is there to be ignored: a folder must not get a textStats row from it. The
    // same draft does give that row further down, where the detail is read as a history item.
    EditorDraft draft;
    draft.body_text = "hidden";
    // One detail serves both readings. The children are of mixed types on purpose, as the row
    // counts the elements of the array whatever they hold.
    const Json detail{{"kind", "TextClipItem"},
                      {"isFolder", true},
                      {"children", Json::array({"a", 3, nullptr})},
                      {"isTop", true},
                      {"id", "f1"}};
    const PropertiesModel folder = properties_build(detail, true, draft);
    // The effective kind is what decides the rows, and it is replaced for a folder. The stored
    // kind is kept for the rawKind row, checked below.
    EXPECT_EQ(folder.effective_kind, "FavoriteClipItem");
    EXPECT_EQ(folder.kind_label, "Folder");
    // No isTop row, although the detail says true: a favorite does not show its pin.
    EXPECT_EQ(properties_rows(folder, "item"),
              (std::vector<std::string>{"kind=Folder", "location=Favorites", "children=3 items"}));
    EXPECT_EQ(properties_value(folder, "rawKind"), "TextClipItem");

    // "FavoriteClipItem" as the kind makes a folder of a favorite too, "isFolder" aside.
    const PropertiesModel by_kind = properties_build(
        Json{{"kind", "FavoriteClipItem"}, {"isFolder", false}, {"children", Json::array()}}, true);
    EXPECT_EQ(properties_value(by_kind, "children"), "0 items");

    // A history item is never a folder: its text row stays, no children row, its pin shows.
    const PropertiesModel history = properties_build(detail, false, draft);
    EXPECT_EQ(history.effective_kind, "TextClipItem");
    // "hidden" has six characters, which gives the 6 in the textStats row. The same isTop value
    // that was left out for the favorite reads "Yes" here.
    EXPECT_EQ(properties_rows(history, "item"),
              (std::vector<std::string>{"kind=Plain text", "location=Clipboard history",
                                        "textStats=6 characters · 1 line", "isTop=Yes"}));
    // Its label still reads Folder for the folder kind.
    EXPECT_EQ(properties_build(Json{{"kind", "FavoriteClipItem"}}, false).kind_label, "Folder");
    // A "children" member that is no array gives no row.
    EXPECT_EQ(properties_value(properties_build(Json{{"isFolder", true}, {"children", "x"}}, true),
                               "children"),
              std::nullopt);
}

TEST(EditorPropertiesModel, FileCountCountsTheNonBlankWorkingPaths) {
    EditorDraft draft;
    // Of the three entries only "C:\\a" counts, as the others are blank or empty, which gives 1.
    // The detail names no paths at all, so the number comes from the draft.
    draft.file_paths = {"C:\\a", "   ", ""};
    const Json detail{{"kind", "FileClipItem"}};
    {
        ScopedProcessLanguage language(kChinese);
        EXPECT_EQ(properties_value(properties_build(detail, false, draft), "fileCount"), "1 个");
    }
    ScopedProcessLanguage language(kEnglish);
    EXPECT_EQ(properties_value(properties_build(detail, false, draft), "fileCount"), "1 file");
    // With no paths the row remains and reads "0 files"; it is not dropped like a blank text
    // value.
    EXPECT_EQ(properties_value(properties_build(detail, false, {}), "fileCount"), "0 files");
}

TEST(EditorPropertiesModel, ImageRowsNeedTheirValues) {
    ScopedProcessLanguage language(kEnglish);
    struct Case {
        // Held as Json so that the number keeps its type, which decides here whether the row
        // exists.
        Json size_bytes;
        std::optional<std::string> shown;
    };
    // The size must be an integer that is not negative. 2048.0 and 2e3 are whole in value, but
    // JSON parsing makes them floating-point, so they give no row, just like the string "12" and
    // null.
    for (const Case& c : {
             Case{1023, "1023 B"},
             Case{1024, "1.0 KB"},
             Case{1048575, "1024.0 KB"},
             Case{1048576, "1.0 MB"},
             Case{-1, std::nullopt},
             Case{12.5, std::nullopt},
             Case{2048.0, std::nullopt},
             Case{Json::parse("2e3"), std::nullopt},
             Case{"12", std::nullopt},
             Case{nullptr, std::nullopt},
         }) {
        const Json detail{{"kind", "ImageClipItem"}, {"imageSizeBytes", c.size_bytes}};
        EXPECT_EQ(properties_value(properties_build(detail, false), "imageBytes"), c.shown)
            << c.size_bytes.dump();
    }

    const Json detail{{"kind", "ImageClipItem"}, {"imageFormat", "png"}, {"imageSizeBytes", 10}};
    // The dimensions come from the size passed by the caller, while format and byte count come
    // from the detail. That is why the loop below can lose the first without losing the others.
    EXPECT_EQ(
        properties_rows(properties_build(detail, false, {}, EditorImageSize{640, 480}), "item"),
        (std::vector<std::string>{"kind=Image", "location=Clipboard history",
                                  "dimensions=640 × 480 px", "imageFormat=png",
                                  "imageBytes=10 B"}));
    // No size yet, or 0 by 0, or one side 0: no dimensions; the other rows stay.
    for (const auto& size : {std::optional<EditorImageSize>{}, std::optional(EditorImageSize{0, 0}),
                             std::optional(EditorImageSize{10, 0})}) {
        const PropertiesModel model = properties_build(detail, false, {}, size);
        EXPECT_EQ(properties_value(model, "dimensions"), std::nullopt);
        EXPECT_EQ(properties_value(model, "imageFormat"), "png");
        EXPECT_EQ(properties_value(model, "imageBytes"), "10 B");
    }
    // A blank format gives no row; a favorite image folder gets no image rows.
    EXPECT_EQ(properties_value(
                  properties_build(Json{{"kind", "ImageClipItem"}, {"imageFormat", " \t"}}, false),
                  "imageFormat"),
              std::nullopt);
    const PropertiesModel folder = properties_build(
        Json{{"kind", "ImageClipItem"}, {"isFolder", true}, {"imageFormat", "png"}}, true, {},
        EditorImageSize{4, 4});
    // The size passed in is a valid 4 by 4 and the format is set, so the missing rows can be due
    // only to the item being a folder.
    EXPECT_EQ(properties_value(folder, "dimensions"), std::nullopt);
    EXPECT_EQ(properties_value(folder, "imageFormat"), std::nullopt);
}

TEST(EditorPropertiesModel, PinnedActionAndOriginRows) {
    ScopedProcessLanguage language(kEnglish);
    // A stored false still gives a row, "No". The value must be a real JSON boolean, as the string
    // "true" in the next check gives none, and a favorite gets no row even for true.
    EXPECT_EQ(properties_value(properties_build(Json{{"isTop", false}}, false), "isTop"), "No");
    EXPECT_EQ(properties_value(properties_build(Json{{"isTop", "true"}}, false), "isTop"),
              std::nullopt);
    EXPECT_EQ(properties_value(properties_build(Json{{"isTop", true}}, true), "isTop"),
              std::nullopt);

    // The value is tested for being blank but shown untrimmed: " Run " keeps its blanks, and two
    // blanks alone give no row.
    EXPECT_EQ(
        properties_value(properties_build(Json{{"actionTitle", " Run "}}, true), "actionTitle"),
        " Run ");
    EXPECT_EQ(properties_value(properties_build(Json{{"actionTitle", "  "}}, true), "actionTitle"),
              std::nullopt);

    struct Case {
        std::string stored;
        std::string chinese;
        std::string english;
    };
    // The stored name must match exactly to be translated. "WeChat" with capitals and " qq" with a
    // leading blank fall through and are shown as stored, in both languages.
    for (const Case& c : {
             Case{"qq", "QQ", "QQ"},
             Case{"wechat", "微信", "WeChat"},
             Case{"wework", "企业微信", "WeCom"},
             Case{"WeChat", "WeChat", "WeChat"},
             Case{"QQ", "QQ", "QQ"},
             Case{" qq", " qq", " qq"},
         }) {
        const Json detail{{"kind", "QQRichTextItem"}, {"imRichOrigin", c.stored}};
        {
            // The block limits the Chinese scope to this one check, so it has ended before the
            // English scope below is opened for the second check.
            ScopedProcessLanguage chinese(kChinese);
            EXPECT_EQ(properties_value(properties_build(detail, false), "imOrigin"), c.chinese)
                << c.stored;
        }
        ScopedProcessLanguage english(kEnglish);
        EXPECT_EQ(properties_value(properties_build(detail, false), "imOrigin"), c.english)
            << c.stored;
    }
}

TEST(EditorPropertiesModel, SourceAndTimeRows) {
    ScopedProcessLanguage language(kEnglish);
    // The expected times depend on this zone: 06:07:09 at +00:00 is 14:07:09 at UTC+08:00.
    ScopedTimeZone zone("Asia/Shanghai");
    const Json detail{{"kind", "TextClipItem"},
                      {"sourceProcessName", "notes.exe"},
                      {"createTime", "2024-03-05 06:07:09+00:00"},
                      {"updateTime", "not a time"},
                      {"htmlSourceUrl", "https://example.com/a"}};
    // Shows the full set in its fixed order. The process name loses its ".exe", and an update time
    // that is no time stamp is shown as it was stored.
    EXPECT_EQ(
        properties_rows(properties_build(detail, false), "source"),
        (std::vector<std::string>{"sourceProcess=notes", "created=2024-03-05 14:07:09 (UTC+08:00)",
                                  "updated=not a time", "sourceUrl=https://example.com/a"}));
    // A blank update time and URL give no rows; a missing create time an empty one.
    EXPECT_EQ(
        properties_rows(properties_build(Json{{"updateTime", " "}, {"htmlSourceUrl", "\n"}}, false),
                        "source"),
        (std::vector<std::string>{"sourceProcess=", "created="}));
    // A favorite with the key shows it, even empty.
    EXPECT_EQ(properties_rows(properties_build(Json{{"sourceProcessName", 5}}, true), "source"),
              (std::vector<std::string>{"sourceProcess=", "created="}));
}

TEST(EditorPropertiesModel, SourcePageOfAnHtmlItemFollowsTheWorkingCopy) {
    const Json detail{{"kind", "HtmlClipItem"},
                      {"htmlData", "<b>x</b>"},
                      {"bodyText", "x"},
                      {"htmlSourceUrl", "https://example.com"}};
    struct Case {
        std::string html;
        std::string body;
        bool shown;
    };
    // The page address belongs to the HTML. It shows while the working copy has HTML and either
    // that HTML was edited or the plain text still equals the stored one. In the last case a
    // single added blank hides it, because the HTML is unchanged but the text has moved away from
    // it.
    for (const Case& c : {
             Case{"<b>x</b>", "x", true},    // unchanged
             Case{"<i>x</i>", "y", true},    // the HTML was edited
             Case{"", "x", false},           // the HTML was emptied
             Case{"<b>x</b>", "x ", false},  // the plain text no longer is the stored one
         }) {
        EditorDraft draft;
        draft.html_data = c.html;
        draft.body_text = c.body;
        // Whether there is a row is all that is compared; its value is the stored address, covered
        // by the test above.
        EXPECT_EQ(properties_value(properties_build(detail, false, draft), "sourceUrl").has_value(),
                  c.shown)
            << c.html << "|" << c.body;
    }
    // Another kind, or an HTML item without stored HTML, always shows it.
    EditorDraft emptied;
    // An emptied draft would hide the address of an HTML item, as the third case shows, but a text
    // item ignores the state of its HTML.
    EXPECT_TRUE(properties_value(
        properties_build(
            Json{{"kind", "TextClipItem"}, {"htmlData", "<b>x</b>"}, {"htmlSourceUrl", "u"}}, false,
            emptied),
        "sourceUrl"));
    // htmlData of 3 is no string and counts as no stored HTML, so there is nothing for the working
    // copy to differ from.
    EXPECT_TRUE(properties_value(
        properties_build(Json{{"kind", "HtmlClipItem"}, {"htmlData", 3}, {"htmlSourceUrl", "u"}},
                         false),
        "sourceUrl"));
}

TEST(EditorPropertiesModel, IdentifierRows) {
    // The id and rawKind rows are there in any case, even empty, while parentId and actionId need
    // a value that is not blank: the " " here and the "" in the second model give no rows. No
    // language is set, since the lines compared hold keys and stored values, not translated text.
    const PropertiesModel model = properties_build(
        Json{{"id", "a1"}, {"kind", "ActionClipItem"}, {"parentId", "p9"}, {"actionId", " "}},
        true);
    EXPECT_EQ(properties_rows(model, "identifiers"),
              (std::vector<std::string>{"id=a1", "rawKind=ActionClipItem", "parentId=p9"}));
    EXPECT_EQ(properties_rows(properties_build(Json{{"actionId", "act"}, {"parentId", ""}}, true),
                              "identifiers"),
              (std::vector<std::string>{"id=", "rawKind=", "actionId=act"}));
}

TEST(EditorPropertiesModel, TitleIsTheWorkingTitleUntrimmedOrUntitled) {
    ScopedProcessLanguage language(kEnglish);
    EditorDraft draft;
    // Blanks alone count as no title, but a title with any other character keeps its outer blanks,
    // as "  spaced  " shows below.
    draft.title = "   ";
    EXPECT_EQ(properties_build(Json::object(), false, draft).title, "Untitled item");
    draft.title = "  spaced  ";
    EXPECT_EQ(properties_build(Json::object(), false, draft).title, "  spaced  ");
}

TEST(EditorPropertiesModel, ALanguageSwitchChangesTheNextModel) {
    const Json detail{{"kind", "LinkClipItem"}, {"id", "l"}};
    // Declared outside the block so that the model outlives its language scope and can be compared
    // with the one built in English.
    PropertiesModel chinese;
    {
        ScopedProcessLanguage language(kChinese);
        chinese = properties_build(detail, false);
        // Two builds from the same input in the same language are equal, so the difference found
        // below can come only from the language.
        EXPECT_EQ(chinese, properties_build(detail, false));
    }
    ScopedProcessLanguage language(kEnglish);
    const PropertiesModel english = properties_build(detail, false);
    // The labels are turned into text when the model is built. An existing model therefore keeps
    // its old language after a switch, and the page needs a new one to show the new language.
    EXPECT_NE(english, chinese);
    EXPECT_EQ(english.kind_label, "Link");
    EXPECT_EQ(english.sections[0].rows[0].label, "Type");
}

}  // namespace
}  // namespace qm
