#include "core/drop/row_actions.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

QuickPasteRowFields text_row(std::string text, std::string kind = "TextClipItem") {
    QuickPasteRowFields row;
    row.kind = std::move(kind);
    row.display_text = std::move(text);
    return row;
}

QuickPasteRowFields file_row(std::vector<std::string> paths, std::string kind = "FileClipItem") {
    QuickPasteRowFields row;
    row.kind = std::move(kind);
    row.file_count = paths.size();
    row.file_paths = std::move(paths);
    row.display_text = row.file_paths.empty() ? "" : row.file_paths.front();
    return row;
}

std::vector<std::string> kinds(const std::vector<RowActionEntry>& entries) {
    std::vector<std::string> result;
    for (const RowActionEntry& entry : entries) {
        result.push_back(entry.action.kind + "@" + std::to_string(entry.number));
    }
    return result;
}

TEST(OverlayRowActions, WhatEachRowOffers) {
    struct Case {
        const char* name;
        QuickPasteRowFields row;
        std::optional<std::string_view> tool;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"image row with a tool pins, opens",
         file_row({"/d/cat.png"}, "ImageClipItem"),
         "snipaste",
         {"pin@1", "open@2"}},
        {"image row with a capitalised tool: no pin",
         file_row({"/d/cat.png"}, "ImageClipItem"),
         "Snipaste",
         {"open@1"}},
        {"image row without a tool opens",
         file_row({"/d/cat.png"}, "ImageClipItem"),
         std::nullopt,
         {"open@1"}},
        {"file row: open only, no simulate",
         file_row({"/d/a.txt", "/d/b.txt"}),
         "pixpin",
         {"open@1"}},
        {"file row with one image pins", file_row({"/d/a.JPG"}), "pixpin", {"pin@1", "open@2"}},
        {"plain text simulates", text_row("hello world"), "snipaste", {"simulate@1"}},
        {"ellipsis-only text offers nothing", text_row("\u2026"), "snipaste", {}},
        {"blank text offers nothing", text_row("  \n "), "snipaste", {}},
        {"text with a link simulates and opens",
         text_row("see www.example.com/a), now"),
         std::nullopt,
         {"simulate@1", "open@2"}},
        {"drive path to an image pins, simulates, opens",
         text_row("C:\\Pictures\\cat.png"),
         "snipaste",
         {"pin@1", "simulate@2", "open@3"}},
        {"image path with a full stop is not pinnable",
         text_row("C:\\Pictures\\cat.png."),
         "snipaste",
         {"simulate@1", "open@2"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kinds(resolve_overlay_row_actions(c.row, c.tool)), c.expected) << c.name;
    }
}

TEST(OverlayRowActions, OpenTargets) {
    const auto target = [](const QuickPasteRowFields& row) {
        auto open = row_open_target(row);
        return open ? open->open_target_kind + ":" + open->open_target : std::string("none");
    };
    EXPECT_EQ(target(text_row("C:\\Pictures\\cat.png.")), "path:C:\\Pictures\\cat.png");
    EXPECT_EQ(target(text_row("C:/a/b.txt")), "path:C:\\a\\b.txt");
    EXPECT_EQ(target(text_row("see www.example.com/a), now")), "uri:https://www.example.com/a");
    EXPECT_EQ(target(text_row("http://")), "none");
    EXPECT_EQ(target(text_row("\\\\server\\share\\a.png")), "path:\\\\server\\share\\a.png");
    EXPECT_EQ(target(text_row("\\\\ser ver\\share\\a.png")), "none");
    EXPECT_EQ(target(text_row("~/notes.txt")), "path:~/notes.txt");
    EXPECT_EQ(target(file_row({" /d/a.txt ", "/d/b.txt"})), "path:/d/a.txt");
    QuickPasteRowFields link = text_row("look: https://example.org/x", "LinkClipItem");
    link.summary = "no link here";
    EXPECT_EQ(target(link), "uri:https://example.org/x");
    EXPECT_FALSE(is_row_pinnable(text_row("~/cat.png")));
    EXPECT_FALSE(is_row_pinnable(file_row({"/d/a.png", "/d/b.png"})));
    EXPECT_TRUE(is_row_pinnable(text_row("\\\\server\\share\\a.png")));
}

