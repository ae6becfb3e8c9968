#include "core/shell/bookmarks/browser_bookmarks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "tests/core/shell/bookmarks/bookmark_builders.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

using test::TempFolder;
using test::write_test_file;

BookmarkNode local_root(std::vector<BookmarkNode> children) {
    return test::bookmark_folder("0", "浏览器书签", std::move(children));
}

// A Bookmarks file as Chromium writes it (members the reader ignores included).
constexpr std::string_view kChromiumFile = R"({
   "checksum": "0123456789abcdef",
   "roots": {
      "bookmark_bar": {
         "children": [ {
            "date_added": "13300000000000000", "guid": "g-4", "id": "4",
            "name": "Example", "type": "url", "url": "https://example.com/"
         }, {
            "children": [ {
               "guid": "g-6", "id": "6", "name": "", "type": "url",
               "url": "https://inner.example/"
            } ],
            "guid": "g-5", "id": "5", "name": "Work", "type": "folder"
         } ],
         "guid": "g-1", "id": "1", "name": "Bookmarks bar", "type": "folder"
      },
      "other": {
         "children": [ ], "guid": "g-2", "id": "2", "name": "Other bookmarks", "type": "folder"
      },
      "synced": {
         "children": [ {"guid": "g-7", "id": "7", "name": "Phone", "type": "url",
                        "url": "chrome://settings/"} ],
         "guid": "g-3", "id": "3", "name": "Mobile bookmarks", "type": "folder"
      }
   },
   "version": 1
})";

const BookmarkNode kChromiumTree = local_root({
    test::bookmark_folder(
        "1", "Bookmarks bar",
        {test::bookmark_link("4", "Example", "https://example.com/"),
         test::bookmark_folder("5", "Work",
                               {test::bookmark_link("6", "", "https://inner.example/")})}),
    test::bookmark_folder("2", "Other bookmarks", {}),
    test::bookmark_folder("3", "Mobile bookmarks",
                          {test::bookmark_link("7", "Phone", "chrome://settings/")}),
});

std::filesystem::path chrome_file(const TempFolder& home) {
    return home / ".config/google-chrome/Default/Bookmarks";
}
std::filesystem::path edge_file(const TempFolder& home) {
    return home / ".config/microsoft-edge/Default/Bookmarks";
}
std::filesystem::path chromium_file(const TempFolder& home) {
    return home / ".config/chromium/Default/Bookmarks";
}

// `levels` folders, each inside the one before, under "bookmark_bar" (which is the first).
std::string nested_folders(std::size_t levels) {
    std::string text = R"({"roots":{"bookmark_bar":)";
    for (std::size_t i = 0; i < levels; ++i) {
        text += R"({"id":"f","children":[)";
    }
    for (std::size_t i = 0; i < levels; ++i) {
        text += "]}";
    }
    return text + "}}";
}

TEST(ChromiumBookmarks, FileUnderTheHomeIsReadIntoTheTree) {
    const TempFolder home;
    write_test_file(chromium_file(home), kChromiumFile);
    EXPECT_EQ(read_browser_bookmarks(home.path(), false), kChromiumTree);
}

TEST(ChromiumBookmarks, TheBrowsersAreTriedChromeEdgeChromiumAndOnlyTheFirstFileIsRead) {
    const TempFolder home;
    const std::string edge_only = R"({"roots":{"other":{"id":"9","name":"Edge","children":[]}}})";
    write_test_file(edge_file(home), edge_only);
    write_test_file(chromium_file(home), kChromiumFile);
    EXPECT_EQ(read_browser_bookmarks(home.path(), false),
              local_root({test::bookmark_folder("9", "Edge", {})}));

    // A folder in Chrome's place is no file: Edge's is still read.
    std::filesystem::create_directories(chrome_file(home));
    EXPECT_EQ(read_browser_bookmarks(home.path(), false),
              local_root({test::bookmark_folder("9", "Edge", {})}));
    std::filesystem::remove(chrome_file(home));

    // Chrome's file comes first; when it cannot be used, the others are not tried.
    write_test_file(chrome_file(home), kChromiumFile);
    EXPECT_EQ(read_browser_bookmarks(home.path(), false), kChromiumTree);
    write_test_file(chrome_file(home), "{\"roots\":{\"other\":{\"name\":\"\xff\"}}}");
    EXPECT_EQ(read_browser_bookmarks(home.path(), false), std::nullopt);
    write_test_file(chrome_file(home), "");
    EXPECT_EQ(read_browser_bookmarks(home.path(), false), std::nullopt);
}

