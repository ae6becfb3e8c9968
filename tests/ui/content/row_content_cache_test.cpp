// The row-content cache of a list: lookups, build requests and their refusals, stale entries and
// cancelled builds, the budgeted store (trimmed pictures, empty resources, eviction by count and
// bytes), the holders that evicted rows leave behind, and the sync that releases the pictures
// nothing keeps any more.
#include "ui/content/row_content_cache.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/util/image/rgba_image.h"
#include "tests/ui/content/content_test_values.h"
#include "tests/uikit/view_window_fixture.h"
#include "ui/content/content_budget.h"
#include "uikit/div.h"
#include "uikit/image.h"
#include "uikit/window.h"

namespace qm::uikit {
namespace {

using test::kMiB;

// The bytes of a one-colour PNG (they compress to little, but declare their full size).
std::vector<std::uint8_t> png_bytes(std::uint32_t width, std::uint32_t height) {
    // Widening the width to size_t before multiplying keeps the byte count from wrapping in 32
    // bits. Four bytes per pixel gives 16 bytes for a 2 x 2 picture and 4 MiB for one of 1024 x
    // 1024.
    qm::RgbaImage pixels{width, height, std::string(std::size_t(width) * height * 4, '\x7f')};
    const std::string png = png_from_rgba(pixels).value();
    return {png.begin(), png.end()};
}

// A new picture (a new image id) of these bytes.
ImageHolder picture(const std::vector<std::uint8_t>& bytes) {
    return make_image_holder(uikit::Image(bytes, ImageFormat::Png));
}

// Taking the list by value lets the loop move the holders out while a caller that passes an lvalue
// keeps its own. The two zeros leave the pictures without a declared size, and a repeated key
// would keep the last holder.
RowContentResources with_images(std::vector<std::pair<std::string, ImageHolder>> images) {
    RowContentResources resources;
    for (auto& [key, holder] : images)
        resources.images[key] = ContentImage{std::move(holder), 0, 0};
    return resources;
}

// With no links and no highlights, two such contents differ exactly when their texts differ.
ItemContentModel text_content(std::string text) {
    return LinkedText{std::move(text), {}, {}};
}

// One cache bound to the holder registry of the test's app. The helpers fill in the current owner,
// layout flag 0 and one appearance, so that a test names just the part of the identity it is
// about.
class RowContentCacheTest : public test_support::ViewWindowTest {
protected:
    void SetUp() override {
        // The window shows nothing of the cache. It is there because the sync needs a Window.
        open_view([](Window&, App&) -> AnyElement { return div().size_full(); }, {40, 30});
    }

    std::optional<RowContentBuildJob> request(std::string_view key, const ItemContentModel& content,
                                              std::uint8_t flag = 0,
                                              std::string_view appearance = "#111111") {
        // Reading the owner from the cache keeps this helper valid after an owner change. A test
        // of a foreign owner has to call the free function itself.
        return request_row_content_build(cache_, cache_.owner(), key, content, flag, appearance);
    }
    // Requests and stores a build of the row; false when either refuses.
    bool store(std::string_view key, const ItemContentModel& content, RowContentResources resources,
               std::uint8_t flag = 0, std::string_view appearance = "#111111") {
        auto job = request(key, content, flag, appearance);
        // A refused request ends here, so the resources are dropped without reaching the cache.
        // The last argument says that the row still shows the content the build was made for.
        return job && store_built_row_content(cache_, *job, std::move(resources), true);
    }
    const RowContentResources* lookup(std::string_view key, const ItemContentModel& content,
                                      std::uint8_t flag = 0,
                                      std::string_view appearance = "#111111") {
        return lookup_row_content(cache_, cache_.owner(), key, content, flag, appearance);
    }
    void sync() {
        with_window([&](Window& window) { sync_row_image_holders(cache_, window); });
    }
    // Trimming empties a holder but leaves its key, so images.size() cannot tell how many pictures
    // survived. Five keys with two empty holders count as 3 here. Icons are not counted.
    std::size_t count_pictures(const RowContentResources& resources) {
        std::size_t n = 0;
        for (const auto& [key, image] : resources.images)
            n += image.image ? 1 : 0;
        return n;
    }