TEST(OverlayRowActions, LinkRowsLookInSummaryThenDisplayTextThenTitle) {
    const auto target = [](const QuickPasteRowFields& row) {
        auto open = row_open_target(row);
        return open ? open->open_target_kind + ":" + open->open_target : std::string("none");
    };
    QuickPasteRowFields link = text_row("", "LinkClipItem");
    link.title = "title www.title.example";
    EXPECT_EQ(target(link), "uri:https://www.title.example");
    link.display_text = "shown http://shown.example/p?q=1";
    EXPECT_EQ(target(link), "uri:http://shown.example/p?q=1");
    link.summary = "summary <https://summary.example/a>";
    EXPECT_EQ(target(link), "uri:https://summary.example/a");
    // Without any link the row opens what its primary text names as a path.
    QuickPasteRowFields bare = text_row("~/notes.txt", "LinkClipItem");
    bare.summary = "nothing";
    EXPECT_EQ(target(bare), "path:~/notes.txt");
    // A host with a backslash is no link.
    EXPECT_EQ(first_web_link("http://a\\b/x"), std::nullopt);
}

TEST(OverlayRowActions, PathHelpers) {
    EXPECT_EQ(first_path_separator("server\\share"), std::optional<std::size_t>(6));
    EXPECT_EQ(first_path_separator("a/b\\c"), std::optional<std::size_t>(1));
    EXPECT_EQ(first_path_separator("plain"), std::nullopt);
    EXPECT_FALSE(has_no_whitespace("abc", 0));
    EXPECT_TRUE(has_no_whitespace("abc def", 3));
    EXPECT_FALSE(has_no_whitespace("ab def", 3));
    // A no-break space counts as white space.
    EXPECT_FALSE(has_no_whitespace("a\u00a0b", 4));
    // The server name ends at the first separator of either kind.
    EXPECT_EQ(extract_local_path("\\\\srv/share/a.txt"), "\\\\srv\\share\\a.txt");
    EXPECT_EQ(extract_local_path("\\\\\\share"), std::nullopt);
    EXPECT_EQ(extract_local_path("C:"), std::nullopt);
    EXPECT_EQ(extract_local_path("C:\\a\nb"), std::nullopt);
    EXPECT_EQ(extract_local_path("relative/path.txt"), std::nullopt);
}

TEST(ConfiguredRowActions, ShortcutTextsPickTheirAction) {
    // A text row holding a link offers simulate (1) and open (2); an image row pin (1), open (2).
    const QuickPasteRowFields link_text = text_row("go to https://example.org now");
    const QuickPasteRowFields image = file_row({"/d/cat.png"}, "ImageClipItem");
    struct Case {
        const char* name;
        const QuickPasteRowFields* row;
        std::string first;
        std::string second;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"defaults for empty texts", &link_text, "", "", {"simulate@1", "open@2"}},
        {"open and simulate swap the slots",
         &link_text,
         "Open ",
         "simulate",
         {"open@1", "simulate@2"}},
        {"none leaves its slot empty; the second keeps its number",
         &link_text,
         "none",
         "",
         {"open@2"}},
        {"NONE is none too", &link_text, " NONE", "none", {}},
        {"simulate on an image row gives nothing", &image, "simulate", "", {"open@2"}},
        {"an unknown text is the default at its position",
         &image,
         "",
         "bogus",
         {"pin@1", "open@2"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kinds(resolve_row_actions(*c.row, "snipaste", c.first, c.second)), c.expected)
            << c.name;
    }
}

}  // namespace
}  // namespace qm