TEST(ChromiumBookmarks, NothingIsReadHeadlessWithoutAHomeOrWithoutAFile) {
    const TempFolder home;
    EXPECT_EQ(read_browser_bookmarks(home.path(), false), std::nullopt);
    write_test_file(chrome_file(home), kChromiumFile);
    EXPECT_EQ(read_browser_bookmarks(home.path(), true), std::nullopt);
    EXPECT_EQ(read_browser_bookmarks(std::filesystem::path(), false), std::nullopt);
}

TEST(ChromiumBookmarks, TheHomeFolderIsTheEnvironmentsAbsoluteHome) {
    const TempFolder home;
    write_test_file(chromium_file(home), kChromiumFile);
    const auto with_home = [](std::optional<std::string> value) {
        platform::Environment env;
        if (value) {
            env.variables["HOME"] = *value;
        }
        return env;
    };
    EXPECT_EQ(read_browser_bookmarks(with_home(home.path().string()), false), kChromiumTree);
    EXPECT_EQ(read_browser_bookmarks(with_home(home.path().string()), true), std::nullopt);
    EXPECT_EQ(read_browser_bookmarks(with_home(std::nullopt), false), std::nullopt);
    EXPECT_EQ(read_browser_bookmarks(with_home(""), false), std::nullopt);
    const std::filesystem::path relative =
        std::filesystem::relative(home.path(), std::filesystem::current_path());
    ASSERT_TRUE(relative.is_relative());
    EXPECT_EQ(read_browser_bookmarks(with_home(relative.string()), false), std::nullopt);
}

TEST(ChromiumBookmarks, TheConfigurationFolderIsXdgConfigHomeWhenAbsolute) {
    const TempFolder home;
    const TempFolder config;
    write_test_file(chromium_file(home), kChromiumFile);
    // Only an empty bookmark bar: kept for its id and children array, the root's one child.
    write_test_file(config / "chromium/Default/Bookmarks",
                    R"({"roots":{"bookmark_bar":{"children":[],"id":"1","name":""}}})");
    const BookmarkNode config_tree = local_root({test::bookmark_folder("1", "", {})});
    struct Case {
        std::optional<std::string> home;
        std::optional<std::string> config;
        std::optional<BookmarkNode> tree;
    };
    const std::string relative =
        std::filesystem::relative(config.path(), std::filesystem::current_path()).string();
    const Case cases[] = {
        {home.path().string(), config.path().string(), config_tree},
        {std::nullopt, config.path().string(), config_tree},
        {home.path().string(), std::nullopt, kChromiumTree},
        {home.path().string(), "", kChromiumTree},
        {home.path().string(), relative, kChromiumTree},
        {std::nullopt, relative, std::nullopt},
    };
    for (const Case& c : cases) {
        platform::Environment env;
        if (c.home) {
            env.variables["HOME"] = *c.home;
        }
        if (c.config) {
            env.variables["XDG_CONFIG_HOME"] = *c.config;
        }
        EXPECT_EQ(read_browser_bookmarks(env, false), c.tree)
            << c.home.value_or("-") << " " << c.config.value_or("-");
        EXPECT_EQ(read_browser_bookmarks(env, true), std::nullopt);
    }
}

TEST(ChromiumBookmarks, FileLargerThanTheBoundIsNotRead) {
    const TempFolder home;
    write_test_file(chrome_file(home), kChromiumFile);
    // The size alone decides: the file is made long without writing its bytes.
    std::filesystem::resize_file(chrome_file(home), kMaxBookmarkBytes + 1);
    EXPECT_EQ(read_browser_bookmarks(home.path(), false), std::nullopt);
}

