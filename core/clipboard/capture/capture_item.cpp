/*
 * Builds one ClipRecord from a ClipboardSnapshot. The source process picks an order of
 * representation digits, build_capture_item walks it, and the first builder to give a record ends
 * the walk; digit 0 has its own inner walk over the rich sub-steps. Each builder starts from
 * new_text_clip, then sets the kind and fields that differ, and finally passes the record to
 * finalize_capture_item, which may rewrite the text and has the last word on keeping it. Image
 * builders write their file before the record exists, and remove_replaced_image_file deletes that
 * file when a stored duplicate wins.
 */
#include "core/clipboard/capture/capture_item.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <system_error>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "core/clipboard/capture/source_identification.h"
#include "core/clipboard/cf_html/cf_html.h"
#include "core/clipboard/cf_html/cf_html_document.h"
#include "core/clipboard/rich_edit/im_rich_family.h"
#include "core/clipboard/rich_edit/im_rich_images.h"
#include "core/clipboard/rich_edit/im_rich_segments.h"
#include "core/shell/process_names/desktop_programs.h"
#include "core/util/atomic_file.h"
#include "core/util/file_modes.h"
#include "core/util/hash.h"
#include "core/util/image/image_format.h"
#include "core/util/local_time.h"
#include "core/util/path.h"
#include "core/util/regular_file.h"
#include "core/util/text.h"
#include "core/util/time.h"
#include "core/util/utf.h"
#include "platform/api/clipboard.h"

