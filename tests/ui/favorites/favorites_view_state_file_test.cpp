// The favorites view-state file: the written form, reading back what was written, the reading
// rules (defaults, unknown keys, layout names, versions, wrong types, the size limit), a
// damaged file reported and left untouched, and the save (nothing without a path or a new
// revision, the file replaced whole, a failed save keeping the old file).
#include "ui/favorites/favorites_view_state_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qm::favorites_view_state_file_test {
namespace {

using Path = FavoriteIdPath;
using SaveResult = Expected<bool, std::string>;
// A save has three outcomes: true when it wrote, false when there was nothing to write, and an
// error text when it failed. Comparing against a whole result makes an unexpected error fail the
// check as well.
const SaveResult kWritten{true};
const SaveResult kNotWritten{false};

// Deletes what an earlier run left and creates the folder again, so a test starts with no state
// file. Two tests must not share a name, because the second would wipe the first one's files.
std::filesystem::path fresh_folder(const std::string& name) {
    const char* root = std::getenv("STOWLARK_TEST_ROOT");
    // The null test has to come before the dereference. An unset or empty variable falls back to
    // ".tmp" under the working directory.
    std::filesystem::path dir =
        std::filesystem::path(root != nullptr && *root != 0 ? root : ".tmp") /
        "favorites-view-state" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Binary mode keeps the byte count exact, with no newline translation, which the size-limit cases
// depend on. The stream closes when the function returns, so a load that follows sees the complete
// text.
void write(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
}

// Reads the bytes unchanged, so comparisons with the written text are exact. A file that cannot be
// opened gives an empty string, not an error.
std::string read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The two contexts cover both forms of the optional members: the first has a selection and an
// anchor, the second has neither. The layouts are numbers here and names in the file: 2 is written
// as "sidebar-tree", 1 as "tree", and the default of the second context as "sidebar-list".
FavoritesViewState sample() {
    FavoritesViewState state;
    state.layout = 2;
    state.active_folder = {"F", "G"};
    state.sidebar_expanded = {{"F"}, {"F", "G"}};
    ContextState context;
    context.layout = 1;
    context.folder = {};
    context.expanded = {{"F"}};
    context.selected = Path{"F", "x"};
    context.scroll_anchor = ScrollAnchor{{"F", "x"}, 12.5f};
    ContextState plain;
    plain.folder = {"F"};
    state.contexts = {context, plain};
    state.display.show_time = true;
    state.display.hover = {"primary"};
    return state;
}

TEST(FavoritesViewStateFile, TheWrittenFormReadsBackTheSameRecord) {
    const auto text = favorites_view_state_to_text(sample());
    ASSERT_TRUE(text.has_value()) << text.error();
    // The literal fixes the whole format: the order of the keys, two spaces of indentation, empty
    // lists as [], missing options as null, and no newline after the last brace. Changing any of
    // these breaks the comparison even if the file would still read back.
    EXPECT_EQ(*text, R"({
  "version": 1,
  "layout": "sidebar-tree",
  "activeFolder": [
    "F",
    "G"
  ],
  "sidebarExpanded": [
    [
      "F"
    ],
    [
      "F",
      "G"
    ]
  ],
  "contexts": [
    {
      "layout": "tree",
      "folder": [],
      "expanded": [
        [
          "F"
        ]
      ],
      "selected": [
        "F",
        "x"
      ],
      "scrollAnchor": {
        "path": [
          "F",
          "x"
        ],
        "offset": 12.5
      }
    },
    {
      "layout": "sidebar-list",
      "folder": [
        "F"
      ],
      "expanded": [],
      "selected": null,
      "scrollAnchor": null
    }
  ],
  "display": {
    "detailed": false,
    "showTime": true,
    "showCount": true,
    "hover": [
      "primary"
    ]
  }
})");
    const auto back = parse_favorites_view_state(*text);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, sample());

    // An offset is written as the shortest decimal of its 32-bit value.
    FavoritesViewState state = sample();
    // Widened to a double, 0.1f would print as 0.10000000149011612. The short form must still
    // parse to exactly the same float, which the second check confirms.
    state.contexts[0].scroll_anchor->offset = 0.1f;
    const auto tenth = favorites_view_state_to_text(state);
    EXPECT_NE(tenth->find("\"offset\": 0.1\n"), std::string::npos);
    EXPECT_EQ(parse_favorites_view_state(*tenth)->contexts[0].scroll_anchor->offset, 0.1f);
    // A whole number keeps its decimal point, so zero is written as 0.0 and not as 0.
    state.contexts[0].scroll_anchor->offset = 0.0f;
    EXPECT_NE(favorites_view_state_to_text(state)->find("\"offset\": 0.0\n"), std::string::npos);
}

