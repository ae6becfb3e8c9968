#pragma once
// How long decoded pictures of item bodies stay: windows and caches take leases on the holders
// they still show; when the last lease naming an image goes, the image is handed to the image
// loader, a task on the UI thread that drops the decoded pixels from the app's image cache and
// from every window unless the image was leased again meanwhile. And the elements that draw a
// holder and report where it was drawn.
//
// The holder registry and the decoded-image map belong to the App (one of each per App, made on
// first use). Each has its own mutex and they are never locked together: a lease may be taken
// or dropped on any thread, while decoded images and windows are touched only on the UI thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/content/content_image.h"
#include "uikit/element.h"
#include "uikit/executor.h"
#include "uikit/geometry.h"
#include "uikit/image.h"
#include "uikit/img_element.h"
#include "uikit/task.h"

namespace qm::uikit {
class App;
class Window;
}  // namespace qm::uikit

namespace qm {

// Most decoded images the decoded-image map remembers.
inline constexpr std::size_t kMaxDecodedImages = 4096;

// Receives the holders whose last lease went (called outside the registry's lock).
using ImageReleaseCallback = std::function<void(std::vector<ImageHolder>)>;

// Which images are leased: a count of live leases per image id, the ids whose count fell to zero
// and that the image loader has not handled yet ("released", with a weak holder), and the
// callback that hands released holders to the loader. Thread-safe. A failure while its lock is
// held (say an allocation) ends the process: the counts would no longer be trusted.
class HolderRegistry {
public:
    HolderRegistry() = default;
    HolderRegistry(const HolderRegistry&) = delete;
    HolderRegistry& operator=(const HolderRegistry&) = delete;

    // Adds one lease to each holder's id; a released id is retained again.
    void retain(std::span<const ImageHolder> holders) noexcept;
    // Takes one lease from each id; ids that reach zero become released and their holders go to
    // the release callback, when one is installed. Unknown ids are skipped.
    void release(std::span<const ImageHolder> holders) noexcept;
    // True while some lease names the id.
    bool is_retained(std::uint64_t image_id) const noexcept;
    // The number of leases naming the id (0 for none).
    std::uint64_t retain_count(std::uint64_t image_id) const noexcept;
    // True when the id waits in the released table.
    bool is_released(std::uint64_t image_id) const noexcept;
    // Ids with a lease, and ids in the released table.
    std::size_t retained_size() const noexcept;
    std::size_t released_size() const noexcept;
    // Installs (or replaces) the release callback; the earlier one is dropped outside the lock.
    void set_release_callback(std::shared_ptr<const ImageReleaseCallback> callback) noexcept;
    bool has_release_callback() const noexcept;

    // The released ids that are not retained, taken out of the released table: the holders
    // still alive, and the ids whose holders are gone. Frees the tables once both are empty.
    struct Unretained {
        std::vector<ImageHolder> holders;
        std::vector<std::uint64_t> gone;
    };
    Unretained take_unretained_released() noexcept;
    // Unless the id is retained again, forgets its released entry.
    void forget_released(std::uint64_t image_id) noexcept;

private:
    void free_empty_tables() noexcept;

    mutable std::mutex mutex_;
    std::unordered_map<std::uint64_t, std::uint64_t> retain_counts_;
    std::unordered_map<std::uint64_t, WeakImageHolder> released_;
    std::shared_ptr<const ImageReleaseCallback> release_callback_;
};

// A lease on some holders: while it lives their decoded images stay. Made only by
// retain_image_holders; the drop of its last reference returns its leases to the registry (on
// whichever thread that happens).
class ImageLease {
    struct Key {
        explicit Key() = default;
    };

public:
    ImageLease(Key, std::vector<ImageHolder> holders, std::shared_ptr<HolderRegistry> registry);
    ~ImageLease();
    ImageLease(const ImageLease&) = delete;
    ImageLease& operator=(const ImageLease&) = delete;

    // The leased holders, each image id once, in first-seen order.
    std::span<const ImageHolder> holders() const { return holders_; }
    // The capacity of the holder list (its storage is shrunk to its length).
    std::size_t capacity() const { return holders_.capacity(); }

private:
    friend std::shared_ptr<const ImageLease> retain_image_holders(
        std::shared_ptr<HolderRegistry> registry, std::span<const ImageHolder> holders);

