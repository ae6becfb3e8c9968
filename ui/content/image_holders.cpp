/*
 * Frees decoded images once their last lease has gone. Leases count their holders in
 * HolderRegistry; when a last count goes, release hands the holders to a callback that queues them
 * in ReleaseChannelState, possibly from another thread. The pump task takes the batches on the UI
 * thread and, unless an image has been retained again, drops its decode from DecodedImageMap, the
 * image cache and the windows. Painting through track_decoded_image fills that map and starts the
 * loader on first use. Registry and map live in one App global, each behind its own mutex.
 */
#include "ui/content/image_holders.h"

#include <algorithm>
#include <coroutine>
#include <deque>
#include <string>
#include <unordered_set>
#include <utility>

#include "core/util/numeric.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/scene.h"
#include "uikit/window.h"

namespace qm {

namespace {

// The App's registry and decoded-image map, as one global.
struct ContentImageGlobals {
    // Shared because each lease holds the registry too and may give back its counts after the App
    // is gone.
    std::shared_ptr<HolderRegistry> registry;
    std::shared_ptr<DecodedImageMap> decoded;
};

ContentImageGlobals& content_image_globals(uikit::App& app) {
    if (!app.has_global<ContentImageGlobals>()) {
        app.set_global(ContentImageGlobals{std::make_shared<HolderRegistry>(),
                                           std::make_shared<DecodedImageMap>()});
    }
    return app.global<ContentImageGlobals>();
}

// The state the release channel's senders and its receiver share. Batches queue here until the
// loader task takes them; a sender wakes the task by posting its resumption to the UI thread.
struct ReleaseChannelState {
    explicit ReleaseChannelState(uikit::Poster ui) : poster(std::move(ui)) {}

    std::mutex mutex;
    std::deque<std::vector<ImageHolder>> batches;
    bool senders_closed = false;   // the last sender went: the task ends once the queue is empty
    bool receiver_closed = false;  // the task went: batches are dropped
    // Weak, because the task's frame owns the receiver and through it this state; a strong pointer
    // would close a cycle that keeps both alive.
    std::weak_ptr<uikit::detail::TaskCore> waiter;
    std::uint64_t waiter_wait = 0;
    uikit::Poster poster;

    // Resumes the waiting task on the UI thread, if one waits; the mutex is held.
    void wake_locked() {
        // Taking the waiter out gives one resumption per wait: three batches sent before the task
        // runs post once, and the task then finds all three queued.
        auto core = std::exchange(waiter, {});
        if (core.expired())
            return;
        // The sender may be on another thread and holds the mutex that the resumed task will take,
        // so the resumption is posted, not run here. The task can go before the post runs, hence
        // the second check of the weak pointer.
        poster.post([core = std::move(core), wait = waiter_wait](uikit::App&) {
            if (auto strong = core.lock())
                uikit::detail::resume_task(strong, wait);
        });
    }
};

// The sending end: the registry's release callback holds the one sender. When it goes the
// channel closes.
class ReleaseSender {
public:
    explicit ReleaseSender(std::shared_ptr<ReleaseChannelState> state) : state_(std::move(state)) {}
    // Wakes the task so that it sees the closed flag and ends; without this a waiting pump would
    // stay suspended. Batches already queued are still delivered first.
    ~ReleaseSender() {
        std::lock_guard lock(state_->mutex);
        state_->senders_closed = true;
        state_->wake_locked();
    }
    // A copy's destructor would close the channel while the other copy still sends.
    ReleaseSender(const ReleaseSender&) = delete;
    ReleaseSender& operator=(const ReleaseSender&) = delete;

