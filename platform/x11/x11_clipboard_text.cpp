/*
 * Ranks the plain-text targets an owner offers and turns the bytes read from one of them into
 * UTF-8. Ranking and decoding share one parser for text/plain parameters and one converter lookup,
 * so a form naming a charset counts as text only when ICU can open that charset. UTF-8 and Latin-1
 * are handled directly, while compound text and other named charsets pass through an ICU converter
 * and UTF-16. The decoding mode decides whether malformed input gives no result or U+FFFD. Nothing
 * is kept between calls: a decode that needs a converter opens its own and closes it on return.
 */
#include "platform/x11/x11_clipboard_text.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <memory>

#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm::platform::x11 {
namespace {

constexpr std::string_view kUtf8StringTarget = "UTF8_STRING";
constexpr std::string_view kStringTarget = "STRING";
constexpr std::string_view kCompoundTextTarget = "COMPOUND_TEXT";
constexpr std::string_view kTextTarget = "TEXT";
constexpr std::string_view kPlainTextType = "text/plain";
// ICU's name for the X11 compound text encoding.
constexpr const char* kCompoundTextConverter = "x11-compound-text";
// Compound text carries UTF-8 in extended segments between these two escapes; ICU's converter
// does not know the closing one, so the segments are cut out and read here.
constexpr std::string_view kUtf8SegmentStart = "\x1b%G";
constexpr std::string_view kUtf8SegmentEnd = "\x1b%@";

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// A converter for the charset name; none when ICU knows no such charset.
Converter open_converter(const std::string& name) {
    // The name must not be empty, because ICU would then open its default converter; callers treat
    // an empty charset as UTF-8 before coming here.
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(name.c_str(), &status));
    // ICU warnings, such as an ambiguous alias, are not failures, so a converter opened with one
    // is still used.
    if (U_FAILURE(status)) {
        return nullptr;
    }
    return converter;
}

// Each malformed or unmapped sequence becomes U+FFFD (ICU's own substitute is U+001A for some
// single-byte charsets, which reads as a control character).
void substitute_replacement_character(const void*, UConverterToUnicodeArgs* args, const char*,
                                      int32_t, UConverterCallbackReason reason,
                                      UErrorCode* status) {
    // Reasons after UCNV_IRREGULAR report a reset, close or clone of the converter, not bad input,
    // so nothing may be written for them.
    if (reason > UCNV_IRREGULAR) {
        return;
    }
    static constexpr UChar kReplacement = 0xFFFD;
    *status = U_ZERO_ERROR;
    // ICU enters the callback with the error already in the status and writes nothing while it
    // stands, so it has to be cleared first.
    ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, status);
}

// Appends the UTF-8 of bytes run through the converter; false when strict decoding failed. The
// converter keeps its state between calls until `flush`.
bool append_converted(UConverter* converter, std::string_view bytes, TextDecoding decoding,
                      bool flush, std::string& out) {
    UErrorCode status = U_ZERO_ERROR;
    if (decoding == TextDecoding::kStrict) {
        ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    } else {
        ucnv_setToUCallBack(converter, substitute_replacement_character, nullptr, nullptr, nullptr,
                            &status);
    }
    if (U_FAILURE(status)) {
        return false;
    }
    // Only a first guess at the length: 3 bytes get room for 19 units, and the loop grows the
    // buffer when a charset yields more.
    std::u16string units(bytes.size() + 16, u'\0');
    const char* source = bytes.data();
    const char* const source_end = bytes.data() + bytes.size();
    std::size_t written = 0;
    for (;;) {
        // Recomputed on every pass, since a resize may move the buffer; `written` marks where
        // output resumes.
        UChar* target = reinterpret_cast<UChar*>(units.data()) + written;
        UChar* const target_start = target;
        UChar* const target_end = reinterpret_cast<UChar*>(units.data()) + units.size();
        // ICU returns at once when handed a failed status, so the overflow of the previous pass
        // has to be cleared.
        status = U_ZERO_ERROR;
        ucnv_toUnicode(converter, &target, target_end, &source, source_end, nullptr, flush,
                       &status);
        written += static_cast<std::size_t>(target - target_start);
        // On overflow ICU has advanced `source` and holds surplus output in the converter, so the
        // next pass continues without losing or repeating text.
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            units.resize(units.size() * 2);
            continue;
        }
        if (U_FAILURE(status)) {
            return false;
        }
        break;
    }
    // Cuts off the unused tail. `out` is touched only after the whole run converted, so a failed
    // call leaves it as it was.
    units.resize(written);
    out += to_utf8(units);
    return true;
}