    RowContentCache cache_{holder_registry(app_)};
    const std::vector<std::uint8_t> small_ = png_bytes(2, 2);
    // Three of these take 24 MiB of the 32 MiB budget. A fourth would reach 32 MiB by its pixels
    // alone, and the bytes of the row itself then pass the limit, which is why the tests below
    // expect three.
    const std::vector<std::uint8_t> big_ = png_bytes(1024, 1024);  // 8 MiB under the budget
};

// ----- Lookup and requests

TEST_F(RowContentCacheTest, ALookupMissesUnlessOwnerKeyContentFlagAndAppearanceAllMatch) {
    ASSERT_TRUE(store("row", text_content("hello"), with_images({{"a.png", picture(small_)}}), 1,
                      "#222222"));
    const struct {
        const char* what;
        std::uint64_t owner;
        std::string key;
        std::string text;
        std::uint8_t flag;
        std::string appearance;
        bool found;
    } cases[] = {
        {"all equal", 0, "row", "hello", 1, "#222222", true},
        {"another owner", 7, "row", "hello", 1, "#222222", false},
        {"another key", 0, "rows", "hello", 1, "#222222", false},
        {"other content", 0, "row", "hello!", 1, "#222222", false},
        {"another layout flag", 0, "row", "hello", 0, "#222222", false},
        {"another theme text colour", 0, "row", "hello", 1, "#222223", false},
    };
    // Each failing case differs from the stored row in a single part, so a comparison that forgets
    // this part fails under its own label. The cache still has its initial owner, 0.
    for (const auto& c : cases) {
        const auto* found =
            lookup_row_content(cache_, c.owner, c.key, text_content(c.text), c.flag, c.appearance);
        EXPECT_EQ(found != nullptr, c.found) << c.what;
    }
    // The five misses leave the entry where it is. Dropping a stale entry belongs to the request,
    // not to the lookup.
    EXPECT_EQ(cache_.entries().size(), 1u);
}

TEST_F(RowContentCacheTest, ContentIsEqualOnlyWhenEveryTextLinkRangeAndSegmentIs) {
    // Ranges are half-open byte offsets: "see " takes bytes 0 to 4 and the 18 bytes of the address
    // end at 22. The highlights cover "see" (0 to 3) and "now" (23 to 26).
    const ContentLink link{ContentLinkKind::Web, "https://a.example/", 4, 22};
    const LinkedText linked{"see https://a.example/ now", {link}, {{0, 3}, {23, 26}}};
    // Each variant starts from a fresh copy, so changes never add up from one case to the next.
    auto with = [&](auto change) {
        LinkedText copy = linked;
        change(copy);
        return copy;
    };
    const ImRichDisplaySegment picture_segment{ImRichDisplayKind::Image, "[图片]", "/tmp/a.png"};
    const ImRichDisplaySegment no_path{ImRichDisplayKind::Image, "[图片]", std::nullopt};
    const PreviewLine step{"Open", "the folder", "open folder", "fa:Light_Folder", false};
    PreviewLine disabled_step = step;
    disabled_step.disabled = true;
    const FileEntry file{"/tmp/a.txt", "a.txt", 0, false};

    const struct {
        const char* what;
        ItemContentModel a;
        ItemContentModel b;
        bool equal;
    } cases[] = {
        {"the same linked text", linked, linked, true},
        {"highlight ranges only", linked, with([](LinkedText& t) {
             t.highlights = {{0, 3}, {23, 25}};
         }),
         false},
        {"one highlight range fewer", linked, with([](LinkedText& t) { t.highlights.pop_back(); }),
         false},
        {"link target only", linked,
         with([](LinkedText& t) { t.links[0].target = "https://b.example/"; }), false},
        {"link range only", linked, with([](LinkedText& t) { t.links[0].end = 21; }), false},
        {"link kind only", linked,
         with([](LinkedText& t) { t.links[0].kind = ContentLinkKind::Path; }), false},
        {"text bytes only", linked, with([](LinkedText& t) { t.text[0] = 'S'; }), false},
        {"the same segments, optional path absent in both", RichSegmentsModel{{no_path}},
         RichSegmentsModel{{no_path}}, true},
        {"the same segments, optional path present in both", RichSegmentsModel{{picture_segment}},
         RichSegmentsModel{{picture_segment}}, true},
        {"optional path present vs absent", RichSegmentsModel{{picture_segment}},
         RichSegmentsModel{{no_path}}, false},
        {"one segment more", RichSegmentsModel{{picture_segment}},
         RichSegmentsModel{{picture_segment, picture_segment}}, false},
        {"the same text under another kind of body", linked, SinglePathModel{"", linked, false},
         false},
        {"a path body's path only", SinglePathModel{"/tmp/a", linked, false},
         SinglePathModel{"/tmp/b", linked, false}, false},
        {"a path body's image flag only", SinglePathModel{"/tmp/a", linked, false},
         SinglePathModel{"/tmp/a", linked, true}, false},
        {"a file list's total only", FileListModel{{file}, {}, 1, 0},
         FileListModel{{file}, {}, 2, 0}, false},
        {"a file list's preview highlights only", FileListModel{{}, linked, 0, 0},
         FileListModel{{}, with([](LinkedText& t) { t.highlights.clear(); }), 0, 0}, false},
        {"a step line's disabled flag only", StepPresentation{{step}, "Open", "1 step"},
         StepPresentation{{disabled_step}, "Open", "1 step"}, false},
        {"the same steps", StepPresentation{{step}, "Open", "1 step"},
         StepPresentation{{step}, "Open", "1 step"}, true},
    };
    int row = 0;
    for (const auto& c : cases) {
        // Equality is asked both ways round because the lists can differ in length. A comparison
        // that walks just the first list would call a shorter one equal to a longer one, but not
        // the reverse.
        EXPECT_EQ(row_content_equals(c.a, c.b), c.equal) << c.what;
        EXPECT_EQ(row_content_equals(c.b, c.a), c.equal) << c.what;
        // A stored row stands for the other content exactly when the two are equal.
        const std::string key = "row-" + std::to_string(row++);
        ASSERT_TRUE(store(key, c.a, RowContentResources{})) << c.what;
        EXPECT_EQ(lookup(key, c.b) != nullptr, c.equal) << c.what;
    }
    EXPECT_TRUE(linked_text_equals(linked, linked));
    EXPECT_FALSE(linked_text_equals(linked, with([](LinkedText& t) { t.highlights.clear(); })));
}

// The request drops the stale entry before it looks at the limits, so a refusal does not bring the
// old resources back.
TEST_F(RowContentCacheTest, ARequestEvictsTheRowsStaleEntryEvenWhenABudgetThenRefusesIt) {
    const ImageHolder a = picture(small_);
    ASSERT_TRUE(store("row", text_content("old"), with_images({{"a.png", a}})));
    // These four builds are never stored, so they keep the in-flight table full for the request
    // below.
    for (const char* key : {"b", "c", "d", "e"})
        ASSERT_TRUE(request(key, text_content(key)).has_value());

    EXPECT_FALSE(request("row", text_content("new")).has_value());  // 4 builds in flight
    EXPECT_TRUE(cache_.entries().empty());
    // Going back to the old content misses as well: the row has no resources until a later build
    // is accepted and stored.
    EXPECT_EQ(lookup("row", text_content("old")), nullptr);
    // The evicted picture is not let go at once. Its holder moves to the retained set and waits
    // there for a sync, while the bytes of the entry are given back immediately.
    EXPECT_TRUE(cache_.retained().contains(a->id()));
    EXPECT_EQ(cache_.entry_bytes(), 0u);
}

TEST_F(RowContentCacheTest, ARowBeingBuiltIsNotAskedForAgainUntilAnOwnerChangeCancelsItsBuild) {
    const auto first = request("row", text_content("x"));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->job_id, 1u);
    // Owner, key, content, flag and appearance all equal those of the build in flight, so a second
    // job would only repeat the work.
    EXPECT_FALSE(request("row", text_content("x")).has_value());