    void send(std::vector<ImageHolder> batch) const {
        std::vector<ImageHolder> dropped;
        std::lock_guard lock(state_->mutex);
        if (state_->receiver_closed || batch.empty()) {
            dropped = std::move(batch);  // freed after the lock
            return;
        }
        state_->batches.push_back(std::move(batch));
        state_->wake_locked();
    }

private:
    std::shared_ptr<ReleaseChannelState> state_;
};

// The loader's marker global: its task. Dropping it (with the App) ends the loader.
struct ImageLoaderMarker {
    uikit::Task<void> task;
};

// Drops the decoded image of an id from the decoded-image map, the image cache and every window
// (UI thread). The map is unlocked again before any window is touched.
void drop_decoded_image(uikit::App& app, std::uint64_t image_id) {
    std::shared_ptr<const uikit::RenderImage> decoded = decoded_image_map(app)->take(image_id);
    // Must be read before the removal below, after which the cache no longer has the image.
    const bool cached = app.image_cache().contains(image_id);
    app.image_cache().remove(image_id);
    // The cache test matters too: the map's bound may have forgotten an image that is still
    // decoded, and a window that does not draw again would keep it for good.
    if (decoded || cached)
        app.window_registry().drop_image(image_id);
}

// Returns the lease's counts to its registry: the last reference to the lease went.
void release_image_lease(const ImageLease& lease, HolderRegistry& registry) {
    registry.release(lease.holders());
}

// The element of holder_image_element: the image, with the decoded-image tracking around its
// paint.
class HolderImageElement final : public uikit::Element {
public:
    HolderImageElement(ImageHolder holder, uikit::AnyElement image)
        : holder_(std::move(holder)), image_(std::move(image)) {}

    uikit::LayoutId request_layout(uikit::Window& window, uikit::App& app) override {
        return image_.request_layout(window, app);
    }
    void prepaint(uikit::Bounds, uikit::Window& window, uikit::App& app) override {
        image_.prepaint(window, app);
    }
    void paint(uikit::Bounds, uikit::Window& window, uikit::App& app) override {
        // The paint runs inside the tracker, which asks the image cache afterwards and so can find
        // a decode that this paint brought in.
        track_decoded_image(
            holder_, [&] { image_.paint(window, app); }, window, app);
    }

private:
    ImageHolder holder_;
    uikit::AnyElement image_;
};

// The element of report_image_bounds.
class ReportedBoundsElement final : public uikit::Element {
public:
    ReportedBoundsElement(uikit::AnyElement element, ImageBoundsCallback callback,
                          std::string_view name, std::size_t index, bool ready, ImageHolder image)
        : element_(std::move(element)),
          callback_(std::move(callback)),
          name_(name),
          index_(index),
          ready_(ready),
          image_(std::move(image)) {}

    uikit::LayoutId request_layout(uikit::Window& window, uikit::App& app) override {
        return element_.request_layout(window, app);
    }
    void prepaint(uikit::Bounds, uikit::Window& window, uikit::App& app) override {
        element_.prepaint(window, app);
    }
    void paint(uikit::Bounds, uikit::Window& window, uikit::App& app) override {
        element_.paint(window, app);
        const auto bounds = element_.bounds();
        if (!bounds)
            return;
        // Clipped to what the window shows: an element from y 80 to 180 under a mask that ends at
        // 120 is reported with a height of 40. One that is clipped away entirely is not reported.
        const uikit::Bounds visible = bounds->intersect(window.content_mask().bounds);
        if (visible.size.width <= 0 || visible.size.height <= 0)
            return;
        // With an image the cache decides, and the caller's `ready` is ignored.
        const bool ready = image_ ? app.image_cache().contains(image_->id()) : ready_;
        callback_(name_, index_, ready, visible);
    }

private:
    uikit::AnyElement element_;
    ImageBoundsCallback callback_;
    std::string name_;
    std::size_t index_;
    bool ready_;
    ImageHolder image_;
};

}  // namespace

// ----- The release channel's receiving end

class ImageReleaseReceiver {
public:
    explicit ImageReleaseReceiver(std::shared_ptr<ReleaseChannelState> state)
        : state_(std::move(state)) {}
    // From here on a send drops its batch instead of queueing it for nobody. The queue is swapped
    // into a local declared before the lock, so its holders are freed after the unlock.
    ~ImageReleaseReceiver() {
        std::deque<std::vector<ImageHolder>> dropped;
        std::lock_guard lock(state_->mutex);
        state_->receiver_closed = true;
        dropped.swap(state_->batches);
    }
    ImageReleaseReceiver(const ImageReleaseReceiver&) = delete;
    ImageReleaseReceiver& operator=(const ImageReleaseReceiver&) = delete;

    // Awaits the next batch; none once the senders are gone and the queue is empty.
    struct Next {
        // Valid as long as the receiver lives; the pump's frame holds it across the wait.
        ReleaseChannelState& state;

