/*
 * Checks how a folder's entries are filtered, grouped and sorted. The sorting and pattern rules
 * are first tried on entries and names made in memory, then through list_folder_entries on a
 * temporary folder with write times set by hand. There the tests vary only the FileMenuSettings:
 * hidden files, show type and pattern decide what is listed, while the split and the sort type
 * decide the order. Results are reduced to last path components, so expectations do not depend on
 * where the temporary folder lies.
 */
#include "core/menu/files/folder_listing.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/menu/files/path_presentation.h"
#include "core/util/text.h"
#include "tests/support/temp_folder.h"

namespace qm::menu_files {
namespace {

// Entry times count nanoseconds, so whole seconds are multiplied by this.
constexpr std::int64_t kListingSecond = 1'000'000'000;

// One value fills all three times, so sorting by creation, access or write must give the same
// order. Without a value the entry has no times at all, which is different from a time of zero.
FolderEntry entry(std::string path, std::optional<std::int64_t> written = std::nullopt) {
    FolderEntry e{.path = std::move(path)};
    if (written) {
        e.times = FileTimes{.creation = *written, .last_access = *written, .last_write = *written};
    }
    return e;
}

std::vector<std::string> names_of(const std::vector<FolderEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& e : entries) {
        names.push_back(path_last_component(e.path));
    }
    return names;
}

// Sets access and write time together. AT_SYMLINK_NOFOLLOW makes the call change a link itself;
// without it, stamping link_to_dir would overwrite the time of d_sub. A failed ASSERT leaves only
// this helper, and the caller carries on.
void set_write_time(const std::filesystem::path& path, std::int64_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Letter case is ignored, and any text that is not exactly a known key, such as "edit time" with
// its blank, falls back to Listing.
TEST(FolderSort, KeysFromTheSortTypeText) {
    EXPECT_EQ(folder_sort_key("name"), FolderSortKey::Name);
    EXPECT_EQ(folder_sort_key("createTime"), FolderSortKey::Creation);
    EXPECT_EQ(folder_sort_key("ACCESSTIME"), FolderSortKey::Access);
    EXPECT_EQ(folder_sort_key("EditTime"), FolderSortKey::Write);
    EXPECT_EQ(folder_sort_key("NA"), FolderSortKey::Listing);
    EXPECT_EQ(folder_sort_key(""), FolderSortKey::Listing);
    EXPECT_EQ(folder_sort_key("edit time"), FolderSortKey::Listing);
}

TEST(FolderSort, OrdersAreStableAndMissingTimesCountAsTheEpoch) {
    // Newest first, A leads at 9 s; b and c tie at 5 s and keep their listed order; a follows at 1
    // ns. The entry without times counts as 0, which still puts it ahead of old at -3 s.
    const std::vector<FolderEntry> listed = {
        entry("/d/b", 5 * kListingSecond),    entry("/d/unreadable"),
        entry("/d/A", 9 * kListingSecond),    entry("/d/c", 5 * kListingSecond),
        entry("/d/old", -3 * kListingSecond), entry("/d/a", 1)};
    struct Case {
        FolderSortKey key;
        std::vector<std::string> expected;
    };
    for (const Case& c : std::initializer_list<Case>{
             // The file system's order means nothing to a reader: the listing's is the name's.
             {FolderSortKey::Listing, {"A", "a", "b", "c", "old", "unreadable"}},
             {FolderSortKey::Name, {"A", "a", "b", "c", "old", "unreadable"}},
             {FolderSortKey::Write, {"A", "b", "c", "a", "unreadable", "old"}},
             {FolderSortKey::Creation, {"A", "b", "c", "a", "unreadable", "old"}},
             {FolderSortKey::Access, {"A", "b", "c", "a", "unreadable", "old"}}}) {
        // Sorting works in place, so each row starts from a fresh copy; otherwise ties would be
        // decided by the order the previous row left.
        auto entries = listed;
        sort_folder_entries(entries, c.key);
        EXPECT_EQ(names_of(entries), c.expected) << static_cast<int>(c.key);
    }
    auto untouched = listed;
    // Name is no time key, so this function must leave the entries alone, although they are not in
    // name order.
    order_file_entries_by_time(untouched, FolderSortKey::Name);
    EXPECT_EQ(untouched, listed);
}

TEST(FolderSort, NamesInReadingOrderNumbersByValueLettersFolded) {
    struct Case {
        std::string_view before, after;
    };
    // Digit runs are compared as numbers: for "x9y" and "x10a", 9 against 10 decides before the
    // letters after them are reached. Names that are otherwise alike fall back to their bytes, so
    // "007" precedes "7" and "A" precedes "a". Bytes outside ASCII come after "z".
    for (const Case& c : std::initializer_list<Case>{{"file2", "file10"},
                                                     {"File1", "file2"},
                                                     {"file9.txt", "file10.txt"},
                                                     {"a", "B"},
                                                     {"Beta", "folder"},
                                                     {"x9y", "x10a"},
                                                     {"x10a", "x10b"},
                                                     {"007", "7"},  // alike: by their bytes
                                                     {"A", "a"},
                                                     {"abc", "abcd"},
                                                     {"2", "a"},
                                                     {"Y", "z"},
                                                     {"lib32", "lib64"},
                                                     {"z", "\xc3\xa9"}}) {
        // Both directions are checked because a sort needs a strict order: if one name comes
        // before another, the reverse must be false, and no name may come before itself.
        EXPECT_TRUE(name_reads_before(c.before, c.after)) << c.before << " / " << c.after;
        EXPECT_FALSE(name_reads_before(c.after, c.before)) << c.after << " / " << c.before;
    }
    EXPECT_FALSE(name_reads_before("same", "same"));
    // Runs longer than any integer compare as digits.
    EXPECT_TRUE(name_reads_before("n99999999999999999999999", "n100000000000000000000000"));
}

TEST(FolderFilter, PatternsMatchAsTheFileMenuDoes) {
    struct Case {
        std::string_view pattern, name;
        bool matches;
    };
    // A leading star ties the rest to the end of the name, so "*.txt" rejects "a.txt.bak". A
    // pattern without a star is found anywhere, as "rep" is in "my report". An inner star is no
    // wildcard: "my*rep" acts like "myrep", which "myreport" contains and "my report" does not.
    // Blanks or stars alone match everything.
    for (const Case& c : std::initializer_list<Case>{{"*.TXT", "notes.txt", true},
                                                     {"*.TXT", "NOTES.TxT", true},
                                                     {"*.TXT", "txt", false},
                                                     {"*.txt", "a.txt.bak", false},
                                                     {"  ", "anything", true},
                                                     {"***", "anything", true},
                                                     {"rep", "my report", true},
                                                     {"my*rep", "my report", false},
                                                     {"my*rep", "myreport", true},
                                                     {"Rep", "REPORT", true},
                                                     {"x", "report", false}}) {
        const std::string name(c.name);
        // The caller lowers the name and prepares the pattern before matching, which is how "Rep"
        // finds "REPORT".
        EXPECT_EQ(name_matches_filter(ascii_lower(name), prepare_name_filter(c.pattern)), c.matches)
            << c.pattern << " / " << c.name;
    }
}

// The test framework creates a new object for each test, so every test gets its own folder and
// none sees another's changes.
class FolderListingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // d_sub and e_sub folders, three files, a hidden file and folder, a link to a folder.
        std::filesystem::create_directories(folder_ / "e_sub");
        std::filesystem::create_directories(folder_ / "d_sub");
        std::filesystem::create_directories(folder_ / ".hidden_dir");
        std::ofstream(folder_ / "b.TXT") << "b";
        std::ofstream(folder_ / "a.txt") << "a";
        std::ofstream(folder_ / "c.md") << "c";
        std::ofstream(folder_ / ".secret.txt") << "s";
        std::filesystem::create_directory_symlink(folder_ / "d_sub", folder_ / "link_to_dir");
        // The times come after the files are written, since writing would reset them. From newest
        // to oldest: .secret.txt, c.md, b.TXT, d_sub, e_sub, a.txt, link_to_dir. This differs from
        // the name order, so the two sorts cannot be confused.
        set_write_time(folder_ / "e_sub", 100);
        set_write_time(folder_ / "d_sub", 200);
        set_write_time(folder_ / "b.TXT", 300);
        set_write_time(folder_ / "a.txt", 50);
        set_write_time(folder_ / "c.md", 400);
        set_write_time(folder_ / ".secret.txt", 500);
        set_write_time(folder_ / "link_to_dir", 10);
    }

