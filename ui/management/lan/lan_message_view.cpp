// The texts and figures of one message row of the LAN page.

#include "ui/management/lan/lan_message_view.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <ctime>
#include <limits>

#include "core/config/ui_language/process_ui_language.h"
#include "core/lan/protocol/lan_texts.h"
#include "core/util/time.h"
#include "ui/management/lan_composer/lan_composer.h"

namespace qm {

namespace {

// Derives what a message row shows from the stored JSON: status words, delivery progress, failure
// reasons, the Retry and Cancel offers, times and preview sizes. The functions that take a message
// or an attachment read it through the lenient readers, so a damaged record yields an empty text,
// 0 or no value instead of a JSON type error. Byte counts are summed in a 128-bit type whose add
// and multiply stop at the maximum instead of wrapping. Nothing depends on call order; the one
// shared object is a constant empty array.
__extension__ typedef unsigned __int128 LanWide;
// The complement of zero has all 128 bits set, which is the largest value of the type.
constexpr LanWide kLanWideMax = ~LanWide{0};

LanWide lan_saturating_add(LanWide a, LanWide b) {
    // The test subtracts because a + b itself would wrap. With a maximum of 255 in place of the
    // real one, 200 + 100 is caught as 200 > 155 and gives 255.
    return a > kLanWideMax - b ? kLanWideMax : a + b;
}

LanWide lan_saturating_mul(LanWide a, LanWide b) {
    // Dividing keeps the test free of overflow, and a == 0 has to be ruled out first or it would
    // divide by zero. With a maximum of 255, 100 * 3 is caught because 3 > 255 / 100 = 2.
    if (a != 0 && b > kLanWideMax / a)
        return kLanWideMax;
    return a * b;
}

// lan_json_array returns a reference also when there is nothing to refer to, so the empty array
// must outlive the call; a local one would dangle.
const Json& lan_empty_array() {
    static const Json empty = Json::array();
    return empty;
}

}  // namespace

std::string lan_json_text(const Json& object, std::string_view key) {
    if (!object.is_object())
        return {};
    const auto found = object.find(std::string(key));
    // The type is checked before get, which throws for a member that is not a string.
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::uint64_t lan_json_count(const Json& object, std::string_view key) {
    if (!object.is_object())
        return 0;
    const auto found = object.find(std::string(key));
    // Both signed and unsigned integers pass this test, floating-point numbers do not: 5.0 reads
    // as 0.
    if (found == object.end() || !found->is_number_integer())
        return 0;
    // Unsigned values are taken directly, since those above the signed 64-bit maximum would not
    // survive the signed read below.
    if (found->is_number_unsigned())
        return found->get<std::uint64_t>();
    const std::int64_t value = found->get<std::int64_t>();
    // A signed member can still hold a usable count: 5 stays 5, while -3 becomes 0 instead of
    // wrapping to a huge number.
    return value < 0 ? 0 : static_cast<std::uint64_t>(value);
}

// The result refers into `object` when the member is found, so it is valid only while that object
// lives unchanged; do not pass a temporary and keep the result.
const Json& lan_json_array(const Json& object, std::string_view key) {
    if (!object.is_object())
        return lan_empty_array();
    const auto found = object.find(std::string(key));
    return found != object.end() && found->is_array() ? *found : lan_empty_array();
}

bool lan_json_flag(const Json& object, std::string_view key) {
    if (!object.is_object())
        return false;
    const auto found = object.find(std::string(key));
    // Only a JSON boolean counts: the number 1 and the text "true" both read as false.
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

std::string lan_status_label(std::string_view status) {
    struct Label {
        std::string_view status, chinese, english;
    };
    static constexpr std::array<Label, 8> kLabels{{
        {"queued", "等待发送", "Queued"},
        {"sending", "发送中", "Sending"},
        {"delivered", "已送达", "Delivered"},
        {"partial", "部分送达", "Partially delivered"},
        {"failed", "发送失败", "Send failed"},
        {"canceled", "已取消", "Canceled"},
        {"staged", "已暂存", "Staged"},
        {"received", "已接收", "Received"},
    }};
    // The match is exact, so "Sending" with a capital is not found here and ends in the
    // unknown-status text.
    for (const Label& label : kLabels) {
        if (label.status == status)
            return process_ui_string(label.chinese, label.english);
    }
    // A status word this program does not know (a newer device's, a damaged record): named as
    // such, with the word itself; a message without one has no status text.
    if (status.empty())
        return std::string();
    return process_ui_is_chinese() ? "未知状态（" + std::string(status) + "）"
                                   : "Unknown status (" + std::string(status) + ")";
}

std::optional<unsigned> lan_delivery_percent(const Json& message) {
    if (lan_json_text(message, "status") != "sending")
        return std::nullopt;
    LanWide total = 0;
    LanWide transferred = 0;
    for (const Json& delivery : lan_json_array(message, "deliveries")) {
        total = lan_saturating_add(total, lan_json_count(delivery, "totalBytes"));
        transferred = lan_saturating_add(transferred, lan_json_count(delivery, "transferredBytes"));
    }
    // Without any bytes there is no share to compute, and the division below would be by zero.
    if (total == 0)
        return std::nullopt;
    // Adding half the divisor before dividing rounds half up: 2 of 3 bytes gives (200 + 1) / 3 =
    // 67, and 1 of 200 gives (100 + 100) / 200 = 1.
    const LanWide scaled = lan_saturating_add(lan_saturating_mul(transferred, 100), total / 2);
    // The cap matters when more bytes are recorded as transferred than the total holds.
    return static_cast<unsigned>(std::min<LanWide>(scaled / total, 100));
}

std::string lan_status_line_text(const Json& message) {
    const std::string status = lan_json_text(message, "status");
    if (status == "delivered")
        return "✓";
    std::string text = lan_status_label(status);
    const Json& deliveries = lan_json_array(message, "deliveries");
    // A single delivery is already described by the label. With three deliveries of which two
    // arrived, a "partial" message reads "Partially delivered 2/3" in English.
    if (deliveries.size() >= 2) {
        const auto delivered = std::count_if(
            deliveries.begin(), deliveries.end(),
            [](const Json& delivery) { return lan_json_text(delivery, "status") == "delivered"; });
        text += " " + std::to_string(delivered) + "/" + std::to_string(deliveries.size());
    }
    return text;
}

std::optional<std::string> lan_delivery_error_tooltip(const Json& message) {
    const Json& deliveries = lan_json_array(message, "deliveries");
    const bool any_error = std::any_of(deliveries.begin(), deliveries.end(), [](const Json& d) {
        return !lan_json_text(d, "lastError").empty();
    });
    if (!any_error)
        return std::nullopt;
    std::string text;
    bool first = true;
    // Once one delivery has an error, the others get their line as well, also those whose
    // lastError is empty.
    for (const Json& delivery : deliveries) {
        if (!first)
            text += '\n';
        first = false;
        text += lan_json_text(delivery, "targetAlias") + ": " +
                lan_shown_text(lan_json_text(delivery, "lastError"));
    }
    return text;
}

bool lan_message_is_outgoing(const Json& message) {
    return lan_json_text(message, "direction") == "outgoing";
}

// The states accepted here and in lan_message_offers_cancel do not overlap, so a row never has
// both buttons; a "delivered" message has neither.
bool lan_message_offers_retry(const Json& message) {
    const std::string status = lan_json_text(message, "status");
    return lan_message_is_outgoing(message) &&
           (status == "canceled" || status == "partial" || status == "failed");
}

bool lan_message_offers_cancel(const Json& message) {
    const std::string status = lan_json_text(message, "status");
    return lan_message_is_outgoing(message) && (status == "sending" || status == "queued");
}

bool lan_message_has_group_header(const Json& message, std::span<const Json> conversations,
                                  std::string_view selected_conversation_id) {
    if (lan_message_is_outgoing(message))
        return false;
    // The first conversation object with the selected id decides. When none matches, as with a
    // list that is still empty, no header is shown.
    for (const Json& conversation : conversations) {
        if (conversation.is_object() &&
            lan_json_text(conversation, "id") == selected_conversation_id)
            return lan_json_text(conversation, "kind") == "group";
    }
    return false;
}

std::string lan_timestamp_text(std::string_view text) {
    Rfc3339Rules rules;
    rules.signed_years = false;
    rules.utc_offset_word = false;
    rules.leap_second = true;
    const auto instant = parse_rfc3339(text, rules);
    if (!instant)
        return {};
    const std::time_t when = static_cast<std::time_t>(instant->seconds);
    std::tm local{};
    // The conversion fails when the year does not fit into std::tm; the row then has no time text.
    if (localtime_r(&when, &local) == nullptr)
        return {};
    std::array<char, 32> buffer{};
    // The result is 11 characters, such as "03/09 14:05", and strftime returns that length without
    // the terminator. Year and seconds are left out.
    const std::size_t written = std::strftime(buffer.data(), buffer.size(), "%m/%d %H:%M", &local);
    return std::string(buffer.data(), written);
}

std::string lan_message_time_text(const Json& message) {
    return lan_timestamp_text(lan_json_text(message, "createdAtUtc"));
}

bool is_image_attachment(const Json& attachment) {
    std::string mime = lan_json_text(attachment, "mimeType");
    // The cast to unsigned char is needed because tolower is undefined for the negative values a
    // plain char can hold.
    std::transform(mime.begin(), mime.end(), mime.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Both tests must pass: "IMAGE/PNG" with the name "a.png" is an image, while the same type
    // with the name "a.txt" stays a plain file.
    return !mime.empty() && mime.starts_with("image/") &&
           lan_page::is_local_image_path(lan_json_text(attachment, "name"));
}

LanPreviewSize fit_lan_attachment_preview(std::uint32_t width, std::uint32_t height) {
    // An empty image would divide by zero below.
    if (width == 0 || height == 0)
        return {};
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // The smaller ratio keeps the proportions, and 1 prevents enlarging. 1120 x 360 gives the
    // ratios 0.25 and 0.5, so it is drawn as 280 x 90; 100 x 50 stays as it is.
    const float scale = std::min({280.0f / w, 180.0f / h, 1.0f});
    return {w * scale, h * scale};
}

}  // namespace qm
