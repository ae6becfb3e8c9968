// Image leases and the image loader: lease counting in the holder registry, the release of a
// picture's decoded pixels from the app's image cache and from an offscreen window after the
// frame, the bound of the decoded-image map, and the elements that draw a holder and report
// where it was drawn.
#include "ui/content/image_holders.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/util/image/rgba_image.h"
#include "tests/uikit/view_window_fixture.h"
#include "uikit/div.h"
#include "uikit/image.h"
#include "uikit/window.h"

namespace qm::uikit {
namespace {

// A PNG of one colour (0xRRGGBBAA).
ImageHolder png_holder(std::uint32_t width, std::uint32_t height, std::uint32_t rgba) {
    qm::RgbaImage pixels{width, height, {}};
    for (std::uint32_t i = 0; i < width * height; ++i) {
        // Each cast to char keeps only the low eight bits of the shifted value, so the bytes go
        // out in the order red, green, blue, alpha. 0xff0000ff becomes ff 00 00 ff, an opaque red
        // pixel.
        pixels.pixels.push_back(char(rgba >> 24));
        pixels.pixels.push_back(char(rgba >> 16));
        pixels.pixels.push_back(char(rgba >> 8));
        pixels.pixels.push_back(char(rgba));
    }
    const std::string png = png_from_rgba(pixels).value();
    // The holder carries the encoded PNG, not the pixels, so a test that draws it goes through
    // decoding. The byte-count test below calls this with equal arguments and counts on every
    // result having an id of its own.
    return make_image_holder(
        uikit::Image(std::vector<std::uint8_t>(png.begin(), png.end()), ImageFormat::Png));
}

// A registry whose release callback records each batch's image ids.
struct RecordingRegistry {
    std::shared_ptr<HolderRegistry> registry = std::make_shared<HolderRegistry>();
    // Shared with the callback, which captures the pointer rather than `this`. The callback
    // therefore stays valid even if the registry and its leases live longer than this struct.
    std::shared_ptr<std::vector<std::vector<std::uint64_t>>> batches =
        std::make_shared<std::vector<std::vector<std::uint64_t>>>();

