/*
 * Turns stored items, plain texts, path lists and GIF files into clipboard payloads. For one item,
 * build_item_clipboard_payload first checks what the kind needs, then appends the plain text, then
 * the formats that item_extra_formats selects, and hands the list to encode_clipboard_payload.
 * Several items are first merged into one text and one path list. Nothing is kept between calls:
 * target program, headless flag and conversions arrive in the context. A missing file or image
 * ends the build with an error text, while a failed conversion of a single format only drops that
 * format or keeps the stored text.
 */
#include "core/clipboard/write/item_payloads.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include <spdlog/spdlog.h>

#include "core/clipboard/cf_html/cf_html_document.h"
#include "core/clipboard/rich_edit/im_rich_segments.h"
#include "core/model/clip_text_forms.h"
#include "core/model/launcher_action_data.h"
#include "core/util/atomic_file.h"
#include "core/util/image/image_format.h"
#include "core/util/image/image_to_png.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "core/util/uri_list.h"

namespace qm {
namespace {

// Longest title the plain text falls back to for a text-like item without a body.
constexpr std::size_t kFallbackTitleChars = 4000;

std::string or_empty(const std::optional<std::string>& text) {
    return text ? *text : std::string();
}

bool has_png_signature(std::string_view bytes) {
    return bytes.starts_with(kPngSignature);
}

// A name that file_system_path cannot turn into a path counts as missing. The error_code overload
// makes a failed query answer false instead of throwing.
bool path_exists(std::string_view path) {
    const auto fs_path = file_system_path(path);
    if (!fs_path) {
        return false;
    }
    std::error_code error;
    return std::filesystem::exists(*fs_path, error);
}

// The file's size in bytes; 0 when it cannot be asked.
std::uint64_t file_size_or_zero(std::string_view path) {
    const auto fs_path = file_system_path(path);
    if (!fs_path) {
        return 0;
    }
    // On failure file_size returns the largest value of its type, so the error is checked before
    // the number is used.
    std::error_code error;
    const auto size = std::filesystem::file_size(*fs_path, error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

void push_text_entry(ClipboardPayload& payload, std::string_view text) {
    payload.push_back({std::string(platform::kUnicodeTextFormat), utf16le_nul_bytes(text)});
}

// The size only matters for targets that choose_image_clipboard_mode does not know by name. There
// an unknown size (0) falls below the limit and selects kBitmapAndFile.
void push_image_entries_for(ClipboardPayload& payload, const std::string& path,
                            const ItemPayloadContext& context) {
    const ImageClipboardMode mode =
        choose_image_clipboard_mode(context.target_process, file_size_or_zero(path));
    add_image_entries(payload, path, mode, context.conversions);
}

// The blocks run in the order in which the entries stand in the payload, behind the plain text. A
// format that is selected but has no data, such as HTML for an item without html_data, is left out
// without an error.
void push_extra_entries(ClipboardPayload& payload, const ClipRecord& item,
                        const std::vector<std::string>& files, const PasteTextOptions& options,
                        const ItemPayloadContext& context) {
    const ItemExtraFormats formats = item_extra_formats(item, files, options.plain_text);
    if (formats.html) {
        if (auto html = item_cf_html(item)) {
            push_entry_with_nul(payload, platform::kHtmlFormat, *html);
        }
    }
    if (formats.messenger_rich_text) {
        if (auto rich =
                item_messenger_rich_text(item, context.target_process, context.conversions)) {
            // The format name must match the dialect the text was converted to, so both follow the
            // same wechat flag.
            push_entry_with_nul(payload, rich->wechat ? kWeChatRichEditFormat : kQqRichEditFormat,
                                rich->text);
        }
    }
    if (formats.image_file) {
        push_image_entries_for(payload, *formats.image_file, context);
    }
    if (formats.file_list) {
        add_file_drop_entry(payload, files);
    }
    // A step item writes no plain text either, so without a body its payload reaches
    // encode_clipboard_payload with no entries.
    if (formats.action_steps && item.body_text) {
        payload.push_back({std::string(kActionStepsFormat), utf16le_nul_bytes(*item.body_text)});
    }
}

}  // namespace

Expected<EncodedClipboardPayload, std::string> build_item_clipboard_payload(
    const ClipRecord& item, const PasteTextOptions& options, const ItemPayloadContext& context) {
    // Stands before the headless return, so a malformed action id is refused even where nothing is
    // written. Missing files and images, checked further down, are not reported in headless mode.
    if (item.kind == ClipKind::ActionClipItem) {
        QM_TRY(parse_launcher_action_id(or_empty(item.body_text)));
    }
    if (context.headless) {
        return EncodedClipboardPayload{};
    }
    // Stays empty for kinds other than FileClipItem. Only paths that still exist get in, so an
    // item of three files of which just one picture is left is offered as a single picture.
    std::vector<std::string> files;
    if (item.kind == ClipKind::FileClipItem) {
        files = existing_paths(item.file_paths);
        if (files.empty()) {
            return std::unexpected(std::string(kNoExistingFilesMessage));
        }
    } else if (item.kind == ClipKind::ImageClipItem &&
               (!item.image_path || !path_exists(*item.image_path))) {
        // Also the answer for an image item without a path. The check is needed here because the
        // messenger mode only writes the path into its element and would not notice a missing
        // file.
        return std::unexpected(std::string(kImageFileNotFoundMessage));
    }

    ClipboardPayload payload;
    // plain_text is not passed here: it does not change this text, it only makes
    // push_extra_entries leave out the HTML and the messenger rich text.
    if (auto text = clipboard_text_for_item(item, options.paste_with_new_line,
                                            options.standard_paste, context.conversions)) {
        push_text_entry(payload, *text);
    }
    push_extra_entries(payload, item, files, options, context);
    return encode_clipboard_payload(std::move(payload));
}

// Only selects formats and reads no file. The switch names each kind and has no default, so a
// compiler that warns about unhandled enumerators points here when a kind is added.
ItemExtraFormats item_extra_formats(const ClipRecord& item, const std::vector<std::string>& files,
                                    bool plain_text) {
    ItemExtraFormats formats;
    switch (item.kind) {
        case ClipKind::HtmlClipItem:
            formats.html = !plain_text;
            break;
        case ClipKind::QQRichTextItem:
            formats.html = !plain_text;
            formats.messenger_rich_text = !plain_text;
            break;
        case ClipKind::ImageClipItem:
            formats.image_file = item.image_path;
            break;
        case ClipKind::FileClipItem:
            // One picture sets image_file instead of file_list, since add_image_entries adds the
            // file list itself where the mode wants one; setting both would add it twice. So
            // "a.png" alone sets image_file, while "a.png" with "b.png" sets file_list.
            if (files.size() == 1 && has_image_extension(files.front())) {
                formats.image_file = files.front();
            } else {
                formats.file_list = true;
            }
            break;
        case ClipKind::StepClipItem:
            formats.action_steps = true;
            break;
        case ClipKind::TextClipItem:
        case ClipKind::LinkClipItem:
        case ClipKind::CmdClipItem:
        case ClipKind::ActionClipItem:
        case ClipKind::FavoriteClipItem:
            break;
    }
    return formats;
}

std::optional<std::string> item_cf_html(const ClipRecord& item) {
    if (!item.html_data || item.html_data->empty()) {
        return std::nullopt;
    }
    // A stored CF_HTML document goes out unchanged. Its header holds byte offsets into the
    // document, and wrapping it again would turn that header into part of the fragment.
    if (is_cf_html(*item.html_data)) {
        return *item.html_data;
    }
    return build_cf_html(*item.html_data, as_view(item.html_source_url));
}

std::optional<MessengerRichText> item_messenger_rich_text(const ClipRecord& item,
                                                          std::string_view target_process,
                                                          const PayloadConversions& conversions) {
    if (!item.qq_rich_text) {
        return std::nullopt;
    }
    // Any target outside the WeChat family, an unknown (empty) one included, gets the QQ dialect.
    const bool wechat = is_wechat_process(target_process);
    auto converted =
        conversions.rich_edit_for_target(*item.qq_rich_text, item.source_process_name,
                                         wechat ? ImRichFamily::Wechat : ImRichFamily::Qq);
    if (converted) {
        return MessengerRichText{wechat, std::move(*converted)};
    }
    // The messenger conversions never fail outward: the text goes out as it was stored.
    spdlog::warn("stowlark_core::im_rich: rich text kept unconverted for the clipboard: {}",
                 converted.error());
    return MessengerRichText{wechat, *item.qq_rich_text};
}

Expected<EncodedClipboardPayload, std::string> build_text_clipboard_payload(std::string_view text,
                                                                            bool headless) {
    if (headless) {
        return EncodedClipboardPayload{};
    }
    ClipboardPayload payload;
    push_text_entry(payload, text);
    return encode_clipboard_payload(std::move(payload));
}

Expected<EncodedClipboardPayload, std::string> build_text_and_files_payload(
    std::string_view text, const std::vector<std::string>& paths, bool headless) {
    if (headless) {
        return EncodedClipboardPayload{};
    }
    // Paths that are gone are dropped without a message as long as text or another file remains.
    const std::vector<std::string> files = existing_paths(paths);
    ClipboardPayload payload;
    if (!text.empty()) {
        push_text_entry(payload, text);
    }
    if (!files.empty()) {
        add_file_drop_entry(payload, files);
    }
    return encode_clipboard_payload(std::move(payload));
}

Expected<EncodedClipboardPayload, std::string> build_cut_files_payload(
    const std::vector<std::string>& paths, bool headless) {
    if (headless) {
        return EncodedClipboardPayload{};
    }
    const std::vector<std::string> files = existing_paths(paths);
    if (files.empty()) {
        return std::unexpected(std::string(kNoExistingFilesMessage));
    }
    // File managers read the operation from the first line: "cut" moves the files on paste.
    // The copy form differs from it only there.
    std::string cut = gnome_copied_files(files);
    // Exchanges the first four characters, so a first line "copy" becomes "cut" and the URIs
    // behind it stay untouched. replace does not look at what it overwrites: this holds only while
    // gnome_copied_files begins with "copy".
    cut.replace(0, std::string_view("copy").size(), "cut");
    // The entries are already in their final form and are filled in directly, without
    // encode_clipboard_payload.
    EncodedClipboardPayload payload;
    payload.entries.push_back({.format = "x-special/gnome-copied-files", .bytes = std::move(cut)});
    payload.entries.push_back({.format = "text/uri-list", .bytes = file_uri_list(files)});
    return payload;
}

Expected<EncodedClipboardPayload, std::string> build_payload_for_items(
    const std::vector<ClipRecord>& items, const PasteTextOptions& options,
    const ItemPayloadContext& context) {
    if (items.empty()) {
        return std::unexpected(std::string(kOperationFailedMessage));
    }
    // Only a single item keeps its own formats and follows the options and the target program.
    // Several items are reduced to joined text and a file list.
    if (items.size() == 1) {
        return build_item_clipboard_payload(items.front(), options, context);
    }
    const MergedClipboardItems merged = merge_items_for_clipboard(items);
    return build_text_and_files_payload(merged.text, merged.paths, context.headless);
}

MergedClipboardItems merge_items_for_clipboard(const std::vector<ClipRecord>& items) {
    MergedClipboardItems merged;
    std::vector<std::string> texts;
    // Paths are compared after trimming, so " /tmp/a.png" and "/tmp/a.png" give one entry. The
    // first occurrence sets the position.
    const auto add_path = [&](std::string_view path) {
        const std::string_view trimmed = trim_unicode(path);
        if (trimmed.empty() ||
            std::find(merged.paths.begin(), merged.paths.end(), trimmed) != merged.paths.end()) {
            return;
        }
        merged.paths.emplace_back(trimmed);
    };
    for (const ClipRecord& item : items) {
        // Kinds that are neither text-like nor image or file add nothing. Empty bodies are skipped
        // so that they leave no blank lines: "a", "" and "b" join to "a", a line feed and "b".
        if (is_text_clip_kind(item.kind)) {
            if (item.body_text && !item.body_text->empty()) {
                texts.push_back(*item.body_text);
            }
        } else if (item.kind == ClipKind::ImageClipItem) {
            add_path(or_empty(item.image_path));
        } else if (item.kind == ClipKind::FileClipItem) {
            for (const std::string& path : item.file_paths) {
                add_path(path);
            }
        }
    }
    // Items joined here break their lines as the desktop does (LF); each text keeps its own.
    merged.text = join(texts, "\n");
    return merged;
}

Expected<EncodedClipboardPayload, std::string> build_gif_file_payload(std::string_view path) {
    if (!path_exists(path)) {
        return std::unexpected(std::string(kGifFileNotFoundMessage));
    }
    ClipboardPayload payload;
    add_file_drop_entry(payload, {std::string(path)});
    push_entry_with_nul(payload, kQqRichEditFormat, messenger_image_element(path));
    // Linux applications that take an image rather than a file ask for the GIF's own bytes.
    if (auto bytes = read_whole_file(path);
        bytes && bytes->starts_with("GIF8") && bytes->size() <= kGifClipboardBytesLimit) {
        // Both GIF87a and GIF89a files begin with "GIF8". A file that is unreadable, too large or
        // not really a GIF still goes out as the file list and the element added above.
        payload.push_back({std::string(kGifMimeFormat), std::move(*bytes)});
    }
    return encode_clipboard_payload(std::move(payload));
}

// The paste options reach only the text, HTML and QQ rich text kinds, which leave the switch by
// break. Commands, links and actions return their text directly, without StandardText and without
// an added line feed.
std::optional<std::string> clipboard_text_for_item(const ClipRecord& item, bool paste_with_new_line,
                                                   bool standard_paste,
                                                   const PayloadConversions& conversions) {
    switch (item.kind) {
        case ClipKind::ImageClipItem:
        case ClipKind::FileClipItem:
        case ClipKind::StepClipItem:
        case ClipKind::FavoriteClipItem:
            return std::nullopt;
        case ClipKind::CmdClipItem:
            return or_empty(item.body_text);
        case ClipKind::LinkClipItem:
            if (item.title && !item.title->empty()) {
                // The title takes the first line and the body the second. A link without a title
                // writes the body alone, with no leading line feed.
                return *item.title + "\n" + or_empty(item.body_text);
            }
            return or_empty(item.body_text);
        case ClipKind::ActionClipItem: {
            auto id = parse_launcher_action_id(or_empty(item.body_text));
            // build_item_clipboard_payload has refused such an id before it gets here, so this
            // answer serves direct callers.
            if (!id) {
                return std::nullopt;
            }
            // What the row shows (the action's title and parameter): the program that is pasted
            // into can use it, the bare id means nothing there. An action without a title
            // still writes its id.
            std::string shown = derive_clip_primary_text(item);
            if (is_blank(shown)) {
                return std::move(*id);
            }
            return shown;
        }
        case ClipKind::TextClipItem:
        case ClipKind::HtmlClipItem:
        case ClipKind::QQRichTextItem:
            break;
    }
    // The title stands in only when there is no body at all. A body that is present but empty
    // stays empty.
    std::string text =
        item.body_text ? *item.body_text : item_display_title(item, kFallbackTitleChars);
    return apply_paste_text_options(std::move(text), paste_with_new_line, standard_paste,
                                    conversions);
}

std::string apply_paste_text_options(std::string text, bool paste_with_new_line,
                                     bool standard_paste, const PayloadConversions& conversions) {
    if (standard_paste) {
        // A failing transform is no reason to refuse the paste: the text goes as it is.
        if (auto standard = conversions.standard_text(text)) {
            text = std::move(*standard);
        }
    }
    // Runs after StandardText, so the ending of the transformed text decides. "a" gains a line
    // feed, "a\r\n" stays as it is, and an empty text becomes a lone line feed. The empty test
    // must come first, because back() on an empty string is undefined.
    if (paste_with_new_line && (text.empty() || text.back() != '\n')) {
        text += "\n";
    }
    return text;
}

ImageClipboardMode choose_image_clipboard_mode(std::string_view target_process,
                                               std::uint64_t size) {
    // The names below are lower-case because process_stem answers in lower case. The target
    // decides before the size does, so a large picture for one of these programs still follows its
    // program's mode.
    const std::string stem = process_stem(target_process);
    if (stem == "qq" || stem == "tim" || stem == "wechat" || stem == "weixin" || stem == "wxwork") {
        return ImageClipboardMode::kMessengerElement;
    }
    if (stem == "winword" || stem == "explorer" || stem == "powerpnt") {
        return ImageClipboardMode::kFileOnly;
    }
    // The limit itself counts as large: 2097151 bytes still get the bitmap, 2097152 bytes do not.
    return size < kBitmapImageSizeLimit ? ImageClipboardMode::kBitmapAndFile
                                        : ImageClipboardMode::kPngAndFile;
}

// The cases that break share the file list at the end, which is therefore their last entry and
// remains even when the image cannot be read or converted. Only the messenger mode returns early
// and goes without it.
void add_image_entries(ClipboardPayload& payload, std::string_view path, ImageClipboardMode mode,
                       const PayloadConversions& conversions) {
    switch (mode) {
        case ImageClipboardMode::kFileOnly:
            break;
        case ImageClipboardMode::kMessengerElement:
            push_entry_with_nul(payload, kQqRichEditFormat, messenger_image_element(path));
            return;
        case ImageClipboardMode::kBitmapAndFile:
            if (auto bytes = read_whole_file(path)) {
                // The bitmap has to be made before the PNG branch, which moves the bytes away. A
                // failed conversion leaves out the bitmap and the PNG is still tried.
                if (auto dib = conversions.image_to_dib(*bytes)) {
                    payload.push_back({std::string(kDibFormat), std::move(*dib)});
                }
                if (has_png_signature(*bytes)) {
                    payload.push_back({std::string(platform::kPngFormat), std::move(*bytes)});
                } else if (auto png = png_from_image(*bytes)) {
                    // Linux programs paste images from PNG, not from bitmaps: an image file of
                    // another type goes out as PNG too, so the bitmap is never its only form.
                    payload.push_back({std::string(platform::kPngFormat), std::move(*png)});
                }
            }
            break;
        case ImageClipboardMode::kPngAndFile:
            // Image editors and browsers paste pictures, not file lists: a large PNG still goes
            // out as one, unchanged (a large file of another type only as the file, since
            // converting it would hold the paste up).
            if (auto bytes = read_whole_file(path); bytes && has_png_signature(*bytes)) {
                payload.push_back({std::string(platform::kPngFormat), std::move(*bytes)});
            }
            break;
    }
    add_file_drop_entry(payload, {std::string(path)});
}

std::string messenger_image_element(std::string_view path) {
    std::string text = "<QQRichEditFormat><Info version=\"1001\"></Info><EditElement type=\"";
    text += std::to_string(1);
    text += "\" filepath=\"";
    // The path stands inside a quoted attribute, and a Linux file name may contain characters with
    // a meaning in markup, such as an ampersand.
    text += escape_html_text(path);
    text += "\"></EditElement></QQRichEditFormat>";
    // The text carries no terminating NUL; the callers here add it through push_entry_with_nul.
    return text;
}

Expected<std::string, std::string> image_file_to_dib(std::string_view path,
                                                     const PayloadConversions& conversions) {
    QM_ASSIGN_OR_RETURN(const std::string bytes, read_whole_file(path));
    return conversions.image_to_dib(bytes);
}

std::string process_stem(std::string_view name) {
    std::string file_name = path_file_name(name);
    // stem is a view into file_name, so file_name has to stay a named local until the function
    // returns. A name without a file part is used whole, with no extension cut off.
    std::string_view stem = file_name.empty() ? name : std::string_view(file_name);
    if (!file_name.empty()) {
        const std::size_t dot = stem.rfind('.');
        // Only the last extension goes, so "my.tool.exe" gives "my.tool". A dot in first place is
        // kept, as ".hidden" would otherwise become empty.
        if (dot != std::string_view::npos && dot != 0) {
            stem = stem.substr(0, dot);
        }
    }
    return ascii_lower(trim_unicode(stem));
}

bool is_wechat_process(std::string_view name) {
    const std::string stem = process_stem(name);
    return stem == "wechat" || stem == "weixin" || stem == "wxwork";
}

// Judges by the name alone: "a.png.zip" and "photo." are no pictures, while a text file named
// "a.png" is one. add_image_entries therefore looks at the bytes before it offers them as PNG.
bool has_image_extension(std::string_view name) {
    const std::string file_name = path_file_name(name);
    const std::size_t dot = file_name.rfind('.');
    if (dot == std::string::npos) {
        return false;
    }
    const std::string extension = ascii_lower(std::string_view(file_name).substr(dot + 1));
    return extension == "png" || extension == "jpg" || extension == "jpeg" || extension == "bmp" ||
           extension == "gif" || extension == "webp";
}

// Folders count as existing too, a symbolic link whose target is gone does not, and repeated paths
// stay repeated.
std::vector<std::string> existing_paths(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const std::string& path : paths) {
        if (path_exists(path)) {
            out.push_back(path);
        }
    }
    return out;
}

// Keeps the outcomes of read_file_if_exists apart: a failed read passes its own error on, a
// missing file comes back as an empty optional and is turned into ENOENT here. An existing file of
// zero bytes is a success with an empty string.
Expected<std::string, std::string> read_whole_file(std::string_view path) {
    const auto fs_path = file_system_path(path);
    if (!fs_path) {
        // A name that cannot be made into a path never reaches the file system, so there is no
        // errno to report and EINVAL stands in.
        return std::unexpected(os_error_text(EINVAL));
    }
    auto bytes = read_file_if_exists(*fs_path);
    if (!bytes) {
        return std::unexpected(std::move(bytes).error());
    }
    if (!*bytes) {
        return std::unexpected(os_error_text(ENOENT));
    }
    // The first star opens the Expected, the second the optional, both checked above. Moving
    // avoids a second copy of what may be a large image.
    return std::move(**bytes);
}

}  // namespace qm
