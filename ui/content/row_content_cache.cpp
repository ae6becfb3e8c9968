/*
 * Keeps built picture resources for list rows and hands out the builds that produce them, all
 * within fixed limits. A caller looks a row up, asks for a job on a miss, and hands the finished
 * result back, which is then trimmed, leased and appended. A dropped entry goes through
 * evict_row_content, which lowers the byte total and parks its image holders. Parked holders count
 * against new builds until sync_row_image_holders empties them and defers the release of images
 * nothing keeps.
 */
#include "ui/content/row_content_cache.h"

#include <limits>
#include <unordered_set>
#include <utility>
#include <variant>

#include "core/util/numeric.h"
#include "ui/content/content_budget.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {

namespace {

// A request is refused once the last job id reaches this value, so the increment never wraps round
// to an id already given out.
constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();

// Stops at 0 instead of wrapping: 5 - 8 gives 0, where plain unsigned subtraction would give a
// huge number and make a budget or total meaningless.
std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) {
    return a > b ? a - b : 0;
}

// Reserved bytes of a list of T.
template <class T>
std::uint64_t list_bytes(const std::vector<T>& list) {
    // Capacity, not size, because reserved room is held even while unused: 3 elements in a list
    // with room for 4 count as 4.
    return saturating_mul(list.capacity(), sizeof(T));
}

// Counts only what lies behind the LinkedText record; the record itself is inside the sizeof of
// whatever holds it. Link targets own strings and are added one by one, while highlights add just
// their list storage.
std::uint64_t linked_text_heap_bytes(const LinkedText& text) {
    std::uint64_t total = text.text.capacity();
    total = saturating_add(total, list_bytes(text.links));
    for (const ContentLink& link : text.links)
        total = saturating_add(total, link.target.capacity());
    return saturating_add(total, list_bytes(text.highlights));
}

// Each kind of content has its own overload and there is no catch-all, so a new kind added to the
// model has to be given its count here before this compiles.
std::uint64_t content_heap_bytes(const ItemContentModel& content) {
    struct Visitor {
        std::uint64_t operator()(const EmptyContent&) const { return 0; }
        std::uint64_t operator()(const LinkedText& text) const {
            return linked_text_heap_bytes(text);
        }
        std::uint64_t operator()(const RichSegmentsModel& rich) const {
            std::uint64_t total = list_bytes(rich.segments);
            for (const ImRichDisplaySegment& segment : rich.segments) {
                total = saturating_add(total, segment.text.capacity());
                if (segment.path)
                    total = saturating_add(total, segment.path->capacity());
            }
            return total;
        }
        std::uint64_t operator()(const StepPresentation& steps) const {
            std::uint64_t total = list_bytes(steps.preview_lines);
            for (const PreviewLine& line : steps.preview_lines) {
                total = saturating_add(total, line.title.capacity());
                total = saturating_add(total, line.detail.capacity());
                total = saturating_add(total, line.display_text.capacity());
                total = saturating_add(total, line.icon.capacity());
            }
            total = saturating_add(total, steps.preview_text.capacity());
            return saturating_add(total, steps.stats_label.capacity());
        }
        std::uint64_t operator()(const FileListModel& files) const {
            std::uint64_t total = list_bytes(files.entries);
            for (const FileEntry& entry : files.entries) {
                total = saturating_add(total, entry.path.capacity());
                total = saturating_add(total, entry.name.capacity());
            }
            return saturating_add(total, linked_text_heap_bytes(files.text));
        }
        std::uint64_t operator()(const SinglePathModel& path) const {
            return saturating_add(path.path.capacity(), linked_text_heap_bytes(path.text));
        }
    };
    return std::visit(Visitor{}, content);
}

// Used both when an entry is stored and when it is evicted: eviction subtracts this from the
// entry's bytes to find the share of its pictures, so the two uses must keep the same formula.
std::uint64_t entry_base_bytes(const RowContentEntry& entry) {
    return row_entry_base_bytes(entry.key.size(), entry.content, entry.appearance_key.size());
}

// Whether an entry or build is for the same row content.
bool same_row_content(std::string_view key, const ItemContentModel& content,
                      std::uint8_t layout_flag, std::string_view appearance_key,
                      std::string_view other_key, const ItemContentModel& other_content,
                      std::uint8_t other_layout_flag, std::string_view other_appearance_key) {
    // The short comparisons come first, so the deep comparison of the content runs only when key,
    // flag and appearance already agree.
    return key == other_key && layout_flag == other_layout_flag &&
           appearance_key == other_appearance_key && row_content_equals(content, other_content);
}

