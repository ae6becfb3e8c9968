#pragma once
// The decoders of a drop's raw formats, run by the import worker after the drop was accepted
// (the ones that can refuse it run once before, inside the drop: settle_native_drop_record):
// a NativeDropRecord becomes the ClipboardSnapshot a clipboard capture of the same content would
// give, or the first error of its formats, so that a drop is stored exactly like a capture or
// not at all. Pure functions of their bytes (the launcher's payload decoders come in as
// CaptureServices); every message is English (drop_refusal_in_language gives the UI
// language's).

#include <optional>
#include <string>
#include <string_view>

#include "core/clipboard/capture/clipboard_snapshot.h"
#include "core/drop/native_drop_record.h"
#include "core/util/expected.h"

namespace qm {

class CaptureServices;

// The registered text formats a record keeps undecoded.
enum class DropTextFormat { Html, SourceUrl, QqRichEdit, WeChatRichEdit };

// The text of one registered text format; kDropFormatSizeText (drop_formats.h) for 0
// bytes or more than 32 MiB. HTML (UTF-8, or UTF-16 with a byte-order mark or a NUL second byte, up
// to its first NUL) comes out as a whole CF_HTML document, "Empty HTML drag format." when it holds
// nothing; the messengers' rich edit keeps its envelope, "Empty IM rich-text drag format." when
// it holds nothing; a source URL without a valid scheme is none, never an error.
Expected<std::optional<std::string>, std::string> decode_registered_text_drop(
    DropTextFormat format, std::string_view bytes);

// The PNG of a CF_DIBV5 (is_v5) or CF_DIB block; kDropFormatSizeText (drop_formats.h) for
// 0 bytes or more than 32 MiB, "Invalid DIB image drag format." when it is not such a bitmap.
Expected<std::string, std::string> decode_dib_drop(std::string_view bytes, bool is_v5);

// The PNG of an image file of another type (JPEG, BMP, GIF, ...); "Invalid image drag format."
// when the image decoders cannot read it.
Expected<std::string, std::string> decode_image_file_drop(std::string_view bytes);

// Decodes, while the drop lasts, what may still refuse a record, so that the source is told
// the truth while it waits for the answer: its image by the priority below (the result stays as
// the record's PNG, the lower image formats cleared, so that the import worker only checks it)
// and its registered texts (checked, kept as they came). The launcher's formats need the
// capture services and are decoded by the import worker alone. The first error is the result.
Expected<void, std::string> settle_native_drop_record(NativeDropRecord& record);

// The snapshot of a dropped record: the launcher action data first (its error fails the whole
// drop), then the image by priority (PNG, which must be a whole PNG file, else "Invalid PNG drag
// format."; else CF_DIBV5, CF_DIB, the other image file; the lower ones are not decoded), the
// registered texts, the launcher steps; files and text as read. The first error is the result
// and nothing is to be stored then. The internal drag token is not carried over.
Expected<ClipboardSnapshot, std::string> decode_native_drop_record(const NativeDropRecord& record,
                                                                   const CaptureServices& services);

}  // namespace qm