    RecordingRegistry() {
        registry->set_release_callback(std::make_shared<const ImageReleaseCallback>(
            [batches = batches](std::vector<ImageHolder> holders) {
                // Only ids are kept. Storing the holders themselves would keep the pictures alive
                // and change what the tests observe.
                std::vector<std::uint64_t> ids;
                for (const auto& holder : holders)
                    ids.push_back(holder->id());
                batches->push_back(ids);
            }));
    }
};

// ----- Leases

TEST(ImageLease, AnEmptyListOrOnlyMissingHoldersGiveNoLeaseAndChangeNothing) {
    RecordingRegistry r;
    EXPECT_EQ(retain_image_holders(r.registry, {}), nullptr);
    // Null holders are skipped rather than rejected. With nothing left to count, the result is a
    // null lease, the same as for the empty list.
    const std::vector<ImageHolder> missing{nullptr, nullptr};
    EXPECT_EQ(retain_image_holders(r.registry, missing), nullptr);
    EXPECT_EQ(r.registry->retained_size(), 0u);
    EXPECT_EQ(r.registry->released_size(), 0u);
    EXPECT_EQ(image_lease_bytes(nullptr), 0u);
}

TEST(ImageLease, HoldersOfOneIdCountOnceAndTheFirstIsKept) {
    RecordingRegistry r;
    const ImageHolder a = png_holder(1, 1, 0xff0000ff);
    const ImageHolder copy_of_a = make_image_holder(*a);  // another holder, the same picture
    const ImageHolder b = png_holder(1, 1, 0x00ff00ff);
    // Four entries but two distinct ids: `a` occurs three times, once through a different holder.
    // Entries are matched by the picture's id, not by the holder's pointer.
    const std::vector<ImageHolder> holders{a, copy_of_a, b, a};
    auto lease = retain_image_holders(r.registry, holders);
    ASSERT_NE(lease, nullptr);
    ASSERT_EQ(lease->holders().size(), 2u);
    EXPECT_EQ(lease->holders()[0], a);
    EXPECT_EQ(lease->holders()[1], b);
    // The capacity is that of the two holders kept, not of the four passed in. It matters because
    // the lease's byte count is worked out from the list's capacity.
    EXPECT_EQ(lease->capacity(), 2u);
    // One lease adds one to an id however often the id was in the list, so dropping the lease has
    // to take away exactly one as well.
    EXPECT_EQ(r.registry->retain_count(a->id()), 1u);
    EXPECT_EQ(r.registry->retain_count(b->id()), 1u);

    lease.reset();
    // Both ids reach zero in the same drop and arrive in one callback call, in the order in which
    // the lease holds them.
    ASSERT_EQ(r.batches->size(), 1u);
    EXPECT_EQ((*r.batches)[0], (std::vector<std::uint64_t>{a->id(), b->id()}));
    EXPECT_FALSE(is_image_retained(*r.registry, a->id()));
    EXPECT_TRUE(r.registry->is_released(a->id()));
}

TEST(ImageLease, BytesGrowWithTheHoldersAndTheListsCapacity) {
    auto registry = std::make_shared<HolderRegistry>();
    // The expected size is a fixed 184, plus 256 per holder, plus 8 per slot, where the slots are
    // twice the holders but at least 4. Ten holders give 184 + 2560 + 160 = 2904; one and two
    // holders both pay for 4 slots.
    const struct {
        std::size_t holders;
        std::uint64_t bytes;
    } cases[] = {
        {1, 184 + 256 + 8 * 4},  // 472: the list counts at least 4 slots
        {2, 184 + 512 + 8 * 4},  // 2 x 2 slots
        {3, 184 + 768 + 8 * 6},  // 2 x 3 slots
        {10, 184 + 2560 + 8 * 20},
    };
    for (const auto& c : cases) {
        std::vector<ImageHolder> holders;
        for (std::size_t i = 0; i < c.holders; ++i)
            holders.push_back(png_holder(1, 1, 0xffffffff));
        const auto lease = retain_image_holders(registry, holders);
        EXPECT_EQ(image_lease_bytes(lease), c.bytes) << c.holders << " holders";
    }
}

TEST(ImageLease, TheSecondOfTwoLeasesReleasesTheImageOnce) {
    RecordingRegistry r;
    const ImageHolder a = png_holder(1, 1, 0xff0000ff);
    auto first = retain_image_holders(r.registry, std::vector{a});
    auto second = retain_image_holders(r.registry, std::vector{a});
    // The count goes up per lease, not per holder object: the same holder leased twice stands at
    // 2.
    EXPECT_EQ(r.registry->retain_count(a->id()), 2u);

    first.reset();
    EXPECT_EQ(r.registry->retain_count(a->id()), 1u);
    // Going from 2 to 1 must neither call the callback nor mark the id as released, since the
    // second lease still needs the picture.
    EXPECT_TRUE(r.batches->empty());
    EXPECT_FALSE(r.registry->is_released(a->id()));

    second.reset();
    EXPECT_EQ(r.registry->retain_count(a->id()), 0u);
    EXPECT_TRUE(r.registry->is_released(a->id()));
    ASSERT_EQ(r.batches->size(), 1u);
    EXPECT_EQ((*r.batches)[0], std::vector<std::uint64_t>{a->id()});
}

TEST(ImageLease, RetainingAReleasedIdTakesItOutOfTheReleasedTable) {
    RecordingRegistry r;
    const ImageHolder a = png_holder(1, 1, 0xff0000ff);
    // The lease is a temporary that is dropped on the spot, so the count goes 0, 1, 0 and the id
    // lands in the released table. The assertion below makes sure of that starting point.
    retain_image_holders(r.registry, std::vector{a}).reset();
    ASSERT_TRUE(r.registry->is_released(a->id()));
    auto again = retain_image_holders(r.registry, std::vector{a});
    EXPECT_FALSE(r.registry->is_released(a->id()));
    EXPECT_TRUE(is_image_retained(*r.registry, a->id()));
    // The loader, running late, leaves the entry of a retained id alone.
    r.registry->forget_released(a->id());
    EXPECT_TRUE(is_image_retained(*r.registry, a->id()));
}

TEST(ImageLease, WithoutACallbackReleasedIdsWaitWithWeakHoldersOnly) {
    auto registry = std::make_shared<HolderRegistry>();
    ImageHolder a = png_holder(1, 1, 0xff0000ff);
    const std::uint64_t id = a->id();
    const WeakImageHolder weak = a;
    retain_image_holders(registry, std::vector{a}).reset();
    // This was the last strong holder outside the registry. If the released table held one of its
    // own, `weak` would not expire here.
    a.reset();
    EXPECT_TRUE(weak.expired());  // the registry keeps no strong holder
    EXPECT_TRUE(registry->is_released(id));

    // Taking the unretained ids reports the id as gone and leaves both tables empty.
    const auto taken = registry->take_unretained_released();
    // The picture is already destroyed, so there is no holder to hand back; only its id can be
    // reported, which lets a caller still clean up whatever it keeps under that id.
    EXPECT_TRUE(taken.holders.empty());
    EXPECT_EQ(taken.gone, std::vector<std::uint64_t>{id});
    EXPECT_EQ(registry->released_size(), 0u);
}

TEST(ImageLease, ReleasingIdsTheRegistryDoesNotKnowIsSkipped) {
    RecordingRegistry r;
    const ImageHolder a = png_holder(1, 1, 0xff0000ff);
    const std::vector<ImageHolder> holders{a};
    // No lease was taken, so there is no count to lower. The call must not go below zero, report a
    // batch or add a released entry.
    r.registry->release(holders);
    EXPECT_TRUE(r.batches->empty());
    EXPECT_FALSE(r.registry->is_released(a->id()));
}

TEST(ImageLease, LeasesTakenAndDroppedOnManyThreadsBalance) {
    // Each thread leases the shared pictures and drops its leases; the callback may take the
    // registry's lock again (it runs outside it).
    auto registry = std::make_shared<HolderRegistry>();
    std::atomic<int> released{0};
    // The callback belongs to the registry, so capturing the registry strongly would form a cycle
    // in which neither is ever freed. A weak pointer avoids that and is locked only for the
    // duration of the call.
    registry->set_release_callback(std::make_shared<const ImageReleaseCallback>(
        [&released,
         registry = std::weak_ptr<HolderRegistry>(registry)](std::vector<ImageHolder> holders) {
            if (auto strong = registry.lock())
                (void)strong->retained_size();
            released += int(holders.size());
        }));
    std::vector<ImageHolder> shared;
    for (int i = 0; i < 8; ++i)
        shared.push_back(png_holder(1, 1, 0xffffffff));
    // Declared after `released`, so it is destroyed before it: the callback started by dropping
    // this last lease at the end of the test still finds the counter it refers to.
    const auto outer = retain_image_holders(registry, shared);  // keeps every count above zero

    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&registry, &shared] {
            for (int i = 0; i < 2000; ++i) {
                auto lease = retain_image_holders(registry, shared);
                // The copy shares the same lease and does not raise the counts. Resetting `lease`
                // therefore releases nothing yet; the counts drop when `copy` goes at the end of
                // the pass.
                auto copy = lease;
                lease.reset();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Each id was retained and released 8 x 2000 = 16000 times by the threads. Only the outer
    // lease may remain, so a single lost or doubled update would show as a count other than 1.
    for (const auto& holder : shared)
        EXPECT_EQ(registry->retain_count(holder->id()), 1u);
    EXPECT_EQ(released.load(), 0);
}

// ----- The decoded-image map

TEST(DecodedImageMap, KeepsAtMost4096EntriesGoneImagesFirstThenTheSmallestIds) {
    DecodedImageMap map;
    const std::uint8_t pixel[4] = {1, 2, 3, 255};
    std::vector<std::shared_ptr<const RenderImage>> alive;
    // One image more than the bound, all kept alive here, so there is no dead entry to remove and
    // the choice has to fall on the smallest id. The first image made is the one that goes.
    for (std::size_t i = 0; i < kMaxDecodedImages + 1; ++i)
        alive.push_back(render_image_from_rgba(1, 1, pixel).value());
    for (const auto& image : alive)
        map.track(image->id(), image);
    EXPECT_EQ(map.size(), kMaxDecodedImages);
    EXPECT_FALSE(map.contains(alive.front()->id()));
    EXPECT_TRUE(map.contains(alive[1]->id()));
    EXPECT_TRUE(map.contains(alive.back()->id()));

    // Two images gone: the next entry pushes them out, and every live one stays.
    const std::uint64_t gone_a = alive[10]->id();
    const std::uint64_t gone_b = alive[20]->id();
    alive[10].reset();
    alive[20].reset();
    auto extra = render_image_from_rgba(1, 1, pixel).value();
    map.track(extra->id(), extra);
    // The map was full at 4096; two dead entries leave and one new entry comes in, which makes
    // 4095. Dead entries are all removed, not just as many as are needed to make room.
    EXPECT_EQ(map.size(), kMaxDecodedImages - 1);
    EXPECT_FALSE(map.contains(gone_a));
    EXPECT_FALSE(map.contains(gone_b));
    EXPECT_TRUE(map.contains(alive[1]->id()));
    // Taking an entry returns the live image and removes it from the map in one step.
    EXPECT_EQ(map.take(alive[1]->id()), alive[1]);
    EXPECT_FALSE(map.contains(alive[1]->id()));
}

// ----- The loader, in an App with an offscreen window

class ImageLoaderTest : public test_support::ViewWindowTest {
protected:
    // A window of 60 x 40 that draws `holder_` at (10, 10) in a 30 x 20 box while `show_`.
    void open_picture_window() {
        // The view reads `holder_` and `show_` through `this` each time it is built, so a test can
        // change them and the next frame follows.
        open_view(
            [this](Window&, App&) -> AnyElement {
                auto root = div().size_full().relative().bg(rgb(0xffffff));
                if (show_ && holder_) {
                    root.child(div().absolute().left(px(10)).top(px(10)).w(px(30)).h(px(20)).child(
                        holder_image_element(holder_, element_id("pic"))));
                }
                return root;
            },
            {60, 40});
        // Painting is what decodes the picture, fills the cache and installs the loader, so the
        // tests need this frame before they look at any of those.
        draw_window();
    }

    // Hands out a weak pointer so that asking does not itself keep the pixels alive. A picture
    // that is not cached gives an empty pointer, which also counts as expired, so check that the
    // cache has it before waiting for expiry.
    std::weak_ptr<const RenderImage> decoded() {
        auto image = app_.image_cache().get(*holder_);
        return image ? std::weak_ptr<const RenderImage>(*image)
                     : std::weak_ptr<const RenderImage>();
    }

    ImageHolder holder_ = png_holder(4, 4, 0xff0000ff);
    bool show_ = true;
};

TEST_F(ImageLoaderTest, EnsuringTheLoaderTwiceInstallsItOnce) {
    EXPECT_FALSE(has_image_loader(app_));
    // The registry is there before the loader is; what installing the loader adds is the release
    // callback.
    EXPECT_FALSE(holder_registry(app_)->has_release_callback());
    ensure_image_loader(app_);
    ensure_image_loader(app_);
    EXPECT_TRUE(has_image_loader(app_));
    EXPECT_TRUE(holder_registry(app_)->has_release_callback());
    EXPECT_EQ(holder_registry(app_), holder_registry(app_));
}

TEST_F(ImageLoaderTest, TheLastLeaseGoingDropsThePictureFromTheCacheAndTheWindowAfterTheFrame) {
    open_picture_window();
    const std::uint64_t id = holder_->id();
    auto lease = retain_image_holders(holder_registry(app_), std::vector{holder_});
    // The paint installed the loader and remembered the decoded picture.
    EXPECT_TRUE(has_image_loader(app_));
    EXPECT_TRUE(app_.image_cache().contains(id));
    EXPECT_TRUE(decoded_image_map(app_)->contains(id));
    const auto weak = decoded();
    const auto image = with_window([](Window& window) { return window.render_to_image(); });
    // The rendered image may have more pixels than the window has units. The sample is the centre
    // of the 30 x 20 box at (10, 10), which is (25, 20), or (50, 40) at a scale of 2.
    const float scale = float(image.width) / 60;
    EXPECT_EQ(image.pixel(int(25 * scale), int(20 * scale)), 0xffff0000u);

    // The window's last frame still holds the picture; the next one will not draw it.
    show_ = false;
    lease.reset();
    EXPECT_TRUE(app_.image_cache().contains(id)) << "released at once, not after the frame";
    // Expiry needs every owner to let go, the window's last frame included, so this waits for more
    // than the cache entry. Running the foreground queue gives the loader and the next frame their
    // turn.
    ASSERT_TRUE(app_.foreground().run_until([&] { return weak.expired(); }));
    EXPECT_FALSE(app_.image_cache().contains(id));
    EXPECT_FALSE(decoded_image_map(app_)->contains(id));
    // The loader also removes the id from the released table once it has dealt with it; otherwise
    // the table would grow with every picture shown.
    EXPECT_FALSE(holder_registry(app_)->is_released(id));
}

TEST_F(ImageLoaderTest, APictureLeasedAgainBeforeTheLoaderRunsKeepsItsPixels) {
    open_picture_window();
    const std::uint64_t id = holder_->id();
    auto registry = holder_registry(app_);
    auto lease = retain_image_holders(registry, std::vector{holder_});
    lease.reset();  // on its way to the loader
    // The id is already queued for release, but nothing has run on the foreground yet. The loader
    // has to look at the count again when it runs, find it at 1 and leave the pixels alone.
    auto again = retain_image_holders(registry, std::vector{holder_});
    ASSERT_TRUE(app_.foreground().run_until_idle());
    EXPECT_TRUE(app_.image_cache().contains(id));
    EXPECT_TRUE(is_image_retained(*registry, id));
    EXPECT_FALSE(decoded().expired());
}

TEST_F(ImageLoaderTest, ALeaseDroppedOnAnotherThreadIsReleasedOnTheUiThread) {
    open_picture_window();
    const std::uint64_t id = holder_->id();
    auto lease = retain_image_holders(holder_registry(app_), std::vector{holder_});
    // Drawing the picture puts it in the cache, so a later frame that still showed it could undo
    // the release this test waits for.
    show_ = false;
    // The lease is moved into the thread, leaving no reference here, and the lambda is mutable
    // because it resets its own capture. Joining first means the last lease is gone before the
    // wait begins.
    std::thread([lease = std::move(lease)]() mutable { lease.reset(); }).join();
    ASSERT_TRUE(app_.foreground().run_until([&] { return !app_.image_cache().contains(id); }));
}

TEST_F(ImageLoaderTest, AHolderWithoutLeasesIsReleasedDirectlyAndARetainedOneIsNot) {
    open_picture_window();
    const std::uint64_t id = holder_->id();
    auto lease = retain_image_holders(holder_registry(app_), std::vector{holder_});
    // With a lease outstanding the direct release does nothing, so one user of a picture cannot
    // take it away from another.
    release_image_holder(holder_, app_);
    EXPECT_TRUE(app_.image_cache().contains(id));
    lease.reset();
    // Unlike the drop of a last lease, this acts at once: the checks below follow without running
    // the foreground queue.
    release_image_holder(holder_, app_);
    EXPECT_FALSE(app_.image_cache().contains(id));
    EXPECT_FALSE(decoded_image_map(app_)->contains(id));
}

// ----- Elements

class HolderElementTest : public test_support::ViewWindowTest {
protected:
    // Looks the id up in the window's last drawn frame and returns a copy of the first match,
    // which outlives the list it came from. Nested ids are joined with a slash, as in
    // `pic/fallback`.
    std::optional<InspectedElement> find(std::string_view id) {
        for (auto& element : with_window([](Window& window) { return window.inspect(); })) {
            if (element.id == id)
                return element;
        }
        return std::nullopt;
    }
};

TEST_F(HolderElementTest, AnUndecodablePictureShowsTheFallbackAndStaysOutOfTheMap) {
    // The data starts like a PNG and then breaks off, so making the holder succeeds and the
    // failure comes only when the picture is decoded for drawing.
    const ImageHolder broken = make_image_holder(
        uikit::Image(std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 1, 2}, ImageFormat::Png));
    open_view(
        [&](Window&, App&) -> AnyElement {
            return div().size_full().child(
                div().w(px(30)).h(px(20)).child(holder_image_element(broken, element_id("pic"), [] {
                    return AnyElement(div().id("fallback").size_full());
                })));
        },
        {60, 40});
    draw_window();
    const auto fallback = find("pic/fallback");  // drawn in the picture's own box
    ASSERT_TRUE(fallback.has_value());
    EXPECT_EQ(fallback->bounds.size, (Size{30, 20}));
    EXPECT_FALSE(decoded_image_map(app_)->contains(broken->id()));
}

TEST_F(HolderElementTest, AMissingHolderDrawsTheFallback) {
    open_view(
        [&](Window&, App&) -> AnyElement {
            return div().size_full().child(div().w(px(30)).h(px(20)).child(
                holder_image_element(nullptr, element_id("pic"),
                                     [] { return AnyElement(div().id("fallback").size_full()); })));
        },
        {60, 40});
    draw_window();
    // The id has no `pic/` in front here, unlike the picture that failed to decode: without a
    // holder the fallback is not nested under the picture's id.
    EXPECT_TRUE(find("fallback").has_value());
}

struct Report {
    // An owned copy, because the callback receives only a view of the name and the reports are
    // read after the frame is over.
    std::string name;
    std::size_t index;
    bool ready;
    Bounds bounds;
};

TEST_F(HolderElementTest, ReportsTheVisibleBoundsOfPaintedPicturesClippedByTheMask) {
    const ImageHolder picture = png_holder(2, 2, 0x0000ffff);
    const ImageHolder broken = make_image_holder(
        uikit::Image(std::vector<std::uint8_t>{0x89, 'P', 'N', 'G'}, ImageFormat::Png));
    std::vector<Report> reports;  // of the last frame
    ImageBoundsCallback callback = [&](std::string_view name, std::size_t index, bool ready,
                                       Bounds bounds) {
        reports.push_back({std::string(name), index, ready, bounds});
    };
    open_view(
        [&](Window&, App&) -> AnyElement {
            // Positions are relative to the clip, which starts at (10, 10), while reports are in
            // window coordinates. A box at (5, 5) is therefore reported at (15, 15).
            auto box = [](float left, float top) {
                return div().absolute().left(px(left)).top(px(top)).w(px(20)).h(px(20));
            };
            // A 40 x 30 clip at (10, 10): the first picture sticks out on the right, the second
            // lies fully outside, the third is inside.
            return div().size_full().child(
                div()
                    .absolute()
                    .left(px(10))
                    .top(px(10))
                    .w(px(40))
                    .h(px(30))
                    .overflow_hidden()
                    .child(report_image_bounds(box(30, 0).child(holder_image_element(picture)),
                                               callback, "file-image", 0, false, picture))
                    .child(report_image_bounds(box(60, 0).child(holder_image_element(picture)),
                                               callback, "file-image", 1, false, picture))
                    .child(report_image_bounds(box(0, 5).child(holder_image_element(broken)),
                                               callback, "text-image", 2, true, broken))
                    .child(report_image_bounds(box(5, 5), callback, "file-icon", 3, true)));
        },
        {100, 60});
    draw_window();
    // Every painted frame adds its reports to the list. Clearing it and drawing once more leaves
    // those of a single frame, which the count below depends on.
    reports.clear();
    draw_window();

    // Four elements but three reports: the second box starts at x = 10 + 60 = 70, past the clip's
    // right edge at 50, and an element with no visible part is not reported.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].name, "file-image");
    EXPECT_EQ(reports[0].index, 0u);
    EXPECT_TRUE(reports[0].ready);  // decoded, whatever the flag said
    // The box covers x from 40 to 60 and the clip ends at 50, so 10 of its 20 units remain; the
    // height of 20 fits inside the clip's 30.
    EXPECT_EQ(reports[0].bounds, (Bounds{{40, 10}, {10, 20}}));
    EXPECT_EQ(reports[1].name, "text-image");
    EXPECT_FALSE(reports[1].ready);  // the picture did not decode, though the flag said ready
    EXPECT_EQ(reports[1].bounds, (Bounds{{10, 15}, {20, 20}}));
    EXPECT_EQ(reports[2].name, "file-icon");
    EXPECT_TRUE(reports[2].ready);  // no picture: the flag
    EXPECT_EQ(reports[2].bounds, (Bounds{{15, 15}, {20, 20}}));
}

TEST_F(HolderElementTest, WithoutACallbackTheElementIsDrawnAsItIs) {
    open_view(
        [&](Window&, App&) -> AnyElement {
            return div().size_full().child(report_image_bounds(
                AnyElement(div().id("plain").w(px(12)).h(px(8))), {}, "file-icon", 0, true));
        },
        {60, 40});
    draw_window();
    // Found under its bare id and at its own size, so an empty callback neither nests the element
    // under another id nor changes its layout.
    const auto plain = find("plain");
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->bounds.size, (Size{12, 8}));
}

}  // namespace
}  // namespace qm::uikit
