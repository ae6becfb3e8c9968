#pragma once
// The formats a window takes from drags of other programs, in the MIME types the desktop's drag
// protocol carries them in, and their copying into a NativeDropRecord while the drop lasts.
// Everything a drop copies passes through read_drop_format and one budget per drop, so that a
// hostile or broken source cannot make the window keep more than fixed limits; most formats are
// kept undecoded, for the import worker (drop_decoders.h). Every message is English;
// drop_refusal_in_language gives it in the UI language where it is shown.
//
// The accepted formats, in reading order: clipboard format (as the records and the capture call
// it) -> the MIME types read, the first offered that gives anything winning -> record member.
//   internal drag token            -> application/x-stowlark-internal-drag-v1 -> internal_token
//   CF_UNICODETEXT                 -> text/plain;charset=utf-8, UTF8_STRING, text/plain,
//                                     text/plain;charset=utf-16               -> text
//   CF_HDROP                       -> text/uri-list, x-special/gnome-copied-files -> files
//   "HTML Format"                  -> text/html (the CF_HTML header is added when it is
//                                     decoded)                                -> html
//   "Chromium internal source URL" -> chromium/x-source-url                   -> source_url
//   "QQ_Unicode_RichEdit_Format"   -> the same name                           -> qq_rich_edit
//   "WeChat_RichEdit_Format"       -> the same name                           -> wechat_rich_edit
//   "ulvoran-action-steps"         -> the same name                           -> launcher_steps
//   launcher action formats        -> their names (launcher_drop_formats.h)   -> launcher_reads
//   "PNG"                          -> image/png                               -> png
//   CF_DIBV5, CF_DIB               -> the same names, from owners that offer them -> dibv5, dib
//   CF_BITMAP                      -> the first other image type the image decoders read
//                                     (image/jpeg, image/bmp, ...), only without the three
//                                     above                                   -> image
//
// The desktop has no bitmap handles: the nearest form of CF_BITMAP is the image file another
// program offers, converted to PNG on the worker. Paths always arrive as file URIs, so the
// clipboard's DROPFILES block is never offered and has no row.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/drop/native_drop_record.h"
#include "core/util/expected.h"

namespace qm {

namespace uikit {
class DropDataReader;
}

// The largest single format a drop copies, and the total of all formats of one drop.
inline constexpr std::size_t kDropFormatByteLimit = 33'554'432;
inline constexpr std::size_t kDropTransferBudget = 67'108'864;
// The internal drag token's largest size.
inline constexpr std::size_t kInternalDragTokenLimit = 256;
// Dropped file lists: paths per list, UTF-16 units per path.
inline constexpr std::size_t kDroppedFileLimit = 4096;
inline constexpr std::size_t kDroppedPathUnitLimit = 32'767;

// The refusals of a drop that passes one of the limits above; each names its limit.
inline constexpr std::string_view kDropFormatTooLargeText =
    "A dragged format is larger than 32 MiB, the limit for one format.";
inline constexpr std::string_view kDropBudgetExceededText =
    "The dragged data is larger than 64 MiB, the limit for one drop.";
inline constexpr std::string_view kDropFormatSizeText =
    "A dragged format is empty or larger than 32 MiB.";
inline constexpr std::string_view kTooManyDroppedFilesText =
    "Too many dragged files: a drop takes at most 4096.";
inline constexpr std::string_view kDroppedPathTooLongText =
    "A dragged file path is longer than 32767 characters.";

// A drop's refusal as the window shows it: in Chinese when `chinese` for the refusals of this
// file and of drop_decoders.h, launcher_drop_formats.h and drop_target.h; any other text (a
// host's, already in the UI language) as it is.
std::string drop_refusal_in_language(std::string_view text, bool chinese);

// The MIME types of the accepted formats.
inline constexpr std::string_view kDropTextUtf8Mime = "text/plain;charset=utf-8";
inline constexpr std::string_view kDropTextUtf8StringMime = "UTF8_STRING";
inline constexpr std::string_view kDropTextPlainMime = "text/plain";
inline constexpr std::string_view kDropTextUtf16Mime = "text/plain;charset=utf-16";
inline constexpr std::string_view kDropUriListMime = "text/uri-list";
inline constexpr std::string_view kDropGnomeFilesMime = "x-special/gnome-copied-files";
inline constexpr std::string_view kDropHtmlMime = "text/html";
inline constexpr std::string_view kDropSourceUrlMime = "chromium/x-source-url";
inline constexpr std::string_view kDropPngMime = "image/png";
inline constexpr std::string_view kDropDibV5Mime = "CF_DIBV5";
inline constexpr std::string_view kDropDibMime = "CF_DIB";

// Reads one offered format within the limits: none when the source does not offer it or gives
// nothing for it (the desktop cannot tell a refused conversion from an empty one), else its
// bytes, which lower the remaining budget. The toolkit hands a format over whole, so the limits
// bound what a drop keeps and passes on. Errors: kDropFormatTooLargeText,
// kDropBudgetExceededText.
Expected<std::optional<std::string>, std::string> read_drop_format(uikit::DropDataReader& reader,
                                                                   std::string_view mime_type,
                                                                   std::size_t& remaining_budget);

// The DragEnter probe: the accepted formats among `offered`, in probe order (text, files, the
// bitmaps, the internal token, HTML, the messengers' rich edit, PNG, the launcher's steps and
// action formats); empty when the drag is not acceptable. Reads no data. A source URL alone
// never makes a drag acceptable.
std::vector<std::string> probe_drop_formats(const std::vector<std::string>& offered);

// The paths of a dropped file list (text/uri-list, or the file manager's "copy"/"cut" line
// followed by URIs): local file URIs percent-decoded, other URIs left out. A name that is not
// UTF-8 or holds a NUL is refused whole with "Invalid file drag Unicode." (a file list holds
// text, and a mangled name would name another file); more than 4096 paths is
// kTooManyDroppedFilesText, a path of more than 32,767 UTF-16 units kDroppedPathTooLongText.
Expected<std::vector<std::string>, std::string> parse_dropped_file_list(std::string_view bytes,
                                                                        bool gnome_form);

// Copies every accepted format of a drop into a record, in the order of the table above, within
// one fresh transfer budget; any read or parse error ends the copy at once. When the internal
// drag token is offered it decides alone ("Invalid internal drag token." when it is longer than
// 256 bytes before its first NUL or not UTF-8). A record with nothing usable is "Drag source has
// no supported transferable content."; text that does not decode is "Invalid Unicode drag
// text.". Runs while the drop lasts, on the window's UI thread.
Expected<NativeDropRecord, std::string> read_native_drop_record(uikit::DropDataReader& reader);

}  // namespace qm
