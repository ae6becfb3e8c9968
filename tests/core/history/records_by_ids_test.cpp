/*
 * Checks that clips are looked up by a list of ids in the order of that list, both through the
 * call that collects them all and through the step that moves a cursor. The fixture stores three
 * clips, and collected() reduces a result to its texts or its error, so one comparison covers a
 * whole outcome. An id that yields no record ends the list with a message naming it, and the
 * cursor shows how far the reading went.
 */
#include "core/history/records_by_ids.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/model/tables/clip_table.h"
#include "core/store/sqlite_statement.h"
#include "core/util/expected.h"
#include "tests/core/store/store_fixture.h"

namespace qm {
namespace {

class RecordsByIdList : public test::StoreFixture {
protected:
    void SetUp() override {
        store_ = open_native_store();
        std::vector<ClipRecord> records;
        for (const char* id : {"a", "b", "c"}) {
            // The text is derived from the id, so "c" reads back as "text c" and comparing texts
            // also proves which record came back.
            ClipRecord record = new_text_clip(std::string("text ") + id, "editor");
            record.id = id;
            records.push_back(record);
        }
        ASSERT_TRUE(insert_clip_item_rows(store_, records).has_value());
    }

    Expected<std::vector<std::string>, std::string> collected(const std::vector<std::string>& ids) {
        auto records = collect_clip_items_by_ids(store_, ids);
        if (!records) {
            return std::unexpected(records.error());
        }
        std::vector<std::string> texts;
        for (const ClipRecord& record : *records) {
            texts.push_back(record.body_text.value_or(""));
        }
        return texts;
    }

    StoreConnection store_;
};

TEST_F(RecordsByIdList, GivesOneRecordPerIdInListOrder) {
    EXPECT_EQ(collected({}), std::vector<std::string>{});
    EXPECT_EQ(collected({"c", "a"}), (std::vector<std::string>{"text c", "text a"}));
    // A repeated id is looked up again, not merged: "b" comes back at both of its places.
    EXPECT_EQ(collected({"b", "a", "b"}), (std::vector<std::string>{"text b", "text a", "text b"}));
}

TEST_F(RecordsByIdList, TheFirstUnknownIdFailsTheWholeList) {
    EXPECT_EQ(collected({"a", "missing", "gone"}),
              std::unexpected("Clipboard item missing was not found."));
    // The id is named as the caller gave it.
    EXPECT_EQ(collected({" a "}), std::unexpected("Clipboard item  a  was not found."));
    EXPECT_EQ(collected({""}), std::unexpected("Clipboard item  was not found."));
}

TEST_F(RecordsByIdList, AStoreErrorReadsAsNotFound) {
    // The row stays, but its extra_json no longer parses. Reading "b" thus fails for another
    // reason than absence, and the caller still gets the not-found message.
    ASSERT_TRUE(
        execute_sql_batch(store_.handle(), "UPDATE clip_item SET extra_json = '{' WHERE id = 'b'")
            .has_value());
    EXPECT_EQ(collected({"a", "b"}), std::unexpected("Clipboard item b was not found."));
}

TEST_F(RecordsByIdList, TheStepStopsAtTheFailureWithoutReadingFurther) {
    const std::vector<std::string> ids = {"a", "missing", "b"};
    ClipIdCursor cursor{ids};
    std::optional<std::string> failure;
    const std::optional<ClipRecord> first = next_clip_item_by_id(cursor, store_, failure);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->id, "a");
    EXPECT_FALSE(failure.has_value());

    EXPECT_FALSE(next_clip_item_by_id(cursor, store_, failure).has_value());
    EXPECT_EQ(failure, "Clipboard item missing was not found.");
    // The failed id counts as read too: "a" moved next to 1 and "missing" moved it to 2.
    EXPECT_EQ(cursor.next, 2u);  // "b" is still unread

    // The span holds one id and next is already 1, so nothing is left. No record and no failure
    // text together mean the end of the list; no record with a text means an error.
    ClipIdCursor at_end{std::span<const std::string>(ids).first(1), 1};
    std::optional<std::string> none;
    EXPECT_FALSE(next_clip_item_by_id(at_end, store_, none).has_value());
    EXPECT_FALSE(none.has_value());
}

}  // namespace
}  // namespace qm
