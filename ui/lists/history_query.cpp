#include "ui/lists/history_query.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/model/clipboard_item_dto.h"
#include "core/search/candidates/history_candidates.h"
#include "core/search/matching/text_match.h"
#include "core/util/numeric.h"
#include "core/util/text.h"
#include "ui/lists/process_presets.h"
#include "ui/preview/preview_fixture.h"

namespace qm {
namespace {

// Largest page of one live request; a window above it is read in pages of this size.
constexpr std::uint64_t kLivePageTake = 500;
// Design-preview page size for take 0, and the largest design-preview page.
constexpr std::uint64_t kFixtureDefaultTake = 100;
constexpr std::uint64_t kFixtureMaxTake = 1000;

constexpr std::string_view kPagingStalled = "Clipboard list paging did not advance.";
constexpr std::string_view kPagingChurned = "Clipboard list changed repeatedly during refresh.";

// The text a design-preview row shows: a title that is not blank (as stored), else the body.
std::string fixture_preview_text(const ClipRecord& record) {
    if (record.title && !trim_unicode(*record.title).empty())
        return *record.title;
    return record.body_text.value_or(std::string{});
}

class FixtureListSource final : public HistoryListSource {
public:
    explicit FixtureListSource(std::shared_ptr<const FixtureSource> fixture)
        : fixture_(std::move(fixture)) {}

    bool is_live() const override { return false; }

    // The fixture is never changed after creation, so concurrent pages need no lock.
    Expected<HistoryPage, std::string> load_page(const HistoryQuery& query,
                                                 std::string_view search_text, std::uint64_t skip,
                                                 std::uint64_t take) override {
        if (!fixture_)
            return HistoryPage{.skip = skip, .take = take};
        return query_history_items(*fixture_, fixture_type_filter(query.type), search_text, skip,
                                   take);
    }

    Expected<void, std::string> update_clip_config(const Json&) override {
        return std::unexpected(std::string(
            process_ui_text("设计预览不连接设置", "Settings are unavailable in design preview")));
    }

private:
    std::shared_ptr<const FixtureSource> fixture_;
};

}  // namespace

HistoryQuery build_history_query(const HistoryQueryInputs& inputs) {
    HistoryQuery query;
    const auto tab =
        std::ranges::find(inputs.category_tabs, inputs.active_category_id, &CategoryTab::id);
    if (tab != inputs.category_tabs.end()) {
        query.type = tab->type;
        query.filter_item = tab->filter_item;
    } else {
        query.type = inputs.active_category_id == "top" ? "star" : inputs.active_category_id;
    }
    query.create_time_filter_start = inputs.filter.create_time_filter_start;
    query.create_time_filter_end = inputs.filter.create_time_filter_end;
    query.create_time_filter_date = inputs.filter.create_time_filter_date;
    query.sort_type = inputs.filter.sort_type;
    query.usage_filter = inputs.filter.usage_filter;
    query.create_time_filter = inputs.filter.create_time_filter;
    if (inputs.active_process_preset_id) {
        const auto preset = std::ranges::find(inputs.process_presets,
                                              *inputs.active_process_preset_id, &ProcessPreset::id);
        if (preset != inputs.process_presets.end())
            query.process_filter = build_process_filter_params(*preset);
    }
    return query;
}

std::string fixture_type_filter(std::string_view query_type) {
    if (query_type == "url")
        return "url";
    if (query_type == "star")
        return "top";
    if (query_type == "text" || query_type == "plaintext" || query_type == "richtext")
        return "text";
    if (query_type == "file")
        return "file";
    if (query_type == "image")
        return "image";
    return "all";
}

HistoryPage query_history_items(const FixtureSource& fixture, std::string_view type,
                                std::string_view search_text, std::uint64_t skip,
                                std::uint64_t take) {
    const std::string_view type_filter = type == "top" ? std::string_view("star") : type;
    const std::uint64_t effective_take =
        take == 0 ? kFixtureDefaultTake : std::min(take, kFixtureMaxTake);
    const std::string prepared = prepare_search_query(search_text);
    HistoryCandidatePage candidates = score_history_candidates(
        fixture.rows, type_filter, prepared, saturate_int32(skip), saturate_int32(effective_take));

    const std::optional<std::string> highlight =
        prepared.empty() ? std::nullopt : std::optional<std::string>(prepared);
    HistoryPage page;
    page.rows.reserve(candidates.items.size());
    for (const ClipRecord& record : candidates.items) {
        HistoryRow row;
        row.item = build_clipboard_item_dto(record, highlight);
        row.preview_text = fixture_preview_text(record);
        if (const auto found = fixture.thumbnails.find(record.id);
            found != fixture.thumbnails.end())
            row.thumbnail = found->second;
        page.rows.push_back(std::move(row));
    }
    page.total = static_cast<std::uint64_t>(std::max(candidates.total, 0));
    page.skip = skip;
    page.take = effective_take;
    page.next_skip = saturating_add(skip, page.rows.size());
    page.has_more = page.next_skip < page.total;
    return page;
}

std::shared_ptr<HistoryListSource> make_fixture_list_source(
    std::shared_ptr<const FixtureSource> fixture) {
    return std::make_shared<FixtureListSource>(std::move(fixture));
}

Expected<HistoryPage, std::string> load_history_window(HistoryListSource& source,
                                                       const HistoryQuery& query,
                                                       std::string_view search_text,
                                                       std::uint64_t n) {
    if (!source.is_live() || n <= kLivePageTake)
        return source.load_page(query, search_text, 0, n);

    auto first = source.load_page(query, search_text, 0, kLivePageTake);
    if (!first)
        return first;

    HistoryPage result;
    result.rows = std::move(first->rows);
    std::unordered_set<std::string> seen;
    seen.reserve(n);
    for (const HistoryRow& row : result.rows)
        seen.insert(row.item.id);

    HistoryPage last = std::move(*first);
    std::uint64_t budget = (n + kLivePageTake - 1) / kLivePageTake;
    std::uint64_t previous_skip = 0;
    while (result.rows.size() < n && last.has_more) {
        if (last.next_skip <= previous_skip)
            return std::unexpected(std::string(kPagingStalled));
        if (budget == 0)
            return std::unexpected(std::string(kPagingChurned));
        const std::uint64_t skip = last.next_skip;
        const std::uint64_t take = std::min<std::uint64_t>(kLivePageTake, n - result.rows.size());
        auto page = source.load_page(query, search_text, skip, take);
        if (!page)
            return page;
        for (HistoryRow& row : page->rows) {
            if (seen.insert(row.item.id).second)
                result.rows.push_back(std::move(row));
        }
        page->rows.clear();
        last = std::move(*page);
        --budget;
        previous_skip = skip;
    }
    result.total = last.total;
    result.next_skip = last.next_skip;
    result.has_more = last.has_more;
    result.skip = 0;
    result.take = n;
    return result;
}

}  // namespace qm
