#pragma once
// The rows of the history list as every stage works on them: one page of a query (what the live
// host's search or the design preview's fixture returns), and one row of it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model/clipboard_item_dto.h"
#include "ui/preview/preview_fixture.h"

namespace qm {

// One row: the clip as the search gave it (its `id` is the row's identity everywhere in the
// list), the text the row shows and, for a picture row, its thumbnail.
struct HistoryRow {
    ClipboardItemDto item;
    std::string preview_text;
    std::optional<PreviewThumbnail> thumbnail;

    bool operator==(const HistoryRow&) const = default;
};

// One page: rows in list order; `total` matches of the whole query; `skip` and `take` as asked;
// `next_skip` where the next page starts; `has_more` whether rows follow it.
struct HistoryPage {
    std::vector<HistoryRow> rows;
    std::uint64_t total = 0;
    std::uint64_t skip = 0;
    std::uint64_t take = 0;
    bool has_more = false;
    std::uint64_t next_skip = 0;

    bool operator==(const HistoryPage&) const = default;
};

}  // namespace qm
