#pragma once
// The row-content cache of a list (the history list, the quick-paste overlay and the favorites
// view each own one): the built resources of its rows, found again by row key, content,
// layout flag and appearance key. It bounds itself four ways: at most 4 builds in flight; at
// most 128 entries holding at most 32 MiB (entries are evicted oldest first, lookups never
// refresh them); and at most 2048 holders / 32 MiB of images that evicted entries leave behind
// until sync_row_image_holders releases them, beyond which no build is handed out. All
// operations run on the UI thread; builds run elsewhere on their own copy of the job.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/content/content_image.h"
#include "ui/content/content_model.h"
#include "ui/content/image_holders.h"

namespace qm::uikit {
class Window;
}

namespace qm {

// Most entries of one cache.
inline constexpr std::size_t kMaxRowContentEntries = 128;
// Most bytes of one entry (images included) and of all entries of one cache; the value itself
// is allowed.
inline constexpr std::uint64_t kRowContentByteBudget = 33'554'432;
// Builds in flight (cancelled ones included) at which no new build is handed out.
inline constexpr std::size_t kMaxRowContentBuildsInFlight = 4;
// Retained holders, and their bytes, at which no new build is handed out.
inline constexpr std::size_t kMaxRetainedRowHolders = 2048;
inline constexpr std::uint64_t kMaxRetainedRowBytes = 33'554'432;
// What the cache charges per holder it retains, beside the evicted entry's image bytes.
inline constexpr std::uint64_t kRetainedHolderBytes = sizeof(ImageHolder) + 64;

// What a build produces for one row: its pictures (images and icons) and path states.
using RowContentResources = ContentResources;

// One stored row.
struct RowContentEntry {
    std::string key;             // the row's item id
    std::string appearance_key;  // the theme's text colour: a theme switch invalidates entries
    ItemContentModel content;    // the content model the entry was built from
    std::uint8_t layout_flag = 0;
    RowContentResources resources;
    std::uint64_t bytes = 0;        // the whole entry's estimate, fixed when stored
    ImageLeaseHandle registration;  // keeps the entry's decoded pictures while it lives
};

// A build handed out and not yet completed.
struct InFlightRowBuild {
    std::uint64_t job_id = 0;
    std::string key;
    std::string appearance_key;
    ItemContentModel content;
    std::uint8_t layout_flag = 0;
    std::uint64_t owner = 0;
    bool cancelled = false;
};

// What a builder gets (and hands back with the built resources).
struct RowContentBuildJob {
    std::string key;
    std::string appearance_key;
    ItemContentModel content;
    std::uint8_t layout_flag = 0;
    std::uint64_t owner = 0;
    std::uint64_t job_id = 0;
};

// The cache. Its state changes only through the functions below; the readers serve the
// window's state report ("loaded", "pending", "retainedBytes") and tests.
class RowContentCache {
public:
    // Leases the entries' pictures in `registry` (the App's holder_registry).
    explicit RowContentCache(std::shared_ptr<HolderRegistry> registry);

    // Stored entries, oldest first.
    const std::deque<RowContentEntry>& entries() const { return entries_; }
    const std::unordered_map<std::uint64_t, InFlightRowBuild>& in_flight() const {
        return in_flight_;
    }
    // Holders of evicted entries kept until the next sync, by image id.
    const std::unordered_map<std::uint64_t, ImageHolder>& retained() const { return retained_; }
    std::uint64_t owner() const { return owner_; }
    std::uint64_t last_job_id() const { return last_job_id_; }
    // Sum of the stored entries' bytes (saturating).
    std::uint64_t entry_bytes() const { return entry_bytes_; }
    // Bytes of the retained holders (saturating); 0 after each sync.
    std::uint64_t retained_bytes() const { return retained_bytes_; }
    const std::shared_ptr<HolderRegistry>& registry() const { return registry_; }

private:
    friend std::optional<RowContentBuildJob> request_row_content_build(
        RowContentCache& cache, std::uint64_t owner, std::string_view key,
        const ItemContentModel& content, std::uint8_t layout_flag, std::string_view appearance_key);
    friend void evict_row_content(RowContentCache& cache, RowContentEntry entry);
    friend void reset_content_cache_owner(RowContentCache& cache, std::uint64_t owner);
    friend std::size_t retain_row_content_if(
        RowContentCache& cache, std::uint64_t owner,
        const std::function<bool(const RowContentEntry&)>& keep);
    friend bool store_built_row_content(RowContentCache& cache, const RowContentBuildJob& job,
                                        RowContentResources resources, bool content_matches);
    friend void sync_row_image_holders(RowContentCache& cache, uikit::Window& window);

