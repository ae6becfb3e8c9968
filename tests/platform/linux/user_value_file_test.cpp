// The user value file: values read by key and name, a missing or damaged file read as holding
// none (one warning per damaged version), and the safe rewrite that never loses what is there.
#include "platform/linux/user_value_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace qm::platform {
namespace {

constexpr std::string_view kAccessibility = R"(Software\Microsoft\Accessibility)";

// Each test gets its own folder, and every file object made by open() reports into the one
// warnings_ list, so a count taken there covers all objects opened so far in that test.
class UserValueFileTest : public ::testing::Test {
protected:
    std::filesystem::path file() const { return folder_ / "user-values.json"; }
    // Gives a new object on the same path each time, so a second call shows what is on disk and
    // not what an earlier object may remember. The callback captures the fixture, so the returned
    // object must not outlive the test.
    UserValueFile open() {
        return UserValueFile(file(),
                             [this](const std::string& line) { warnings_.push_back(line); });
    }
    void write(std::string_view bytes) { test::write_test_file(file(), bytes); }
    // Tells a replaced file from one rewritten in place: replacing gives the path another inode
    // number, writing into it keeps the number.
    std::uint64_t inode() const {
        struct stat info {};
        EXPECT_EQ(::stat(file().c_str(), &info), 0);
        return info.st_ino;
    }

    test::TempFolder folder_;
    std::vector<std::string> warnings_;
};

TEST_F(UserValueFileTest, MissingFileHoldsNoValuesQuietly) {
    const UserValueFile values = open();
    EXPECT_EQ(values.read_user_value(kAccessibility, "TextScaleFactor"), std::nullopt);
    EXPECT_TRUE(warnings_.empty());
}

TEST_F(UserValueFileTest, ReadsNumbersAndTextsByKeyAndNameInAnyAsciiCase) {
    // In a raw string the doubled backslash reaches the JSON parser as an escape for one
    // backslash, which makes the key equal to kAccessibility. 4294967295 is the largest unsigned
    // 32-bit number, and the leading space in " 150" has to survive because a text is returned
    // unconverted.
    write(R"({"Software\\Microsoft\\Accessibility": {"TextScaleFactor": 125, "Note": " 150"},
              "Other": {"Max": 4294967295, "Zero": 0}})");
    const UserValueFile values = open();
    EXPECT_EQ(values.read_user_value(kAccessibility, "TextScaleFactor"), RegistryValue(125U));
    EXPECT_EQ(values.read_user_value(R"(SOFTWARE\microsoft\ACCESSIBILITY)", "textscalefactor"),
              RegistryValue(125U));
    EXPECT_EQ(values.read_user_value(kAccessibility, "Note"), RegistryValue(std::string(" 150")));
    EXPECT_EQ(values.read_user_value("Other", "Max"), RegistryValue(4294967295U));
    EXPECT_EQ(values.read_user_value("Other", "Zero"), RegistryValue(0U));
    // The name exists, but under the other key: a lookup does not fall through from one key to the
    // next.
    EXPECT_EQ(values.read_user_value("Other", "TextScaleFactor"), std::nullopt);
    EXPECT_EQ(values.read_user_value("Missing", "Max"), std::nullopt);
    EXPECT_TRUE(warnings_.empty());
}

TEST_F(UserValueFileTest, ValuesOfAnotherKindReadAsMissingWithOneWarning) {
    // -1 and 4294967296 sit just outside the range 0 to 4294967295 on either side. These bad
    // values do not make the file damaged, so "Good" beside them must still be read.
    write(R"({"K": {"Negative": -1, "Big": 4294967296, "Fraction": 1.5, "Flag": true,
                    "Null": null, "List": [1], "Good": 7}})");
    const UserValueFile values = open();
    for (const char* name : {"Negative", "Big", "Fraction", "Flag", "Null", "List"}) {
        EXPECT_EQ(values.read_user_value("K", name), std::nullopt) << name;
    }
    EXPECT_EQ(values.read_user_value("K", "Good"), RegistryValue(7U));
    // Six failed reads and a good one still give a single warning, whose text carries the number
    // of unusable values. The assertion stops the test here because the next line indexes the
    // list.
    ASSERT_EQ(warnings_.size(), 1U);
    EXPECT_NE(warnings_[0].find("6 value(s)"), std::string::npos) << warnings_[0];
}

