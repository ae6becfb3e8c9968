// The favorites view's content cache after a page load: which entries survive (unchanged row,
// equal content, same theme, layout flag 0), in which order, and what becomes of the rest.
#include "ui/lists/favorites_content_sync.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/util/image/rgba_image.h"
#include "tests/uikit/view_window_fixture.h"
#include "ui/content/row_content_cache.h"
#include "ui/lists/list_reconcile.h"
#include "uikit/div.h"
#include "uikit/image.h"
#include "uikit/window.h"

namespace qm::uikit {
namespace {

// The fixture tests fill a RowContentCache through the request and store calls, change the rows,
// the previous index or the theme, run the sync, then compare the count it returns and the keys
// still cached. An index of the rows as they were must be taken with index_of before the rows are
// edited, because sync builds the current index from rows_ as it is at the call. rich_content both
// makes the stored contents and is handed to the sync, so the content of an untouched row compares
// equal. The last test calls unchanged_favorite_contents directly, without a cache.
constexpr std::string_view kLight = "#111111";
constexpr std::string_view kDark = "#eeeeee";

FavorItemDto favorite(std::string id, std::string summary, std::string kind = "Text") {
    FavorItemDto row;
    row.id = id;
    row.title = "Title " + id;
    row.summary = std::move(summary);
    row.kind = std::move(kind);
    return row;
}

// The rich content of a row: its summary as text, none for links.
std::optional<ItemContentModel> rich_content(const FavorItemDto& row) {
    if (row.kind == "Link")
        return std::nullopt;
    return ItemContentModel{LinkedText{row.summary, {}, {}}};
}

// Signs the rows as they are at the call, so an index taken before an edit differs from one taken
// after it.
std::vector<FavoriteRowIndexRecord> index_of(const std::vector<FavorItemDto>& rows) {
    std::vector<FavoriteRowIndexRecord> index;
    for (const FavorItemDto& row : rows)
        index.push_back({row.id, {"root"}, row_signature(row)});
    return index;
}

// The picture is encoded once, but a holder is made on each call, so each stored entry brings a
// picture for the sync to release. Its 2 x 2 pixels of four channels take the 16 bytes.
RowContentResources with_image() {
    static const std::vector<std::uint8_t> bytes = [] {
        qm::RgbaImage pixels{2, 2, std::string(16, '\x7f')};
        const std::string png = png_from_rgba(pixels).value();
        return std::vector<std::uint8_t>(png.begin(), png.end());
    }();
    RowContentResources resources;
    resources.images["a.png"] =
        ContentImage{make_image_holder(uikit::Image(bytes, ImageFormat::Png)), 0, 0};
    return resources;
}

class FavoritesContentSyncTest : public test_support::ViewWindowTest {
protected:
    void SetUp() override {
        open_view([](Window&, App&) -> AnyElement { return div().size_full(); }, {40, 30});
        rows_ = {favorite("a", "alpha"), favorite("b", "beta"), favorite("c", "gamma"),
                 favorite("d", "delta")};
        // Dereferencing the content is allowed only because the four rows are of kind Text; a Link
        // row would give nullopt here.
        for (const FavorItemDto& row : rows_)
            store(row.id, *rich_content(row));
    }
    // A failed ASSERT in this helper returns from the helper only: the test is marked as failed
    // but runs on with the entry missing.
    void store(const std::string& key, const ItemContentModel& content, std::uint8_t flag = 0,
               std::string_view appearance = kLight) {
        auto job =
            request_row_content_build(cache_, cache_.owner(), key, content, flag, appearance);
        ASSERT_TRUE(job.has_value());
        ASSERT_TRUE(store_built_row_content(cache_, *job, with_image(), true));
    }
    std::size_t sync(const std::vector<FavoriteRowIndexRecord>& previous,
                     std::string_view appearance = kLight, std::uint64_t owner = 7) {
        const std::vector<FavoriteRowIndexRecord> current = index_of(rows_);
        return with_window([&](Window& window) {
            return sync_favorites_content_cache(
                cache_,
                FavoritesContentSyncInputs{rows_, previous, current, appearance, owner,
                                           rich_content},
                &window);
        });
    }
    std::vector<std::string> cached_keys() const {
        std::vector<std::string> out;
        for (const RowContentEntry& entry : cache_.entries())
            out.push_back(entry.key);
        return out;
    }

