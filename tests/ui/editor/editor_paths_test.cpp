// The list logic of the editor's file-paths page: file names, sort order, counts, row moves,
// drops, the path-list parser and the merge of new paths.
#include "ui/editor/model/editor_paths.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

using Paths = std::vector<std::string>;

TEST(EditorPathNames, FileNameAfterTheLastSeparator) {
    struct Case {
        std::string path;
        std::string name;
        std::string english_label;
    };
    for (const Case& c : {
             Case{"C:\\b\\Readme.txt", "Readme.txt", "Readme.txt"},
             Case{"/home/u/a.txt", "a.txt", "a.txt"},
             Case{"C:\\mixed/dir\\x", "x", "x"},
             Case{"\\\\nas\\share\\y.txt", "y.txt", "y.txt"},
             // A backslash is a character of a Linux file name, not a separator.
             Case{"/home/u/a\\b.txt", "a\\b.txt", "a\\b.txt"},
             Case{"a\\b.txt", "a\\b.txt", "a\\b.txt"},
             Case{"plain", "plain", "plain"},
             Case{"C:\\dir\\", "", "New path"},
             Case{"", "", "New path"},
         }) {
        test::ScopedProcessLanguage language(UiLanguageCode::English);
        EXPECT_EQ(editor_path_file_name(c.path), c.name) << c.path;
        EXPECT_EQ(path_row_label(c.path), c.english_label) << c.path;
    }
    test::ScopedProcessLanguage language(UiLanguageCode::Chinese);
    EXPECT_EQ(path_row_label("/"), "新路径");
}

TEST(EditorPathSort, ByLowerCaseFileNameStableAndAscendingOnly) {
    struct Case {
        Paths before;
        Paths after;
    };
    for (const Case& c : {
             Case{{"C:\\b\\Readme.txt", "D:\\a\\readme.TXT", "C:\\z\\a.txt"},
                  {"C:\\z\\a.txt", "C:\\b\\Readme.txt", "D:\\a\\readme.TXT"}},
             // A path ending in a separator has the empty key and comes first.
             Case{{"C:\\b.txt", "C:\\dir\\", "a"}, {"C:\\dir\\", "a", "C:\\b.txt"}},
             // A key that is a prefix of another sorts first.
             Case{{"/x/abc", "/y/ab"}, {"/y/ab", "/x/abc"}},
             // Full lower-casing: "Ä" sorts with "ä", after ASCII letters (UTF-8 bytes).
             Case{{"/Äpfel", "/zebra", "/äbc"}, {"/zebra", "/äbc", "/Äpfel"}},
             Case{{"/only"}, {"/only"}},
             Case{{}, {}},
         }) {
        Paths paths = c.before;
        sort_file_paths(paths);
        EXPECT_EQ(paths, c.after);
        sort_file_paths(paths);
        EXPECT_EQ(paths, c.after) << "a second sort changes nothing";
    }
}

TEST(EditorPathCount, BlankRowsAreNotCounted) {
    EXPECT_EQ(count_listed_paths({"", "  ", "C:\\a"}), 1u);
    EXPECT_EQ(count_listed_paths({"\u3000", "\t"}), 0u);
    EXPECT_EQ(count_listed_paths({"a", "b", "c"}), 3u);
}

TEST(EditorPathMoves, RowButtonsRemoveAndSwapInsideTheList) {
    struct Case {
        std::size_t index;
        int delta;
        bool moved;
        Paths after;
    };
    for (const Case& c : {
             Case{0, 0, true, {"b", "c"}}, Case{2, 0, true, {"a", "b"}},
             Case{1, -1, true, {"b", "a", "c"}}, Case{1, 1, true, {"a", "c", "b"}},
             Case{0, -1, false, {"a", "b", "c"}}, Case{2, 1, false, {"a", "b", "c"}},
             Case{3, 0, false, {"a", "b", "c"}},  // a row that no longer exists
         }) {
        Paths paths{"a", "b", "c"};
        EXPECT_EQ(move_file_path(paths, c.index, c.delta), c.moved) << c.index << c.delta;
        EXPECT_EQ(paths, c.after);
    }
}

TEST(EditorPathMoves, AltArrowsSwapAndPassOnAtTheEnds) {
    struct Case {
        std::size_t index;
        bool up;
        std::optional<std::size_t> to;
        Paths after;
    };
    for (const Case& c : {
             Case{1, true, 0, {"b", "a", "c"}},
             Case{1, false, 2, {"a", "c", "b"}},
             Case{0, true, std::nullopt, {"a", "b", "c"}},
             Case{2, false, std::nullopt, {"a", "b", "c"}},
             Case{5, true, std::nullopt, {"a", "b", "c"}},
         }) {
        Paths paths{"a", "b", "c"};
        EXPECT_EQ(keyboard_move_file_path(paths, c.index, c.up), c.to);
        EXPECT_EQ(paths, c.after);
    }
}

TEST(EditorPathDrop, MarkerSideIsTheHalfOfTheRow) {
    EXPECT_EQ(path_drop_marker_at(2, 104.0f, 100.0f, 40.0f),
              (PathDropMarker{2, PathDropSide::Before}));
    EXPECT_EQ(path_drop_marker_at(2, 120.0f, 100.0f, 40.0f),
              (PathDropMarker{2, PathDropSide::After}));
    EXPECT_EQ(path_drop_marker_at(2, 140.0f, 100.0f, 40.0f),
              (PathDropMarker{2, PathDropSide::After}));
}

