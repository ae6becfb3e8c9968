#include "core/shell/icons/fa_icon_names.h"

#include <re2/re2.h>

#include <array>
#include <utility>

#include "core/util/text.h"

namespace qm {
namespace {

constexpr std::string_view kFaPrefix = "fa:";

struct Tone {
    std::string_view word;
    std::string_view color;
};

constexpr std::array<Tone, 9> kTonePalette{{
    {"info", "#3b82f6"},
    {"text", "#737373"},
    {"link", "#2563eb"},
    {"error", "#ef4444"},
    {"danger", "#ef4444"},
    {"secondary", "#a3a3a3"},
    {"success", "#22c55e"},
    {"warning", "#eab308"},
    {"primary", "#171717"},
}};

std::string tone_color(std::string_view tone) {
    if (tone.empty())
        return std::string(kDefaultVectorIconFill);
    const std::string lowered = ascii_lower(tone);
    for (const Tone& entry : kTonePalette) {
        if (lowered == entry.word)
            return std::string(entry.color);
    }
    return std::string(tone);
}

const re2::RE2& vector_icon_pattern() {
    // A word character is a Unicode one (letters, marks, decimal digits, letter numbers,
    // connector punctuation), not only ASCII: RE2's own \w would be ASCII only.
    static const re2::RE2 pattern(
        R"((?i)^(?:fa:)?(?:(?:Light|Solid|Regular|Brands)_[\pL\pM\p{Nd}\p{Nl}\p{Pc}]+)(?::[^:]+)?$)");
    return pattern;
}

}  // namespace

std::optional<FaIcon> parse_fa_icon_spec(std::string_view spec) {
    std::string_view text = trim_unicode(spec);
    if (text.empty())
        return std::nullopt;
    if (starts_with_ascii_ci(text, kFaPrefix)) {
        text = trim_unicode_start(text.substr(kFaPrefix.size()));
        if (text.empty())
            return std::nullopt;
    }
    std::string_view key = text;
    std::optional<std::string_view> tone;
    if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
        key = trim_unicode(text.substr(0, colon));
        tone = trim_unicode(text.substr(colon + 1));
    }
    if (key.empty())
        return std::nullopt;
    return FaIcon{std::string(key), tone_color(tone.value_or(std::string_view{}))};
}

bool is_vector_icon_name(std::string_view text) {
    return re2::RE2::FullMatch(re2::StringPiece(text.data(), text.size()), vector_icon_pattern());
}

}  // namespace qm
