/*
 * Checks reads and writes of single key-value rows against a real SQLite store that is opened anew
 * for each test. Rows are put in place with raw SQL where a test needs content that the write call
 * would not produce, and are then read back through the table functions. A key without a row is a
 * success holding no value, while a row whose value is not valid text is an error. The last test
 * repeats the read against an older edition's file.
 */
#include "core/model/tables/kv_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/store/legacy_cache.h"
#include "core/store/store_connection.h"
#include "tests/core/model/tables/tables_test_support.h"
#include "tests/core/store/legacy_fixture.h"
#include "tests/core/store/store_fixture.h"

namespace qm {
namespace {

using test::error_text;
using test::exec_sql;

class KvTable : public test::StoreFixture {
protected:
    void SetUp() override { store_ = open_native_store(); }

    StoreConnection store_;
};

TEST_F(KvTable, ReadsTheValueOfExactlyTheKeyGiven) {
    // Two keys that differ only in letter case are stored side by side, so a read that folded case
    // would return the wrong row for one of them.
    exec_sql(store_.handle(),
             "INSERT INTO kv VALUES ('clip.presets', '{\"a\":\"列表\"}');"
             "INSERT INTO kv VALUES ('Clip.Presets', 'other');"
             "INSERT INTO kv VALUES ('empty', '');");
    struct Case {
        const char* key;
        std::optional<std::string> expected;
    };
    // The outer result tells whether the read worked and the inner optional whether the row
    // exists. The key with a trailing space must miss, which shows that keys are not trimmed.
    const std::vector<Case> cases = {
        {"clip.presets", std::string("{\"a\":\"列表\"}")},
        {"Clip.Presets", std::string("other")},
        {"empty", std::string()},
        {"CLIP.PRESETS", std::nullopt},
        {"clip.presets ", std::nullopt},
        {"missing", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        auto value = read_kv_value(store_, c.key);
        ASSERT_TRUE(value.has_value()) << error_text(value);
        EXPECT_EQ(*value, c.expected);
    }
}

TEST_F(KvTable, AValueThatIsNotTextFails) {
    // SQLite does not enforce UTF-8: the CAST gives the second row the text type although its
    // bytes are invalid, so the two rows reach two different checks.
    exec_sql(store_.handle(),
             "INSERT INTO kv VALUES ('blob', X'7B7D');"
             "INSERT INTO kv VALUES ('bad utf8', CAST(X'FF7B' AS TEXT));");
    auto blob = read_kv_value(store_, "blob");
    ASSERT_FALSE(blob.has_value());
    EXPECT_EQ(error_text(blob), "sqlite: column 0 (value) holds a blob, expected text");
    auto bad = read_kv_value(store_, "bad utf8");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(error_text(bad),
              "sqlite: column 0 (value) holds text that is not valid UTF-8, expected text");
}

TEST_F(KvTable, AWriteAddsOrReplacesTheRowOfItsKeyOnly) {
    exec_sql(store_.handle(), "INSERT INTO kv VALUES ('other', 'kept');");
    for (const char* value : {"first", "", "第二"}) {
        SCOPED_TRACE(value);
        auto written = write_kv_value(store_, "k", value);
        ASSERT_TRUE(written.has_value()) << error_text(written);
        auto read = read_kv_value(store_, "k");
        ASSERT_TRUE(read.has_value()) << error_text(read);
        EXPECT_EQ(*read, std::optional<std::string>(value));
    }
    auto other = read_kv_value(store_, "other");
    ASSERT_TRUE(other.has_value()) << error_text(other);
    EXPECT_EQ(*other, std::optional<std::string>("kept"));
}

// In legacy mode the key-value table is a side table of the older edition's file; the read
// goes through the name mapping and sees what another program wrote there.
class KvTableLegacy : public test::StoreFixture {};

TEST_F(KvTableLegacy, ReadsTheSideTableOfTheOlderEditionsFile) {
    // The file has to be in place before open_store(), so that the store opens it in legacy mode.
    // The handle is kept to write behind the store's back later on.
    test::LegacyFile older = test::LegacyFile::create(database_path());
    StoreConnection store = open_store();
    ASSERT_TRUE(store.is_legacy());
    auto ready = prepare_legacy_bridge(store);
    ASSERT_TRUE(ready.has_value()) << ready.error().message;

    // The same read runs before and after the insert, so the second result can only come from the
    // row added through the other handle.
    auto none = read_kv_value(store, "k");
    ASSERT_TRUE(none.has_value()) << error_text(none);
    EXPECT_EQ(*none, std::nullopt);

    older.exec("INSERT INTO stowlark_kv VALUES ('k', 'from the file')");
    auto value = read_kv_value(store, "k");
    ASSERT_TRUE(value.has_value()) << error_text(value);
    EXPECT_EQ(*value, std::optional<std::string>("from the file"));
}

}  // namespace
}  // namespace qm
