#pragma once
// Stored items put back on the clipboard in the formats they were captured in, adapted to the
// application that receives them: which formats each kind writes, in which order, with which
// bytes; several items merged into one text-and-files payload; the GIF-file payload; the paste
// text options.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clipboard/write/clipboard_payload.h"
#include "core/clipboard/write/payload_conversions.h"
#include "core/config/ui_language/ui_text_pair.h"
#include "core/model/clip_record.h"
#include "core/util/expected.h"

namespace qm {

// Failure texts of the item builders, which windows and cards show, in the UI language when read.
inline constexpr UiTextPair kNoExistingFilesMessage{"没有可复制的现有文件。",
                                                    "No existing files to copy."};
inline constexpr UiTextPair kImageFileNotFoundMessage{"找不到图片文件。", "Image file not found."};
inline constexpr UiTextPair kGifFileNotFoundMessage{"找不到 GIF 文件。", "GIF file not found."};
inline constexpr UiTextPair kOperationFailedMessage{"操作失败。", "Operation failed."};

// Images below this size (2 MiB) go to ordinary targets as bitmap, PNG and file; larger ones
// without the bitmap (a decoded bitmap of a large picture is many times its file), but still
// with a PNG file's bytes, which the desktop streams to the program that pastes them.
inline constexpr std::uint64_t kBitmapImageSizeLimit = 2u * 1024u * 1024u;

// How a paste or copy adapts the text.
struct PasteTextOptions {
    bool plain_text = false;           // HTML and messenger items as plain text only
    bool standard_paste = false;       // the plain text through the StandardText action
    bool paste_with_new_line = false;  // a line feed appended unless the text ends in a line feed
};

// What the item builders need from around them.
struct ItemPayloadContext {
    bool headless = false;  // nothing is written: builders answer an empty payload
    // The executable name of the application that will receive the payload (the foreground
    // window's process); empty when unknown.
    std::string target_process;
    PayloadConversions conversions;
};

// How an image file is offered.
enum class ImageClipboardMode {
    kFileOnly = 0,          // the file list with the image file
    kMessengerElement = 1,  // a messenger rich-edit image element referring to the file
    kBitmapAndFile = 2,     // bitmap, PNG and the file list
    kPngAndFile = 3,        // a PNG file's own bytes and the file list (no bitmap, no conversion)
};

// The text and the paths of several items merged into one payload.
struct MergedClipboardItems {
    std::string text;
    std::vector<std::string> paths;

    bool operator==(const MergedClipboardItems&) const = default;
};

// The payload of one item, by its kind (an empty payload in headless mode).
Expected<EncodedClipboardPayload, std::string> build_item_clipboard_payload(
    const ClipRecord& item, const PasteTextOptions& options, const ItemPayloadContext& context);
// The text alone (also when empty); an empty payload in headless mode.
Expected<EncodedClipboardPayload, std::string> build_text_clipboard_payload(std::string_view text,
                                                                            bool headless);
// The text when not empty, then the paths that exist as a file list; "No clipboard data to
// copy." when neither is left; an empty payload in headless mode.
Expected<EncodedClipboardPayload, std::string> build_text_and_files_payload(
    std::string_view text, const std::vector<std::string>& paths, bool headless);
// The paths that exist as files cut for a file manager to move when it pastes them:
// x-special/gnome-copied-files starting with "cut", and text/uri-list; the message of no existing
// files when none is left; an empty payload in headless mode.
Expected<EncodedClipboardPayload, std::string> build_cut_files_payload(
    const std::vector<std::string>& paths, bool headless);
// One item's payload, or the merged text and files of several; "Operation failed." for none.
Expected<EncodedClipboardPayload, std::string> build_payload_for_items(
    const std::vector<ClipRecord>& items, const PasteTextOptions& options,
    const ItemPayloadContext& context);
// The body texts of the text-like items joined by line feeds, and the image and file paths,
// each once.
MergedClipboardItems merge_items_for_clipboard(const std::vector<ClipRecord>& items);
// A GIF file as a file list, a messenger image element and, when it is a GIF of at most
// kGifClipboardBytesLimit bytes, its own bytes as kGifMimeFormat; "GIF file not found." when
// missing.
inline constexpr std::string_view kGifMimeFormat = "image/gif";
inline constexpr std::size_t kGifClipboardBytesLimit = 64u * 1024 * 1024;
Expected<EncodedClipboardPayload, std::string> build_gif_file_payload(std::string_view path);

// The plain text an item writes; none for the kinds that write no text. A launcher action writes
// the text its row shows (its title and parameter), its id when that is blank.
std::optional<std::string> clipboard_text_for_item(const ClipRecord& item, bool paste_with_new_line,
                                                   bool standard_paste,
                                                   const PayloadConversions& conversions);
// StandardText (its failure keeps the text), then a line feed unless the text ends in a line feed.
std::string apply_paste_text_options(std::string text, bool paste_with_new_line,
                                     bool standard_paste, const PayloadConversions& conversions);

// What one item offers besides its plain text, by its kind. The clipboard write and the drag out
// both read it, so that a paste and a drop of the same item carry the same formats.
struct ItemExtraFormats {
    bool html = false;                      // the item's HTML
    bool messenger_rich_text = false;       // the item's messenger rich text
    std::optional<std::string> image_file;  // a picture's formats, made from this file
    bool file_list = false;                 // the item's files as a file list
    bool action_steps = false;              // the item's action steps
};
// The formats of the item's kind; `files` are the paths whose being one picture makes a file
// item offer the picture; `plain_text` leaves out the HTML and the messenger rich text.
ItemExtraFormats item_extra_formats(const ClipRecord& item, const std::vector<std::string>& files,
                                    bool plain_text);
// The item's HTML as a CF_HTML document (a bare fragment gets the header around it); none when
// the item has no HTML.
std::optional<std::string> item_cf_html(const ClipRecord& item);
// The messenger rich text an item sends to the target, converted to the target's dialect (the
// stored text, with a warning in the log, when the conversion fails); none when it has none.
struct MessengerRichText {
    bool wechat = false;  // the target is of the WeChat family, else of the QQ family
    std::string text;
};
std::optional<MessengerRichText> item_messenger_rich_text(const ClipRecord& item,
                                                          std::string_view target_process,
                                                          const PayloadConversions& conversions);

// The mode for a target executable and an image file size.
ImageClipboardMode choose_image_clipboard_mode(std::string_view target_process, std::uint64_t size);
// Appends the image file's entries for the mode.
void add_image_entries(ClipboardPayload& payload, std::string_view path, ImageClipboardMode mode,
                       const PayloadConversions& conversions);
// The messenger rich-edit text of one image element referring to the path.
std::string messenger_image_element(std::string_view path);
// CF_DIB bytes of an image file; the file-system or conversion error text.
Expected<std::string, std::string> image_file_to_dib(std::string_view path,
                                                     const PayloadConversions& conversions);

// The executable's file name without its last extension, trimmed and ASCII lower-cased
// ("WeChat.exe" gives "wechat").
std::string process_stem(std::string_view name);
// The stem is wechat, weixin or wxwork.
bool is_wechat_process(std::string_view name);
// The file name's extension (ASCII case ignored) is png, jpg, jpeg, bmp, gif or webp.
bool has_image_extension(std::string_view name);
// The paths that exist, in order.
std::vector<std::string> existing_paths(const std::vector<std::string>& paths);

// The whole file at the path; the system's text when it is missing or cannot be read.
Expected<std::string, std::string> read_whole_file(std::string_view path);

}  // namespace qm
