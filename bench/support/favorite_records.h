#pragma once
// The text favorites and folders the favorites benchmarks store: titles and bodies made of a few
// words, and the store filled with them (folders first) beside the favorites settings.

#include <optional>
#include <string>
#include <vector>

#include "core/config/config_writers.h"
#include "core/config/data_layout.h"
#include "core/config/files/global_config_set.h"
#include "core/host/host_handle.h"
#include "core/model/favor_record.h"
#include "core/model/tables/favor_table.h"
#include "core/store/store_connection.h"
#include "core/util/core_error.h"

namespace qm::bench {

inline constexpr const char* kFavoriteWords[] = {"invoice", "meeting", "recipe", "holiday",
                                                 "report",  "budget",  "garden", "kernel",
                                                 "travel",  "music",   "photo",  "letter"};
inline constexpr int kFavoriteWordCount = 12;

// Favorite `n`: a folder, or a text favorite with a body; created (and updated) at second n.
inline FavorRecord bench_favor_record(std::string id, std::optional<std::string> parent,
                                      bool folder, int n) {
    FavorRecord record;
    record.id = std::move(id);
    record.parent_id = std::move(parent);
    record.is_folder = folder;
    record.kind = folder ? ClipKind::FavoriteClipItem : ClipKind::TextClipItem;
    record.name = std::string(kFavoriteWords[n % kFavoriteWordCount]) + " " + std::to_string(n);
    if (!folder)
        record.body_text = "Notes about the " +
                           std::string(kFavoriteWords[(n * 7) % kFavoriteWordCount]) + " of week " +
                           std::to_string(n % 52) + ", kept for later use.";
    record.create_time = Instant{1'700'000'000 + n, 0};
    record.update_time = record.create_time;
    return record;
}

// Stores the folders, then their favorites, and writes the settings (the top-level order); the
// first failure's text, none on success.
inline std::optional<std::string> store_bench_favorites(const HostCore& host,
                                                        const std::vector<FavorRecord>& folders,
                                                        const std::vector<FavorRecord>& items,
                                                        const FavorSettings& settings) {
    for (const std::vector<FavorRecord>* batch : {&folders, &items}) {
        if (auto inserted = insert_favor_items(*host.store->lock(), *batch, -1); !inserted)
            return display_core_error(inserted.error());
    }
    if (auto saved = save_favor_config(favor_config_file(*host.layout), settings); !saved)
        return saved.error();
    return std::nullopt;
}

}  // namespace qm::bench