    std::vector<std::string> listed(const FileMenuSettings& settings) {
        return names_of(list_folder_entries(folder_.path().string(), settings));
    }

    test::TempFolder folder_;
};

TEST_F(FolderListingTest, SplitFoldersFirstEachGroupSortedByName) {
    FileMenuSettings settings;
    // The split is left at its default, which the expected order shows to be on.
    settings.file_sort_type = "name";
    // A link to a folder opens as one and stands among the folders.
    const auto entries = list_folder_entries(folder_.path().string(), settings);
    EXPECT_EQ(names_of(entries), (std::vector<std::string>{"d_sub", "e_sub", "link_to_dir", "a.txt",
                                                           "b.TXT", "c.md"}));
    ASSERT_EQ(entries.size(), 6u);
    // is_directory describes the entry itself and is false for a link, while leads_to_directory
    // follows the link. The second one explains why link_to_dir stands ahead of a.txt.
    EXPECT_TRUE(entries[2].is_link);
    EXPECT_FALSE(entries[2].is_directory);
    EXPECT_TRUE(entries[2].leads_to_directory);
    EXPECT_TRUE(entries[0].leads_to_directory);
    EXPECT_FALSE(entries[3].leads_to_directory);
}

TEST_F(FolderListingTest, EditTimeNewestFirstInMixedCase) {
    FileMenuSettings settings;
    settings.file_sort_type = "EdItTiMe";
    // Without the split, folders are mixed with files purely by time: 400, 300, 200, 100, 50 and
    // 10 seconds.
    settings.split_dir_and_file = false;
    EXPECT_EQ(listed(settings), (std::vector<std::string>{"c.md", "b.TXT", "d_sub", "e_sub",
                                                          "a.txt", "link_to_dir"}));
}