TEST(EditorPathDrop, DropsMoveTheSourceToTheMarkedPlace) {
    using enum PathDropSide;
    struct Case {
        std::size_t source;
        std::size_t target;
        PathDropMarker marker;
        std::optional<std::size_t> focus;
        Paths after;
    };
    for (const Case& c : {
             // Row 0 on the lower half of row 1: the two swap.
             Case{0, 1, {1, After}, 1, {"b", "a", "c"}},
             // On the upper half of row 1, or anywhere on row 0 itself: no change, focus 0.
             Case{0, 1, {1, Before}, 0, {"a", "b", "c"}},
             Case{0, 0, {0, Before}, 0, {"a", "b", "c"}},
             Case{0, 0, {0, After}, 0, {"a", "b", "c"}},
             // Moving up: before row 0, and after row 0.
             Case{2, 0, {0, Before}, 0, {"c", "a", "b"}},
             Case{2, 0, {0, After}, 1, {"a", "c", "b"}},
             // To the end: after the last row.
             Case{0, 2, {2, After}, 2, {"b", "c", "a"}},
             // A marker naming another row (or none) leaves the dropped-on row as the target.
             Case{0, 2, {1, After}, 1, {"b", "a", "c"}},
             Case{0, 2, {0, None}, 1, {"b", "a", "c"}},
             // Rows that no longer exist: nothing happens.
             Case{3, 0, {0, Before}, std::nullopt, {"a", "b", "c"}},
             Case{0, 3, {3, Before}, std::nullopt, {"a", "b", "c"}},
             Case{0, 3, {3, After}, std::nullopt, {"a", "b", "c"}},
         }) {
        Paths paths{"a", "b", "c"};
        EXPECT_EQ(drop_file_path(paths, c.source, c.target, c.marker), c.focus)
            << c.source << "->" << c.target;
        EXPECT_EQ(paths, c.after) << c.source << "->" << c.target;
    }
}

TEST(EditorPathListText, SplitsTrimsAndSkipsRepeatsByKey) {
    struct Case {
        std::string text;
        Paths paths;
    };
    for (const Case& c : {
             // b.TXT is another file than B.txt on this file system.
             Case{"a.txt, B.txt\r\nb.TXT\n\n c.txt ", {"a.txt", "B.txt", "b.TXT", "c.txt"}},
             Case{"a.txt, a.txt\n a.txt", {"a.txt"}},
             Case{"", {}},
             Case{"\n,\n , \r\n", {}},
             Case{"C:\\My, Files\\x.txt", {"C:\\My", "Files\\x.txt"}},  // a comma cuts a path
             // Linux paths repeat only when they are the same text, trimmed.
             Case{"\u3000/x\u00A0\n/X\n /x", {"/x", "/X"}},
             Case{"/Straße\n/STRASSE\n/straße", {"/Straße", "/STRASSE", "/straße"}},
             // Drive and share paths repeat by full lower case (of ß too).
             Case{"C:\\Straße\nc:\\STRASSE\nC:\\straße", {"C:\\Straße", "c:\\STRASSE"}},
             Case{"\\\\Nas\\A.txt\n\\\\nas\\a.TXT", {"\\\\Nas\\A.txt"}},
             Case{"/a\r\r\n/b", {"/a", "/b"}},
         }) {
        EXPECT_EQ(parse_path_list_text(c.text), c.paths) << c.text;
    }
}

TEST(EditorPathMerge, AppendsOnlyNewKeysUnchanged) {
    struct Case {
        Paths list;
        Paths incoming;
        std::size_t appended;
        Paths after;
    };
    for (const Case& c : {
             Case{{"c:\\data\\a.txt  "}, {"C:\\Data\\A.txt"}, 0, {"c:\\data\\a.txt  "}},
             // Paths of this system are compared exactly: another letter case is another file.
             Case{{"/a"}, {" /b ", "/B", "/a", " /b", "/c"}, 3, {"/a", " /b ", "/B", "/c"}},
             Case{{"/home/u/Report.txt"},
                  {"/home/u/report.txt"},
                  1,
                  {"/home/u/Report.txt", "/home/u/report.txt"}},
             Case{{"\\\\nas\\Share\\x"}, {"\\\\NAS\\share\\X"}, 0, {"\\\\nas\\Share\\x"}},
             // Two current paths that differ only in case both stay.
             Case{{"/a", "/A"}, {"/a"}, 0, {"/a", "/A"}},
             Case{{"/z"}, {}, 0, {"/z"}},
             Case{{}, {"/y", "/x"}, 2, {"/y", "/x"}},
         }) {
        Paths paths = c.list;
        EXPECT_EQ(merge_path_list(paths, c.incoming), c.appended);
        EXPECT_EQ(paths, c.after);
    }
    // The same text applied twice adds its paths once.
    Paths paths;
    const Paths parsed = parse_path_list_text("/one\n/two");
    merge_path_list(paths, parsed);
    merge_path_list(paths, parsed);
    EXPECT_EQ(paths, (Paths{"/one", "/two"}));
}

TEST(EditorPathKeys, MergeKeyTrimsAndLowerCasesWindowsFormsOnly) {
    EXPECT_EQ(path_key("  C:\\Data\\A.TXT\t"), "c:\\data\\a.txt");
    EXPECT_EQ(path_key("\\\\Nas\\A.TXT"), "\\\\nas\\a.txt");
    EXPECT_EQ(path_key(" /home/U/A.TXT "), "/home/U/A.TXT");
    EXPECT_EQ(path_sort_key("/home/u/a\\B.txt"), "a\\b.txt");
    EXPECT_EQ(path_sort_key("C:\\Data\\ÄB.TXT"), "äb.txt");
    EXPECT_EQ(path_sort_key("C:\\Data\\"), "");
}

}  // namespace
}  // namespace qm
