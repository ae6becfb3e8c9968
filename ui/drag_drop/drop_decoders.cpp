#include "ui/drag_drop/drop_decoders.h"

#include "core/clipboard/cf_html/cf_html_document.h"
#include "core/clipboard/images/dib_conversions.h"
#include "core/clipboard/images/png_check.h"
#include "core/util/image/image_to_png.h"
#include "core/util/utf.h"
#include "ui/drag_drop/drop_formats.h"
#include "ui/drag_drop/launcher_drop_formats.h"

namespace qm {
namespace {

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1A\n";

std::string_view size_error() {
    return kDropFormatSizeText;
}

bool is_decodable_size(std::string_view bytes) {
    return !bytes.empty() && bytes.size() <= kDropFormatByteLimit;
}

// The text of dropped HTML: UTF-16LE when it starts with its byte-order mark or its second byte
// is NUL (as browsers hand HTML over), big-endian behind FE FF, else UTF-8 (a byte-order mark
// dropped); up to the first NUL, malformed sequences replaced.
std::optional<std::string> html_text_of(std::string_view bytes) {
    const bool little = bytes.starts_with("\xFF\xFE") || (bytes.size() >= 2 && bytes[1] == '\0');
    const bool big = bytes.starts_with("\xFE\xFF");
    if (little || big) {
        if (bytes.starts_with("\xFF\xFE") || big) {
            bytes.remove_prefix(2);
        }
        std::u16string units;
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            const auto first = static_cast<unsigned char>(bytes[i]);
            const auto second = static_cast<unsigned char>(bytes[i + 1]);
            const auto unit = big ? static_cast<char16_t>((first << 8) | second)
                                  : static_cast<char16_t>(first | (second << 8));
            if (unit == 0) {
                break;
            }
            units.push_back(unit);
        }
        if (units.empty()) {
            return std::nullopt;
        }
        return to_utf8(units);
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    }
    return decode_nul_terminated_utf8(bytes);
}

Expected<std::optional<std::string>, std::string> decode_optional_text(
    DropTextFormat format, const std::optional<std::string>& bytes) {
    if (!bytes) {
        return std::nullopt;
    }
    return decode_registered_text_drop(format, *bytes);
}

// The image of a record by priority, or none when it holds no image format.
Expected<std::optional<std::string>, std::string> decode_record_image(
    const NativeDropRecord& record) {
    if (record.png) {
        // Kept as it came when it is a whole PNG file, as a capture keeps one.
        if (!record.png->starts_with(kPngSignature) || !is_intact_png(*record.png)) {
            return std::unexpected(std::string("Invalid PNG drag format."));
        }
        return record.png;
    }
    if (record.dibv5) {
        return decode_dib_drop(*record.dibv5, true);
    }
    if (record.dib) {
        return decode_dib_drop(*record.dib, false);
    }
    if (record.image) {
        return decode_image_file_drop(record.image->bytes);
    }
    return std::nullopt;
}

}  // namespace

Expected<std::optional<std::string>, std::string> decode_registered_text_drop(
    DropTextFormat format, std::string_view bytes) {
    if (!is_decodable_size(bytes)) {
        return std::unexpected(std::string(size_error()));
    }
    switch (format) {
        case DropTextFormat::Html: {
            const std::optional<std::string> html = html_text_of(bytes);
            if (!html) {
                return std::unexpected(std::string("Empty HTML drag format."));
            }
            return build_cf_html(*html, std::nullopt);
        }
        case DropTextFormat::SourceUrl: {
            const std::optional<std::string> url = decode_nul_terminated_utf8(bytes);
            return url ? sanitize_source_url(*url) : std::nullopt;
        }
        case DropTextFormat::QqRichEdit:
        case DropTextFormat::WeChatRichEdit: {
            std::optional<std::string> text = decode_rich_edit_utf16(bytes);
            if (!text) {
                return std::unexpected(std::string("Empty IM rich-text drag format."));
            }
            return text;
        }
    }
    return std::nullopt;
}

Expected<std::string, std::string> decode_dib_drop(std::string_view bytes, bool is_v5) {
    if (!is_decodable_size(bytes)) {
        return std::unexpected(std::string(size_error()));
    }
    std::optional<std::string> png = is_v5 ? decode_dibv5(bytes) : decode_dib(bytes);
    if (!png) {
        return std::unexpected(std::string("Invalid DIB image drag format."));
    }
    return *std::move(png);
}

Expected<std::string, std::string> decode_image_file_drop(std::string_view bytes) {
    if (!is_decodable_size(bytes)) {
        return std::unexpected(std::string(size_error()));
    }
    std::optional<std::string> png = png_from_image(bytes);
    if (!png) {
        return std::unexpected(std::string("Invalid image drag format."));
    }
    return *std::move(png);
}

Expected<void, std::string> settle_native_drop_record(NativeDropRecord& record) {
    QM_ASSIGN_OR_RETURN(std::optional<std::string> png, decode_record_image(record));
    if (png) {
        record.png = std::move(png);
        record.dibv5.reset();
        record.dib.reset();
        record.image.reset();
    }
    QM_TRY(decode_optional_text(DropTextFormat::Html, record.html));
    QM_TRY(decode_optional_text(DropTextFormat::SourceUrl, record.source_url));
    QM_TRY(decode_optional_text(DropTextFormat::QqRichEdit, record.qq_rich_edit));
    QM_TRY(decode_optional_text(DropTextFormat::WeChatRichEdit, record.wechat_rich_edit));
    return {};
}

Expected<ClipboardSnapshot, std::string> decode_native_drop_record(
    const NativeDropRecord& record, const CaptureServices& services) {
    ClipboardSnapshot snapshot;
    QM_TRY_ASSIGN(snapshot.action_item,
                  resolve_launcher_action_drop(record.launcher_reads, services));
    QM_TRY_ASSIGN(snapshot.image_png, decode_record_image(record));
    QM_TRY_ASSIGN(snapshot.html, decode_optional_text(DropTextFormat::Html, record.html));
    QM_TRY_ASSIGN(snapshot.source_url,
                  decode_optional_text(DropTextFormat::SourceUrl, record.source_url));
    QM_TRY_ASSIGN(snapshot.qq_rich_edit,
                  decode_optional_text(DropTextFormat::QqRichEdit, record.qq_rich_edit));
    QM_TRY_ASSIGN(snapshot.wechat_rich_edit,
                  decode_optional_text(DropTextFormat::WeChatRichEdit, record.wechat_rich_edit));
    QM_TRY_ASSIGN(snapshot.action_steps,
                  decode_launcher_steps_drop(record.launcher_steps, services));
    snapshot.files = record.files;
    snapshot.text = record.text;
    snapshot.excluded = false;
    snapshot.image_format_present = record.image_offered || snapshot.image_png.has_value();
    return snapshot;
}

}  // namespace qm
