#pragma once
// The LAN page's cache of decoded local pictures: composer chips, attachment previews in the
// message list and the full-size preview overlay all ask it for a downscaled copy of a file.
// Lookups answer from memory on the UI thread and hand back, at most once per key in flight, a
// load for the caller to run on a background thread; the load's outcome is applied on the UI
// thread again, where a stale one (another page epoch, a key dropped or re-armed meanwhile) is
// ignored. Entries are re-checked by size and last-write time at most every 5 seconds while
// they are drawn, and the cache keeps at most 256 entries and 32 MiB of decoded pixels.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "uikit/image.h"

namespace qm {

// Which use a picture is decoded for; it bounds the decoded copy's size.
enum class LanImageKind : std::uint8_t { Chip, Attachment, Preview };

// "chip", "attachment" or "preview".
std::string_view lan_image_kind_name(LanImageKind kind);

// The largest decoded size of a kind, in pixels.
struct LanImageBox {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
LanImageBox lan_image_kind_box(LanImageKind kind);

// The cache key: the kind's name, a colon and the path text.
std::string lan_image_key(LanImageKind kind, std::string_view path);

// The largest file read and the most decoded pixel bytes the cache keeps (32 MiB each).
inline constexpr std::uint64_t kLanImageMaxFileBytes = 33'554'432;
inline constexpr std::uint64_t kLanImageMaxCachedBytes = 33'554'432;
// The most the decoder may allocate for one picture, and its largest side.
inline constexpr std::uint64_t kLanImageDecodeMaxBytes = 67'108'864;
inline constexpr std::uint32_t kLanImageDecodeMaxSide = 16384;
inline constexpr std::size_t kLanImageMaxEntries = 256;
inline constexpr std::size_t kLanImageMaxPending = 4;
// How long an entry is answered from memory before the file is looked at again.
inline constexpr std::chrono::seconds kLanImageRecheckAfter{5};

// One version of a file: its size and last-write time (absent when the system gives none).
struct FileStamp {
    std::uint64_t size = 0;
    std::optional<std::filesystem::file_time_type> modified;

    bool operator==(const FileStamp&) const = default;
};

// The stamp of the regular file at the path (links followed); none when it cannot be queried
// or is not a regular file.
std::optional<FileStamp> read_file_stamp(std::string_view path);

// A decoded picture as the cache hands it out.
struct LanImage {
    std::shared_ptr<const uikit::RenderImage> image;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// What a background load found.
struct LanImageLoaded {
    LanImage image;
    std::uint64_t bytes = 0;  // width x height x 4
    FileStamp stamp;
};
struct LanImageUnchanged {};
struct LanImageFailed {};
using LanImageOutcome = std::variant<LanImageLoaded, LanImageUnchanged, LanImageFailed>;

// Reads and decodes the picture for a kind: unchanged when the file still has `previous`;
// failed for a path that is not absolute, a file that is missing, not a local picture path
// (a link such as "file://..." is not one), over 32 MiB, unreadable,
// undecodable within the decoder's limits, or that changed while it was read. An animated
// picture gives its first frame. Blocks on the file: background threads only.
LanImageOutcome load_lan_image(std::string_view path, LanImageKind kind,
                               const std::optional<FileStamp>& previous);

// One load that a lookup asks the caller to run (load_lan_image with path, kind and previous)
// and whose outcome goes back to LanImageCache::apply.
struct LanImageLoadRequest {
    std::string key;
    std::string path;
    LanImageKind kind = LanImageKind::Chip;
    std::string signature;
    std::uint64_t generation = 0;
    std::uint64_t epoch = 0;
    std::optional<FileStamp> previous;
};

struct LanImageEntry {
    std::string signature;
    std::optional<FileStamp> stamp;  // absent after a failed load
    std::chrono::steady_clock::time_point checked_at;
    std::optional<LanImage> image;  // absent after a failed load
    std::uint64_t bytes = 0;
    std::uint64_t last_use = 0;
};

// The answer of a lookup, and the load to start when one is due.
struct LanImageLookup {
    std::optional<LanImage> image;
    std::optional<LanImageLoadRequest> load;
};

// UI thread only; no locks.
class LanImageCache {
public:
    using Clock = std::chrono::steady_clock;

    // The cached picture of the path for the kind, or none; when the key is missing or its
    // entry is due for a new look, and fewer than four loads are in flight, also the load to
    // start (the key is then pending). An entry made under another signature is dropped first.
    LanImageLookup lookup(LanImageKind kind, std::string_view path, std::string_view signature,
                          std::uint64_t epoch, Clock::time_point now);

    // Applies a finished load. Accepted (true) only while `current_epoch` equals the load's,
    // the page is active and the key is pending with exactly this load's generation; the caller
    // then remeasures the rows showing the path and redraws. A refused outcome changes nothing.
    bool apply(const LanImageLoadRequest& load, LanImageOutcome outcome,
               std::uint64_t current_epoch, bool active, Clock::time_point now);

    // Drops the entries and pending loads of all three kinds for the path.
    void forget_path(std::string_view path);
    // Forgets every load in flight (their outcomes will be refused); the entries stay.
    void clear_pending() { pending_.clear(); }

    bool contains(std::string_view key) const;
    bool has_image(std::string_view key) const;
    const std::map<std::string, LanImageEntry, std::less<>>& entries() const { return entries_; }
    std::size_t pending_count() const { return pending_.size(); }
    bool is_pending(std::string_view key) const { return pending_.contains(key); }
    // Decoded pixel bytes over the entries that hold a picture.
    std::uint64_t cached_bytes() const;

private:
    void evict();

    std::map<std::string, LanImageEntry, std::less<>> entries_;
    std::map<std::string, std::uint64_t, std::less<>> pending_;
    std::uint64_t load_generation_ = 0;
    std::uint64_t use_counter_ = 0;
};

}  // namespace qm
