#pragma once
// Shared by the preset tests: a real store in the test's own folder behind the lock the host
// keeps it under, the preset row read and written directly, and the revision format check.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>

#include "core/model/tables/kv_table.h"
#include "core/search/presets/process_filter_document.h"
#include "core/store/sqlite_statement.h"
#include "core/store/store_connection.h"
#include "core/store/store_execution.h"
#include "core/util/guarded.h"
#include "tests/support/temp_folder.h"

namespace qm::test {

// The refusals both the document and the host methods answer, exactly as the user reads them
// in the English UI.
inline constexpr std::string_view kDamagedStore =
    "The shared process filter store is damaged; nothing was changed: ";
inline constexpr std::string_view kBadId =
    "A process filter ID is empty or repeated; nothing was changed.";
inline constexpr std::string_view kBadMembers =
    "A process filter has no processes or a damaged one; nothing was changed.";

class PresetStoreTest : public ::testing::Test {
protected:
    PresetStoreTest() {
        auto opened = open_store_connection(folder_.path() / "userdata.db");
        if (!opened) {
            ADD_FAILURE() << display_core_error(opened.error());
            return;
        }
        store_ = std::make_shared<Guarded<StoreConnection>>(std::move(*opened));
    }

    // The preset row's value; none when there is no row.
    std::optional<std::string> stored_row() {
        auto connection = store_->lock();
        auto value = read_kv_value(*connection, kProcessFilterPresetsKey);
        EXPECT_TRUE(value.has_value()) << display_core_error(value.error());
        return value ? *value : std::nullopt;
    }

    // Writes the preset row as another writer would, bypassing every check.
    void put_row(std::string_view text) {
        run_sql("INSERT OR REPLACE INTO kv(key,value) VALUES('" +
                std::string(kProcessFilterPresetsKey) + "'," + quote_sql(text) + ")");
    }

    // Runs statements on the store's own connection (schema changes, triggers).
    void run_sql(std::string_view sql) {
        auto connection = store_->lock();
        auto done = execute_sql_batch(connection->handle(), sql);
        ASSERT_TRUE(done.has_value()) << done.error().message << "\nin: " << sql;
    }

    static std::string quote_sql(std::string_view text) {
        std::string out = "'";
        for (char c : text) {
            out += c;
            if (c == '\'') {
                out += '\'';
            }
        }
        out += '\'';
        return out;
    }

    TempFolder folder_;
    std::shared_ptr<Guarded<StoreConnection>> store_;
};

// A revision as every write makes it: a version-4 UUID, lower-case, hyphenated.
inline bool is_v4_revision(const std::string& revision) {
    static const std::regex pattern(
        "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    return std::regex_match(revision, pattern);
}

// The stored document text of an empty list with the given revision and tombstones.
inline std::string document_text(std::string_view revision, std::string_view presets = "[]",
                                 std::string_view deleted_ids = "[]",
                                 std::string_view imports = "[]") {
    std::string text = "{\"version\":1,\"revision\":\"";
    text += revision;
    text += "\",\"presets\":";
    text += presets;
    text += ",\"deletedIds\":";
    text += deleted_ids;
    text += ",\"imports\":";
    text += imports;
    text += '}';
    return text;
}

}  // namespace qm::test
