// Fuzz target: a drop from another program, as the window copies it and the import worker
// decodes it. The input is the source's offered formats in order, each as a name length byte,
// the name, a little-endian 16-bit length and that many bytes (the length 0xFFFF: offered, but
// nothing comes). Besides not crashing, a record that is read keeps the reading's rules (a
// token alone and within its size, text and paths valid UTF-8 without NUL, paths absolute and
// within their count, at most one image member beside PNG and the bitmaps), and a snapshot that
// is decoded holds valid UTF-8 texts, a CF_HTML document for HTML and a whole PNG for an image.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/clipboard/capture/capture_services.h"
#include "core/clipboard/cf_html/cf_html_document.h"
#include "core/clipboard/images/png_check.h"
#include "core/launcher/payloads/launcher_payloads.h"
#include "core/util/utf.h"
#include "fuzz/fuzz_target.h"
#include "ui/drag_drop/drop_decoders.h"
#include "ui/drag_drop/drop_formats.h"
#include "uikit/drag_drop.h"

namespace qm::fuzz {

namespace {

class InputDropData final : public uikit::DropDataReader {
public:
    std::vector<std::pair<std::string, std::optional<std::string>>> formats;

    std::vector<std::string> offered_formats() const override {
        std::vector<std::string> names;
        for (const auto& [name, bytes] : formats) {
            names.push_back(name);
        }
        return names;
    }
    bool has_format(std::string_view mime_type) const override {
        for (const auto& [name, bytes] : formats) {
            if (name == mime_type) {
                return true;
            }
        }
        return false;
    }
    std::optional<std::string> read(std::string_view mime_type) override {
        for (const auto& [name, bytes] : formats) {
            if (name == mime_type) {
                return bytes;
            }
        }
        return std::nullopt;
    }
};

// The launcher's payload decoders of the program; the drop decoders ask nothing else of them.
class LauncherPayloads final : public CaptureServices {
public:
    Expected<std::optional<std::string>, std::string> decode_payload_text(
        std::string_view bytes) const override {
        return decode_drag_payload_text(bytes);
    }
    Expected<std::optional<std::string>, std::string> parse_action_object(
        std::string_view bytes) const override {
        return parse_action_drag_object(bytes);
    }
    Expected<std::optional<std::string>, std::string> evaluate_text_expression(
        std::string_view, std::string_view) const override {
        return std::nullopt;
    }
    Expected<std::optional<ImportedImRich>, std::string> import_messenger_html(
        std::string_view, std::string_view, std::string_view,
        const std::filesystem::path&) const override {
        return std::nullopt;
    }
    Expected<std::string, std::string> html_plain_text(std::string_view) const override {
        return std::string();
    }
    Expected<std::optional<std::string>, std::string> perceptual_image_hash(
        std::string_view) const override {
        return std::nullopt;
    }
};

InputDropData parse_input(std::string_view input) {
    InputDropData data;
    while (!input.empty()) {
        const std::size_t name_size = static_cast<unsigned char>(input[0]);
        input.remove_prefix(1);
        if (input.size() < name_size + 2) {
            break;
        }
        std::string name(input.substr(0, name_size));
        input.remove_prefix(name_size);
        const std::size_t size =
            static_cast<unsigned char>(input[0]) |
            (static_cast<std::size_t>(static_cast<unsigned char>(input[1])) << 8);
        input.remove_prefix(2);
        if (size == 0xFFFF) {
            data.formats.emplace_back(std::move(name), std::nullopt);
            continue;
        }
        const std::string_view bytes = input.substr(0, std::min(size, input.size()));
        input.remove_prefix(bytes.size());
        data.formats.emplace_back(std::move(name), std::string(bytes));
    }
    return data;
}

void check_record(const NativeDropRecord& record) {
    if (record.internal_token) {
        NativeDropRecord alone;
        alone.internal_token = record.internal_token;
        if (!(record == alone)) {
            fail("an internal token came with other formats");
        }
        if (record.internal_token->size() > kInternalDragTokenLimit ||
            !is_valid_utf8(*record.internal_token) ||
            record.internal_token->find('\0') != std::string::npos) {
            fail("an internal token breaks its size or text rule");
        }
        return;
    }
    if (record.text &&
        (!is_valid_utf8(*record.text) || record.text->find('\0') != std::string::npos)) {
        fail("the text is not UTF-8 up to a NUL");
    }
    if (record.files.size() > kDroppedFileLimit) {
        fail("more paths than the file limit");
    }
    for (const std::string& path : record.files) {
        if (!path.starts_with('/') || !is_valid_utf8(path) ||
            path.find('\0') != std::string::npos || utf16_length(path) > kDroppedPathUnitLimit) {
            fail("a path that is not absolute UTF-8 within its length", path.c_str());
        }
    }
    if (record.image && (record.png || record.dib || record.dibv5)) {
        fail("an image file was read beside PNG or a bitmap");
    }
    if ((record.png || record.dib || record.dibv5 || record.image) && !record.image_offered) {
        fail("an image was read but not marked offered");
    }
}

void check_text(const std::optional<std::string>& text, const char* what) {
    if (text && !is_valid_utf8(*text)) {
        fail("a decoded text is not UTF-8", what);
    }
}

void check_snapshot(const ClipboardSnapshot& snapshot) {
    check_text(snapshot.text, "text");
    check_text(snapshot.html, "html");
    check_text(snapshot.source_url, "source url");
    check_text(snapshot.qq_rich_edit, "qq rich edit");
    check_text(snapshot.wechat_rich_edit, "wechat rich edit");
    check_text(snapshot.action_item, "action item");
    check_text(snapshot.action_steps, "action steps");
    if (snapshot.html && !is_cf_html(*snapshot.html)) {
        fail("decoded HTML is not a CF_HTML document");
    }
    if (snapshot.image_png && !is_intact_png(*snapshot.image_png)) {
        fail("a decoded image is not a whole PNG");
    }
    if (snapshot.image_png && !snapshot.image_format_present) {
        fail("an image without the image-offered flag");
    }
    if (snapshot.excluded) {
        fail("a drop came out excluded");
    }
}

}  // namespace

std::vector<std::string> generated_inputs() {
    return {};
}

}  // namespace qm::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qm::fuzz::InputDropData drop =
        qm::fuzz::parse_input(std::string_view(reinterpret_cast<const char*>(data), size));
    const auto record = qm::read_native_drop_record(drop);
    if (!record) {
        return 0;
    }
    qm::fuzz::check_record(*record);
    const auto snapshot = qm::decode_native_drop_record(*record, qm::fuzz::LauncherPayloads());
    if (snapshot) {
        qm::fuzz::check_snapshot(*snapshot);
    }
    return 0;
}