// The pictures of `resources` and the registration leasing them, fitted to `budget` bytes for
// both together (step by step: trim the pictures, lease what is left, trim again to what the
// lease leaves, and at worst keep no resources at all). Returns the estimate of the resources.
std::uint64_t fit_resources(RowContentResources& resources, ImageLeaseHandle& registration,
                            const std::shared_ptr<HolderRegistry>& registry, std::uint64_t budget) {
    std::uint64_t estimate = estimate_content_bytes(resources);
    if (estimate > budget) {
        trim_content_to_budget(resources, budget);
        estimate = estimate_content_bytes(resources);
        if (estimate > budget) {
            resources = RowContentResources{};
            estimate = estimate_content_bytes(resources);
        }
    }
    // The size of the lease is known only once it is taken, so the sum is checked afterwards. With
    // a budget of 1000, an estimate of 900 and a lease of 200, the sum 1100 is too much and the
    // pictures are trimmed again, now to 800.
    registration = retain_image_holders(registry, content_image_holders(resources));
    std::uint64_t lease = image_lease_bytes(registration);
    if (saturating_add(estimate, lease) <= budget)
        return estimate;

    // The new registration is taken before the earlier one goes, so that the pictures both
    // name never look unused to the loader.
    trim_content_to_budget(resources, saturating_sub(budget, lease));
    ImageLeaseHandle trimmed = retain_image_holders(registry, content_image_holders(resources));
    registration = std::move(trimmed);
    // Trimming can change the lease as well as the estimate, so both are measured again before the
    // last check. If they still do not fit together, the pictures and their registration are
    // dropped together.
    estimate = estimate_content_bytes(resources);
    lease = image_lease_bytes(registration);
    if (saturating_add(estimate, lease) > budget) {
        resources = RowContentResources{};
        registration.reset();
        estimate = estimate_content_bytes(resources);
    }
    // The lease is not part of this number; the caller adds it from the registration.
    return estimate;
}

}  // namespace

// The registry must not be null: sync_row_image_holders dereferences it without a test.
RowContentCache::RowContentCache(std::shared_ptr<HolderRegistry> registry)
    : registry_(std::move(registry)) {}

// ----- Estimates and equality

std::vector<ImageHolder> content_image_holders(const RowContentResources& resources) {
    std::vector<ImageHolder> holders;
    std::unordered_set<std::uint64_t> seen;
    const auto collect = [&](const auto& pictures) {
        for (const auto& [key, picture] : pictures) {
            if (picture.image && seen.insert(image_key(picture.image)).second)
                holders.push_back(picture.image);
        }
    };
    collect(resources.images);
    collect(resources.icons);
    return holders;
}

std::uint64_t row_entry_base_bytes(std::size_t key_length, const ItemContentModel& content,
                                   std::size_t appearance_key_length) {
    // The record's size already covers the inline parts of the content and the resources, so only
    // the content's heap bytes are added below.
    std::uint64_t total = sizeof(RowContentEntry);
    total = saturating_add(total, key_length);
    total = saturating_add(total, appearance_key_length);
    return saturating_add(total, content_heap_bytes(content));
}

bool linked_text_equals(const LinkedText& a, const LinkedText& b) {
    // Texts byte for byte; links by kind, target and range; highlights by range.
    return a == b;
}

bool row_content_equals(const ItemContentModel& a, const ItemContentModel& b) {
    // The models compare field by field, every text byte for byte and every list in order,
    // which is exactly when a stored row may stand for another.
    return a == b;
}

// ----- The cache

const RowContentResources* lookup_row_content(const RowContentCache& cache, std::uint64_t owner,
                                              std::string_view key, const ItemContentModel& content,
                                              std::uint8_t layout_flag,
                                              std::string_view appearance_key) {
    if (owner != cache.owner())
        return nullptr;
    // A plain scan, bounded by the 128 entries a cache may hold. The returned pointer refers into
    // the ring, so use it before any call that can evict or move entries.
    for (const RowContentEntry& entry : cache.entries()) {
        if (same_row_content(key, content, layout_flag, appearance_key, entry.key, entry.content,
                             entry.layout_flag, entry.appearance_key))
            return &entry.resources;
    }
    return nullptr;
}

