/*
 * The constructor creates the data root and the configs directory, opens the store and installs
 * the favorites test context; use_store can exchange that store afterwards. Store helpers lock for
 * one table call each and report problems as test failures. The config helpers work on the file
 * itself, while cached_root_order reads the host's memory, so a test can compare the two. The free
 * functions build a named favorite and read the root order out of a config text.
 */
#pragma once
// A host for the favorite panel's tests: the status host with a native store opened in its data
// root (or an older edition's store handed in), favorites inserted as given, and readers of the
// stored favorites, of FavorConfig.json and of the queued events.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/config/data_layout.h"
#include "core/model/tables/favor_table.h"
#include "core/store/store_connection.h"
#include "tests/core/host/service/status_test_host.h"
#include "tests/core/model/tables/tables_test_support.h"
#include "tests/support/favorites_test_context.h"

namespace qm::test {

struct PanelTestHost {
    StatusHost status;
    HostCore& host = status.host;

    // No older document file is put at the database path first, so the open creates a native
    // store. A failure is recorded and ends construction early, before a store is installed.
    PanelTestHost() {
        std::filesystem::create_directories(host.layout->root);
        std::filesystem::create_directories(host.layout->configs);
        auto opened = open_store_connection(host.layout->database);
        if (!opened) {
            ADD_FAILURE() << display_core_error(opened.error());
            return;
        }
        host.store = std::make_shared<Guarded<StoreConnection>>(std::move(*opened));
        install_favorites_test_context(host);
    }

    void use_store(StoreConnection store) {
        host.store = std::make_shared<Guarded<StoreConnection>>(std::move(store));
        // The context is installed again after the exchange, the same order of steps as in the
        // constructor.
        install_favorites_test_context(host);
    }

    // Stores the record as given, so tests can also set up lists and parents that an operation
    // would not produce. A failed ASSERT ends this helper only.
    void insert(const FavorRecord& record) {
        auto inserted = insert_favor_item_row(*host.store->lock(), record, -1);
        ASSERT_TRUE(inserted.has_value()) << display_core_error(inserted.error());
    }

    // An unknown id is a recorded failure and yields a default record, so the caller can go on
    // without a null check.
    FavorRecord read(const std::string& id) {
        auto record = select_favor_item_by_id(*host.store->lock(), id);
        EXPECT_TRUE(record.has_value()) << id;
        return record ? *record : FavorRecord{};
    }

    std::vector<FavorRecord> all() {
        auto records = select_all_favor_items(*host.store->lock());
        EXPECT_TRUE(records.has_value());
        return records ? *records : std::vector<FavorRecord>{};
    }

    std::filesystem::path favor_config_path() const {
        return host.layout->configs / "FavorConfig.json";
    }

    // A file that does not exist reads as an empty text, which saved_root_children in turn takes
    // as no order.
    std::string favor_config_text() const {
        std::ifstream in(favor_config_path());
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Replaces the whole file. The stream is a temporary, so the text is on disk when the function
    // returns.
    void write_favor_config(const std::string& text) const {
        std::ofstream(favor_config_path()) << text;
    }

    std::vector<std::string> cached_root_order() const;

    // The "upsertIds" of every queued favoritesChanged event, in queue order.
    std::vector<std::vector<std::string>> favorites_changed() const {
        std::vector<std::vector<std::string>> changes;
        for (const HostEvent& event : status.events()) {
            // Other events are passed over. Each matching event adds one inner list, so {{"f"}}
            // means exactly one event, naming f, and an empty result means none.
            if (event.name == "favoritesChanged") {
                changes.push_back(event.payload["upsertIds"].get<std::vector<std::string>>());
            }
        }
        return changes;
    }
};

// Takes everything but the name from favorite(); the parent and the children are moved on, as they
// are passed by value.
inline FavorRecord named_favorite(const std::string& id, std::optional<std::string> parent,
                                  bool folder, const std::string& name,
                                  std::vector<std::string> children = {},
                                  std::int64_t create_millis = 1'700'000'000'000) {
    FavorRecord record = favorite(id, std::move(parent), folder, create_millis, std::move(children));
    record.name = name;
    return record;
}

// The "RootChildren" of a FavorConfig.json text; empty when it has none.
inline std::vector<std::string> saved_root_children(const std::string& text) {
    // Exceptions are switched off, so malformed text gives a discarded value that is no object,
    // and the result is empty. A "RootChildren" that is not an array of strings still throws.
    const Json parsed = Json::parse(text, nullptr, false);
    return parsed.is_object() && parsed.contains("RootChildren")
               ? parsed["RootChildren"].get<std::vector<std::string>>()
               : std::vector<std::string>{};
}

}  // namespace qm::test
