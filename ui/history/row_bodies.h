#pragma once
// The body of a history row: the picture of a row with a thumbnail, else the body its content
// model calls for (linked text, messenger rich text, steps, files, a single path) drawn by the
// content layer, and in the standard layout the summary line when the clip's summary says
// something the body does not. Every body gets a definite width (the row's content width).
//
// The thumbnail is loaded like every other picture of a body: the list's content build reads
// the file off the UI thread (add_thumbnail_resource) into the row's cached resources, under the
// thumbnail's asset as key; the row then draws it from the cache.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"
#include "ui/content/content_model.h"
#include "ui/content/image_holders.h"
#include "ui/content/inline_flow_element.h"
#include "ui/history/history_row.h"
#include "ui/lists/history_rows.h"
#include "ui/preview/design_tokens.h"
#include "ui/rich_segments/rich_segments.h"
#include "uikit/element.h"

namespace qm {

// A click on an entry of a body (a link or a file's Open button).
using RowEntryCallback =
    std::function<void(const RowEntryRequest& entry, uikit::Window&, uikit::App&)>;

// --- the picture body ----------------------------------------------------------------------

// The size a thumbnail of w x h image pixels is shown at, in window units: k = min(s x content
// width / w, max height / h, 1), shown at (w k / s, h k / s); w and h count as at least 1.
struct PictureSize {
    float width = 0;
    float height = 0;

    bool operator==(const PictureSize&) const = default;
};
PictureSize picture_body_size(std::uint32_t width, std::uint32_t height, float content_width,
                              float max_height, float scale);
// The picture's corner radius: the token, divided by the scale above 1.0005.
float picture_corner_radius(float image_radius, float scale);

// Most bytes of a thumbnail file that a build reads.
inline constexpr std::uint64_t kMaxThumbnailFileBytes = 64ull << 20;
// The largest decoded thumbnail a build keeps (bigger ones are scaled down to fit).
inline constexpr std::uint32_t kThumbnailMaxWidth = 2048;
inline constexpr std::uint32_t kThumbnailMaxHeight = 640;

// Whether a row needs a content build: its model shows pictures or path states, or it shows a
// thumbnail.
bool row_content_needs_build(const HistoryRow& row, const ItemContentModel& model);
// The picture of a thumbnail's asset: a local file, or (for a bare name such as the design
// preview's "clip-main-thumbnail.png") the embedded asset of that name; no holder when it cannot
// be read or decoded. Reads a file: call it off the UI thread. Thread-safe.
ContentImage load_thumbnail_image(std::string_view asset);
// Stores the thumbnail's picture in `resources.images` under its asset (the key stays when it
// failed), then keeps the record within `budget`. Thread-safe; off the UI thread.
void add_thumbnail_resource(ContentResources& resources, const PreviewThumbnail& thumbnail,
                            std::uint64_t budget);
// The thumbnail's entry of the row's cached resources; none while not built.
const ContentImage* thumbnail_resource(const ContentResources& resources,
                                       const PreviewThumbnail& thumbnail);

// The text shown in place of a picture that failed to load: "图片加载失败" / "Image failed to
// load".
uikit::AnyElement render_image_load_failed();
// The picture body, id "history-image-<row id>", of the computed size: the cached picture with
// rounded corners; the failure text when the build found no picture or it does not decode; an
// empty box of the same size while no build has finished (`resources` none).
uikit::AnyElement render_picture_body(std::string_view row_id, const PreviewThumbnail& thumbnail,
                                      const ContentResources* resources, float content_width,
                                      float max_height, float scale, const DesignTokens& tokens,
                                      bool dark);

// The body of an image row whose picture the host could not give (its file is missing or
// unreadable), id "history-image-missing-<row id>": the failure text in the muted colour, one
// line high.
uikit::AnyElement render_missing_picture_body(std::string_view row_id, const DesignTokens& tokens,
                                              bool dark);

// Whether a row is a text clip with nothing but white space to show (its preview and its
// display text, title or summary normalise to nothing), so that its body would be empty.
bool row_text_is_blank(const HistoryRow& row);
// The body of such a row, id "history-blank-<row id>": "空文本" / "Empty text" in the muted
// colour.
uikit::AnyElement render_blank_text_body(std::string_view row_id, const DesignTokens& tokens,
                                         bool dark);

// --- the other bodies ----------------------------------------------------------------------

// What a content body is drawn with.
struct RichBodyArgs {
    std::string id;                   // the row id: names the body's elements
    std::size_t list_body_limit = 2;  // lines of text bodies (2 standard, 3 minimal)
    float width = 1;                  // the content width
    float font_size = 13;
    float line_height = 1.45f;
    RowEntryCallback on_entry;  // links (file = false) and file Open buttons (file = true)
    ImageElementBuilder image_builder;
    std::vector<std::uint64_t> image_ids;
    // Receives the visible bounds of the file and path pictures the body drew.
    ImageBoundsCallback image_callback;
    // Receives the regions of the body's pieces (a messenger picture is a "step-icon" of its
    // segment's index).
    HoverTargetSinkPtr sink;
};
// The body of the model: files, single paths, linked text, messenger segments and steps all go
// through the content layer's render_step_list, with the cached resources (none: the body lays
// itself out without pictures and path states).
uikit::AnyElement render_rich_body(const ItemContentModel& model, const ContentResources* resources,
                                   const RichBodyArgs& args, const DesignTokens& tokens, bool dark);

// The messenger segments of a row, parsed, one per stored segment.
std::vector<ImRichDisplaySegment> collect_im_segments(std::span<const Json> segments);

// The summary line of a standard-layout row: the normalised summary with its links, unless the
// row is minimal, an image, file or step-presentation row, or the summary normalises to nothing
// or to the normalised shown text (display text, else title, else summary).
std::optional<LinkedText> row_summary_line(const HistoryRow& row, bool minimal);
// Line breaks (LF, CR, CR LF) become one LF without a blank before it; other white space runs
// become one blank, none at the start or after a blank or line break; then trimmed.
std::string normalize_preview_text(std::string_view text);
// The summary line's text body: 12 px, weight 400, line height 1.48 relaxed / 1.4 compact, in
// the palette's secondary text colour, `width` wide.
uikit::AnyElement render_row_text_body(std::string_view id, const LinkedText& text, bool relaxed,
                                       const DesignTokens& tokens, bool dark,
                                       RowEntryCallback on_entry, float width);

// The metadata line of a file entry (its size), id "history-file-meta".
uikit::AnyElement render_file_meta_label(std::string text, const DesignTokens& tokens, bool dark);

}  // namespace qm