    std::deque<RowContentEntry> entries_;
    std::unordered_map<std::uint64_t, InFlightRowBuild> in_flight_;
    std::unordered_map<std::uint64_t, ImageHolder> retained_;
    std::uint64_t owner_ = 0;
    std::uint64_t last_job_id_ = 0;
    std::uint64_t entry_bytes_ = 0;
    std::uint64_t retained_bytes_ = 0;
    std::shared_ptr<HolderRegistry> registry_;
};

// The resources of the first entry (oldest first) with this key, equal content, layout flag and
// appearance key; none for another owner. Never reorders or removes entries.
const RowContentResources* lookup_row_content(const RowContentCache& cache, std::uint64_t owner,
                                              std::string_view key, const ItemContentModel& content,
                                              std::uint8_t layout_flag,
                                              std::string_view appearance_key);
// A build job for the row, recorded as in flight; none when the owner is not the cache's, the
// row is cached or already being built, or a budget refuses it. Stale entries of the row are
// evicted and stale builds of it cancelled first, whatever the answer.
std::optional<RowContentBuildJob> request_row_content_build(
    RowContentCache& cache, std::uint64_t owner, std::string_view key,
    const ItemContentModel& content, std::uint8_t layout_flag, std::string_view appearance_key);
// Takes an entry already removed from the ring out of the byte total; its holders (those not
// retained yet) and image bytes move to the retained set until the next sync.
void evict_row_content(RowContentCache& cache, RowContentEntry entry);
// Binds the cache to another owner: every entry is evicted and every build in flight cancelled
// (its late result is dropped). Nothing happens for the current owner.
void reset_content_cache_owner(RowContentCache& cache, std::uint64_t owner);
// Binds the cache to `owner` after its list reloaded: the entries `keep` accepts stay, in their
// order and with their byte counts; the others are evicted; every build in flight is cancelled.
// Returns how many entries stayed.
std::size_t retain_row_content_if(RowContentCache& cache, std::uint64_t owner,
                                  const std::function<bool(const RowContentEntry&)>& keep);
// Stores a finished build as the newest entry, within the entry's and the cache's budgets
// (trimming pictures, at worst storing empty resources, evicting the oldest entries). False, and
// nothing stored, for a job not in flight, a cancelled or stale one, another owner, or
// `content_matches` false (the build failed or the row's content changed meanwhile). The job
// leaves the in-flight table in every case.
bool store_built_row_content(RowContentCache& cache, const RowContentBuildJob& job,
                             RowContentResources resources, bool content_matches);
// After the cached rows changed: installs the image loader, empties the retained set and
// schedules (after the current frame) the release of every image that no entry and no lease
// keeps any more, each image once.
void sync_row_image_holders(RowContentCache& cache, uikit::Window& window);

// The distinct holders of the resources (images, then icons; key order; each image id once).
std::vector<ImageHolder> content_image_holders(const RowContentResources& resources);
// The estimate of an entry without its pictures: the entry record, the two key lengths and the
// heap bytes (reserved capacities) of the content model, saturating.
std::uint64_t row_entry_base_bytes(std::size_t key_length, const ItemContentModel& content,
                                   std::size_t appearance_key_length);
// Whether two row content models are the same (same kind, every field byte-exact).
bool row_content_equals(const ItemContentModel& a, const ItemContentModel& b);
bool linked_text_equals(const LinkedText& a, const LinkedText& b);

}  // namespace qm