TEST(FavoritesViewStateFile, ReadingTakesDefaultsAndRefusesWhatIsWrong) {
    struct Case {
        const char* text;
        bool ok;
    };
    // The parser checks form, not support: it takes every version that fits 32 unsigned bits, up
    // to 4294967295, while the load refuses version 2. Unknown keys pass at both levels, but a
    // known key given twice is refused. 1e300 is valid JSON and fails because the offset is a
    // float.
    const Case cases[] = {
        {R"({})", true},
        {R"({"theme": "dark", "display": {"extra": 1}})", true},
        {R"({"layout": "sidebarTree"})", true},
        {R"({"layout": "SidebarList"})", true},
        {R"({"layout": "grid"})", false},
        {R"({"layout": "TREE"})", false},
        {R"({"version": 0})", true},
        {R"({"version": 4294967295})", true},
        {R"({"version": 4294967296})", false},
        {R"({"version": -1})", false},
        {R"({"version": 1.5})", false},
        {R"({"layout": "tree", "layout": "list"})", false},
        {R"({"activeFolder": "F"})", false},
        {R"({"activeFolder": [1]})", false},
        {R"({"contexts": [{"scrollAnchor": {"offset": null}}]})", false},
        {R"({"contexts": [{"scrollAnchor": {"offset": 1e300}}]})", false},
        {R"({"display": {"showCount": 1}})", false},
        {R"({} x)", false},
        {R"({"version": 1)", false},
        {R"([])", false},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_favorites_view_state(c.text);
        EXPECT_EQ(parsed.has_value(), c.ok) << c.text;
    }
    // Dereferencing without a check relies on the first case above, which shows that an empty
    // object is accepted.
    const FavoritesViewState defaults = *parse_favorites_view_state("{}");
    EXPECT_EQ(defaults, FavoritesViewState{});
    EXPECT_EQ(defaults.display.hover, (std::vector<std::string>{"primary", "edit", "delete"}));
    EXPECT_TRUE(defaults.display.show_count);
    EXPECT_EQ(parse_favorites_view_state(R"({"layout": "sidebarTree"})")->layout, 2);

    const auto context = parse_favorites_view_state(
        R"({"contexts": [{"selected": [], "scrollAnchor": {"path": ["a"]}}, {}],
            "sidebarExpanded": [["a"], ["a"]], "display": {"detailed": true}})");
    ASSERT_TRUE(context.has_value()) << context.error();
    EXPECT_EQ(context->contexts[0].selected, std::nullopt);  // [] reads as no selection
    // An anchor that has a path but no offset is kept, with offset 0. A context without the key
    // has no anchor at all.
    EXPECT_EQ(context->contexts[0].scroll_anchor, (ScrollAnchor{{"a"}, 0}));
    EXPECT_EQ(context->contexts[1].scroll_anchor, std::nullopt);
    // The expanded paths form a set, so the same path listed twice counts once.
    EXPECT_EQ(context->sidebar_expanded.size(), 1u);
    EXPECT_TRUE(context->display.detailed);
    EXPECT_TRUE(context->display.show_count);  // the missing members take their defaults
}

TEST(FavoritesViewStateFile, LoadingWithoutAFileGivesTheDefaultsAndAPath) {
    const std::filesystem::path folder = fresh_folder("none");
    auto store = load_favorites_view_state(folder);
    ASSERT_TRUE(store.has_value()) << store.error();
    // The path is filled in although no file exists yet, so that a later save knows where to
    // create it.
    EXPECT_EQ((*store)->path, folder / "stow-lark-favorites-view-state.json");
    EXPECT_EQ((*store)->published, FavoritesViewState{});
    EXPECT_EQ((*store)->revision, 0u);
    // Nothing is written while the revision has not moved.
    EXPECT_EQ(save_favorites_view_state(**store), kNotWritten);
    EXPECT_FALSE(std::filesystem::exists(*(*store)->path));
}

