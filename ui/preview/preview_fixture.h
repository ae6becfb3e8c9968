#pragma once
// The preview fixture: fixed sample clips that the history window shows in design-preview mode
// instead of the store, and the rows made from them (one per item, or a stress set).

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/clip_kind.h"
#include "core/model/clip_record.h"
#include "core/util/expected.h"
#include "core/util/time.h"

namespace qm {

// Most items a fixture holds and most rows a rebuild makes.
inline constexpr std::uint64_t kPreviewFixtureRowLimit = 1000;

// The picture of an image sample: an image file under assets/ with its size and label.
struct PreviewThumbnail {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string label;
    std::string asset;

    bool operator==(const PreviewThumbnail&) const = default;
};

// One sample clip.
struct FixtureItem {
    std::string id;
    ClipKind kind = ClipKind::TextClipItem;
    std::optional<std::string> title;
    std::string text;
    std::vector<std::string> file_paths;
    bool is_top = false;
    Instant create_time;
    std::string source_process_name;
    std::string description;
    std::optional<PreviewThumbnail> thumbnail;

    bool operator==(const FixtureItem&) const = default;
};

// The stress test: how many rows, and the item the rows start from (a rotation, not a seed of
// randomness).
struct StressFixture {
    std::uint64_t count = 0;
    std::uint64_t seed = 0;

    bool operator==(const StressFixture&) const = default;
};

// The document's root record.
struct PreviewFixture {
    std::uint32_t schema_version = 0;
    std::string title;
    std::string selected_id;
    std::vector<FixtureItem> items;
    StressFixture stress;

    bool operator==(const PreviewFixture&) const = default;
};

// The fixture as read, the rows made from it in row order, and the thumbnails of those rows by
// row id (only rows whose item has one).
struct FixtureSource : PreviewFixture {
    std::vector<ClipRecord> rows;
    std::map<std::string, PreviewThumbnail> thumbnails;

    bool operator==(const FixtureSource&) const = default;
};

// Parses and validates a fixture document and makes one row per item; or one error text: a
// JSON fault behind "Invalid clipboard preview fixture: ", or the text of the first broken rule.
Expected<FixtureSource, std::string> load_preview_fixture(std::string_view text);

// Remakes the rows: one per item, or with `stress` `count` rows cycling through the items from
// the seed's item. Above 1000 rows it fails and leaves rows and thumbnails as they were.
Expected<void, std::string> rebuild_fixture_rows(FixtureSource& source, bool stress,
                                                 std::uint64_t count);

}  // namespace qm