namespace qm {
namespace {

// The PNG signature is 8 bytes long, so 9 asks for at least one byte after it.
constexpr std::size_t kMinCapturedPngBytes = 9;
// Compared with a name already lower-cased and stripped of its ".exe", so entries must be lower
// case and carry no suffix.
constexpr std::array<std::string_view, 5> kMessengerProcesses = {"qq", "tim", "wechat", "weixin",
                                                                 "wxwork"};
// Matched against file_extension, so entries are lower case and have no dot.
constexpr std::array<std::string_view, 7> kImageFileExtensions = {"png", "jpg", "jpeg", "bmp",
                                                                  "gif", "tif", "tiff"};
constexpr std::string_view kWeChatEnvelopeStart = "<WeChatRichEditFormat";
// How many names a capture image tries when the millisecond name is taken.
constexpr int kImageNameAttempts = 1000;

// Folds three outcomes into two: an error is logged at debug level and then looks the same as a
// service that had no answer. Callers use it where a failing service must not cost the user the
// copy.
std::optional<std::string> answer_or_none(Expected<std::optional<std::string>, std::string> answer,
                                          std::string_view what) {
    if (!answer) {
        spdlog::debug("{}: {}", what, answer.error());
        return std::nullopt;
    }
    return std::move(*answer);
}

// The cheap tests come first, so is_intact_png runs only on bytes that already have the signature.
bool is_whole_png(const std::optional<std::string>& bytes) {
    return bytes && bytes->size() >= kMinCapturedPngBytes && bytes->starts_with(kPngSignature) &&
           is_intact_png(*bytes);
}

// The record of an image saved at `path` with these bytes.
std::optional<ClipRecord> image_record(const std::filesystem::path& path, std::string_view bytes,
                                       const CaptureContext& context) {
    // Starts from an empty text record and replaces its hash with one over the image bytes. Two
    // copies of the same picture therefore share a content hash although their file names differ.
    ClipRecord record = new_text_clip(std::string(), context.source_process);
    record.kind = ClipKind::ImageClipItem;
    record.image_path = path_utf8_text(path);
    record.content_hash = sha256_hex(bytes);
    // A failed or missing perceptual hash is stored as an empty string; the image is still
    // recorded.
    record.perceptual_hash =
        answer_or_none(context.services.perceptual_image_hash(bytes), "Perceptual image hash")
            .value_or(std::string());
    if (!finalize_capture_item(record, context)) {
        return std::nullopt;
    }
    return record;
}

// The extension of a path's file name in ASCII lower case; empty for none (".x" and "..").
std::string file_extension(std::string_view path) {
    const std::string name = path_file_name(path);
    const std::size_t dot = name.rfind('.');
    // A dot in first place marks a hidden file, not an extension. For example "a/Photo.PNG" gives
    // "png", "x.tar.gz" gives "gz", and ".png" gives nothing.
    if (dot == std::string::npos || dot == 0 || name == "..") {
        return {};
    }
    return ascii_lower(std::string_view(name).substr(dot + 1));
}

// A copied file list names files of any kind and size: only a regular file is read, and no
// more of it than an image the clipboard hands over may hold; a larger picture stays a file.
std::optional<std::string> read_copied_image_file(const std::filesystem::path& path) {
    auto bytes = read_regular_file(path, platform::kMaxClipboardFormatBytes);
    if (!bytes) {
        return std::nullopt;
    }
    return std::move(*bytes);
}

std::optional<ClipRecord> build_image_item(const ClipboardSnapshot& snapshot,
                                           const CaptureContext& context) {
    // Picture data on the clipboard is preferred to copied files. If it is missing, damaged or
    // cannot be saved, control falls through to the file list.
    if (is_whole_png(snapshot.image_png)) {
        if (auto path = save_capture_image(context.image_folder, *snapshot.image_png)) {
            return image_record(*path, *snapshot.image_png, context);
        }
    }
    // Files count as a picture only when the clipboard also offered an image format; a plain file
    // copy is left to build_files_item.
    if (!snapshot.image_format_present || snapshot.files.empty()) {
        return std::nullopt;
    }
    for (const std::string& candidate : snapshot.files) {
        const std::string extension = file_extension(candidate);
        if (std::find(kImageFileExtensions.begin(), kImageFileExtensions.end(), extension) ==
            kImageFileExtensions.end()) {
            continue;
        }
        // The first image file decides; later ones are not tried.
        const auto source = file_system_path(candidate);
        // The error_code overload keeps an unreadable path from throwing; it simply counts as not
        // a regular file.
        std::error_code error;
        if (!source || !std::filesystem::is_regular_file(*source, error)) {
            return std::nullopt;
        }
        const auto bytes = read_copied_image_file(*source);
        if (!bytes) {
            return std::nullopt;
        }
        const auto copy = save_capture_image(context.image_folder, *bytes);
        if (!copy) {
            return std::nullopt;
        }
        // The hashes are taken from the copy as read back, so they describe the file that
        // image_path names and not a source that may change later.
        const auto copied = read_copied_image_file(*copy);
        if (!copied) {
            return std::nullopt;
        }
        return image_record(*copy, *copied, context);
    }
    return std::nullopt;
}

// Serves the action and step kinds. finalize_capture_item does not run the text expression on
// these, so the text is stored exactly as it was offered.
std::optional<ClipRecord> build_text_kind_item(const std::optional<std::string>& text,
                                               ClipKind kind, const CaptureContext& context) {
    if (!text || text->empty()) {
        return std::nullopt;
    }
    ClipRecord record = new_text_clip(*text, context.source_process);
    record.kind = kind;
    if (!finalize_capture_item(record, context)) {
        return std::nullopt;
    }
    return record;
}

std::optional<ClipRecord> build_files_item(const ClipboardSnapshot& snapshot,
                                           const CaptureContext& context) {
    if (snapshot.files.empty()) {
        return std::nullopt;
    }
    // The paths are kept twice: one per line as the body text, and as a list in file_paths. The
    // hash comes from the list, replacing the one made for the joined text.
    ClipRecord record = new_text_clip(join(snapshot.files, "\n"), context.source_process);
    record.kind = ClipKind::FileClipItem;
    record.file_paths = snapshot.files;
    record.content_hash = file_list_content_hash(snapshot.files);
    if (!finalize_capture_item(record, context)) {
        return std::nullopt;
    }
    return record;
}

std::optional<ClipRecord> build_messenger_item(const ClipboardSnapshot& snapshot,
                                               const CaptureContext& context) {
    // The WeChat field wins when both are present, the same preference read_rich_sub_step applies
    // when reading them.
    const std::optional<std::string>& taken =
        snapshot.wechat_rich_edit ? snapshot.wechat_rich_edit : snapshot.qq_rich_edit;
    if (!taken || is_blank(*taken)) {
        return std::nullopt;
    }
    // Without a recognisable envelope the whole text is used.
    const auto envelope = find_rich_edit_envelope(*taken);
    const std::string text(envelope ? *envelope : std::string_view(*taken));
    // The family is settled by the strongest evidence first: the source process, then the content.
    // If both leave it unknown, an envelope with the WeChat opening means Wechat and anything else
    // counts as Qq, so the family is known from here on.
    ImRichFamily family = classify_im_process(context.source_process);
    if (family == ImRichFamily::Unknown) {
        family = detect_rich_edit_family(text);
    }
    if (family == ImRichFamily::Unknown) {
        // The opening tag is 21 characters long, the same length the size test names.
        family = envelope && text.size() >= 21 && text.starts_with(kWeChatEnvelopeStart)
                     ? ImRichFamily::Wechat
                     : ImRichFamily::Qq;
    }
    // Images are persisted first because the plain text, the hash and the stored rich text must
    // all come from the text this returns, not from the clipboard's original.
    std::string rich = persist_rich_edit_images(text, family, context.image_folder);
    std::string body = im_rich_plain_text(rich_edit_segments(rich, family));
    // Rich text that yields no plain text, such as a lone picture, takes the clipboard's own text
    // as its body, or the rich text itself when there is none.
    if (body.empty()) {
        body = snapshot.text ? *snapshot.text : rich;
    }
    ClipRecord record = new_text_clip(std::move(body), context.source_process);
    record.kind = ClipKind::QQRichTextItem;
    // The "qq:" prefix is shared with build_html_item, so equal rich text gets the same hash
    // whichever way it arrived. The hash must be taken before rich is moved into the record.
    record.content_hash = text_content_hash("qq:" + rich);
    record.qq_rich_text = std::move(rich);
    if (!finalize_capture_item(record, context)) {
        return std::nullopt;
    }
    return record;
}

// The text an HTML copy is kept with: what its owner offered beside it, else (a program that
// offers only HTML) what a reader sees in the markup. None when there is none or it is too long.
std::optional<std::string> html_item_text(const ClipboardSnapshot& snapshot,
                                          const CaptureContext& context) {
    std::string text;
    if (snapshot.text && !snapshot.text->empty()) {
        text = *snapshot.text;
    } else {
        // Reached only when no text was offered. The caller has already made sure that html is
        // present.
        auto derived = context.services.html_plain_text(*snapshot.html);
        if (!derived) {
            spdlog::warn("An HTML copy without text was not recorded: {}", derived.error());
            return std::nullopt;
        }
        text = std::move(*derived);
    }
    // The limit applies to offered and derived text alike. Exactly 102400 units still pass; one
    // more drops the HTML item.
    if (text.empty() || exceeds_utf16_units(text, kMaxCapturedTextUnits)) {
        return std::nullopt;
    }
    return text;
}

std::optional<ClipRecord> build_html_item(const ClipboardSnapshot& snapshot,
                                          const CaptureContext& context) {
    if (!snapshot.html) {
        return std::nullopt;
    }
    const std::optional<std::string> text = html_item_text(snapshot, context);
    if (!text) {
        return std::nullopt;
    }
    const std::string& html = *snapshot.html;
    std::string fragment;
    std::optional<std::string> header_url;
    if (auto parsed = parse_cf_html(html)) {
        fragment = std::move(parsed->fragment);
        header_url = std::move(parsed->source_url);
    } else {
        // Markup that does not parse as CF_HTML is still usable: all of it serves as the fragment,
        // and the address is looked for separately.
        fragment = html;
        header_url = cf_html_source_url(html);
    }
    // The separately offered address comes first, after sanitizing. The one from the HTML header
    // is used only when that gives nothing.
    std::optional<std::string> source_url =
        snapshot.source_url ? sanitize_source_url(*snapshot.source_url) : std::nullopt;
    if (!source_url && header_url && !header_url->empty()) {
        source_url = std::move(header_url);
    }
    // Three outcomes are possible: an error, which is only logged; no value, for HTML that is not
    // a messenger's; or an imported message. The first two both end as an ordinary HTML item.
    auto imported = context.services.import_messenger_html(fragment, *text, context.source_process,
                                                           context.image_folder);
    if (!imported) {
        spdlog::debug("Messenger HTML import: {}", imported.error());
    }
    ClipRecord record;
    if (imported && *imported) {
        record = new_text_clip((*imported)->plain_text, context.source_process);
        record.kind = ClipKind::QQRichTextItem;
        record.content_hash = text_content_hash("qq:" + (*imported)->rich_text);
        record.qq_rich_text = (*imported)->rich_text;
    } else {
        record = new_text_clip(*text, context.source_process);
        record.kind = ClipKind::HtmlClipItem;
    }
    // The full clipboard payload is stored, header included, for both kinds; the fragment served
    // only the import.
    record.html_data = html;
    record.html_source_url = std::move(source_url);
    if (!finalize_capture_item(record, context)) {
        return std::nullopt;
    }
    return record;
}

std::optional<ClipRecord> build_plain_text_item(const ClipboardSnapshot& snapshot,
                                                const CaptureContext& context) {
    if (!snapshot.text || snapshot.text->empty() ||
        exceeds_utf16_units(*snapshot.text, kMaxCapturedTextUnits)) {
        return std::nullopt;
    }
    // Tests the text as copied. finalize_capture_item repeats the test after the expression has
    // run, since that may leave only white space.
    if (context.ignore_white_space && is_blank(*snapshot.text)) {
        return std::nullopt;
    }
    ClipRecord record = new_text_clip(*snapshot.text, context.source_process);
    if (!finalize_capture_item(record, context)) {
        return std::nullopt;
    }
    return record;
}

bool has_text(const std::optional<std::string>& text) {
    return text && !text->empty();
}

}  // namespace

// The name is normalised before the lookup: "WeChat.exe" becomes "wechat" and gives "40123". With
// steps not recorded the 2 is erased, leaving "4013"; a browser likewise gets "4301".
std::string capture_order_for_process(std::string_view source_process, bool record_steps) {
    const std::string name = ascii_lower(trim_single_exe_suffix(source_process));
    const auto listed = [&](const auto& names) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    std::string order = listed(kMessengerProcesses) ? "40123"
                        : is_browser_process_name(name) ? "43012"
                                                    : "01234";
    if (!record_steps) {
        std::erase(order, '2');
    }
    return order;
}

std::optional<ClipRecord> build_capture_item(const ClipboardSnapshot& snapshot,
                                             const CaptureContext& context) {
    // Tested before any builder runs, so an excluded copy leaves no image file behind.
    if (snapshot.excluded) {
        return std::nullopt;
    }
    for (const char digit :
         capture_order_for_process(context.source_process, context.record_steps)) {
        if (auto record = build_item_for_representation(snapshot, context, digit)) {
            return record;
        }
    }
    return std::nullopt;
}

std::optional<ClipRecord> build_item_for_representation(const ClipboardSnapshot& snapshot,
                                                        const CaptureContext& context, char digit) {
    switch (digit) {
        case '0':
            // Sub-steps run in ascending order and stop at the first record, so plain text is used
            // only when rich edit, files and HTML all gave nothing.
            for (int sub_step = 0; sub_step < kRichCaptureSubSteps; ++sub_step) {
                if (auto record = build_rich_capture_item(snapshot, context, sub_step)) {
                    return record;
                }
            }
            return std::nullopt;
        case '1':
            return build_text_kind_item(snapshot.action_item, ClipKind::ActionClipItem, context);
        case '2':
            return build_text_kind_item(snapshot.action_steps, ClipKind::StepClipItem, context);
        case '3':
            return build_files_item(snapshot, context);
        case '4':
            return build_image_item(snapshot, context);
        default:
            return std::nullopt;
    }
}

std::optional<ClipRecord> build_rich_capture_item(const ClipboardSnapshot& snapshot,
                                                  const CaptureContext& context, int sub_step) {
    switch (sub_step) {
        case 0:
            return build_messenger_item(snapshot, context);
        case 1:
            return build_files_item(snapshot, context);
        case 2:
            return build_html_item(snapshot, context);
        case 3:
            return build_plain_text_item(snapshot, context);
        default:
            return std::nullopt;
    }
}

// Must run after the builder has set the kind and the content hash: the kind decides which rules
// apply, and a rewritten text replaces the hash.
bool finalize_capture_item(ClipRecord& record, const CaptureContext& context) {
    const bool text_like = record.kind == ClipKind::TextClipItem ||
                           record.kind == ClipKind::HtmlClipItem ||
                           record.kind == ClipKind::QQRichTextItem;
    // A blank expression means no preprocessing, and the service is not called.
    if (text_like && record.body_text && !is_blank(context.text_expression)) {
        auto result = answer_or_none(
            context.services.evaluate_text_expression(*record.body_text, context.text_expression),
            "Text preprocessing expression");
        // An error, no answer or an empty answer leaves the body and hash as they were, so a
        // faulty expression cannot erase a copy.
        if (result && !result->empty()) {
            // The hash is computed before the move empties the result. From here on duplicates are
            // judged by the rewritten text; for a rich item this also replaces the hash made from
            // its rich text.
            record.content_hash = text_content_hash(*result);
            record.body_text = std::move(*result);
        }
    }
    switch (record.kind) {
        case ClipKind::TextClipItem:
            // With ignore_white_space a text of blanks is dropped; without it "  " is kept and
            // only an empty or absent text is refused.
            return context.ignore_white_space ? record.body_text && !is_blank(*record.body_text)
                                              : has_text(record.body_text);
        case ClipKind::HtmlClipItem:
            return has_text(record.body_text);
        // Either part is enough, because a message made only of pictures may have no readable
        // text.
        case ClipKind::QQRichTextItem:
            return has_text(record.qq_rich_text) || has_text(record.body_text);
        default:
            return true;
    }
}

void remove_replaced_image_file(const ClipRecord& fresh, const ClipRecord& stored) {
    if (fresh.kind != ClipKind::ImageClipItem || !fresh.image_path) {
        return;
    }
    const std::string_view path = trim_unicode(*fresh.image_path);
    if (path.empty()) {
        return;
    }
    // Equal paths mean the stored record uses this very file, and deleting it would take the
    // picture out of history. Letter case is ignored, so names that differ only in case keep the
    // file too.
    if (stored.image_path && stored.image_path->size() == fresh.image_path->size() &&
        equals_ascii_ci(*stored.image_path, *fresh.image_path)) {
        return;
    }
    if (const auto file = file_system_path(path)) {
        // Removal is best effort: a file already gone or locked is ignored and does not throw.
        std::error_code ignored;
        std::filesystem::remove(*file, ignored);
    }
}

bool exceeds_utf16_units(std::string_view text, std::size_t limit) {
    std::size_t units = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const Utf8Char c = decode_utf8_at(text, at);
        // Code points above 0xFFFF take a surrogate pair in UTF-16. "a" followed by an emoji such
        // as U+1F600 is 1 + 2 = 3 units, though it takes 5 bytes in UTF-8.
        units += c.code_point > 0xFFFF ? 2 : 1;
        // Stopping here keeps the cost bound to the limit and not to the size of the text.
        if (units > limit) {
            return true;
        }
        at += c.length;
    }
    return false;
}

