#pragma once
// A host for the adding tests around a store in the test's own folder, native or the older
// edition's file, seeded with the folder "f" (children a, b), its items "a" and "b", the
// top-level item "x" and the top-level folder "top"; with a launcher whose answer the test sets.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/host/host_events.h"
#include "core/host/host_handle.h"
#include "core/launcher/launcher_sessions.h"
#include "core/launcher/link/launcher_session.h"
#include "core/model/tables/favor_table.h"
#include "core/store/store_connection.h"
#include "tests/core/model/tables/tables_test_support.h"
#include "tests/core/store/legacy_fixture.h"

namespace qm::test {

// A launcher that is connected when it has an answer, and answers every call with it.
class ScriptedLauncher final : public LauncherSessions {
public:
    std::optional<Expected<Json, std::string>> answer;
    mutable std::vector<std::string> calls;

    std::shared_ptr<LauncherSession> pick_launcher_session() const override {
        return answer ? create_launcher_session("pipe").session : nullptr;
    }
    Expected<Json, std::string> call_launcher_method(LauncherSession&, std::string_view method,
                                                     Json,
                                                     std::chrono::milliseconds) const override {
        calls.emplace_back(method);
        return *answer;
    }
    LauncherLinkState link_state() const override { return {}; }
};

using Ids = std::vector<std::string>;

class AddingHost : public LegacyStoreFixture {
protected:
    HostCore host;
    std::shared_ptr<ScriptedLauncher> launcher = std::make_shared<ScriptedLauncher>();
    std::optional<LegacyFile> legacy;

    // Opens the store (the older edition's file when `older_edition`) with the seed favorites.
    void open_host(bool older_edition);

    void insert(const FavorRecord& record) {
        auto inserted = insert_favor_item_row(*host.store->lock(), record, -1);
        ASSERT_TRUE(inserted.has_value()) << display_core_error(inserted.error());
    }

    std::optional<FavorRecord> read(const std::string& id) {
        auto record = select_favor_item_by_id(*host.store->lock(), id);
        return record ? std::optional<FavorRecord>(std::move(*record)) : std::nullopt;
    }

    Ids children_of(const std::string& id) {
        const std::optional<FavorRecord> record = read(id);
        EXPECT_TRUE(record.has_value()) << id;
        return record ? record->children : Ids{};
    }

    std::size_t favorite_count() {
        auto all = select_all_favor_items(*host.store->lock());
        EXPECT_TRUE(all.has_value());
        return all ? all->size() : 0;
    }

    // With the older edition's file: whether the document of the id is in its favor_item table.
    bool has_document(const std::string& id) {
        return legacy && legacy->count("SELECT count(*) FROM favor_item WHERE Id=?1", {id}) == 1;
    }

    std::vector<HostEvent> events();

    // The ids of the one favoritesChanged event queued since the last look; fails otherwise.
    Ids changed_ids() {
        const std::vector<HostEvent> queued = events();
        EXPECT_EQ(queued.size(), 1U);
        if (queued.size() != 1 || queued[0].name != "favoritesChanged") {
            ADD_FAILURE() << "no single favoritesChanged event";
            return {};
        }
        return queued[0].payload["upsertIds"].get<Ids>();
    }
};

// The same on each kind of store: the parameter is whether it is the older edition's file.
class AddingOnEachStore : public AddingHost, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override { open_host(GetParam()); }
};

inline std::string store_kind_name(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "OlderEdition" : "Native";
}

}  // namespace qm::test
