#include "ui/drag_drop/drop_formats.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>

#include "core/drop/native_interaction_types.h"
#include "core/util/image/image_to_png.h"
#include "core/util/percent.h"
#include "core/util/text.h"
#include "core/util/uri_list.h"
#include "core/util/utf.h"
#include "ui/drag_drop/drop_target.h"
#include "ui/drag_drop/launcher_drop_formats.h"
#include "uikit/drag_drop.h"

namespace qm {
namespace {

constexpr std::string_view kQqRichEditMime = "QQ_Unicode_RichEdit_Format";
constexpr std::string_view kWeChatRichEditMime = "WeChat_RichEdit_Format";

bool is_offered(std::span<const std::string> offered, std::string_view mime_type) {
    return std::find(offered.begin(), offered.end(), mime_type) != offered.end();
}

// The offered name of a MIME type whose parameters may be spelt in any letter case
// ("text/plain;charset=UTF-8"); none when it is not offered.
std::optional<std::string> offered_ci(std::span<const std::string> offered,
                                      std::string_view mime_type) {
    for (const std::string& format : offered) {
        if (equals_ascii_ci(format, mime_type)) {
            return format;
        }
    }
    return std::nullopt;
}

// The offered plain-text forms, best first: UTF8_STRING carries the source's text as it is,
// where GTK's text/plain forms break its lines with CR LF.
std::vector<std::string> text_formats_of(std::span<const std::string> offered) {
    constexpr std::array<std::string_view, 4> kTextMimes = {
        kDropTextUtf8StringMime, kDropTextUtf8Mime, kDropTextPlainMime, kDropTextUtf16Mime};
    std::vector<std::string> formats;
    for (const std::string_view mime : kTextMimes) {
        if (auto name = offered_ci(offered, mime)) {
            formats.push_back(std::move(*name));
        }
    }
    return formats;
}

// The first offered image type, other than PNG, that the image decoders read.
std::optional<std::string> other_image_format_of(std::span<const std::string> offered) {
    for (const std::string& format : offered) {
        if (starts_with_ascii_ci(format, "image/") && is_convertible_image_type(format)) {
            return format;
        }
    }
    return std::nullopt;
}

bool offers_any_image(std::span<const std::string> offered) {
    return std::any_of(offered.begin(), offered.end(), [](const std::string& format) {
        return starts_with_ascii_ci(format, "image/");
    });
}

std::u16string utf16_units(std::string_view bytes, bool big_endian) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(big_endian ? static_cast<char16_t>((first << 8) | second)
                                   : static_cast<char16_t>(first | (second << 8)));
    }
    return units;
}

bool has_unpaired_surrogate(std::u16string_view units) {
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (is_high_surrogate(units[i])) {
            if (i + 1 >= units.size() || !is_low_surrogate(units[i + 1])) {
                return true;
            }
            ++i;
        } else if (is_low_surrogate(units[i])) {
            return true;
        }
    }
    return false;
}

// The dropped text, up to its first NUL, decoded strictly: UTF-16 (a byte-order mark decides
// the byte order, little-endian without one) for the UTF-16 form, UTF-8 for every other.
Expected<std::string, std::string> decode_drop_text(std::string_view format,
                                                    std::string_view bytes) {
    const auto invalid = std::unexpected(std::string("Invalid Unicode drag text."));
    if (equals_ascii_ci(format, kDropTextUtf16Mime)) {
        if (bytes.size() % 2 != 0) {
            return invalid;
        }
        bool big_endian = false;
        if (bytes.starts_with("\xFE\xFF")) {
            big_endian = true;
            bytes.remove_prefix(2);
        } else if (bytes.starts_with("\xFF\xFE")) {
            bytes.remove_prefix(2);
        }
        std::u16string units = utf16_units(bytes, big_endian);
        units.resize(std::min(units.size(), units.find(u'\0')));
        if (has_unpaired_surrogate(units)) {
            return invalid;
        }
        return to_utf8(units);
    }
    bytes = bytes.substr(0, bytes.find('\0'));
    if (!is_valid_utf8(bytes)) {
        return invalid;
    }
    return std::string(bytes);
}

// The local path of a file URI ("file:///p" or "file://localhost/p", percent-decoded); none
// for any other URI.
std::optional<std::string> path_of_file_uri(std::string_view uri) {
    constexpr std::string_view kScheme = "file://";
    if (!starts_with_ascii_ci(uri, kScheme)) {
        return std::nullopt;
    }
    uri.remove_prefix(kScheme.size());
    if (starts_with_ascii_ci(uri, "localhost/")) {
        uri.remove_prefix(std::string_view("localhost").size());
    }
    if (!uri.starts_with('/')) {
        return std::nullopt;
    }
    return percent_decode(uri);
}