    // The owner change marks the build as cancelled but leaves it in the table, which is why at()
    // still finds it.
    reset_content_cache_owner(cache_, 5);
    EXPECT_TRUE(cache_.in_flight().at(first->job_id).cancelled);
    EXPECT_FALSE(request_row_content_build(cache_, 0, "row", text_content("x"), 0, "#111111"))
        << "a foreign owner";
    // A cancelled build no longer blocks its row, so the same content can be asked for again. The
    // new job carries the new owner and the next id, and the id is what tells the two results
    // apart.
    const auto second = request("row", text_content("x"));
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->owner, 5u);
    EXPECT_EQ(second->job_id, 2u);

    // The late result of the cancelled build stores nothing; the new one is stored.
    EXPECT_FALSE(store_built_row_content(cache_, *first, {}, true));
    // The late result was refused although its key and content equal those of the second job,
    // which is still in flight and unharmed.
    EXPECT_TRUE(cache_.entries().empty());
    EXPECT_TRUE(store_built_row_content(cache_, *second, {}, true));
    EXPECT_NE(lookup("row", text_content("x")), nullptr);
}

// Cancelling does not stop work that has already begun. If cancelled builds left the table at
// once, quick changes of owner or content could start far more than four at a time.
TEST_F(RowContentCacheTest, CancelledBuildsCountAgainstTheInFlightLimitUntilTheyComplete) {
    std::vector<RowContentBuildJob> jobs;
    for (const char* key : {"a", "b", "c", "d"})
        jobs.push_back(*request(key, text_content(key)));
    // A request for "a" with other content cancels the build of "a" and is refused.
    EXPECT_FALSE(request("a", text_content("a2")).has_value());
    EXPECT_TRUE(cache_.in_flight().at(jobs[0].job_id).cancelled);
    reset_content_cache_owner(cache_, 1);  // the other three are cancelled too
    // The new owner has no build of its own, yet the four cancelled ones still fill the table.
    EXPECT_FALSE(request("e", text_content("e")).has_value());

    // The result is refused, but its arrival frees the slot: four builds become three, and the
    // next request fits.
    EXPECT_FALSE(store_built_row_content(cache_, jobs[1], {}, true));
    EXPECT_EQ(cache_.in_flight().size(), 3u);
    EXPECT_TRUE(request("e", text_content("e")).has_value());
}

