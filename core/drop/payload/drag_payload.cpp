/*
 * Turns the records of an outgoing drag into a DragPayload and that payload into the bytes offered
 * under each MIME type. build_drag_payload fills the fields, with add_image_drag_formats choosing
 * those of a picture. attach_internal_drag_token can empty the payload again, so it belongs after
 * the build and before the file check and drag_mime_formats, which work on whatever is left.
 */
#include "core/drop/payload/drag_payload.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/clipboard/cf_html/cf_html_document.h"
#include "core/clipboard/images/clipboard_formats.h"
#include "core/clipboard/write/clipboard_payload.h"
#include "core/clipboard/write/item_payloads.h"
#include "core/drop/native_interaction_types.h"
#include "core/history/items/item_requests.h"
#include "core/util/image/image_format.h"
#include "core/util/image/image_to_png.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "core/util/uri_list.h"

namespace qm {
namespace {

// The wrapper build_cf_html puts around a bare fragment.
constexpr std::string_view kWrapperOpen = "<html><body>\r\n<!--StartFragment-->";
constexpr std::string_view kWrapperClose = "<!--EndFragment-->\r\n</body></html>";

// An unusable path or a failed size query counts as 0 bytes, so choosing the picture mode never
// fails here.
std::uint64_t file_size_or_zero(std::string_view path) {
    const auto fs_path = file_system_path(path);
    if (!fs_path) {
        return 0;
    }
    std::error_code error;
    const auto size = std::filesystem::file_size(*fs_path, error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

// Metadata readable: the file (or folder) is there.
bool file_metadata_readable(std::string_view path) {
    const auto fs_path = file_system_path(path);
    if (!fs_path) {
        return false;
    }
    std::error_code error;
    // status follows symbolic links, so a link whose target is gone counts as missing.
    const auto status = std::filesystem::status(*fs_path, error);
    return !error && std::filesystem::exists(status);
}

bool is_text_like(ClipKind kind) {
    return kind == ClipKind::TextClipItem || kind == ClipKind::HtmlClipItem ||
           kind == ClipKind::QQRichTextItem;
}

bool is_picture_or_file(ClipKind kind) {
    return kind == ClipKind::ImageClipItem || kind == ClipKind::FileClipItem;
}

// The NUL is part of the returned bytes: "ab" gives a string of size 3.
std::string utf8_with_nul(std::string_view text) {
    std::string bytes(text);
    bytes.push_back('\0');
    return bytes;
}

}  // namespace

// Missing or wrongly typed fields are no error; they leave the defaults of DragOutRequest in
// place.
DragOutRequest read_drag_out_request(const Json& request) {
    DragOutRequest out;
    out.ids = read_item_ids(request);
    if (!request.is_object()) {
        return out;
    }
    if (const auto kind = request.find("sourceKind"); kind != request.end() && kind->is_string()) {
        out.history = kind->get_ref<const std::string&>() == "history";
    }
    // An empty token is treated like a missing one.
    if (const auto token = request.find("internalDragToken");
        token != request.end() && token->is_string() &&
        !token->get_ref<const std::string&>().empty()) {
        out.internal_drag_token = token->get<std::string>();
    }
    return out;
}

// No records give an empty payload, two or more give only merged text and paths, and a single
// record gives each format it qualifies for.
DragPayload build_drag_payload(const std::vector<ClipRecord>& records,
                               const DragPayloadOptions& options) {
    DragPayload payload;
    if (records.empty()) {
        return payload;
    }
    if (records.size() >= 2) {
        MergedClipboardItems merged = merge_items_for_clipboard(records);
        payload.plain_text = std::move(merged.text);
        payload.file_paths = std::move(merged.paths);
        return payload;
    }
    const ClipRecord& record = records.front();
    if (auto text = clipboard_text_for_item(record, options.paste_with_new_line,
                                            options.standard_paste, options.conversions)) {
        payload.plain_text = std::move(*text);
    }
    // An unknown target process becomes the empty name, for both the messenger text and the
    // picture mode.
    const std::string target = options.target_process.value_or(std::string());
    const ItemExtraFormats formats =
        item_extra_formats(record, record.file_paths, options.text_only);
    if (formats.html) {
        payload.html = item_cf_html(record);
    }
    // The conditional picks the field to assign, so one rich text fills either the WeChat or the
    // QQ field, never both.
    if (formats.messenger_rich_text && record.qq_rich_text && !record.qq_rich_text->empty()) {
        if (auto rich = item_messenger_rich_text(record, target, options.conversions)) {
            (rich->wechat ? payload.wechat_rich_text : payload.qq_rich_text) =
                std::move(rich->text);
        }
    }
    // Runs after the messenger text, so a picture sent as a messenger element replaces any
    // qq_rich_text set above.
    if (formats.image_file && !formats.image_file->empty()) {
        add_image_drag_formats(payload, *formats.image_file, target);
    }
    // This assignment replaces the paths the picture step may have set; it does not add to them.
    if (formats.file_list) {
        payload.file_paths = existing_paths(record.file_paths);
    }
    if (formats.action_steps && record.body_text && !record.body_text->empty()) {
        payload.action_steps = *record.body_text;
    }
    return payload;
}

void add_image_drag_formats(DragPayload& payload, std::string_view path,
                            std::string_view target_process) {
    switch (choose_image_clipboard_mode(target_process, file_size_or_zero(path))) {
        case ImageClipboardMode::kFileOnly:
            payload.file_paths = {std::string(path)};
            return;
        case ImageClipboardMode::kMessengerElement:
            payload.qq_rich_text = messenger_image_element(path);
            return;
        case ImageClipboardMode::kBitmapAndFile:
            payload.file_paths = {std::string(path)};
            if (auto bytes = read_whole_file(path)) {
                // Bytes that already start with the PNG signature go out unconverted. If another
                // format cannot be converted, image_png stays unset and the path alone is offered.
                if (bytes->starts_with(kPngSignature)) {
                    payload.image_png = std::move(*bytes);
                } else if (auto png = png_from_image(*bytes)) {
                    payload.image_png = std::move(*png);
                }
            }
            return;
        case ImageClipboardMode::kPngAndFile:
            // A large picture is not converted on the way out (that would hold the drag up);
            // a PNG goes as its own bytes.
            payload.file_paths = {std::string(path)};
            // With any other format, or when the read fails, only the path set above is offered.
            if (auto bytes = read_whole_file(path); bytes && bytes->starts_with(kPngSignature)) {
                payload.image_png = std::move(*bytes);
            }
            return;
    }
}

// The content formats survive only if each requested id yielded a record and, for two or more
// records, they are all text-like or all pictures and files. With 3 ids requested and 2 records
// found, 2 differs from 3 and the drag carries the token alone; so does a text record mixed with a
// picture.
void attach_internal_drag_token(DragPayload& payload, const std::vector<ClipRecord>& records,
                                std::size_t requested_ids, std::string token) {
    const auto all = [&](bool (*test)(ClipKind)) {
        return std::all_of(records.begin(), records.end(),
                           [&](const ClipRecord& record) { return test(record.kind); });
    };
    const bool keep = records.size() == requested_ids &&
                      (records.size() < 2 || all(is_text_like) || all(is_picture_or_file));
    if (!keep) {
        payload = DragPayload{};
    }
    // Set after the reset, which would otherwise wipe the token too.
    payload.internal_drag_token = std::move(token);
}

// Stops at the first missing path and appends it to the error text; a payload without paths
// passes.
Expected<void, std::string> check_dragged_files_exist(const DragPayload& payload) {
    for (const std::string& path : payload.file_paths) {
        if (!file_metadata_readable(path)) {
            return std::unexpected(std::string(kDraggedFileMissingText) + path);
        }
    }
    return {};
}

// Text and paths count when non-empty, but an optional field counts as soon as it is set, even to
// an empty string.
bool drag_payload_offers_anything(const DragPayload& payload) {
    return payload.internal_drag_token || !payload.plain_text.empty() ||
           !payload.file_paths.empty() || payload.html || payload.qq_rich_text ||
           payload.wechat_rich_text || payload.image_png || payload.action_steps;
}

std::vector<DragMimeFormat> drag_mime_formats(const DragPayload& payload) {
    std::vector<DragMimeFormat> formats;
    if (payload.internal_drag_token) {
        formats.push_back({std::string(kInternalDragMimeType), *payload.internal_drag_token});
    }
    if (!payload.plain_text.empty()) {
        // The same text is offered under three names, so a target finds it whichever one it asks
        // for.
        for (const std::string_view mime :
             {kDragTextMimeType, kDragUtf8StringTarget, kDragPlainTextMimeType}) {
            formats.push_back({std::string(mime), payload.plain_text});
        }
    }
    if (!payload.file_paths.empty()) {
        formats.push_back({std::string(kDragUriListMimeType), file_uri_list(payload.file_paths)});
        formats.push_back(
            {std::string(kDragGnomeFilesMimeType), gnome_copied_files(payload.file_paths)});
    }
    if (payload.html) {
        formats.push_back({std::string(kDragHtmlMimeType), html_for_drop_targets(*payload.html)});
    }
    // Both messenger formats carry a terminating NUL, unlike the plain text and HTML entries.
    if (payload.qq_rich_text) {
        formats.push_back({std::string(kQqRichEditFormat), utf8_with_nul(*payload.qq_rich_text)});
    }
    if (payload.wechat_rich_text) {
        formats.push_back(
            {std::string(kWeChatRichEditFormat), utf8_with_nul(*payload.wechat_rich_text)});
    }
    if (payload.image_png) {
        formats.push_back({std::string(kDragPngMimeType), *payload.image_png});
    }
    if (payload.action_steps) {
        formats.push_back(
            {std::string(kActionStepsFormat), utf16le_nul_bytes(*payload.action_steps)});
    }
    return formats;
}

// Reduces a CF_HTML document to its markup, because its offset header would show up as text in a
// target expecting plain HTML. Input that is not CF_HTML comes back without its trailing NULs but
// otherwise unchanged.
std::string html_for_drop_targets(std::string_view document) {
    while (!document.empty() && document.back() == '\0') {
        document.remove_suffix(1);
    }
    if (!is_cf_html(document)) {
        return std::string(document);
    }
    const std::size_t first_tag = document.find('<');
    // Only the part before the first tag is searched, so page text that happens to contain
    // "StartHTML:" is not taken for an offset.
    const std::string_view header =
        document.substr(0, first_tag == std::string_view::npos ? document.size() : first_tag);
    const auto start = cf_html_header_number(header, "StartHTML:");
    const auto end = cf_html_header_number(header, "EndHTML:");
    std::string_view html;
    // The offsets come from the document itself, so they are checked before the cut. With
    // StartHTML 105 and EndHTML 200 in a 180-byte document the test fails, and the markup is taken
    // from the first tag instead.
    if (start && end && *start <= *end && *end <= document.size()) {
        html = document.substr(*start, *end - *start);
    } else if (first_tag != std::string_view::npos) {
        html = document.substr(first_tag);
    } else {
        return std::string(document);
    }
    // The wrapper is removed only when both halves match exactly. Each half is 34 bytes, so 75
    // wrapped bytes leave a 7-byte fragment; markup wrapped differently is kept whole.
    if (html.size() >= kWrapperOpen.size() + kWrapperClose.size() &&
        html.starts_with(kWrapperOpen) && html.ends_with(kWrapperClose)) {
        html = html.substr(kWrapperOpen.size(),
                           html.size() - kWrapperOpen.size() - kWrapperClose.size());
    }
    return std::string(html);
}

// "ok" is true even when no drag started; "started" tells the two apart. Without a count the key
// is left out, not set to null.
Json drag_out_result(bool started, std::optional<std::size_t> count) {
    Json result = Json::object();
    result["ok"] = true;
    result["started"] = started;
    if (count) {
        result["count"] = *count;
    }
    return result;
}

}  // namespace qm