std::optional<std::filesystem::path> save_capture_image(const std::filesystem::path& folder,
                                                        std::string_view bytes) {
    if (!create_private_folders(folder)) {
        return std::nullopt;
    }
    std::error_code error;
    const LocalDateTime local = utc_to_local(now_utc());
    // 5 March 2024, 14:07:09.042 gives "20240305_140709_042": the nanoseconds are cut down to
    // whole milliseconds.
    const std::string stem =
        fmt::format("{:04}{:02}{:02}_{:02}{:02}{:02}_{:03}", local.year, local.month, local.day,
                    local.hour, local.minute, local.second, local.nanos / 1000000);
    for (int attempt = 0; attempt < kImageNameAttempts; ++attempt) {
        // The first try uses the bare stem and the second appends "-2", so the suffix runs up to
        // "-1000" on the last try.
        const std::filesystem::path path =
            folder / (attempt == 0 ? stem + ".png" : fmt::format("{}-{}.png", stem, attempt + 1));
        // O_EXCL: the name is taken only when no file has it, so nothing is ever overwritten.
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateFileMode);
        if (fd < 0) {
            // Only a taken name is worth another try. Other errors, such as a full disk or a
            // refused permission, would meet the next name as well.
            if (errno == EEXIST) {
                continue;
            }
            return std::nullopt;
        }
        // On success the stream owns the descriptor and fclose closes it; on failure it is still
        // ours and must be closed by hand.
        std::FILE* file = ::fdopen(fd, "wb");
        if (file == nullptr) {
            ::close(fd);
            std::filesystem::remove(path, error);
            return std::nullopt;
        }
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        // Buffered data may reach the disk only at the close, so its result counts as much as that
        // of fwrite. The close is a statement of its own so that it also happens after a short
        // write.
        const bool closed = std::fclose(file) == 0;
        if (!written || !closed) {
            // Removes the partial file, so a name in the folder does not stand for half a picture.
            std::filesystem::remove(path, error);
            return std::nullopt;
        }
        return path;
    }
    return std::nullopt;
}

}  // namespace qm