TEST_F(RowContentCacheTest, AResultThatNoLongerMatchesItsBuildIsDroppedAndLeavesTheTable) {
    // The first case leaves the job untouched and reports through the last argument that the row
    // has moved on. The others pass true and alter one field, so the refusal must come from
    // comparing the job with its record in the table.
    const struct {
        const char* what;
        void (*change)(RowContentBuildJob&);
        bool matches;
    } cases[] = {
        {"the row changed while it was built", [](RowContentBuildJob&) {}, false},
        {"another key", [](RowContentBuildJob& job) { job.key = "other"; }, true},
        {"another layout flag", [](RowContentBuildJob& job) { job.layout_flag = 1; }, true},
        {"another appearance", [](RowContentBuildJob& job) { job.appearance_key = "#000"; }, true},
        {"other content", [](RowContentBuildJob& job) { job.content = text_content("y"); }, true},
        {"another owner", [](RowContentBuildJob& job) { job.owner = 9; }, true},
    };
    for (const auto& c : cases) {
        // This works on every pass only because the refused result of the pass before left the
        // table. Otherwise the row would still count as being built.
        auto job = request("row", text_content("x"));
        ASSERT_TRUE(job.has_value()) << c.what;
        c.change(*job);
        EXPECT_FALSE(
            store_built_row_content(cache_, *job, with_images({{"a", picture(small_)}}), c.matches))
            << c.what;
        EXPECT_TRUE(cache_.entries().empty()) << c.what;
        EXPECT_TRUE(cache_.in_flight().empty()) << c.what;
        // A refused result must not leave a lease on its picture, or the registry would count a
        // picture that no entry owns.
        EXPECT_EQ(holder_registry(app_)->retained_size(), 0u) << c.what;
    }

    // A job that is not in flight changes nothing, and the one in flight stays.
    auto job = request("row", text_content("x"));
    // The copy equals the running job in everything but its id, so a match by key and content
    // alone would wrongly end the running build.
    RowContentBuildJob unknown = *job;
    unknown.job_id += 100;
    EXPECT_FALSE(store_built_row_content(cache_, unknown, {}, true));
    EXPECT_EQ(cache_.in_flight().size(), 1u);
}