TEST(FavoritesViewStateFile, AnUnusableFileIsReportedAndLeftAlone) {
    const std::filesystem::path folder = fresh_folder("bad");
    const std::filesystem::path file = folder / "stow-lark-favorites-view-state.json";
    struct Case {
        std::string text;
        std::string message_start;
    };
    // The oversized case is nothing but spaces, one byte over 1024 x 1024. It must report the size
    // and not a parse failure, so the size is judged before the content.
    const std::string size_message = "收藏界面状态 " + file.string() + " 超过大小限制";
    const Case cases[] = {
        {R"({"layout": "grid"})", "读取收藏界面状态 " + file.string() + " 失败："},
        {R"({"version": 2})", "收藏界面状态 " + file.string() + " 的版本 2 暂不支持"},
        {std::string(1048577, ' '), size_message},
    };
    for (const Case& c : cases) {
        // Each case overwrites the file of the one before, so the cases need no folder of their
        // own.
        write(file, c.text);
        const auto store = load_favorites_view_state(folder);
        ASSERT_FALSE(store.has_value());
        // Just the start of the message is compared, because the parser's own detail may follow
        // it.
        EXPECT_TRUE(store.error().starts_with(c.message_start)) << store.error();
        EXPECT_EQ(read(file), c.text);  // untouched
    }
    // Exactly 1 MiB is still read.
    std::string padded = R"({"layout": "list"})";
    // Blanks after the closing brace are legal JSON, so the padding changes the size of the file
    // and nothing else.
    padded.resize(1048576, ' ');
    write(file, padded);
    const auto store = load_favorites_view_state(folder);
    ASSERT_TRUE(store.has_value()) << store.error();
    // Layout 3 is the plain list. Seeing it, and not the default 0, proves that the padded content
    // was really parsed.
    EXPECT_EQ((*store)->published.layout, 3);
    // An old version is read, sanitised and written back as 1.
    write(file, R"({"version": 0, "layout": "sidebarTree", "theme": 1})");
    auto old = load_favorites_view_state(folder);
    ASSERT_TRUE(old.has_value());
    EXPECT_EQ((*old)->published.version, 1u);
}

TEST(FavoritesViewStateFile, ASaveReplacesTheFileAndAFailedOneKeepsIt) {
    const std::filesystem::path folder = fresh_folder("save");
    auto loaded = load_favorites_view_state(folder);
    ASSERT_TRUE(loaded.has_value());
    FavoritesViewStateStore& store = **loaded;
    {
        // The state and its revision change under one lock, so a reader holding the same mutex
        // cannot see the new number with the old state. The block releases the lock before the
        // save is called.
        const std::lock_guard lock(store.state_mutex);
        store.published = sample();
        store.revision = 3;
    }
    EXPECT_EQ(save_favorites_view_state(store), kWritten);
    // The save records the revision it wrote: the number jumps from 0 to 3 and is not counted up
    // by one per save.
    EXPECT_EQ(store.saved_revision, 3u);
    EXPECT_EQ(read(*store.path), *favorites_view_state_to_text(sample()));
    // No temporary file is left beside it.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u);
    auto reread = load_favorites_view_state(folder);
    ASSERT_TRUE(reread.has_value());
    EXPECT_EQ((*reread)->published, sample());

    // The target cannot be replaced (it is a folder now): the error names it and the revision
    // stays unsaved, so the next save tries again.
    const std::filesystem::path blocked = fresh_folder("blocked");
    FavoritesViewStateStore other;
    other.path = blocked / "stow-lark-favorites-view-state.json";
    // A folder that has something in it stands under the target's name, so a file cannot simply
    // take its place.
    std::filesystem::create_directories(*other.path / "inside");
    other.revision = 1;
    const auto failed = save_favorites_view_state(other);
    ASSERT_FALSE(failed.has_value());
    EXPECT_TRUE(failed.error().starts_with("保存收藏界面状态 " + other.path->string() + " 失败："))
        << failed.error();
    EXPECT_EQ(other.saved_revision, 0u);
    // The failed save must not clear away what stood at the target.
    EXPECT_TRUE(std::filesystem::exists(*other.path / "inside"));

    // Without a path nothing is written.
    FavoritesViewStateStore pathless;
    // Revision 5 is ahead of the saved 0, so the missing path is the one thing that holds the save
    // back.
    pathless.revision = 5;
    EXPECT_EQ(save_favorites_view_state(pathless), kNotWritten);
}

}  // namespace
}  // namespace qm::favorites_view_state_file_test