TEST(ChromiumBookmarks, MalformedOrUnexpectedTextGivesNone) {
    const std::vector<std::string> texts = {
        "",
        "not json",
        R"({"roots":{"bookmark_bar":{"id":"1","name":"x","children":[]}})",  // unclosed
        "[]",
        R"({"roots":[]})",
        R"({"roots":{}})",
        R"({"version":1})",
        R"({"roots":{"bookmark_bar":5,"other":"x","synced":null}})",
        R"({"roots":{"bookmark_bar":{"id":"1","children":"none"}}})",  // no name, url, array
        R"({"roots":{"unknown":{"id":"1","name":"x"}}})",
        "{\"roots\":{\"other\":{\"id\":\"1\",\"name\":\"\xc3\x28\"}}}",  // not UTF-8
        nested_folders(kMaxBookmarkDepth + 1),
        nested_folders(200),  // past the JSON reader's own nesting bound
        std::string(100000, '[') + std::string(100000, ']'),
    };
    for (const std::string& text : texts) {
        EXPECT_EQ(parse_bookmarks_file(text), std::nullopt) << text.substr(0, 120);
    }
}

TEST(ChromiumBookmarks, DepthAndNodeBoundsHoldExactlyAtTheirLimits) {
    const std::optional<BookmarkNode> deepest =
        parse_bookmarks_file(nested_folders(kMaxBookmarkDepth));
    ASSERT_TRUE(deepest);
    std::size_t depth = 0;
    for (const BookmarkNode* node = &*deepest; !node->children.empty();
         node = &node->children.front()) {
        ++depth;
    }
    EXPECT_EQ(depth, kMaxBookmarkDepth);

    // The root and the bar count: kMaxBookmarkNodes - 2 links fill the tree, one more is past.
    const auto bar_with = [](std::size_t links) {
        std::string text = R"({"roots":{"bookmark_bar":{"id":"1","children":[)";
        for (std::size_t i = 0; i < links; ++i) {
            text += i == 0 ? "" : ",";
            text += R"({"url":"u"})";
        }
        return text + "]}}}";
    };
    const std::optional<BookmarkNode> full = parse_bookmarks_file(bar_with(kMaxBookmarkNodes - 2));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->children.at(0).children.size(), kMaxBookmarkNodes - 2);
    EXPECT_EQ(parse_bookmarks_file(bar_with(kMaxBookmarkNodes - 1)), std::nullopt);
}