TEST_F(RowContentCacheTest, AnEntryBaseOfExactly32MiBIsAdmittedAndOneByteMoreIsRefused) {
    const ItemContentModel content = text_content("x");
    const std::string appearance = "#111111";
    // The cost of the entry with an empty key and no pictures. Each byte of the key adds one byte,
    // so a key of budget minus this cost lands exactly on 32 MiB, and one more letter passes it.
    const std::uint64_t fixed = estimate_content_bytes(RowContentResources{}) +
                                row_entry_base_bytes(0, content, appearance.size());
    const std::string key(kRowContentByteBudget - fixed, 'k');
    const std::string longer = key + "k";

    // The request itself refuses such a row, before any build is started for something that could
    // not be stored.
    EXPECT_FALSE(request(longer, content).has_value());
    auto job = request(key, content);
    ASSERT_TRUE(job.has_value());
    // Stored, it fills the cache exactly; the next row pushes it out.
    ASSERT_TRUE(store_built_row_content(cache_, *job, {}, true));
    // An entry equal to the budget is allowed, so the limit is inclusive. No room is left, and any
    // further row has to evict this one.
    EXPECT_EQ(cache_.entry_bytes(), kRowContentByteBudget);
    ASSERT_TRUE(store("next", text_content("y"), {}));
    ASSERT_EQ(cache_.entries().size(), 1u);
    EXPECT_EQ(cache_.entries().front().key, "next");
}

// ----- Storing within the budgets

TEST_F(RowContentCacheTest, The129thEntryEvictsTheOldestEvenRightAfterItWasLookedUp) {
    // Rows 0 to 127 fill the cache to its limit of 128 entries. They carry no pictures, so the
    // byte budget plays no part.
    for (int i = 0; i < 128; ++i)
        ASSERT_TRUE(store("row-" + std::to_string(i), text_content("t"), {}));
    // The hit must not move the row to the back. Eviction follows the order of storing, not of
    // use, so row-0 still goes first.
    ASSERT_NE(lookup("row-0", text_content("t")), nullptr);
    ASSERT_TRUE(store("row-128", text_content("t"), {}));
    EXPECT_EQ(cache_.entries().size(), 128u);
    EXPECT_EQ(lookup("row-0", text_content("t")), nullptr);
    EXPECT_EQ(cache_.entries().front().key, "row-1");
    EXPECT_EQ(cache_.entries().back().key, "row-128");
}

TEST_F(RowContentCacheTest, AnEntryThatWouldPassTheByteBudgetEvictsOldEntriesUntilItFits) {
    // Each picture is a new one, so each row is charged a little over 8 MiB and three rows fit
    // within 32 MiB.
    for (const char* key : {"a", "b", "c"})
        ASSERT_TRUE(store(key, text_content(key), with_images({{"p.png", picture(big_)}})));
    EXPECT_EQ(cache_.entries().size(), 3u);
    EXPECT_GT(cache_.entry_bytes(), 24 * kMiB);
    ASSERT_TRUE(store("d", text_content("d"), with_images({{"p.png", picture(big_)}})));
    // Eviction stops as soon as the new entry fits. Dropping "a" brings the total to about 16 MiB,
    // "d" lifts it back to about 24 MiB, and "b" and "c" stay.
    ASSERT_EQ(cache_.entries().size(), 3u);
    EXPECT_EQ(cache_.entries().front().key, "b");
    EXPECT_LE(cache_.entry_bytes(), kRowContentByteBudget);
}

TEST_F(RowContentCacheTest, FortyMiBOfPicturesAreTrimmedToTheBudgetAndOnlyTheKeptOnesLeased) {
    std::vector<ImageHolder> holders;
    std::vector<std::pair<std::string, ImageHolder>> images;
    for (int i = 0; i < 5; ++i) {
        holders.push_back(picture(big_));
        images.emplace_back("p" + std::to_string(i) + ".png", holders.back());
    }
    // The list is copied here, so its keys and the holders are still at hand for the checks after
    // the store.
    RowContentResources resources = with_images(images);
    ASSERT_GT(estimate_content_bytes(resources), 40 * kMiB);

    ASSERT_TRUE(store("row", text_content("x"), std::move(resources)));
    const RowContentEntry& entry = cache_.entries().front();
    EXPECT_LE(entry.bytes, kRowContentByteBudget);
    EXPECT_EQ(entry.resources.images.size(), 5u);  // the keys stay
    // Three pictures take 24 MiB. A fourth would make 32 MiB before the row, its keys and the
    // lease are counted, so two of the five are emptied.
    EXPECT_EQ(count_pictures(entry.resources), 3u);
    const auto& registry = *holder_registry(app_);
    for (int i = 0; i < 5; ++i) {
        // The entry is asked which pictures it kept, so the test does not depend on the order of
        // trimming. What matters is that a trimmed picture has no lease and a kept one has.
        const bool kept = entry.resources.images.at(images[i].first).image != nullptr;
        EXPECT_EQ(is_image_retained(registry, holders[i]->id()), kept) << i;
    }
    // The charge is made of the row itself, the resources as they stand after trimming, and the
    // lease on the kept pictures. Counting the resources before trimming would charge 40 MiB that
    // the entry does not hold.
    EXPECT_EQ(entry.bytes,
              row_entry_base_bytes(entry.key.size(), entry.content, entry.appearance_key.size()) +
                  estimate_content_bytes(entry.resources) + image_lease_bytes(entry.registration));
}