std::optional<RowContentBuildJob> request_row_content_build(
    RowContentCache& cache, std::uint64_t owner, std::string_view key,
    const ItemContentModel& content, std::uint8_t layout_flag, std::string_view appearance_key) {
    if (owner != cache.owner_)
        return std::nullopt;

    // Entries of this row for other content are stale whatever happens next.
    for (auto it = cache.entries_.begin(); it != cache.entries_.end();) {
        if (it->key == key && !same_row_content(key, content, layout_flag, appearance_key, it->key,
                                                it->content, it->layout_flag, it->appearance_key)) {
            // Moved out before the erase, which would otherwise destroy the pictures that eviction
            // still has to park.
            RowContentEntry stale = std::move(*it);
            it = cache.entries_.erase(it);
            evict_row_content(cache, std::move(stale));
        } else {
            ++it;
        }
    }
    // A stale build is only marked. Its record stays, and keeps its slot, until the builder hands
    // the result to store_built_row_content.
    for (auto& [id, build] : cache.in_flight_) {
        if (build.key == key &&
            (build.owner != owner ||
             !same_row_content(key, content, layout_flag, appearance_key, build.key, build.content,
                               build.layout_flag, build.appearance_key)))
            build.cancelled = true;
    }

    if (lookup_row_content(cache, owner, key, content, layout_flag, appearance_key) != nullptr)
        return std::nullopt;
    for (const auto& [id, build] : cache.in_flight_) {
        if (!build.cancelled && build.owner == owner &&
            same_row_content(key, content, layout_flag, appearance_key, build.key, build.content,
                             build.layout_flag, build.appearance_key))
            return std::nullopt;
    }
    // The table's size includes cancelled builds, so three live builds and one cancelled one
    // refuse a fifth. Retained holders also block new builds, which makes a regular sync necessary
    // for the cache to keep filling.
    if (cache.in_flight_.size() >= kMaxRowContentBuildsInFlight ||
        cache.retained_.size() >= kMaxRetainedRowHolders ||
        cache.retained_bytes_ >= kMaxRetainedRowBytes)
        return std::nullopt;
    // The least the entry could cost, with no pictures at all. If even that exceeds the budget, a
    // build would be wasted, since its result could not be stored. A base equal to the budget
    // passes.
    const std::uint64_t base =
        saturating_add(estimate_content_bytes(RowContentResources{}),
                       row_entry_base_bytes(key.size(), content, appearance_key.size()));
    if (base > kRowContentByteBudget || cache.last_job_id_ == kMaxU64)
        return std::nullopt;

    // Incremented before use, so the first job of a cache has id 1.
    const std::uint64_t job_id = ++cache.last_job_id_;
    // The table and the job each get their own copy of the content, which lets
    // store_built_row_content compare a returned job with what was asked for.
    cache.in_flight_.emplace(
        job_id, InFlightRowBuild{job_id, std::string(key), std::string(appearance_key), content,
                                 layout_flag, owner, false});
    return RowContentBuildJob{
        std::string(key), std::string(appearance_key), content, layout_flag, owner, job_id};
}

void evict_row_content(RowContentCache& cache, RowContentEntry entry) {
    cache.entry_bytes_ = saturating_sub(cache.entry_bytes_, entry.bytes);
    // What remains after the base is the estimate of the resources plus their lease, as added up
    // when the entry was stored.
    const std::uint64_t resource_bytes = saturating_sub(entry.bytes, entry_base_bytes(entry));
    bool inserted = false;
    for (ImageHolder& holder : content_image_holders(entry.resources)) {
        const std::uint64_t id = image_key(holder);
        // An image that is already parked keeps its present holder and is not charged a second
        // time.
        if (cache.retained_.try_emplace(id, std::move(holder)).second) {
            cache.retained_bytes_ = saturating_add(cache.retained_bytes_, kRetainedHolderBytes);
            inserted = true;
        }
    }
    // The image bytes are charged once per entry, and only if it parked something new. With 5000
    // image bytes and two new holders the charge is 5000 plus twice kRetainedHolderBytes; with no
    // new holder it is 0.
    if (inserted)
        cache.retained_bytes_ = saturating_add(cache.retained_bytes_, resource_bytes);
    // The entry, with its registration, goes here.
}

void reset_content_cache_owner(RowContentCache& cache, std::uint64_t owner) {
    if (owner == cache.owner_)
        return;
    cache.owner_ = owner;
    // Each entry leaves the ring before it is evicted, so no entry is counted or evicted twice.
    while (!cache.entries_.empty()) {
        RowContentEntry entry = std::move(cache.entries_.front());
        cache.entries_.pop_front();
        evict_row_content(cache, std::move(entry));
    }
    for (auto& [id, build] : cache.in_flight_)
        build.cancelled = true;
}