std::optional<std::string> decode_utf8(std::string_view bytes, TextDecoding decoding) {
    if (decoding == TextDecoding::kReplace) {
        return to_valid_utf8(bytes);
    }
    if (!is_valid_utf8(bytes)) {
        return std::nullopt;
    }
    return std::string(bytes);
}

std::string decode_latin1(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        // The cast keeps bytes from 0x80 up from turning negative where char is signed: 0xE9
        // becomes U+00E9, written as C3 A9. Every byte has a character, so this decoding cannot
        // fail.
        append_utf8(out, static_cast<unsigned char>(c));
    }
    return out;
}

std::optional<std::string> decode_compound_text(std::string_view bytes, TextDecoding decoding) {
    const Converter converter = open_converter(kCompoundTextConverter);
    if (!converter) {
        return std::nullopt;
    }
    std::string out;
    // Alternates between coded runs and UTF-8 segments. For "A", the start escape, "é", the end
    // escape and "B", the first pass converts "A" and copies "é", and the second converts "B" as
    // the last run.
    while (!bytes.empty()) {
        const std::size_t start = bytes.find(kUtf8SegmentStart);
        const std::string_view coded = bytes.substr(0, start);
        const bool last = start == std::string_view::npos;
        // One converter serves all runs and is flushed only on the last, so character sets
        // selected before a UTF-8 segment still apply after it.
        if (!append_converted(converter.get(), coded, decoding, last, out)) {
            return std::nullopt;
        }
        if (last) {
            break;
        }
        bytes.remove_prefix(start + kUtf8SegmentStart.size());
        const std::size_t end = bytes.find(kUtf8SegmentEnd);
        // Without a closing escape, the segment reaches to the end of the input.
        auto segment = decode_utf8(bytes.substr(0, end), decoding);
        if (!segment) {
            return std::nullopt;
        }
        out += *segment;
        bytes = end == std::string_view::npos ? std::string_view()
                                              : bytes.substr(end + kUtf8SegmentEnd.size());
    }
    return out;
}

// What a text/plain target says about its charset.
struct PlainTextType {
    bool plain_text = false;
    std::string charset;  // as given, without quotes; empty when none is named
};

// "text/plain", optionally followed by parameters ("; charset=\"UTF-8\""); the type and the
// parameter names are case-blind.
PlainTextType parse_plain_text_type(std::string_view target) {
    if (target.size() < kPlainTextType.size() ||
        !equals_ascii_ci(target.substr(0, kPlainTextType.size()), kPlainTextType)) {
        return {};
    }
    std::string_view rest = trim_unicode(target.substr(kPlainTextType.size()));
    // Rejects longer type names that merely begin the same way, such as "text/plainer".
    if (!rest.empty() && rest.front() != ';') {
        return {};
    }
    PlainTextType type{.plain_text = true};
    // On entry to each pass `rest` starts with ';'. For `; charset="UTF-8"` the parameter is `
    // charset="UTF-8"` and the value becomes UTF-8. A later charset parameter replaces an earlier
    // one.
    while (!rest.empty()) {
        rest.remove_prefix(1);  // the ';' before each parameter
        const std::size_t next = rest.find(';');
        const std::string_view parameter = rest.substr(0, next);
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next);
        const std::size_t equals = parameter.find('=');
        if (equals == std::string_view::npos ||
            !equals_ascii_ci(trim_unicode(parameter.substr(0, equals)), "charset")) {
            continue;
        }
        std::string_view value = trim_unicode(parameter.substr(equals + 1));
        // The length check keeps a lone quote from counting as both the opening and the closing
        // one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        type.charset = std::string(value);
    }
    return type;
}