TEST_F(RowContentCacheTest, PicturesThatCannotFitBesideTheRowAreStoredAsEmptyResources) {
    // The row leaves 150 bytes: less than the record of even one picture key.
    const ItemContentModel content = text_content("x");
    // The 7 is the length of "#111111", the appearance that store() passes by default.
    const std::uint64_t fixed = row_entry_base_bytes(0, content, 7);
    const std::string key(kRowContentByteBudget - 150 - fixed, 'k');
    const ImageHolder a = picture(small_);
    // Losing every picture is not a refusal: the row is stored without them, and its lookup hits
    // from then on.
    ASSERT_TRUE(store(key, content, with_images({{"a.png", a}})));
    const RowContentEntry& entry = cache_.entries().front();
    EXPECT_EQ(entry.resources, RowContentResources{});
    EXPECT_EQ(entry.registration, nullptr);
    // The row alone takes the budget less 150 bytes and the empty resources add 72, so the entry
    // ends 78 bytes below the budget.
    EXPECT_EQ(entry.bytes, kRowContentByteBudget - 150 + 72);
    EXPECT_FALSE(is_image_retained(*holder_registry(app_), a->id()));
}

// ----- Retained holders and the sync

TEST_F(RowContentCacheTest, TwoEvictedRowsSharingAPictureRetainItOnceAndChargeItOnce) {
    // The two rows name the picture by different keys, so sharing can be seen only by the image
    // id.
    const ImageHolder shared = picture(small_);
    ASSERT_TRUE(store("a", text_content("a"), with_images({{"s.png", shared}})));
    ASSERT_TRUE(store("b", text_content("b"), with_images({{"t.png", shared}})));
    // This reference is good only until the owner change evicts the entry, so the charge is worked
    // out before that.
    const RowContentEntry& first = cache_.entries().front();
    const std::uint64_t first_images =
        first.bytes -
        row_entry_base_bytes(first.key.size(), first.content, first.appearance_key.size());
    // Each entry holds a lease of its own while it lives, even though the picture is the same.
    EXPECT_EQ(holder_registry(app_)->retain_count(shared->id()), 2u);

    reset_content_cache_owner(cache_, 0);  // the current owner: nothing changes
    EXPECT_EQ(cache_.entries().size(), 2u);
    EXPECT_TRUE(cache_.retained().empty());
    reset_content_cache_owner(cache_, 1);
    EXPECT_EQ(cache_.retained().size(), 1u);
    // The charge is one holder record plus the picture bytes of the first row. The second row
    // finds the image id already retained and adds nothing.
    EXPECT_EQ(cache_.retained_bytes(), kRetainedHolderBytes + first_images);
    EXPECT_EQ(cache_.entry_bytes(), 0u);
}

TEST_F(RowContentCacheTest, RetainedHoldersAtTheLimitRefuseBuildsUntilTheSync) {
    // One row of 2048 small icons, evicted.
    RowContentResources icons;
    // Each icon is a new picture with its own id. Shared ones would be retained once and never
    // reach the limit.
    for (std::size_t i = 0; i < kMaxRetainedRowHolders; ++i)
        icons.icons["icon-" + std::to_string(i)] = ContentImage{picture(small_), 2, 2};
    ASSERT_TRUE(store("icons", text_content("i"), std::move(icons)));
    // No entry in images, so all the holders counted below come from the icons. Eviction has to
    // collect both maps.
    ASSERT_EQ(count_pictures(cache_.entries().front().resources), 0u);
    reset_content_cache_owner(cache_, 1);
    ASSERT_EQ(cache_.retained().size(), kMaxRetainedRowHolders);
    // The bytes stay under their limit, so the refusal below is due to the number of holders
    // alone.
    EXPECT_LT(cache_.retained_bytes(), kMaxRetainedRowBytes);
    EXPECT_FALSE(request("next", text_content("n")).has_value());
    // The sync empties the retained set, and the request that was refused a moment ago is
    // accepted.
    sync();
    EXPECT_TRUE(cache_.retained().empty());
    EXPECT_TRUE(request("next", text_content("n")).has_value());
}

