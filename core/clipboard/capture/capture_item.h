#pragma once
// Turning a clipboard snapshot into the one history item a copy becomes. A clipboard often holds
// one content in several representations (rich text, HTML, plain text, an image, files, the
// launcher's formats); the order in which they are tried depends on the application the copy
// came from. Captured images are saved into the image folder; nothing here reports an error:
// a representation that cannot be built gives no record and the next one is tried.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/clipboard/capture/capture_services.h"
#include "core/clipboard/capture/clipboard_snapshot.h"
#include "core/model/clip_record.h"

namespace qm {

// The longest text, in UTF-16 units, that is captured as text or HTML.
inline constexpr std::size_t kMaxCapturedTextUnits = 102400;

// What the builders are given for one capture (settings read just before building).
struct CaptureContext {
    std::filesystem::path image_folder;  // the data folder's Image/Temp
    std::string source_process;          // stored as the record's source
    bool ignore_white_space = false;
    bool record_steps = false;
    std::string text_expression;
    const CaptureServices& services;
};

// The representation digits in the order the source process calls for ("40123" messengers,
// "43012" browsers, "01234" others), without "2" unless steps are recorded.
std::string capture_order_for_process(std::string_view source_process, bool record_steps);
// The item of a complete snapshot: none when it is excluded or no representation gives one.
std::optional<ClipRecord> build_capture_item(const ClipboardSnapshot& snapshot,
                                             const CaptureContext& context);
// The item of one representation digit.
std::optional<ClipRecord> build_item_for_representation(const ClipboardSnapshot& snapshot,
                                                        const CaptureContext& context, char digit);
// The rich-text representation's sub-steps: 0 messenger rich edit, 1 the files of a file copy,
// 2 HTML, 3 plain text. A copy that carries files is a file copy whatever text stands beside
// it: file managers offer the names of the files as text too (and some as HTML). Only a
// messenger's rich edit, which holds the files among its own text and pictures, comes first.
inline constexpr int kRichCaptureSubSteps = 4;
std::optional<ClipRecord> build_rich_capture_item(const ClipboardSnapshot& snapshot,
                                                  const CaptureContext& context, int sub_step);
// Applies the text expression and decides whether the record is kept.
bool finalize_capture_item(ClipRecord& record, const CaptureContext& context);
// After a de-duplication kept `stored`, deletes the image file `fresh` had saved unless it is
// the stored record's own file.
void remove_replaced_image_file(const ClipRecord& fresh, const ClipRecord& stored);

// Whether the text has more UTF-16 units than the limit (counted up to limit + 1 only).
bool exceeds_utf16_units(std::string_view text, std::size_t limit);
// Saves image bytes as a new file "%Y%m%d_%H%M%S_%3f.png" (local time) in the folder, created
// when missing; an existing file is never overwritten. None when it cannot be written.
std::optional<std::filesystem::path> save_capture_image(const std::filesystem::path& folder,
                                                        std::string_view bytes);

}  // namespace qm
