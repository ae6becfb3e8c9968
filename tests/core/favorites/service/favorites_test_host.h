/*
 * Constructing a FavoritesHost prepares the data root, opens a store at the layout's database path
 * and installs the favorites test context, in that order. The edition is not passed to the open
 * call: it follows from whether an older document file was put at that path first. The helpers
 * take the store lock for a single table call each, so no lock is held between them.
 */
#pragma once
// A host for the favorites operations: the status test host with an opened store of either
// edition (the store's own tables, or an older edition's document file read and written in
// place), favorites stored through the favorites table, and the queued events.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/host/host_events.h"
#include "core/model/tables/favor_table.h"
#include "core/store/legacy_cache.h"
#include "core/store/store_connection.h"
#include "tests/core/host/service/status_test_host.h"
#include "tests/core/store/legacy_fixture.h"
#include "tests/support/favorites_test_context.h"

namespace qm::test {

enum class StoreEdition { Native, Legacy };

// googletest appends this text to the test name, where it accepts only letters, digits and
// underscores.
inline std::string edition_name(const ::testing::TestParamInfo<StoreEdition>& info) {
    return info.param == StoreEdition::Native ? "Native" : "Legacy";
}

struct FavoritesHost {
    // Declared before host, because members are initialised in declaration order and host binds to
    // a part of this one.
    StatusHost status;
    HostCore& host = status.host;

    // Fatal assertions cannot be used in a constructor, so a failed open is recorded with
    // ADD_FAILURE and construction ends before the store and the test context are installed.
    explicit FavoritesHost(StoreEdition edition) {
        std::filesystem::create_directories(host.layout->root);
        if (edition == StoreEdition::Legacy) {
            (void)LegacyFile::create(host.layout->database);
        }
        auto opened = open_store_connection(host.layout->database);
        if (!opened) {
            ADD_FAILURE() << display_core_error(opened.error());
            return;
        }
        // Guards the premise of the parameterised tests: without it a Legacy run could silently
        // exercise the native tables.
        EXPECT_EQ(opened->is_legacy(), edition == StoreEdition::Legacy);
        if (opened->is_legacy()) {
            // The bridge is prepared on the local connection, before it is moved into the guarded
            // store below.
            auto ready = prepare_legacy_bridge(*opened);
            EXPECT_TRUE(ready.has_value()) << (ready ? std::string() : ready.error().message);
        }
        host.store = std::make_shared<Guarded<StoreConnection>>(std::move(*opened));
        install_favorites_test_context(host);
    }

    // A failed ASSERT leaves only this helper, not the calling test, which runs on with the
    // failure recorded.
    void insert(const FavorRecord& record) {
        auto inserted = insert_favor_item_row(*host.store->lock(), record, -1);
        ASSERT_TRUE(inserted.has_value()) << display_core_error(inserted.error());
    }

    // A missing favorite is recorded as a failure and answered with a default record, since a
    // fatal assertion cannot be used in a function that returns a value.
    FavorRecord read(const std::string& id) {
        auto record = select_favor_item_by_id(*host.store->lock(), id);
        EXPECT_TRUE(record.has_value()) << id;
        return record ? *record : FavorRecord{};
    }

    // Unlike read, this treats absence as an ordinary answer and records no failure.
    bool exists(const std::string& id) {
        return select_favor_item_by_id(*host.store->lock(), id).has_value();
    }

    std::vector<FavorRecord> all() {
        auto records = select_all_favor_items(*host.store->lock());
        EXPECT_TRUE(records.has_value());
        return records ? *records : std::vector<FavorRecord>{};
    }

    std::vector<HostEvent> events() { return status.events(); }
};

}  // namespace qm::test
