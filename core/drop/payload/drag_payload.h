#pragma once
// What an outgoing drag of history items or favorites offers other programs: the request a
// window's drag gesture or the loopback API sends, the payload built from the dragged records
// (chosen for the application the user pastes into, as a paste would be), the checks made
// before the drag starts, and the payload as the MIME types and bytes the desktop's drag and
// drop carries:
//   internal drag token   application/x-stowlark-internal-drag-v1 (UTF-8)
//   plain text            text/plain;charset=utf-8, UTF8_STRING, text/plain (UTF-8)
//   file list             text/uri-list (file: URIs, CRLF), x-special/gnome-copied-files
//   HTML                  text/html (the document without its clipboard header)
//   messenger rich text   QQ_Unicode_RichEdit_Format, WeChat_RichEdit_Format (UTF-8 + NUL)
//   picture               image/png
//   launcher steps        ulvoran-action-steps (UTF-16LE + NUL unit)
// The named formats carry the bytes the clipboard carries under the same name, so that what a
// drop of ours reads back is what a paste would have read.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clipboard/write/payload_conversions.h"
#include "core/drop/outgoing_drag_request.h"
#include "core/model/clip_record.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// The fixed texts of a drag out.
inline constexpr std::string_view kDraggedFileMissingText = "Dragged file no longer exists: ";
inline constexpr std::string_view kClipboardDragInProgressText =
    "A clipboard drag is already in progress.";
inline constexpr std::string_view kNoTransferableFormatsText = "no transferable formats";

// The MIME types of the drag's formats beside the internal drag token's.
inline constexpr std::string_view kDragTextMimeType = "text/plain;charset=utf-8";
inline constexpr std::string_view kDragUtf8StringTarget = "UTF8_STRING";
inline constexpr std::string_view kDragPlainTextMimeType = "text/plain";
inline constexpr std::string_view kDragUriListMimeType = "text/uri-list";
inline constexpr std::string_view kDragGnomeFilesMimeType = "x-special/gnome-copied-files";
inline constexpr std::string_view kDragHtmlMimeType = "text/html";
inline constexpr std::string_view kDragPngMimeType = "image/png";

// The request of a drag out: {"ids", "sourceKind", "internalDragToken"}.
struct DragOutRequest {
    // "sourceKind" is exactly "history"; anything else (or nothing) means favorites.
    bool history = false;
    std::vector<std::string> ids;
    // None for a missing, non-text or empty "internalDragToken".
    std::optional<std::string> internal_drag_token;

    bool operator==(const DragOutRequest&) const = default;
};

DragOutRequest read_drag_out_request(const Json& request);

// How the payload is shaped: the history settings PlainTextPasteByDefault (text only),
// StandardPaste and PasteWithNewLine, and the executable name of the remembered paste target's
// process (none when unknown).
struct DragPayloadOptions {
    bool text_only = false;
    bool standard_paste = false;
    bool paste_with_new_line = false;
    std::optional<std::string> target_process;
    PayloadConversions conversions;
};

// The payload of the records, without internal drag token: nothing for none; the merged text and
// files for two or more; for one its plain text and, by its kind, its HTML (unless text only),
// messenger rich text for the target's family, picture, file list or launcher steps.
DragPayload build_drag_payload(const std::vector<ClipRecord>& records,
                               const DragPayloadOptions& options);

// Adds an image file to the payload as the target takes it: as the file, as a messenger image
// element naming it (the file list left alone), or as its PNG bytes and the file.
void add_image_drag_formats(DragPayload& payload, std::string_view path,
                            std::string_view target_process);

// Puts the internal drag token into the payload. The formats are kept only when every requested
// id gave a record and the records are fewer than two, or all text-like (text, HTML, messenger
// rich text), or all pictures and files; otherwise only the token travels.
void attach_internal_drag_token(DragPayload& payload, const std::vector<ClipRecord>& records,
                                std::size_t requested_ids, std::string token);

// Ok when every file of the payload's list exists (its metadata can be read); else
// "Dragged file no longer exists: " and the first missing path.
Expected<void, std::string> check_dragged_files_exist(const DragPayload& payload);

// Whether the payload offers any format (a present optional field counts even when empty).
bool drag_payload_offers_anything(const DragPayload& payload);

// One format of the drag as the desktop carries it.
struct DragMimeFormat {
    std::string mime_type;
    std::string bytes;

    bool operator==(const DragMimeFormat&) const = default;
};

// The payload's formats in offering order (token, text, files, HTML, messenger rich text,
// picture, launcher steps).
std::vector<DragMimeFormat> drag_mime_formats(const DragPayload& payload);

// The HTML other programs take from a clipboard HTML document: the part between its StartHTML
// and EndHTML offsets, and of the body wrapper a bare fragment gets, only the fragment; a text
// without a usable header as it is.
std::string html_for_drop_targets(std::string_view document);

// {"ok": true, "started": false} without a count, else {"ok": true, "started", "count"}.
Json drag_out_result(bool started, std::optional<std::size_t> count);

}  // namespace qm
