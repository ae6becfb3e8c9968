#pragma once
// A host with a data root and a store in a test's own folder, for tests of what reads stored
// images: clips and favorites are put in with the kind and stored image path a test needs.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "core/config/data_layout.h"
#include "core/host/host_handle.h"
#include "core/model/clip_record.h"
#include "core/model/favor_record.h"
#include "core/model/tables/clip_table.h"
#include "core/model/tables/favor_table.h"
#include "core/store/store_connection.h"
#include "core/util/core_error.h"
#include "core/util/guarded.h"
#include "tests/support/temp_folder.h"

namespace qm::test {

class ImageStoreHost {
public:
    ImageStoreHost();

    const DataLayout& layout() const { return *host.layout; }

    void add_clip(const std::string& id, ClipKind kind, std::optional<std::string> image_path) {
        ClipRecord record;
        record.id = id;
        record.kind = kind;
        record.create_time = Instant{1714550950, 0};
        record.update_time = record.create_time;
        record.content_hash = "hash-" + id;
        record.image_path = std::move(image_path);
        auto inserted = insert_clip_item_row(*host.store->lock(), record, true);
        ASSERT_TRUE(inserted.has_value()) << display_core_error(inserted.error());
    }

    void add_favorite(const std::string& id, ClipKind kind, std::optional<std::string> image_path) {
        FavorRecord record;
        record.id = id;
        record.name = "name of " + id;
        record.kind = kind;
        record.create_time = Instant{1714550950, 0};
        record.update_time = record.create_time;
        record.image_path = std::move(image_path);
        auto inserted = insert_favor_item_row(*host.store->lock(), record, -1);
        ASSERT_TRUE(inserted.has_value()) << display_core_error(inserted.error());
    }

    TempFolder folder;
    HostCore host;
};

}  // namespace qm::test
