/*
 * Loads downscaled copies of local pictures and keeps them in memory. The work is split by thread:
 * load_lan_image touches only the file and its arguments, while the LanImageCache methods touch
 * only the maps. A lookup records a generation number for the key and returns a request; the
 * caller runs the load and hands the outcome to apply, which stores it only if that number is
 * still the recorded one. Dropping a pending key is therefore enough to cancel a load, without
 * stopping the thread that runs it.
 */
#include "ui/management/lan_composer/lan_image_cache.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "core/shell/open_paths/local_paths.h"
#include "core/util/image/icon_decode.h"
#include "core/util/path.h"
#include "ui/content/content_image.h"
#include "ui/management/lan_composer/lan_composer.h"

namespace qm {

std::string_view lan_image_kind_name(LanImageKind kind) {
    switch (kind) {
        case LanImageKind::Chip:
            return "chip";
        case LanImageKind::Attachment:
            return "attachment";
        case LanImageKind::Preview:
            return "preview";
    }
    // Reached only by a value outside the enum; lan_image_kind_box falls back to the chip size in
    // the same way.
    return "chip";
}

LanImageBox lan_image_kind_box(LanImageKind kind) {
    switch (kind) {
        case LanImageKind::Chip:
            return {64, 64};
        case LanImageKind::Attachment:
            return {400, 300};
        case LanImageKind::Preview:
            return {1600, 1200};
    }
    return {64, 64};
}

// The kind is part of the key, so one path can have three entries, each with its own size, age and
// pending load.
std::string lan_image_key(LanImageKind kind, std::string_view path) {
    std::string key(lan_image_kind_name(kind));
    key += ':';
    key += path;
    return key;
}

std::optional<FileStamp> read_file_stamp(std::string_view path) {
    const std::optional<std::filesystem::path> file = file_system_path(path);
    if (!file || path.empty()) {
        return std::nullopt;
    }
    // With an error code the file system calls report a failure here instead of throwing, so a
    // file that vanishes between two calls simply gives no stamp.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(*file, error);
    if (error || !std::filesystem::is_regular_file(status)) {
        return std::nullopt;
    }
    const std::uintmax_t size = std::filesystem::file_size(*file, error);
    if (error) {
        return std::nullopt;
    }
    FileStamp stamp{.size = static_cast<std::uint64_t>(size)};
    // A missing time does not fail the stamp. Two stamps without a time are equal when their sizes
    // are, so a rewrite to the same size then goes unnoticed.
    const std::filesystem::file_time_type modified = std::filesystem::last_write_time(*file, error);
    if (!error) {
        stamp.modified = modified;
    }
    return stamp;
}

LanImageOutcome load_lan_image(std::string_view requested, LanImageKind kind,
                               const std::optional<FileStamp>& previous) {
    // Only an absolute local path (or a local "file:" link) is read: a relative one would name
    // whatever file the current folder holds.
    const Expected<std::string, std::string> checked = validate_local_path(requested);
    if (!checked) {
        return LanImageFailed{};
    }
    const std::string_view path = *checked;
    const std::optional<FileStamp> stamp = read_file_stamp(path);
    if (!stamp || !lan_page::is_local_image_path(requested) ||
        stamp->size > kLanImageMaxFileBytes) {
        return LanImageFailed{};
    }
    // Placed before the read, so re-checking an unchanged file costs only a query of its stamp.
    if (previous && *previous == *stamp) {
        return LanImageUnchanged{};
    }
    const std::optional<LoadedBytes> loaded = load_local_image_bytes(path);
    // Checked again on the bytes really read, as the file may have grown since the stamp was
    // taken.
    if (!loaded || loaded->bytes.size() > kLanImageMaxFileBytes) {
        return LanImageFailed{};
    }
    // The box never enlarges: a picture smaller than the kind's box keeps its own size.
    const LanImageBox box = lan_image_kind_box(kind);
    const RasterDecodeRequest request{.allocation_limit_bytes = kLanImageDecodeMaxBytes,
                                      .max_side = kLanImageDecodeMaxSide,
                                      .box_width = box.width,
                                      .box_height = box.height,
                                      .fit = RasterFit::ShrinkOnly,
                                      .encode_png = true};
    auto decoded = decode_raster_fitted(loaded->bytes, request);
    if (!decoded || decoded->png.empty() || decoded->png_width == 0 || decoded->png_height == 0) {
        return LanImageFailed{};
    }
    // Moves only the PNG bytes out of `decoded`; its width and height are still read further down.
    auto rendered =
        uikit::decode_image(uikit::Image(std::move(decoded->png), uikit::ImageFormat::Png));
    if (!rendered) {
        return LanImageFailed{};
    }
    // A file replaced or rewritten while it was read gives no picture; the next look retries.
    const std::optional<FileStamp> after = read_file_stamp(path);
    if (!after || *after != *stamp) {
        return LanImageFailed{};
    }
    const std::uint32_t width = decoded->png_width;
    const std::uint32_t height = decoded->png_height;
    // The byte count is widened to 64 bits before multiplying. A full preview of 1600 x 1200
    // counts 7,680,000 bytes, so four of them fit into the cache's limit and a fifth does not.
    return LanImageLoaded{
        .image = LanImage{.image = std::move(*rendered), .width = width, .height = height},
        .bytes = std::uint64_t{width} * height * 4,
        .stamp = *stamp};
}

LanImageLookup LanImageCache::lookup(LanImageKind kind, std::string_view path,
                                     std::string_view signature, std::uint64_t epoch,
                                     Clock::time_point now) {
    // A counter rather than a clock orders the entries by use; apply stamps new entries with its
    // current value.
    ++use_counter_;
    std::string key = lan_image_key(kind, path);
    if (auto found = entries_.find(key);
        found != entries_.end() && found->second.signature != signature) {
        entries_.erase(found);
        // The pending load goes with the entry, so that one for the new signature can start in
        // this same call and the old outcome is refused.
        if (auto pending = pending_.find(key); pending != pending_.end()) {
            pending_.erase(pending);
        }
    }
    LanImageLookup answer;
    std::optional<FileStamp> previous;
    if (auto found = entries_.find(key); found != entries_.end()) {
        LanImageEntry& entry = found->second;
        entry.last_use = use_counter_;
        // Set before the age check, so the old picture stays on screen while its file is looked at
        // again.
        answer.image = entry.image;
        // Failed entries wait here too, which keeps an unreadable file from being loaded again at
        // every redraw.
        if (now - entry.checked_at < kLanImageRecheckAfter) {
            return answer;
        }
        // Without a picture there is no previous stamp, so the load cannot answer "unchanged" and
        // leave the key empty.
        if (entry.image) {
            previous = entry.stamp;
        }
    }
    // Nothing is recorded when the load is held back, so a later lookup asks for it again.
    if (pending_.size() >= kLanImageMaxPending || pending_.contains(key)) {
        return answer;
    }
    // Numbers are not reused: if load 7 is forgotten and the key is armed again as 8, the outcome
    // of 7 no longer matches.
    ++load_generation_;
    pending_.insert_or_assign(key, load_generation_);
    answer.load = LanImageLoadRequest{.key = std::move(key),
                                      .path = std::string(path),
                                      .kind = kind,
                                      .signature = std::string(signature),
                                      .generation = load_generation_,
                                      .epoch = epoch,
                                      .previous = previous};
    return answer;
}

bool LanImageCache::apply(const LanImageLoadRequest& load, LanImageOutcome outcome,
                          std::uint64_t current_epoch, bool active, Clock::time_point now) {
    const auto pending = pending_.find(load.key);
    // A refusal for the epoch or an inactive page leaves the key pending and counted towards the
    // limit of four, until clear_pending, forget_path or a signature change in lookup removes it.
    if (current_epoch != load.epoch || !active || pending == pending_.end() ||
        pending->second != load.generation) {
        return false;
    }
    pending_.erase(pending);
    if (std::holds_alternative<LanImageUnchanged>(outcome)) {
        // The entry may have been evicted while the load ran; then nothing is stored, and the next
        // lookup asks for a full load.
        if (auto found = entries_.find(load.key); found != entries_.end()) {
            found->second.checked_at = now;
        }
    } else if (auto* loaded = std::get_if<LanImageLoaded>(&outcome)) {
        entries_.insert_or_assign(load.key, LanImageEntry{.signature = load.signature,
                                                          .stamp = loaded->stamp,
                                                          .checked_at = now,
                                                          .image = std::move(loaded->image),
                                                          .bytes = loaded->bytes,
                                                          .last_use = use_counter_});
    } else {
        // A failure replaces an earlier picture as well, so a deleted or damaged file stops being
        // shown after its next check.
        entries_.insert_or_assign(load.key, LanImageEntry{.signature = load.signature,
                                                          .checked_at = now,
                                                          .last_use = use_counter_});
    }
    evict();
    return true;
}

void LanImageCache::forget_path(std::string_view path) {
    // A kind added to the enum must be added to this list too, or its pictures would outlive the
    // call.
    for (const LanImageKind kind :
         {LanImageKind::Chip, LanImageKind::Attachment, LanImageKind::Preview}) {
        const std::string key = lan_image_key(kind, path);
        if (auto found = entries_.find(key); found != entries_.end()) {
            entries_.erase(found);
        }
        if (auto found = pending_.find(key); found != pending_.end()) {
            pending_.erase(found);
        }
    }
}

bool LanImageCache::contains(std::string_view key) const {
    return entries_.find(key) != entries_.end();
}

bool LanImageCache::has_image(std::string_view key) const {
    const auto found = entries_.find(key);
    return found != entries_.end() && found->second.image.has_value();
}

std::uint64_t LanImageCache::cached_bytes() const {
    std::uint64_t total = 0;
    for (const auto& [key, entry] : entries_) {
        if (entry.image) {
            total += entry.bytes;
        }
    }
    return total;
}

// Called at the end of apply, the only place that adds entries. Failed entries hold no bytes but
// count towards the entry limit.
void LanImageCache::evict() {
    std::uint64_t total = cached_bytes();
    while (!entries_.empty() &&
           (entries_.size() > kLanImageMaxEntries || total > kLanImageMaxCachedBytes)) {
        // The least recently used; among equals the first in key order (min_element keeps the
        // first of equal elements).
        const auto oldest = std::ranges::min_element(
            entries_, {}, [](const auto& item) { return item.second.last_use; });
        // Subtracts only what cached_bytes added, so the running total stays exact without a new
        // sum on each pass.
        if (oldest->second.image) {
            total -= oldest->second.bytes;
        }
        entries_.erase(oldest);
    }
}

}  // namespace qm
