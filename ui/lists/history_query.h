#pragma once
// The history list's query: the view state it is built from (category tab, filter values,
// process preset), the query of one load, the two list sources (the live host and the design
// preview's fixture) and the loading of the first N rows of a query in pages.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/lists/history_rows.h"

namespace qm {

struct FixtureSource;

// The filter panel's values; all empty or 0 at start.
struct HistoryFilterState {
    std::string create_time_filter_start;  // "YYYY-MM-DD" as typed
    std::string create_time_filter_end;
    std::string create_time_filter_date;
    std::int32_t sort_type = 0;           // 1 while "Pin after pasting" is on
    std::int32_t usage_filter = 0;        // 0 all, 1 used, 2 unused
    std::int32_t create_time_filter = 0;  // 0 any; 1, 2, 7, 30 days; -1 range; -2 one date

    bool operator==(const HistoryFilterState&) const = default;
};

// One category tab, in bar order.
struct CategoryTab {
    std::string id;
    std::string label;
    std::string type;  // "all", "text", ..., or "mask:" and a decimal bit mask
    std::optional<Json> filter_item;
    std::string icon;

    bool operator==(const CategoryTab&) const = default;
};

// A named list of executable names that filters the history by source process.
struct ProcessPreset {
    std::string id;
    std::string display_name;
    std::vector<std::string> include_exe_names;

    bool operator==(const ProcessPreset&) const = default;
};

// The query of one load (the search text and the row count travel beside it).
struct HistoryQuery {
    std::string type = "all";
    std::string create_time_filter_start;
    std::string create_time_filter_end;
    std::string create_time_filter_date;
    std::int32_t sort_type = 0;
    std::int32_t usage_filter = 0;
    std::int32_t create_time_filter = 0;
    std::optional<Json> filter_item;
    std::optional<Json> process_filter;

    bool operator==(const HistoryQuery&) const = default;
};

// What a query is built from: the view's tab, filter and preset state.
struct HistoryQueryInputs {
    std::string active_category_id;
    std::vector<CategoryTab> category_tabs;
    HistoryFilterState filter;
    std::vector<ProcessPreset> process_presets;
    std::optional<std::string> active_process_preset_id;
};

// Where the list's pages come from. The live host and the design preview are the two
// implementations; the list holds one, fixed when it is created, and calls it off the UI thread
// (every method must be safe to call from the background executor).
class HistoryListSource {
public:
    virtual ~HistoryListSource() = default;
    // True for the live host, false for the design preview.
    virtual bool is_live() const = 0;
    // One page of the query at `skip`, `take` rows, or the error text.
    virtual Expected<HistoryPage, std::string> load_page(const HistoryQuery& query,
                                                         std::string_view search_text,
                                                         std::uint64_t skip,
                                                         std::uint64_t take) = 0;
    // Applies clip configuration fields ({"autoSortAfterPaste": bool}) on the host; the error
    // text otherwise. The design preview has no configuration and refuses.
    virtual Expected<void, std::string> update_clip_config(const Json& fields) = 0;
    // The clip configuration as the host holds it now (the read-back after a write), or the
    // error text; a source that cannot read it back refuses, so nothing counts as stored.
    virtual Expected<Json, std::string> read_clip_config() {
        return std::unexpected(std::string("The clip configuration cannot be read back."));
    }
};

// The query for the view state: the first tab whose id is the active id gives type and
// category record, else the id itself ("top" asked as "star"); the filter values; the selected
// preset's {"includeExeNames": [...]} when that preset exists.
HistoryQuery build_history_query(const HistoryQueryInputs& inputs);

// The design preview's type for a query type ("star" -> "top", text kinds -> "text", ...).
std::string fixture_type_filter(std::string_view query_type);

// One design-preview page of the fixture: "top" asked as "star", take 0 -> 100, at most 1000.
HistoryPage query_history_items(const FixtureSource& fixture, std::string_view type,
                                std::string_view search_text, std::uint64_t skip,
                                std::uint64_t take);

// The design preview's source: pages from a copy of the fixture, searched in process.
std::shared_ptr<HistoryListSource> make_fixture_list_source(
    std::shared_ptr<const FixtureSource> fixture);

// The first N rows of the query: one page of N for the design preview and for N <= 500; above
// that, pages of 500 with rows already seen dropped, failing with "Clipboard list paging did not
// advance." or "Clipboard list changed repeatedly during refresh.".
Expected<HistoryPage, std::string> load_history_window(HistoryListSource& source,
                                                       const HistoryQuery& query,
                                                       std::string_view search_text,
                                                       std::uint64_t n);

}  // namespace qm