TEST_F(RowContentCacheTest, RetainedBytesAtTheLimitRefuseBuildsUntilTheSync) {
    const auto three_big = [&] {
        return with_images(
            {{"1.png", picture(big_)}, {"2.png", picture(big_)}, {"3.png", picture(big_)}});
    };
    // Each row holds a little over 24 MiB, so the two cannot be in the cache together. The second
    // store and then the owner change send six large pictures to the retained set.
    ASSERT_TRUE(store("a", text_content("a"), three_big()));
    ASSERT_TRUE(store("b", text_content("b"), three_big()));  // evicts "a"
    reset_content_cache_owner(cache_, 1);
    EXPECT_GE(cache_.retained_bytes(), kMaxRetainedRowBytes);
    // The reverse of the test above: with just a few holders, the refusal must come from the
    // bytes.
    EXPECT_LT(cache_.retained().size(), kMaxRetainedRowHolders);
    EXPECT_FALSE(request("c", text_content("c")).has_value());
    sync();
    EXPECT_EQ(cache_.retained_bytes(), 0u);
    EXPECT_TRUE(request("c", text_content("c")).has_value());
}

TEST_F(RowContentCacheTest, TheSyncReleasesExactlyThePicturesNothingKeeps) {
    auto registry = holder_registry(app_);
    ImageCache& decoded = app_.image_cache();
    const ImageHolder kept = picture(small_);     // in a live entry
    const ImageHolder evicted = picture(small_);  // only in an evicted entry
    const ImageHolder drawn = picture(small_);    // evicted, but a frame still leases it
    const ImageHolder parked = picture(small_);   // released by another owner, still held
    ImageHolder orphan = picture(small_);         // released, and every holder gone
    const std::uint64_t orphan_id = orphan->id();
    // Each picture is decoded first, because the checks at the end ask whether its decoded frame
    // is still in the image cache. The copies in the braced list end with the loop, so they do not
    // keep the orphan alive.
    for (const auto& holder : {kept, evicted, drawn, parked, orphan})
        ASSERT_TRUE(decoded.get(*holder).has_value());

    ASSERT_TRUE(store("a", text_content("a"), with_images({{"k.png", kept}})));
    ASSERT_TRUE(store("b", text_content("b"), with_images({{"e.png", evicted}, {"d.png", drawn}})));
    // This lease lives to the end of the test and stands for a frame that still draws the picture.
    const auto frame = retain_image_holders(registry, std::vector{drawn});
    // The lease is taken and given up at once. The picture is then unleased although the cache
    // under test never held it, and the sync has to clear it too.
    retain_image_holders(registry, std::vector{parked}).reset();
    retain_image_holders(registry, std::vector{orphan}).reset();
    orphan.reset();
    (void)request("b", text_content("b changed"));  // the stale entry goes
    ASSERT_EQ(cache_.entries().size(), 1u);
    // The evicted picture and the drawn one. The third, kept, belongs to "a", whose entry is still
    // alive.
    EXPECT_EQ(cache_.retained().size(), 2u);

    with_window([&](Window& window) {
        sync_row_image_holders(cache_, window);
        // Nothing is released inside the update that syncs: only once it (and its frame) ends.
        EXPECT_TRUE(decoded.contains(evicted->id()));
    });
    // The set is empty as soon as the sync returns, although the decoded frames are still there.
    // Their release is queued and happens in the idle run below.
    EXPECT_TRUE(cache_.retained().empty());
    EXPECT_EQ(cache_.retained_bytes(), 0u);
    ASSERT_TRUE(app_.foreground().run_until_idle());

    EXPECT_TRUE(decoded.contains(kept->id()));
    // The retained set has let go of this picture too, but the lease of the frame protects it.
    // Releasing whatever leaves the set would drop a picture that is still on screen.
    EXPECT_TRUE(decoded.contains(drawn->id()));
    EXPECT_FALSE(decoded.contains(evicted->id()));
    EXPECT_FALSE(decoded.contains(parked->id()));
    // The id was noted before the last holder went, since the release has to work without a holder
    // to ask.
    EXPECT_FALSE(decoded.contains(orphan_id));
    EXPECT_TRUE(is_image_retained(*registry, kept->id()));
    EXPECT_TRUE(is_image_retained(*registry, drawn->id()));
    EXPECT_FALSE(is_image_retained(*registry, evicted->id()));
    EXPECT_FALSE(is_image_retained(*registry, parked->id()));
    // The sync also uses up the registry's list of released pictures, so the next one does not go
    // over them again.
    EXPECT_EQ(registry->released_size(), 0u);
}