// The internal drag token: at most 256 bytes before its first NUL, UTF-8.
Expected<std::string, std::string> decode_internal_token(std::string_view bytes) {
    bytes = bytes.substr(0, bytes.find('\0'));
    if (bytes.size() > kInternalDragTokenLimit || !is_valid_utf8(bytes)) {
        return std::unexpected(std::string("Invalid internal drag token."));
    }
    return std::string(bytes);
}

bool is_empty_record(const NativeDropRecord& record) {
    return (!record.text || record.text->empty()) && record.files.empty() &&
           record.launcher_reads.empty() && !record.html && !record.qq_rich_edit &&
           !record.wechat_rich_edit && !record.launcher_steps && !record.png && !record.dibv5 &&
           !record.dib && !record.image;
}

}  // namespace

Expected<std::optional<std::string>, std::string> read_drop_format(uikit::DropDataReader& reader,
                                                                   std::string_view mime_type,
                                                                   std::size_t& remaining_budget) {
    // Only an offered format is asked for, so that a source answering for formats it does not
    // list is not read.
    if (mime_type.empty() || !reader.has_format(mime_type)) {
        return std::nullopt;
    }
    std::optional<std::string> bytes = reader.read(mime_type);
    if (!bytes || bytes->empty()) {
        return std::nullopt;
    }
    if (bytes->size() > kDropFormatByteLimit) {
        return std::unexpected(std::string(kDropFormatTooLargeText));
    }
    if (bytes->size() > remaining_budget) {
        return std::unexpected(std::string(kDropBudgetExceededText));
    }
    remaining_budget -= bytes->size();
    return bytes;
}

std::vector<std::string> probe_drop_formats(const std::vector<std::string>& offered) {
    std::vector<std::string> accepted = text_formats_of(offered);
    const auto take = [&](std::string_view mime_type) {
        if (is_offered(offered, mime_type)) {
            accepted.emplace_back(mime_type);
        }
    };
    take(kDropUriListMime);
    take(kDropGnomeFilesMime);
    take(kDropDibMime);
    take(kDropDibV5Mime);
    if (auto image = other_image_format_of(offered)) {
        accepted.push_back(std::move(*image));
    }
    take(kInternalDragMimeType);
    take(kDropHtmlMime);
    take(kQqRichEditMime);
    take(kWeChatRichEditMime);
    take(kDropPngMime);
    take(kLauncherStepsDropFormat);
    for (const std::string& format : list_launcher_drop_formats(offered)) {
        take(format);
    }
    return accepted;
}

Expected<std::vector<std::string>, std::string> parse_dropped_file_list(std::string_view bytes,
                                                                        bool gnome_form) {
    if (gnome_form) {
        // The first line says "copy" or "cut"; the URIs follow, one a line.
        const std::size_t first_line = bytes.find('\n');
        bytes = first_line == std::string_view::npos ? std::string_view()
                                                     : bytes.substr(first_line + 1);
    }
    std::vector<std::string> paths;
    for (const std::string_view uri : uri_list_entries(bytes, {.trim_blanks = true})) {
        std::optional<std::string> path = path_of_file_uri(uri);
        if (!path) {
            continue;
        }
        if (paths.size() >= kDroppedFileLimit) {
            return std::unexpected(std::string(kTooManyDroppedFilesText));
        }
        if (!is_valid_utf8(*path) || path->find('\0') != std::string::npos) {
            spdlog::warn(
                "Dropped file list refused: the file name of {} is not UTF-8 text or holds a NUL",
                to_valid_utf8(uri.substr(0, 512)));
            return std::unexpected(std::string("Invalid file drag Unicode."));
        }
        if (utf16_length(*path) > kDroppedPathUnitLimit) {
            return std::unexpected(std::string(kDroppedPathTooLongText));
        }
        paths.push_back(std::move(*path));
    }
    return paths;
}