    std::vector<ImageHolder> holders_;
    std::shared_ptr<HolderRegistry> registry_;
};

using ImageLeaseHandle = std::shared_ptr<const ImageLease>;

// Weak references to the decoded images that image elements drew, by image id, so that the
// loader can find what to drop. Thread-safe; at most kMaxDecodedImages entries (gone images go
// first, then the smallest ids).
class DecodedImageMap {
public:
    DecodedImageMap() = default;
    DecodedImageMap(const DecodedImageMap&) = delete;
    DecodedImageMap& operator=(const DecodedImageMap&) = delete;

    // Remembers the decoded image of an id (replacing an earlier one), then keeps the bound.
    void track(std::uint64_t image_id, const std::shared_ptr<const uikit::RenderImage>& decoded);
    // Takes the id's entry out; the decoded image when it still lives.
    std::shared_ptr<const uikit::RenderImage> take(std::uint64_t image_id);
    bool contains(std::uint64_t image_id) const;
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::map<std::uint64_t, std::weak_ptr<const uikit::RenderImage>> decoded_;
};

// The App's holder registry and decoded-image map (made on first use). UI thread; the handles
// may then be used anywhere.
std::shared_ptr<HolderRegistry> holder_registry(uikit::App& app);
std::shared_ptr<DecodedImageMap> decoded_image_map(uikit::App& app);

// A lease on the holders (null ones skipped, each image id once, first holder of an id kept);
// none for an empty list.
ImageLeaseHandle retain_image_holders(std::shared_ptr<HolderRegistry> registry,
                                      std::span<const ImageHolder> holders);
// The memory charged for a lease by the caches that keep one: 0 for none, else with n holders
// and a list capacity c, 184 + 256 n + 8 max(c, 2n, 4), saturating.
std::uint64_t image_lease_bytes(const ImageLeaseHandle& lease);
// True while a lease names the id.
bool is_image_retained(const HolderRegistry& registry, std::uint64_t image_id);

// Installs the image loader once per App: a release channel whose sender becomes the
// registry's release callback, and a task on the UI thread that drains it. Later calls return
// at once.
void ensure_image_loader(uikit::App& app);
// True once ensure_image_loader ran for the App.
bool has_image_loader(const uikit::App& app);

// The receiving end of the release channel: batches of released holders sent from any thread.
class ImageReleaseReceiver;

// The loader task: waits for batches of released holders and schedules release_image_holder
// for each after the current frame, until the channel closes or the App goes.
uikit::Task<void> run_image_release_pump(std::shared_ptr<ImageReleaseReceiver> receiver,
                                         uikit::AsyncApp app);
// UI thread, after a frame: unless the holder's id is retained again, drops its decoded image
// from the decoded-image map, the app's image cache and every open window, then forgets its
// released entry.
void release_image_holder(const ImageHolder& holder, uikit::App& app);
// The same for an image id whose holders are all gone (its pixels may still be decoded).
void release_image_key(std::uint64_t image_id, uikit::App& app);
// The per-paint hook of a holder's element: installs the loader, runs `paint` (the element's
// own painting), then remembers the holder's decoded image in the decoded-image map.
void track_decoded_image(const ImageHolder& holder, const std::function<void()>& paint,
                         uikit::Window& window, uikit::App& app);

// Receives the visible bounds of a painted picture: its name ("file-image", "text-image",
// "file-icon"), its index, and whether the picture is ready (decoded).
using ImageBoundsCallback =
    std::function<void(std::string_view name, std::size_t index, bool ready, uikit::Bounds)>;

// The owner's hook on pictures drawn by the file and path bodies: given (text image?, index,
// holder) it may name the element id the picture is drawn under.
using ImageHook = std::function<std::optional<uikit::ElementId>(bool text_image, std::size_t,
                                                                const ImageHolder&)>;

// The element that draws a holder's picture stretched to the box it is put in (width and height
// 100 %); `fallback` is drawn instead when the picture does not decode. Each paint keeps the
// decoded picture known to the image loader. `corner_radius` rounds the picture's corners (a
// thumbnail in a rounded frame).
uikit::AnyElement holder_image_element(const ImageHolder& holder,
                                       std::optional<uikit::ElementId> id = std::nullopt,
                                       uikit::ImageFallback fallback = {}, float corner_radius = 0);

// `element`, reporting its visible bounds (clipped by the content mask) to `callback` after it
// paints, when they have a positive size; `ready` is whether `image` is decoded, or `ready`
// itself without an image. Without a callback the element itself.
uikit::AnyElement report_image_bounds(uikit::AnyElement element, ImageBoundsCallback callback,
                                      std::string_view name, std::size_t index, bool ready,
                                      ImageHolder image = {});

}  // namespace qm