std::size_t retain_row_content_if(RowContentCache& cache, std::uint64_t owner,
                                  const std::function<bool(const RowContentEntry&)>& keep) {
    // The ring is taken out whole so that `keep` sees every entry once and the survivors are put
    // back in their old order; evictions subtract their own bytes, so the total stays right.
    std::deque<RowContentEntry> taken = std::exchange(cache.entries_, {});
    cache.owner_ = owner;
    for (RowContentEntry& entry : taken) {
        if (keep(entry))
            cache.entries_.push_back(std::move(entry));
        else
            evict_row_content(cache, std::move(entry));
    }
    // Unlike reset_content_cache_owner, this also happens when the owner is unchanged, so a result
    // built before the reload is never stored.
    for (auto& [id, build] : cache.in_flight_)
        build.cancelled = true;
    return cache.entries_.size();
}

bool store_built_row_content(RowContentCache& cache, const RowContentBuildJob& job,
                             RowContentResources resources, bool content_matches) {
    auto found = cache.in_flight_.find(job.job_id);
    if (found == cache.in_flight_.end())
        return false;
    // Taken out of the table before any check, so a refused result frees its slot too, and handing
    // in the same job twice fails the second time.
    InFlightRowBuild build = std::move(found->second);
    cache.in_flight_.erase(found);

    if (!content_matches || build.cancelled || build.owner != cache.owner_ ||
        build.owner != job.owner || build.key != job.key || build.layout_flag != job.layout_flag ||
        build.appearance_key != job.appearance_key ||
        !row_content_equals(build.content, job.content))
        return false;

    // The bytes and the registration start empty because both depend on how the pictures are
    // fitted below.
    RowContentEntry entry{std::move(build.key),
                          std::move(build.appearance_key),
                          std::move(build.content),
                          build.layout_flag,
                          std::move(resources),
                          0,
                          nullptr};
    const std::uint64_t base = entry_base_bytes(entry);
    // The pictures get what the base leaves: a base of 1000 leaves 33,553,432 bytes for the
    // resources and their lease together.
    const std::uint64_t image_budget = saturating_sub(kRowContentByteBudget, base);
    const std::uint64_t estimate =
        fit_resources(entry.resources, entry.registration, cache.registry_, image_budget);
    const std::uint64_t bytes =
        saturating_add(saturating_add(base, estimate), image_lease_bytes(entry.registration));
    if (bytes > kRowContentByteBudget)
        return false;
    entry.bytes = bytes;

    // Room, oldest first: within the count and then within the byte budget.
    while (cache.entries_.size() >= kMaxRowContentEntries ||
           (!cache.entries_.empty() &&
            saturating_add(cache.entry_bytes_, bytes) > kRowContentByteBudget)) {
        RowContentEntry oldest = std::move(cache.entries_.front());
        cache.entries_.pop_front();
        evict_row_content(cache, std::move(oldest));
    }
    cache.entry_bytes_ = saturating_add(cache.entry_bytes_, bytes);
    cache.entries_.push_back(std::move(entry));
    return true;
}

void sync_row_image_holders(RowContentCache& cache, uikit::Window& window) {
    uikit::App& app = window.app();
    ensure_image_loader(app);
    HolderRegistry& registry = *cache.registry_;

    // Images shown by stored entries, collected first so that a holder parked by an evicted entry
    // is not released while another row uses the same image.
    std::unordered_set<std::uint64_t> live;
    for (const RowContentEntry& entry : cache.entries_) {
        for (const ImageHolder& holder : content_image_holders(entry.resources))
            live.insert(image_key(holder));
    }
    // Emptied whether or not the images turn out to be released, which lifts the retained limits
    // on new builds.
    std::unordered_map<std::uint64_t, ImageHolder> evicted = std::exchange(cache.retained_, {});
    cache.retained_bytes_ = 0;

    std::vector<ImageHolder> candidates;
    for (auto& [id, holder] : evicted) {
        if (!live.contains(id) && !is_image_retained(registry, id))
            candidates.push_back(std::move(holder));
    }
    HolderRegistry::Unretained released = registry.take_unretained_released();
    for (ImageHolder& holder : released.holders)
        candidates.push_back(std::move(holder));

    // One set serves both loops. An id is marked even if it proves to be still retained, so the
    // later loop over ids skips it as well.
    std::unordered_set<std::uint64_t> handled;
    for (ImageHolder& holder : candidates) {
        const std::uint64_t id = image_key(holder);
        if (!handled.insert(id).second || is_image_retained(registry, id))
            continue;
        // The holder moves into the callback and so stays alive until the release runs; its id was
        // read beforehand.
        app.defer(
            [holder = std::move(holder)](uikit::App& ui) { release_image_holder(holder, ui); });
    }
    // A released image whose holders are all gone may still be decoded: nothing else would
    // ever drop it.
    for (std::uint64_t id : released.gone) {
        if (!handled.insert(id).second)
            continue;
        app.defer([id](uikit::App& ui) { release_image_key(id, ui); });
    }
}

}  // namespace qm
