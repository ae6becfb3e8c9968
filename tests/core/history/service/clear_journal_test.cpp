/*
 * Checks the text that records a confirmed history clear on disk and the rule that ties it to one
 * data root. The first test takes a clear through writing, reading, decoding and removal, and
 * tries other spellings and places of the root. The second starts from a good text, damages one
 * thing at a time and expects decoding to fail with a fitting reason.
 */
#include "core/history/service/clear_journal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/util/json.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

PendingHistoryClear sample_clear() {
    PendingHistoryClear clear;
    clear.clear_id = "0123456789abcdef0123456789abcdef";
    clear.non_top = true;
    // The id with a space shows that ids come back whole and are not split at white space.
    clear.ids = {"a", "b", "c d"};
    return clear;
}

TEST(ClearJournal, ReadsBackTheClearItWasWrittenForInItsDataRoot) {
    const test::TempFolder folder;
    const std::filesystem::path root = folder.path() / "data";
    const PendingHistoryClear clear = sample_clear();
    ASSERT_TRUE(write_clear_journal(clear, root).has_value());

    // The result has two layers: the outer one tells whether the reading worked, the inner
    // optional whether there was a journal at all. Both are checked before the text is used.
    const auto text = read_clear_journal(root);
    ASSERT_TRUE(text.has_value()) << text.error();
    ASSERT_TRUE(text->has_value());
    const JournaledClear expected{clear.clear_id, true, clear.ids};
    // The same root written with a trailing separator or a "." is the same root.
    for (const std::filesystem::path& same : {root, root / "", root / "." / ""}) {
        const auto read = decode_clear_journal(**text, same);
        ASSERT_TRUE(read.has_value()) << same << ": " << read.error();
        EXPECT_EQ(*read, expected);
    }

    // The folder reached through a link is the same root; a copy of it is another one.
    std::filesystem::create_directory_symlink(root, folder.path() / "link");
    EXPECT_TRUE(decode_clear_journal(**text, folder.path() / "link").has_value());
    // The copied folder contains the same journal file, but the text still names the first root,
    // so decoding it for the copy must fail.
    std::filesystem::copy(root, folder.path() / "copy");
    const auto copied = decode_clear_journal(**text, folder.path() / "copy");
    ASSERT_FALSE(copied.has_value());
    EXPECT_NE(copied.error().find("another data root"), std::string::npos) << copied.error();

    // An "all" clear keeps its mode; removing forgets it, and a second removal is fine.
    PendingHistoryClear all = clear;
    all.non_top = false;
    EXPECT_FALSE(decode_clear_journal(encode_clear_journal(all, root), root)->non_top);
    ASSERT_TRUE(remove_clear_journal(root).has_value());
    // After the removal, reading still succeeds and the inner optional is empty: a missing journal
    // is a normal state and not an error.
    EXPECT_FALSE(read_clear_journal(root)->has_value());
    EXPECT_TRUE(remove_clear_journal(root).has_value());
}

TEST(ClearJournal, RefusesATextThatIsNotAJournalOfThisDataRoot) {
    const std::filesystem::path root = "/home/u/.local/share/data";
    const std::string good = encode_clear_journal(sample_clear(), root);
    Json base = Json::parse(good);
    // Returns the good text with one member changed. The change is made on a copy, so the cases do
    // not affect each other. A discarded value means that the member is erased, which lets one
    // helper build both wrong and missing members.
    const auto with = [&base](const char* key, Json value) {
        Json changed = base;
        if (value.is_discarded()) {
            changed.erase(key);
        } else {
            changed[key] = std::move(value);
        }
        return dump_json_compact(changed);
    };
    const Json drop(Json::value_t::discarded);
    struct Case {
        std::string text;
        std::string reason;
    };
    // The first three texts fail as a whole: two do not parse, and "[]" parses but is no object.
    // The others break one member each, so the reason must come from that member. The parent
    // folder of the root counts as another root, so a shared path prefix is not enough.
    const std::vector<Case> cases = {
        {"", "not JSON"},
        {good.substr(0, good.size() / 2), "not JSON"},
        {"[]", "not an object"},
        {with("version", drop), "unknown version"},
        {with("version", 2), "unknown version"},
        {with("version", "1"), "unknown version"},
        {with("dataRoot", drop), "no data root"},
        {with("dataRoot", "/home/other/data"), "another data root \"/home/other/data\""},
        {with("dataRoot", "/home/u/.local/share"), "another data root"},
        {with("clearId", ""), "no clear id"},
        {with("clearId", 7), "no clear id"},
        {with("mode", "bogus"), "no valid mode"},
        {with("mode", drop), "no valid mode"},
        {with("ids", "a"), "no item ids"},
        {with("ids", drop), "no item ids"},
        {with("ids", Json::array({"a", 1})), "an item id that is not a text"},
        {with("ids", Json::array({"a", ""})), "an item id that is not a text"},
    };
    for (const Case& c : cases) {
        const auto read = decode_clear_journal(c.text, root);
        ASSERT_FALSE(read.has_value()) << c.text;
        // The reason is searched for within the error, so the wording around it may change without
        // breaking the cases.
        EXPECT_NE(read.error().find(c.reason), std::string::npos) << c.text << ": " << read.error();
    }
}

}  // namespace
}  // namespace qm