    std::vector<FavorItemDto> rows_;
    // Built after the base fixture, whose app_ it needs, and destroyed before it.
    RowContentCache cache_{holder_registry(app_)};
};

TEST_F(FavoritesContentSyncTest, TheSameRowsKeepEveryEntryInOrderUnderTheViewsOwner) {
    const auto previous = index_of(rows_);
    const std::uint64_t bytes = cache_.entry_bytes();
    // A build that is requested but never stored stays in flight. When the sync passes the cache
    // to owner 7, this job must be marked cancelled, while its record can still be looked up.
    const auto pending = request_row_content_build(
        cache_, cache_.owner(), "e", ItemContentModel{LinkedText{"e", {}, {}}}, 0, kLight);
    ASSERT_TRUE(pending.has_value());
    std::reverse(rows_.begin(), rows_.end());  // the rows' order does not matter
    EXPECT_EQ(sync(previous), 4u);
    EXPECT_EQ(cached_keys(), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(cache_.entry_bytes(), bytes);
    EXPECT_EQ(cache_.owner(), 7u);
    EXPECT_TRUE(cache_.in_flight().at(pending->job_id).cancelled);
}

TEST_F(FavoritesContentSyncTest, AnEditedRowLosesItsEntryEvenWhenItsContentIsTheSame) {
    const auto previous = index_of(rows_);
    rows_[1].title = "renamed";  // the signature changes, the summary (the content) does not
    rows_[2].summary = "gamma, edited";
    // Rows b and c have new signatures, so of four entries only a and d remain.
    EXPECT_EQ(sync(previous), 2u);
    EXPECT_EQ(cached_keys(), (std::vector<std::string>{"a", "d"}));
    EXPECT_TRUE(cache_.retained().empty()) << "the sync released the evicted pictures";
}

TEST_F(FavoritesContentSyncTest, EntriesOfAnotherThemeOrLayoutFlagOrWithoutContentAreEvicted) {
    store("e", ItemContentModel{LinkedText{"epsilon", {}, {}}}, 1);
    store("f", ItemContentModel{LinkedText{"phi", {}, {}}}, 0, kDark);
    rows_.push_back(favorite("e", "epsilon"));
    rows_.push_back(favorite("f", "phi"));
    rows_[0].kind = "Link";  // no rich content any more
    // Taken after the edits, so all six signatures match. Each eviction then has one cause: a has
    // no content, e was stored with flag 1, f with the dark key. That leaves 6 - 3 = 3.
    std::vector<FavoriteRowIndexRecord> previous = index_of(rows_);
    EXPECT_EQ(sync(previous), 3u);
    EXPECT_EQ(cached_keys(), (std::vector<std::string>{"b", "c", "d"}));
}

TEST_F(FavoritesContentSyncTest, SwitchingTheThemeEvictsEveryEntry) {
    EXPECT_EQ(sync(index_of(rows_), kDark), 0u);
    EXPECT_TRUE(cache_.entries().empty());
    EXPECT_EQ(cache_.entry_bytes(), 0u);
    ThemeVariants themes;
    themes.light.text = "#111111";
    themes.dark.text = "#eeeeee";
    EXPECT_EQ(favorites_appearance_key(themes, true), "#eeeeee");
    EXPECT_EQ(favorites_appearance_key(themes, false), "#111111");
}

TEST_F(FavoritesContentSyncTest, AFirstLoadWithoutAPreviousIndexEvictsEverything) {
    // With no earlier record to match, no row counts as unchanged, although the cached contents
    // are still equal.
    EXPECT_EQ(sync({}), 0u);
    EXPECT_TRUE(cache_.entries().empty());
}

TEST_F(FavoritesContentSyncTest, TheFolderPathIsNoPartOfTheComparison) {
    auto previous = index_of(rows_);
    for (auto& record : previous)
        record.folder_path = {"elsewhere"};
    EXPECT_EQ(sync(previous), 4u);
}

TEST(UnchangedFavoriteContents, BuildsTheUnchangedRowsWithRichContentInRowOrder) {
    const std::vector<FavorItemDto> rows = {favorite("a", "alpha"), favorite("l", "x", "Link"),
                                            favorite("b", "beta"), favorite("a", "again")};
    // Row b is left out because its id is not listed, and l because a link has no content. The id
    // a matches two rows, and each gives its own pair, the second with the text "again".
    const auto contents = unchanged_favorite_contents(rows, {"a", "l"}, rich_content);
    ASSERT_EQ(contents.size(), 2u);
    EXPECT_EQ(contents[0].first, "a");
    EXPECT_EQ(contents[1].first, "a");
    EXPECT_EQ(std::get<LinkedText>(contents[1].second).text, "again");
    EXPECT_TRUE(unchanged_favorite_contents(rows, {}, rich_content).empty());
}

}  // namespace
}  // namespace qm::uikit