TEST_F(UserValueFileTest, DamagedFileReadsAsEmptyWithOneWarningUntilItChanges) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    // All but the empty case contain "V": 1, which a lenient parser could pick out. Getting
    // nothing back therefore shows that the whole file is rejected, not just its bad part. The
    // UTF-8 case is an ordinary literal because \xff must become a real byte.
    const std::vector<Case> cases = {
        {"not JSON", R"({"K": {"V": 1)"},
        {"an array", R"([{"K": {"V": 1}}])"},
        {"a key holding a number", R"({"K": {"V": 1}, "L": 5})"},
        {"a key given twice", R"({"K": {"V": 1}, "K": {"V": 2}})"},
        {"text that is not UTF-8", "{\"K\": {\"V\": 1, \"T\": \"\xff\"}}"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        warnings_.clear();
        std::filesystem::remove(file());
        write(c.bytes);
        const UserValueFile values = open();
        EXPECT_EQ(values.read_user_value("K", "V"), std::nullopt);
        // The same damaged bytes read a second time must not warn again.
        EXPECT_EQ(values.read_user_value("K", "V"), std::nullopt);
        ASSERT_EQ(warnings_.size(), 1U);
        EXPECT_NE(warnings_[0].find(file().string()), std::string::npos) << warnings_[0];

        // A repaired file is read at the next call.
        write(R"({"K": {"V": 12345}})");
        // The object is the one opened on the damaged bytes, so it has to notice the change by
        // itself. The repaired text is 19 bytes long, a length none of the cases has, so the
        // change shows in the size even if both writes share a timestamp.
        EXPECT_EQ(values.read_user_value("K", "V"), RegistryValue(12345U));
        EXPECT_EQ(warnings_.size(), 1U);
    }
}

TEST_F(UserValueFileTest, WritesCreateTheFileAndAnotherReaderSeesThem) {
    UserValueFile values = open();
    ASSERT_TRUE(values.write_user_value(kAccessibility, "TextScaleFactor", 150U));
    ASSERT_TRUE(values.write_user_value("Other", "Name", std::string("中文 \"quoted\"")));
    // A separate object has to find the values in the file, including the escaped quotes and the
    // non-ASCII text.
    const UserValueFile reader = open();
    EXPECT_EQ(reader.read_user_value(kAccessibility, "TextScaleFactor"), RegistryValue(150U));
    EXPECT_EQ(reader.read_user_value("Other", "Name"),
              RegistryValue(std::string("中文 \"quoted\"")));
    EXPECT_TRUE(warnings_.empty());
}

TEST_F(UserValueFileTest, RewriteReplacesTheFileKeepingEverythingElse) {
    // "Bad": -4 cannot be read as a value, yet a rewrite must carry it over unchanged.
    const std::string original = R"({"Keep": {"Odd": "x", "Bad": -4}, "K": {"Spelled": 1}})";
    write(original);
    const std::uint64_t before = inode();
    // A reader that opened the old file keeps reading the whole old content: the file is
    // replaced by a new one, never rewritten in place.
    std::ifstream old_reader(file(), std::ios::binary);
    UserValueFile values = open();
    // Matches "K" and "Spelled" without regard to ASCII case; the entry is updated under its
    // existing spelling and no second one is added.
    ASSERT_TRUE(values.write_user_value("k", "SPELLED", 2U));
    ASSERT_TRUE(values.write_user_value("K", "New", std::string("n")));
    // old_reader still holds the first inode open, so the file system cannot hand its number to
    // the second rewrite. Opening that stream before the writes is what makes this comparison
    // reliable.
    EXPECT_NE(inode(), before);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old_reader), {}), original);

    // No temporary file is left.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"user-values.json"});

    // The exact text fixes the order as well: old entries stay in place, the new name goes last in
    // its key, and the file ends with a newline.
    EXPECT_EQ(test::read_test_file(file()), R"({
  "Keep": {
    "Odd": "x",
    "Bad": -4
  },
  "K": {
    "Spelled": 2,
    "New": "n"
  }
}
)");
    ASSERT_TRUE(values.remove_user_value("K", "spelled"));
    // Removing a name that is not there counts as success.
    ASSERT_TRUE(values.remove_user_value("K", "never there"));
    EXPECT_EQ(open().read_user_value("K", "Spelled"), std::nullopt);
    EXPECT_EQ(open().read_user_value("K", "New"), RegistryValue(std::string("n")));
}

TEST_F(UserValueFileTest, RefusedWritesLoseNothing) {
    // A rewrite from parsed data could keep only one of the two "K" objects, so both writing and
    // removing are refused and the bytes stay as they were.
    const std::string damaged = R"({"K": {"V": 1}, "K": {"V": 2}})";
    write(damaged);
    UserValueFile values = open();
    const auto refused = values.write_user_value("K", "V", 3U);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("left as it is"), std::string::npos) << refused.error();
    EXPECT_FALSE(values.remove_user_value("K", "V"));
    EXPECT_EQ(test::read_test_file(file()), damaged);

    write(R"({"K": {"V": 1}})");
    // The file is good by now, so these refusals come from the arguments: neither a value nor a
    // key may hold bytes that are not UTF-8. The file keeps its one-line form, which shows it was
    // not even reformatted.
    EXPECT_FALSE(values.write_user_value("K", "V", std::string("\xff")));
    EXPECT_FALSE(values.write_user_value("\xfe", "V", 1U));
    EXPECT_EQ(test::read_test_file(file()), R"({"K": {"V": 1}})");

    // A folder where the file should be cannot be replaced; the error names the file.
    UserValueFile blocked(folder_ / "sub", {});
    // Puts a file inside "sub", making it a non-empty folder, which a plain file cannot be renamed
    // over.
    test::write_test_file(folder_ / "sub" / "x", "");
    const auto failed = blocked.write_user_value("K", "V", 1U);
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().find("sub"), std::string::npos) << failed.error();
}

}  // namespace
}  // namespace qm::platform