        bool await_ready() {
            std::lock_guard lock(state.mutex);
            return !state.batches.empty() || state.senders_closed;
        }
        template <uikit::detail::TaskPromiseType P>
        bool await_suspend(std::coroutine_handle<P> handle) {
            // A batch or the close can come between await_ready and this point, so the test is
            // made again under the lock. Returning false goes on without suspending. Otherwise the
            // waiter is stored before the unlock, so the next sender is sure to find it.
            std::lock_guard lock(state.mutex);
            if (!state.batches.empty() || state.senders_closed)
                return false;
            state.waiter = handle.promise().core();
            state.waiter_wait = handle.promise().core()->begin_wait();
            return true;
        }
        std::optional<std::vector<ImageHolder>> await_resume() {
            std::lock_guard lock(state.mutex);
            // Queued batches go before the close: with two batches left and the senders gone, the
            // pump gets both and then nothing.
            if (state.batches.empty())
                return std::nullopt;
            std::vector<ImageHolder> batch = std::move(state.batches.front());
            state.batches.pop_front();
            return batch;
        }
    };
    Next next() { return Next{*state_}; }

private:
    std::shared_ptr<ReleaseChannelState> state_;
};

// ----- HolderRegistry

void HolderRegistry::retain(std::span<const ImageHolder> holders) noexcept {
    std::lock_guard lock(mutex_);
    // A holder listed twice counts twice, so the matching release must be given a list with the
    // same repeats.
    for (const ImageHolder& holder : holders) {
        if (!holder)
            continue;
        const std::uint64_t id = image_key(holder);
        ++retain_counts_[id];
        released_.erase(id);
    }
}

void HolderRegistry::release(std::span<const ImageHolder> holders) noexcept {
    std::vector<ImageHolder> released;
    std::shared_ptr<const ImageReleaseCallback> callback;
    {
        std::lock_guard lock(mutex_);
        for (const ImageHolder& holder : holders) {
            if (!holder)
                continue;
            const std::uint64_t id = image_key(holder);
            auto it = retain_counts_.find(id);
            if (it == retain_counts_.end())
                continue;
            // With counts of 2 for A and 1 for B, releasing both leaves A at 1 and moves B to
            // `released_`. An id without a count was passed over above.
            if (it->second >= 2) {
                --it->second;
                continue;
            }
            retain_counts_.erase(it);
            // The table keeps a weak reference, so a mark does not keep its image alive; the batch
            // for the callback holds a strong one.
            released_[id] = holder;
            released.push_back(holder);
        }
        // Copied under the lock and called after it, so the callback may use the registry again
        // and survives being replaced meanwhile. Without a callback the marks wait for
        // take_unretained_released.
        callback = release_callback_;
    }
    if (!released.empty() && callback && *callback)
        (*callback)(std::move(released));
}

// An entry exists only while its count is 1 or more, since release erases it rather than storing
// 0.
bool HolderRegistry::is_retained(std::uint64_t image_id) const noexcept {
    std::lock_guard lock(mutex_);
    return retain_counts_.contains(image_id);
}

std::uint64_t HolderRegistry::retain_count(std::uint64_t image_id) const noexcept {
    std::lock_guard lock(mutex_);
    auto it = retain_counts_.find(image_id);
    return it == retain_counts_.end() ? 0 : it->second;
}

bool HolderRegistry::is_released(std::uint64_t image_id) const noexcept {
    std::lock_guard lock(mutex_);
    return released_.contains(image_id);
}

std::size_t HolderRegistry::retained_size() const noexcept {
    std::lock_guard lock(mutex_);
    return retain_counts_.size();
}

std::size_t HolderRegistry::released_size() const noexcept {
    std::lock_guard lock(mutex_);
    return released_.size();
}

void HolderRegistry::set_release_callback(
    std::shared_ptr<const ImageReleaseCallback> callback) noexcept {
    {
        std::lock_guard lock(mutex_);
        // Destroying the earlier callback can destroy the ReleaseSender, which locks the channel
        // and may post a wake-up, so it must not happen under this mutex.
        release_callback_.swap(callback);
    }
    // `callback` now holds the earlier one, dropped here, outside the lock.
}

bool HolderRegistry::has_release_callback() const noexcept {
    std::lock_guard lock(mutex_);
    return release_callback_ != nullptr;
}

HolderRegistry::Unretained HolderRegistry::take_unretained_released() noexcept {
    Unretained out;
    std::lock_guard lock(mutex_);
    for (auto it = released_.begin(); it != released_.end();) {
        if (retain_counts_.contains(it->first)) {
            ++it;
            continue;
        }
        // A mark whose image still lives gives its holder; one whose image is freed gives just the
        // id, so that the caller can still clean up by key.
        if (ImageHolder holder = it->second.lock()) {
            out.holders.push_back(std::move(holder));
        } else {
            out.gone.push_back(it->first);
        }
        it = released_.erase(it);
    }
    free_empty_tables();
    return out;
}

void HolderRegistry::forget_released(std::uint64_t image_id) noexcept {
    std::lock_guard lock(mutex_);
    if (!retain_counts_.contains(image_id))
        released_.erase(image_id);
    free_empty_tables();
}

// The caller holds the mutex; this takes no lock of its own.
void HolderRegistry::free_empty_tables() noexcept {
    // clear() keeps the bucket arrays; fresh tables return their memory.
    if (retain_counts_.empty() && released_.empty()) {
        retain_counts_ = {};
        released_ = {};
    }
}

// ----- ImageLease

ImageLease::ImageLease(Key, std::vector<ImageHolder> holders,
                       std::shared_ptr<HolderRegistry> registry)
    : holders_(std::move(holders)), registry_(std::move(registry)) {}

// Runs on whichever thread drops the last handle. The registry locks itself, and the release
// channel moves the rest of the work to the UI thread.
ImageLease::~ImageLease() {
    if (registry_)
        release_image_lease(*this, *registry_);
}

// One lease counts an image once: [A, A, null, B] becomes [A, B] with one count each. The
// destructor gives back this same list, so the counts balance. A list without images gives a null
// handle.
ImageLeaseHandle retain_image_holders(std::shared_ptr<HolderRegistry> registry,
                                      std::span<const ImageHolder> holders) {
    if (!registry)
        return nullptr;
    std::vector<ImageHolder> distinct;
    std::unordered_set<std::uint64_t> seen;
    for (const ImageHolder& holder : holders) {
        if (holder && seen.insert(image_key(holder)).second)
            distinct.push_back(holder);
    }
    if (distinct.empty())
        return nullptr;
    distinct.shrink_to_fit();
    registry->retain(distinct);
    return std::make_shared<const ImageLease>(ImageLease::Key{}, std::move(distinct),
                                              std::move(registry));
}

std::uint64_t image_lease_bytes(const ImageLeaseHandle& lease) {
    if (!lease)
        return 0;
    const std::uint64_t n = lease->holders().size();
    const std::uint64_t capacity = lease->capacity();
    // For 3 holders with a capacity of 3 the slots are max(3, 6, 4) = 6, giving 184 + 768 + 48 =
    // 1000 bytes. The saturating sums stop at the largest value instead of wrapping to a small
    // one.
    const std::uint64_t slots = std::max({capacity, saturating_mul(2, n), std::uint64_t{4}});
    return saturating_add(saturating_add(184, saturating_mul(256, n)), saturating_mul(8, slots));
}

bool is_image_retained(const HolderRegistry& registry, std::uint64_t image_id) {
    return registry.is_retained(image_id);
}

// ----- DecodedImageMap

void DecodedImageMap::track(std::uint64_t image_id,
                            const std::shared_ptr<const uikit::RenderImage>& decoded) {
    std::lock_guard lock(mutex_);
    decoded_[image_id] = decoded;
    if (decoded_.size() <= kMaxDecodedImages)
        return;
    // Dead entries go first, then entries from the front of the map, whatever their age, until it
    // fits. Forgetting a live one is allowed because drop_decoded_image asks the image cache as
    // well.
    std::erase_if(decoded_, [](const auto& entry) { return entry.second.expired(); });
    while (decoded_.size() > kMaxDecodedImages)
        decoded_.erase(decoded_.begin());
}

std::shared_ptr<const uikit::RenderImage> DecodedImageMap::take(std::uint64_t image_id) {
    std::weak_ptr<const uikit::RenderImage> weak;
    {
        std::lock_guard lock(mutex_);
        auto it = decoded_.find(image_id);
        if (it == decoded_.end())
            return nullptr;
        // The entry goes even if its image is already freed; the caller then gets null, as for an
        // unknown id.
        weak = std::move(it->second);
        decoded_.erase(it);
    }
    return weak.lock();
}

bool DecodedImageMap::contains(std::uint64_t image_id) const {
    std::lock_guard lock(mutex_);
    return decoded_.contains(image_id);
}

std::size_t DecodedImageMap::size() const {
    std::lock_guard lock(mutex_);
    return decoded_.size();
}

// ----- The App's tables and the loader

std::shared_ptr<HolderRegistry> holder_registry(uikit::App& app) {
    return content_image_globals(app).registry;
}

std::shared_ptr<DecodedImageMap> decoded_image_map(uikit::App& app) {
    return content_image_globals(app).decoded;
}

void ensure_image_loader(uikit::App& app) {
    if (app.has_global<ImageLoaderMarker>())
        return;
    auto state = std::make_shared<ReleaseChannelState>(app.poster());
    auto receiver = std::make_shared<ImageReleaseReceiver>(state);
    auto sender = std::make_shared<const ReleaseSender>(state);
    // When this function returns, the callback is the sender's one lasting owner, so replacing the
    // callback closes the channel and lets the pump end.
    holder_registry(app)->set_release_callback(std::make_shared<const ImageReleaseCallback>(
        [sender](std::vector<ImageHolder> batch) { sender->send(std::move(batch)); }));
    auto task = app.foreground().spawn(
        [receiver](uikit::AsyncApp& cx) { return run_image_release_pump(receiver, cx); });
    app.set_global(ImageLoaderMarker{std::move(task)});
}

bool has_image_loader(const uikit::App& app) {
    return app.has_global<ImageLoaderMarker>();
}

// The receiver is taken by value so that the coroutine's frame keeps it, and the state behind it,
// across each wait.
uikit::Task<void> run_image_release_pump(std::shared_ptr<ImageReleaseReceiver> receiver,
                                         uikit::AsyncApp app) {
    // A task never runs after its App is gone, so each step below has the App.
    for (;;) {
        std::optional<std::vector<ImageHolder>> batch = co_await receiver->next();
        if (!batch)
            co_return;
        for (ImageHolder& holder : *batch) {
            auto release = [holder = std::move(holder)](uikit::App& ui) {
                release_image_holder(holder, ui);
            };
            app.app().defer(std::move(release));
        }
    }
}

void release_image_holder(const ImageHolder& holder, uikit::App& app) {
    if (holder)
        release_image_key(image_key(holder), app);
}

void release_image_key(std::uint64_t image_id, uikit::App& app) {
    const std::shared_ptr<HolderRegistry> registry = holder_registry(app);
    // A new lease may have been taken after the release was queued; the image is then in use and
    // its decode stays.
    if (registry->is_retained(image_id))
        return;
    drop_decoded_image(app, image_id);
    // Comes last and tests the count again under the lock, as another thread may have retained the
    // image since the test above.
    registry->forget_released(image_id);
}

void track_decoded_image(const ImageHolder& holder, const std::function<void()>& paint,
                         uikit::Window& /*window*/, uikit::App& app) {
    ensure_image_loader(app);
    if (paint)
        paint();
    if (!holder)
        return;
    auto decoded = app.image_cache().get(*holder);
    if (!decoded)
        return;  // a failed decode stays out of the map
    decoded_image_map(app)->track(image_key(holder), *decoded);
}

// ----- Elements

uikit::AnyElement holder_image_element(const ImageHolder& holder,
                                       std::optional<uikit::ElementId> id,
                                       uikit::ImageFallback fallback, float corner_radius) {
    // Without an image the fallback is built at once inside a box of the full size, and `id` and
    // `corner_radius` have no effect.
    if (!holder) {
        uikit::Div box = uikit::div().size_full();
        if (fallback)
            box.child(fallback());
        return box;
    }
    uikit::Img image = uikit::img(*holder).size_full().object_fit(uikit::ObjectFit::Fill);
    if (corner_radius > 0)
        image.rounded(corner_radius);
    if (id)
        image.id(std::move(*id));
    if (fallback)
        image.with_fallback(std::move(fallback));
    return HolderImageElement(holder, uikit::AnyElement(std::move(image)));
}

uikit::AnyElement report_image_bounds(uikit::AnyElement element, ImageBoundsCallback callback,
                                      std::string_view name, std::size_t index, bool ready,
                                      ImageHolder image) {
    // Without a callback there is nothing to report, so the element goes back unwrapped.
    if (!callback)
        return element;
    return ReportedBoundsElement(std::move(element), std::move(callback), name, index, ready,
                                 std::move(image));
}

}  // namespace qm
