/*
 * Runs drag operations against a real store and config file and reads back what they left. A Drop
 * goes through request, which stamps it with the revision read at that moment, and drag hands the
 * result to apply_favorite_drag. Rows are then read back from the store and the top-level order
 * from the config file. The constructor makes just the configs folder, so open_native_store, or a
 * store set by the test itself, has to come before insert, request or drag.
 */
#pragma once
// A host with an opened native store for the drag tests: helpers that seed favorites, write
// FavorConfig.json, build a drop request on the current revision, and read back the tree.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/config/files/global_config_set.h"
#include "core/favorites/drag/drag_journal.h"
#include "core/favorites/service/favorite_drag.h"
#include "core/host/host_favorites_context.h"
#include "core/model/tables/favor_table.h"
#include "core/store/store_connection.h"
#include "core/util/uuid.h"
#include "tests/core/host/service/status_test_host.h"
#include "tests/core/model/tables/tables_test_support.h"
#include "tests/support/favorites_test_context.h"
#include "tests/support/temp_folder.h"

namespace qm::test {

using Ids = std::vector<std::string>;

// A drop's members; the revision and a fresh operation id are added by DragHost::request.
struct Drop {
    Ids items;
    std::optional<std::string> source;
    std::optional<std::string> target;
    // Goes with "before" or "after"; "into" takes no anchor and appends, so a Drop left at its
    // defaults lands at the end of the target.
    std::optional<std::string> anchor;
    std::string placement = "into";
    bool copy = false;
    std::string kind = "favorite";
};

class DragHost {
public:
    StatusHost status;
    // Refers into status, so status has to stay declared first.
    HostCore& host = status.host;

    DragHost() { std::filesystem::create_directories(host.layout->configs); }

    // A failed ASSERT returns from this helper alone; the calling test runs on.
    void open_native_store() {
        std::filesystem::create_directories(host.layout->root);
        auto opened = open_store_connection(host.layout->database);
        ASSERT_TRUE(opened.has_value()) << display_core_error(opened.error());
        host.store = std::make_shared<Guarded<StoreConnection>>(std::move(*opened));
        install_favorites_test_context(host);
    }

    void insert(const FavorRecord& record) {
        // The temporary lock is held until the end of this statement, so the next helper can take
        // it again.
        auto inserted = insert_favor_item_row(*host.store->lock(), record, -1);
        ASSERT_TRUE(inserted.has_value()) << display_core_error(inserted.error());
    }

    std::filesystem::path config_path() const { return favor_config_file(*host.layout); }

    void write_roots(const Ids& roots) {
        Json config = Json::object();
        config["RootChildren"] = roots;
        write_config_text(dump_json_compact(config));
    }
    // The bytes go out exactly as given and are not checked as JSON, which lets a test write a
    // broken config.
    void write_config_text(const std::string& text) const {
        std::FILE* file = std::fopen(config_path().c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    // A config that fails to load records a test failure and reads as an empty list.
    Ids saved_roots() const {
        auto loaded = load_favor_config(config_path());
        EXPECT_TRUE(loaded.has_value()) << (loaded ? "" : loaded.error());
        return loaded ? loaded->root_children : Ids{};
    }

    std::string revision() {
        auto revision = read_favorite_drag_revision(favorites_context(host));
        EXPECT_TRUE(revision.has_value()) << (revision ? "" : revision.error().message);
        return revision.value_or("");
    }

    // A request built before another change is stale afterwards, which the conflict tests rely on.
    // The new operation id makes two calls with the same Drop two separate operations.
    Json request(const Drop& drop) {
        Json params = Json::object();
        params["sourceKind"] = drop.kind;
        params["sourceParentId"] = optional_to_json(drop.source);
        params["itemIds"] = drop.items;
        params["targetParentId"] = optional_to_json(drop.target);
        params["anchorId"] = optional_to_json(drop.anchor);
        params["placement"] = drop.placement;
        params["copy"] = drop.copy;
        params["expectedRevision"] = revision();
        params["operationId"] = new_uuid_hex();
        return params;
    }

    OperationResult<Json> drag(const Drop& drop) {
        return apply_favorite_drag(favorites_context(host), request(drop));
    }

    std::vector<FavorRecord> all() {
        auto records = select_all_favor_items(*host.store->lock());
        EXPECT_TRUE(records.has_value());
        return records.value_or(std::vector<FavorRecord>{});
    }
    std::map<std::string, FavorRecord> by_id() {
        std::map<std::string, FavorRecord> map;
        for (FavorRecord& record : all()) {
            // The key is copied before the record is moved from, because a pair builds its first
            // member before its second.
            map.emplace(record.id, std::move(record));
        }
        return map;
    }
    FavorRecord record(const std::string& id) {
        auto found = select_favor_item_by_id(*host.store->lock(), id);
        EXPECT_TRUE(found.has_value()) << id;
        return found.value_or(FavorRecord{});
    }
};

}  // namespace qm::test