TEST(BookmarkNode, KeepRulesAndMemberFallbacks) {
    struct Case {
        const char* json;
        std::optional<BookmarkNode> node;
    };
    const std::vector<Case> cases = {
        // An empty folder is kept for its id and its children array.
        {R"({"children":[],"id":"1","name":""})", test::bookmark_folder("1", "", {})},
        {R"({"children":[],"id":""})", std::nullopt},
        {R"({"id":"1"})", std::nullopt},
        {R"({"id":"1","children":{}})", std::nullopt},
        {R"({"name":"","url":"https://a/"})", test::bookmark_link("", "", "https://a/")},
        // "name" decides even when it is not a string; "title" only without it.
        {R"({"name":5,"title":"T","url":"u"})", test::bookmark_link("", "", "u")},
        {R"({"title":"T","url":"u"})", test::bookmark_link("", "T", "u")},
        {R"({"id":7,"guid":"g","url":"u"})", test::bookmark_link("", "", "u")},
        {R"({"guid":"g","url":"u"})", test::bookmark_link("g", "", "u")},
        {R"({"name":"n","url":3})", test::bookmark_folder("", "n", {})},
        // Children that are dropped are left out, the others keep their order.
        {R"({"id":"f","children":[{"url":"a"},1,{"id":"x"},{"url":"b"}]})",
         test::bookmark_folder(
             "f", "", {test::bookmark_link("", "", "a"), test::bookmark_link("", "", "b")})},
        {R"("text")", std::nullopt},
        {"[]", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(convert_bookmark_node(Json::parse(c.json)), c.node) << c.json;
    }
}

TEST(LauncherBookmarkTree, ParsesTheFirstElementsChildrenUnderTheTitledRoot) {
    struct Case {
        std::string text;
        std::optional<BookmarkNode> tree;
    };
    const BookmarkNode launcher_root = test::bookmark_folder("1", "浏览器书签", {});
    const std::vector<Case> cases = {
        {"[]", std::nullopt},
        {R"([{"id":"1","children":[]}])", launcher_root},
        {R"([{"id":"1","children":[]},{"ignored":true}])", launcher_root},
        {R"( [ {"id":"r","title":"ignored","url":"x","children":[
              {"id":"a","title":"A","url":"https://a/"},
              {"guid":"b","name":"B","children":[{"title":"C","url":"https://c/"}]},
              {"id":""},
              "skip"]} ] )",
         test::bookmark_folder(
             "r", "浏览器书签",
             {test::bookmark_link("a", "A", "https://a/"),
              test::bookmark_folder("b", "B", {test::bookmark_link("", "C", "https://c/")})})},
        {R"([{"id":1,"children":[]}])", std::nullopt},
        {R"([{"children":[]}])", std::nullopt},
        {R"([{"id":"1"}])", std::nullopt},
        {R"([{"id":"1","children":{}}])", std::nullopt},
        {R"(["x"])", std::nullopt},
        {R"({"id":"1","children":[]})", std::nullopt},
        {R"("[{\"id\":\"1\",\"children\":[]}]")", std::nullopt},
        {"", std::nullopt},
        {"[{", std::nullopt},
        {R"([{"id":"1","children":[]}] x)", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(build_bookmark_tree_json(c.text), c.tree) << c.text;
    }
}

TEST(LauncherBookmarkTree, TreesPastTheBoundsGiveNone) {
    std::string deep = R"([{"id":"r","children":[)";
    for (std::size_t i = 0; i < kMaxBookmarkDepth + 1; ++i) {
        deep += R"({"id":"f","children":[)";
    }
    for (std::size_t i = 0; i < kMaxBookmarkDepth + 1; ++i) {
        deep += "]}";
    }
    deep += "]}]";
    EXPECT_EQ(build_bookmark_tree_json(deep), std::nullopt);
}

TEST(LoadBookmarkTree, TheLauncherTreeFirstElseTheLocalFiles) {
    const BookmarkNode local = local_root({test::bookmark_folder("9", "Local", {})});
    int local_reads = 0;
    const auto read_local = [&]() -> std::optional<BookmarkNode> {
        ++local_reads;
        return local;
    };
    const Json tree_text = R"([{"id":"r","children":[{"id":"a","name":"A","url":"u"}]}])";
    EXPECT_EQ(load_bookmark_tree(tree_text, read_local),
              test::bookmark_folder("r", "浏览器书签", {test::bookmark_link("a", "A", "u")}));
    EXPECT_EQ(local_reads, 0);

    const std::vector<Expected<Json, std::string>> unusable = {
        std::unexpected(std::string("no launcher")),
        Json::parse(R"([{"id":"r","children":[]}])"),  // the tree itself, not a string
        Json(nullptr),
        Json("[]"),
        Json("not json"),
    };
    for (const auto& reply : unusable) {
        EXPECT_EQ(load_bookmark_tree(reply, read_local), local);
    }
    EXPECT_EQ(local_reads, static_cast<int>(unusable.size()));

    const auto nothing_local = []() -> std::optional<BookmarkNode> { return std::nullopt; };
    EXPECT_EQ(load_bookmark_tree(Json(42), nothing_local), std::nullopt);
}

TEST(BookmarkManagerUrl, TheIdIsAppendedAsItIs) {
    EXPECT_EQ(format_bookmark_manager_url("12"), "chrome://bookmarks/?id=12");
    EXPECT_EQ(format_bookmark_manager_url("a b&c"), "chrome://bookmarks/?id=a b&c");
    EXPECT_EQ(format_bookmark_manager_url(""), "chrome://bookmarks/?id=");
}

}  // namespace
}  // namespace qm
