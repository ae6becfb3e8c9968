#pragma once
// The metadata of a history row: its index number, source process (name or icon), creation
// time, counts (characters, files, image size) and pin marker. A standard-layout row shows them
// in a header line above its content, with the hover action bar at the header's right end; a
// minimal-layout row in a strip at its right end, under its floating hover action bar. Also the
// small tooltip box of metadata texts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ui/history/history_row.h"
#include "ui/lists/history_rows.h"
#include "ui/lists/list_appearance.h"
#include "ui/lists/row_frame.h"
#include "ui/preview/design_tokens.h"
#include "uikit/color.h"
#include "uikit/element.h"

namespace qm {

// What a row counts.
enum class RowCountKind : std::uint8_t { Characters = 0, Files = 1, None = 2 };

struct RowStats {
    RowCountKind count_kind = RowCountKind::None;
    std::uint64_t count = 0;
    std::optional<std::uint64_t> image_size;                                  // bytes
    std::optional<std::pair<std::uint32_t, std::uint32_t>> image_dimensions;  // width, height
    bool is_image = false;

    bool operator==(const RowStats&) const = default;
};

// The counts of a row: characters of text, HTML and messenger rows (their stored length, else
// the characters of the first non-empty of display text, title, summary), files of file rows
// (the stored count, else the non-blank paths, at least 1), the size and dimensions of image
// rows (a row with a thumbnail counts as one). `skip` (minimal rows) gives no counts at all.
RowStats compute_row_stats(const HistoryRow& row, bool skip);
// The counts text: "12 characters" / "12 字符", "3 files" / "3 个文件", or for an image
// "1920×1080 · 2.5MB"; nothing to show gives none.
std::optional<std::string> row_stats_text(const RowStats& stats);
// The counts label, at most `width` - 8 px wide (at least 1); nothing when there is no text.
std::optional<uikit::AnyElement> render_row_stats_label(const RowStats& stats,
                                                        const ThemeTokens& palette, bool dark,
                                                        float width);

// The process icon, 16 x 16 px; none for a missing entry or one without a picture. A mostly dark
// icon (an entry that asks for recolouring) is drawn in the palette's text colour on the dark
// palette, where it would not be seen, and as it is on the light one.
std::optional<uikit::AnyElement> render_process_icon(const ProcessIconEntry& entry,
                                                     const ThemeTokens& palette, bool dark);
// Id "appearance-source-process": the icon when given, else the process name at 10 px.
uikit::AnyElement render_source_process_label(std::string_view process,
                                              std::optional<uikit::AnyElement> icon,
                                              const ThemeTokens& palette);
// Id "appearance-create-time": the time text at 11 px.
uikit::AnyElement render_create_time_label(std::string_view time, const ThemeTokens& palette);
// The row number (index + 1) at 11 px in a cell at least `min_width` px wide, id
// "history-row-index".
uikit::AnyElement render_row_index(std::size_t index, uikit::Rgba color, float min_width = 14);

// What the metadata parts of one row are made of.
struct RowMetaArgs {
    std::size_t index = 0;
    bool pinned = false;
    RelativeTimeText texts;  // label: the process text; relative: the time text
    std::optional<uikit::AnyElement> process_icon;
    uikit::AnyElement hover_bar;
};

// The header line of a standard-layout row: index, process and time on the left, the hover
// action bar on the right.
uikit::AnyElement render_standard_row_meta(RowMetaArgs args, const RowAppearance& appearance,
                                           bool relaxed, const DesignTokens& tokens, bool dark);
// The right strip of a minimal-layout row, `width` px wide: process, time, pin marker and (for
// the first digitShortcutRows rows) the index, with the hover action bar floating above.
uikit::AnyElement render_minimal_row_meta(RowMetaArgs args, const RowAppearance& appearance,
                                          float width, const DesignTokens& tokens, bool dark);

// A tooltip holding one metadata text.
struct MetadataTooltip {
    std::string text;
};
// The box: at most 300 px wide, padding 5 / 8 px, radius 4, a 1 px border, text 12 px.
uikit::AnyElement render_metadata_tooltip(const MetadataTooltip& tooltip,
                                          const ThemeTokens& palette);

}  // namespace qm