TEST_F(RowContentCacheTest, ScrollingThrough100000RowsOfLargeClipsKeepsEveryBudget) {
    const std::vector<std::uint8_t> mid = png_bytes(512, 512);
    const auto& registry = *holder_registry(app_);
    std::size_t syncs = 0;
    for (std::size_t row = 0; row < 100'000; ++row) {
        const std::string key = "row-" + std::to_string(row);
        const ItemContentModel content = text_content(key);
        RowContentResources resources;
        // The three shapes load different limits: the bytes of one picture, the count of holders
        // in a row, and the trimming of a row that is larger than the whole budget.
        switch (row % 3) {
            case 0:  // one large picture
                resources = with_images({{"a.png", picture(big_)}});
                break;
            case 1:  // two middle-sized pictures and an icon
                resources = with_images({{"a.png", picture(mid)}, {"b.png", picture(mid)}});
                resources.icons["fa:Light_File"] = ContentImage{picture(small_), 2, 2};
                break;
            default:  // 40 MiB of pictures
                for (int i = 0; i < 5; ++i)
                    resources.images["p" + std::to_string(i)] = ContentImage{picture(big_), 0, 0};
                break;
        }
        auto job = request(key, content);
        // Every build is stored before the next is asked for and every key is new, so neither the
        // in-flight limit nor a duplicate is at work. What builds up from row to row is the
        // retained set, and a sync with an idle run clears it.
        if (!job) {
            sync();
            ASSERT_TRUE(app_.foreground().run_until_idle());
            ++syncs;
            // One sync must be enough. A second refusal fails the assertion below.
            job = request(key, content);
        }
        ASSERT_TRUE(job.has_value()) << row;
        ASSERT_TRUE(store_built_row_content(cache_, *job, std::move(resources), true)) << row;

        ASSERT_LE(cache_.entries().size(), kMaxRowContentEntries) << row;
        ASSERT_LE(cache_.entry_bytes(), kRowContentByteBudget) << row;
        // The total is added up afresh from the entries, so a running total that drifts by a few
        // bytes on some eviction shows up at the very row where it happens.
        std::uint64_t sum = 0;
        std::size_t leased = 0;
        for (const RowContentEntry& entry : cache_.entries()) {
            ASSERT_LE(entry.bytes, kRowContentByteBudget) << row;
            sum += entry.bytes;
            // No picture is used twice in this test, so the holders of the entries can be added up
            // and compared with the registry's count of distinct leased pictures.
            leased += content_image_holders(entry.resources).size();
        }
        ASSERT_EQ(sum, cache_.entry_bytes()) << row;
        // Only the stored entries lease pictures: no lease outlives its entry.
        ASSERT_EQ(registry.retained_size(), leased) << row;
        // A store may evict a whole cache's worth (and its holders' charges) beyond the limit
        // that refuses the next build.
        ASSERT_LT(cache_.retained().size(), kMaxRetainedRowHolders + kMaxRowContentEntries) << row;
        ASSERT_LT(cache_.retained_bytes(), kMaxRetainedRowBytes + kRowContentByteBudget + kMiB)
            << row;
    }
    // Without a single refusal the loop would never have reached the retained limits, and its
    // checks would prove little.
    EXPECT_GT(syncs, 0u);
    // The pictures evicted since the last refusal are still waiting. This last sync clears them,
    // so nothing is left on the released list.
    sync();
    ASSERT_TRUE(app_.foreground().run_until_idle());
    EXPECT_EQ(registry.released_size(), 0u);
}

}  // namespace
}  // namespace qm::uikit
