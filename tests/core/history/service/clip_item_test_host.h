#pragma once
// A host for the tests of the history methods: a data root in the test's own folder, a native
// store on its userdata.db, the in-memory desktop, fakes of the services around the host that
// the test may program, and helpers to put clips in, read them back, look at their raw rows and
// take the queued events.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/config/data_layout.h"
#include "core/host/host_events.h"
#include "core/host/host_handle.h"
#include "core/model/clip_record.h"
#include "core/model/tables/clip_table.h"
#include "core/store/sqlite_statement.h"
#include "core/store/store_connection.h"
#include "core/util/core_error.h"
#include "core/util/guarded.h"
#include "platform/sim/sim_desktop.h"
#include "tests/core/store/store_fixture.h"
#include "tests/support/host_fakes.h"
#include "tests/support/temp_folder.h"

namespace qm::test {

class ClipItemTestHost {
public:
    ClipItemTestHost();

    // Stores the clip as it is (a forced insert).
    void insert(const ClipRecord& record) {
        auto inserted = insert_clip_item_row(*store->lock(), record, true);
        ASSERT_TRUE(inserted.has_value()) << display_core_error(inserted.error());
    }

    // The stored clip of the id (the test fails when it cannot be read).
    ClipRecord read(std::string_view id) {
        auto record = select_clip_item_by_id(*store->lock(), id);
        EXPECT_TRUE(record.has_value()) << id;
        return record.value_or(ClipRecord{});
    }

    // Every column of the clip's row as one text, to show that a refused edit left it alone.
    std::string raw_row(std::string_view id) {
        const auto rows =
            query_rows(store->lock()->handle(),
                       "SELECT * FROM clip_item WHERE id = '" + std::string(id) + "'");
        EXPECT_EQ(rows.size(), 1u) << id;
        return rows.empty() ? std::string() : rows.front();
    }

    // Every stored clip in the history's order.
    std::vector<ClipRecord> history() {
        auto records = select_all_clip_items(*store->lock());
        EXPECT_TRUE(records.has_value());
        return records.value_or(std::vector<ClipRecord>{});
    }

    // The ids of history(), in its order.
    std::vector<std::string> history_ids() {
        std::vector<std::string> ids;
        for (const ClipRecord& record : history()) {
            ids.push_back(record.id);
        }
        return ids;
    }

    // Runs SQL on the store's own handle, to put the store in a state the methods cannot.
    void run_sql(std::string_view sql) {
        auto done = execute_sql_batch(store->lock()->handle(), sql);
        ASSERT_TRUE(done.has_value()) << done.error().message;
    }

    // The events queued so far, taken out of the queue.
    std::vector<HostEvent> take_events();

    std::filesystem::path images_folder() { return core.layout->image_temp; }

    TempFolder folder;
    platform::SimDesktop desktop;
    FakeServices fakes;
    SharedStore store;
    HostCore core;
};

// A clip of the kind with fixed times and a content hash.
inline ClipRecord test_clip(std::string id, ClipKind kind) {
    ClipRecord record;
    record.id = std::move(id);
    record.kind = kind;
    record.create_time = Instant{1714550950, 0};
    record.update_time = record.create_time;
    record.source_process_name = "editor";
    record.content_hash = "hash-" + record.id;
    return record;
}

}  // namespace qm::test