TEST_F(FolderListingTest, ShowTypeAndHiddenFiles) {
    FileMenuSettings settings;
    settings.file_sort_type = "name";
    settings.show_type = "DIR";  // folders only; the link to a folder is left out
    EXPECT_EQ(listed(settings), (std::vector<std::string>{"d_sub", "e_sub"}));

    // The show type is still folders only, so .hidden_dir appears but .secret.txt does not.
    settings.show_hidden_files = true;
    EXPECT_EQ(listed(settings), (std::vector<std::string>{".hidden_dir", "d_sub", "e_sub"}));

    settings.show_type = "file";  // one group of files and links, sorted as a whole
    // The split changes nothing here: link_to_dir counts as a file for this show type and keeps
    // its place by name instead of moving to the front.
    settings.split_dir_and_file = true;
    EXPECT_EQ(listed(settings),
              (std::vector<std::string>{".secret.txt", "a.txt", "b.TXT", "c.md", "link_to_dir"}));
}

TEST_F(FolderListingTest, PatternAppliesToFoldersAndFiles) {
    FileMenuSettings settings;
    settings.file_sort_type = "name";
    // The blanks around the pattern are dropped and case is ignored, so both a.txt and b.TXT
    // match.
    settings.file_search_parttern = " *.TXT ";
    EXPECT_EQ(listed(settings), (std::vector<std::string>{"a.txt", "b.TXT"}));
    // Only the entry's own name is searched: link_to_dir stays out although its target's name
    // contains "sub".
    settings.file_search_parttern = "sub";
    EXPECT_EQ(listed(settings), (std::vector<std::string>{"d_sub", "e_sub"}));
    // An empty pattern filters nothing, which leaves the six entries that are not hidden.
    settings.file_search_parttern = "";
    EXPECT_EQ(listed(settings).size(), 6u);
}

TEST_F(FolderListingTest, UnknownSortListsInReadingOrder) {
    FileMenuSettings settings;
    // An unknown sort type falls back to name order, and with the split off the folders stand
    // between and after the files.
    settings.file_sort_type = "bogus";
    settings.split_dir_and_file = false;
    EXPECT_EQ(listed(settings), (std::vector<std::string>{"a.txt", "b.TXT", "c.md", "d_sub",
                                                          "e_sub", "link_to_dir"}));
}

TEST_F(FolderListingTest, EntriesCarryTheirOwnTimes) {
    FileMenuSettings settings;
    // The pattern leaves the link as the only entry, so index 0 below is certain to be it.
    settings.file_search_parttern = "link_to_dir";
    const auto entries = list_folder_entries(folder_.path().string(), settings);
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_TRUE(entries[0].times.has_value());
    EXPECT_EQ(entries[0].times->last_write, 10 * kListingSecond);  // the link's, not its target's
    EXPECT_FALSE(entries[0].is_directory);
}

TEST(FolderListing, UnreadableFoldersGiveNothing) {
    test::TempFolder folder;
    std::ofstream(folder / "file") << "x";
    const FileMenuSettings settings;
    // A missing folder, a plain file and an empty path each give an empty list rather than an
    // exception, so a caller cannot tell them from a folder with no entries.
    EXPECT_TRUE(list_folder_entries((folder / "missing").string(), settings).empty());
    EXPECT_TRUE(list_folder_entries((folder / "file").string(), settings).empty());
    EXPECT_TRUE(list_folder_entries("", settings).empty());
}

}  // namespace
}  // namespace qm::menu_files