Expected<NativeDropRecord, std::string> read_native_drop_record(uikit::DropDataReader& reader) {
    const std::vector<std::string> offered = reader.offered_formats();
    std::size_t budget = kDropTransferBudget;
    NativeDropRecord record;
    const auto read = [&](std::string_view mime_type) {
        return read_drop_format(reader, mime_type, budget);
    };

    QM_ASSIGN_OR_RETURN(auto token, read(kInternalDragMimeType));
    if (token) {
        QM_TRY_ASSIGN(record.internal_token, decode_internal_token(*token));
        return record;
    }

    // The best form that gives anything; one that does not decode ends the drop.
    for (const std::string& format : text_formats_of(offered)) {
        QM_ASSIGN_OR_RETURN(auto bytes, read(format));
        if (bytes) {
            QM_TRY_ASSIGN(record.text, decode_drop_text(format, *bytes));
            break;
        }
    }

    for (const std::string_view mime : {kDropUriListMime, kDropGnomeFilesMime}) {
        QM_ASSIGN_OR_RETURN(auto bytes, read(mime));
        if (bytes) {
            QM_TRY_ASSIGN(record.files,
                          parse_dropped_file_list(*bytes, mime == kDropGnomeFilesMime));
            break;
        }
    }

    QM_TRY_ASSIGN(record.html, read(kDropHtmlMime));
    QM_TRY_ASSIGN(record.source_url, read(kDropSourceUrlMime));
    QM_TRY_ASSIGN(record.qq_rich_edit, read(kQqRichEditMime));
    QM_TRY_ASSIGN(record.wechat_rich_edit, read(kWeChatRichEditMime));
    QM_TRY_ASSIGN(record.launcher_steps, read(kLauncherStepsDropFormat));
    QM_TRY_ASSIGN(record.launcher_reads, read_launcher_drop_formats(reader, budget));

    QM_TRY_ASSIGN(record.png, read(kDropPngMime));
    QM_TRY_ASSIGN(record.dibv5, read(kDropDibV5Mime));
    QM_TRY_ASSIGN(record.dib, read(kDropDibMime));
    if (record.png || record.dibv5 || record.dib) {
        record.image_offered = true;
    } else {
        record.image_offered = offers_any_image(offered);
        if (const auto format = other_image_format_of(offered)) {
            QM_ASSIGN_OR_RETURN(auto bytes, read(*format));
            if (bytes) {
                record.image = NativeDropImage{*format, std::move(*bytes)};
            }
        }
    }

    if (is_empty_record(record)) {
        return std::unexpected(std::string("Drag source has no supported transferable content."));
    }
    return record;
}

std::string drop_refusal_in_language(std::string_view text, bool chinese) {
    struct Translation {
        std::string_view english;
        std::string_view chinese;
    };
    static constexpr std::array<Translation, 19> kTranslations{{
        {kDropFormatTooLargeText, "拖入的一种格式大于 32 MiB（每种格式的上限）。"},
        {kDropBudgetExceededText, "拖入的数据大于 64 MiB（一次投放的上限）。"},
        {kDropFormatSizeText, "拖入的一种格式为空或大于 32 MiB。"},
        {kTooManyDroppedFilesText, "拖入的文件太多：一次投放最多 4096 个。"},
        {kDroppedPathTooLongText, "拖入的文件路径超过 32767 个字符。"},
        {"Invalid Unicode drag text.", "拖入的文字不是有效的 Unicode 文本。"},
        {"Invalid internal drag token.", "内部拖动标记无效。"},
        {"Invalid file drag Unicode.", "拖入的文件名不是有效的 Unicode 文本。"},
        {kNoTransferableContentText, "拖动来源没有可以接收的内容。"},
        {kDragSourceChangedText, "读取数据时拖动来源离开或已改变。"},
        {kRetiredPageText, "拖动请求属于已关闭的窗口或页面。"},
        {"Empty HTML drag format.", "拖入的 HTML 为空。"},
        {"Empty IM rich-text drag format.", "拖入的聊天富文本为空。"},
        {"Invalid DIB image drag format.", "拖入的位图无效。"},
        {"Invalid image drag format.", "拖入的图片无法读取。"},
        {"Invalid PNG drag format.", "拖入的 PNG 图片无效。"},
        {"Invalid Ulvoran action drag format.", "拖入的 Ulvoran 动作无效。"},
        {"Invalid Ulvoran steps drag format.", "拖入的 Ulvoran 步骤无效。"},
        {kDropTargetAlreadyAttachedText, "这个窗口已经有投放目标。"},
    }};
    if (chinese) {
        for (const Translation& t : kTranslations) {
            if (t.english == text) {
                return std::string(t.chinese);
            }
        }
    }
    return std::string(text);
}

}  // namespace qm
