#pragma once
// One attempt to take an image off the clipboard, for the snapshot reader. The reader keeps the
// chain of sequence numbers, the own-content rule and the per-format size cap; this file holds
// only the order in which the image formats are tried and what each gives.

#include <array>
#include <concepts>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/clipboard/images/clipboard_formats.h"
#include "core/clipboard/images/dib_conversions.h"
#include "core/clipboard/images/png_check.h"
#include "platform/api/clipboard.h"

namespace qm {

// What the image read asks of the snapshot reader that calls it (`Abort` is the reader's
// failure: busy or changed):
// - `read_format(format)`: one format read of the chain: the bytes, or none when absent, over
//   the cap or the program's own content (which the reader marks);
// - `any_format_offered(formats)`: in a scope of its own, checks the expected sequence number
//   and the owner (own content: marked, false), answers whether any of `formats` is offered
//   and moves the expected number to the current one;
// - `expected_sequence()`: the expected sequence number, 0 when there is none.
template <class Steps>
concept ClipboardImageSteps = requires(Steps& steps, std::string_view format,
                                       std::span<const std::string_view> formats) {
    typename Steps::Abort;
    {
        steps.read_format(format)
        } -> std::convertible_to<std::expected<std::optional<std::string>, typename Steps::Abort>>;
    {
        steps.any_format_offered(formats)
        } -> std::convertible_to<std::expected<bool, typename Steps::Abort>>;
    { steps.expected_sequence() } -> std::convertible_to<std::uint32_t>;
};

// What one attempt found: PNG bytes when an image was taken, whether an image format was on the
// clipboard (also when nothing could be made of it) and the expected sequence number after it.
struct ClipboardImageAttempt {
    std::optional<std::string> png;
    bool image_format_present = false;
    std::uint32_t sequence = 0;

    bool operator==(const ClipboardImageAttempt&) const = default;
};

// The image formats whose presence the last probe of an attempt looks for.
inline constexpr std::array<std::string_view, 3> kClipboardImageFormats = {
    platform::kPngFormat, kDibFormat, kDibV5Format};

// One attempt: "PNG" when it is a whole PNG within the decode limits (a cut or oversized one
// is passed over with a warning), then CF_DIBV5 and CF_DIB decoded; the first that gives PNG bytes ends it. No device-dependent bitmap is tried: the X11
// desktop has none to offer (an image of another type already arrives as "PNG"). When none does, a last probe tells whether
// an image format was there. A busy or changed step ends the attempt with that failure.
template <ClipboardImageSteps Steps>
std::expected<ClipboardImageAttempt, typename Steps::Abort> read_clipboard_image_once(
    Steps& steps) {
    using Decoder = std::optional<std::string> (*)(std::string_view);
    struct Step {
        std::string_view format;
        Decoder decode;
    };
    const std::array<Step, 3> order = {
        Step{platform::kPngFormat, &png_if_intact},
        Step{kDibV5Format, &decode_dibv5},
        Step{kDibFormat, &decode_dib},
    };
    for (const Step& step : order) {
        std::expected<std::optional<std::string>, typename Steps::Abort> bytes =
            steps.read_format(step.format);
        if (!bytes) {
            return std::unexpected(std::move(bytes).error());
        }
        if (!bytes->has_value()) {
            continue;
        }
        std::optional<std::string> png = step.decode(**bytes);
        if (png.has_value()) {
            return ClipboardImageAttempt{std::move(png), true,
                                         static_cast<std::uint32_t>(steps.expected_sequence())};
        }
    }
    std::expected<bool, typename Steps::Abort> present =
        steps.any_format_offered(std::span<const std::string_view>(kClipboardImageFormats));
    if (!present) {
        return std::unexpected(std::move(present).error());
    }
    return ClipboardImageAttempt{std::nullopt, *present,
                                 static_cast<std::uint32_t>(steps.expected_sequence())};
}

}  // namespace qm