bool names_utf8(std::string_view charset) {
    return equals_ascii_ci(charset, "utf-8") || equals_ascii_ci(charset, "utf8");
}

// The preference of a plain-text target, lower first; none for any other target.
std::optional<int> plain_text_rank(std::string_view target) {
    if (target == kUtf8StringTarget) {
        return 0;
    }
    if (const PlainTextType type = parse_plain_text_type(target); type.plain_text) {
        if (names_utf8(type.charset)) {
            return 1;
        }
        if (type.charset.empty()) {
            return 2;
        }
        // A charset ICU cannot open gets no rank, so a target that could not be decoded is never
        // chosen as text.
        return open_converter(type.charset) ? std::optional(3) : std::nullopt;
    }
    if (target == kCompoundTextTarget) {
        return 4;
    }
    if (target == kStringTarget) {
        return 5;
    }
    if (target == kTextTarget) {
        return 6;
    }
    return std::nullopt;
}

}  // namespace

bool is_plain_text_target(std::string_view target) {
    return plain_text_rank(target).has_value();
}

// Offering STRING, text/plain, UTF8_STRING and STRING again gives ranks 5, 2 and 0, hence
// UTF8_STRING, text/plain, STRING. Duplicates are found by exact spelling, so forms differing only
// in case both stay.
std::vector<std::string> plain_text_targets_best_first(const std::vector<std::string>& offered) {
    std::vector<std::pair<int, std::string>> ranked;
    for (const std::string& target : offered) {
        const std::optional<int> rank = plain_text_rank(target);
        const bool seen = std::any_of(ranked.begin(), ranked.end(),
                                      [&](const auto& entry) { return entry.second == target; });
        if (rank && !seen) {
            ranked.emplace_back(*rank, target);
        }
    }
    // The stable sort keeps the owner's order among targets of equal rank, such as two charset
    // forms.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> targets;
    for (auto& [rank, target] : ranked) {
        targets.push_back(std::move(target));
    }
    return targets;
}

std::optional<std::string> decode_plain_text(std::string_view target, std::string_view reply_type,
                                             std::string_view bytes, TextDecoding decoding) {
    // Only TEXT looks at the reply type; other targets are decoded by their own name. A reply type
    // not listed here is read as UTF-8.
    if (target == kTextTarget) {
        // TEXT lets the owner choose the encoding, and the answer's type says which it chose.
        if (reply_type == kStringTarget || reply_type == kCompoundTextTarget ||
            reply_type == kUtf8StringTarget) {
            target = reply_type;
        } else {
            return decode_utf8(bytes, decoding);
        }
    }
    if (target == kUtf8StringTarget) {
        return decode_utf8(bytes, decoding);
    }
    if (target == kStringTarget) {
        return decode_latin1(bytes);
    }
    if (target == kCompoundTextTarget) {
        return decode_compound_text(bytes, decoding);
    }
    const PlainTextType type = parse_plain_text_type(target);
    if (!type.plain_text) {
        return std::nullopt;
    }
    if (type.charset.empty() || names_utf8(type.charset)) {
        return decode_utf8(bytes, decoding);
    }
    const Converter converter = open_converter(type.charset);
    std::string out;
    // The whole input goes in one flushed call, so a sequence cut off at the end counts as
    // malformed instead of waiting for more bytes.
    if (!converter || !append_converted(converter.get(), bytes, decoding, true, out)) {
        return std::nullopt;
    }
    return out;
}

}  // namespace qm::platform::x11
