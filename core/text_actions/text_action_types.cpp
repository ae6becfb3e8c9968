/*
 * Reads stored text actions leniently and applies the affix transform. Type values of any JSON
 * kind are reduced to one of six canonical names, which callers compare against to choose default
 * data, decide whether a selection is needed or dispatch a run. Malformed members fall back to
 * defaults instead of failing.
 */
#include "core/text_actions/text_action_types.h"

#include <array>
#include <cstdint>

#include "core/util/text.h"

namespace qm {
namespace {

struct TypeEntry {
    std::string_view name;
    std::uint32_t number;
};

// The numbers are the stored numeric form of each type. They are not contiguous: 3 has no entry
// and so reads as SingleReplace.
constexpr std::array<TypeEntry, 6> kTypes = {{
    {kTextActionInternal, 1},
    {kTextActionSingleReplace, 2},
    {kTextActionZExpression, 4},
    {kTextActionUlvoranAction, 5},
    {kTextActionPair, 6},
    {kTextActionSend, 7},
}};

}  // namespace

// The first key wins when both are present, even if its value is null. The result points into the
// object and is valid only while that object lives unchanged; null means no object or neither key.
const Json* first_member(const Json& object, std::string_view first, std::string_view second) {
    if (!object.is_object()) {
        return nullptr;
    }
    for (const std::string_view key : {first, second}) {
        if (const auto found = object.find(key); found != object.end()) {
            return &*found;
        }
    }
    return nullptr;
}

// Each result is one of the named constants, so the view stays valid after the JSON value is gone.
std::string_view canonical_text_action_type(const Json* value) {
    if (value == nullptr) {
        return kTextActionSingleReplace;
    }
    if (value->is_number_integer()) {
        // A stored unsigned number of 2^63 or more is no type; the others count by their low
        // 32 bits.
        if (value->is_number_unsigned() &&
            value->get<std::uint64_t>() >= (std::uint64_t{1} << 63)) {
            return kTextActionSingleReplace;
        }
        // Keeping the low 32 bits means 4294967302 (2^32 + 6) reads as 6, which is Pair, while -1
        // becomes 4294967295 and matches nothing.
        const auto number = static_cast<std::uint32_t>(value->get<std::int64_t>());
        for (const TypeEntry& entry : kTypes) {
            if (entry.number == number) {
                return entry.name;
            }
        }
        return kTextActionSingleReplace;
    }
    // Names match without regard to ASCII case. A number written as a string, such as "6", matches
    // no name, and a floating-point 6.0 reaches neither branch; both end as SingleReplace.
    if (value->is_string()) {
        const std::string& text = value->get_ref<const std::string&>();
        for (const TypeEntry& entry : kTypes) {
            if (equals_ascii_ci(text, entry.name)) {
                return entry.name;
            }
        }
    }
    return kTextActionSingleReplace;
}

std::string_view text_action_type_of(const Json& action) {
    return canonical_text_action_type(first_member(action, "Type", "type"));
}

Json default_text_action_data(std::string_view type_name) {
    Json data = Json::object();
    if (type_name == kTextActionPair) {
        data["ObjType"] = 6;
        data["Prefix"] = "";
        data["Suffix"] = "";
        data["MultiLines"] = false;
        data["Trim"] = false;
    } else if (type_name == kTextActionSend) {
        data["ObjType"] = 7;
        data["Text"] = "";
    } else if (type_name == kTextActionInternal) {
        data["ObjType"] = 1;
        data["Type"] = "RemoveEmptyLine";
    } else if (type_name == kTextActionZExpression) {
        data["ObjType"] = 4;
        data["Expresstion"] = std::string(kDefaultTextExpression);
    } else if (type_name == kTextActionSingleReplace) {
        data["ObjType"] = 2;
        data["Pattern"] = "";
        data["ReplaceMent"] = "";
        data["EscapePattern"] = false;
        data["EscapeReplaceMent"] = true;
        data["UseRegex"] = false;
        data["Options"] = 0;
    } else if (type_name == kTextActionUlvoranAction) {
        data["ObjType"] = 5;
        data["Id"] = "";
        data["WaitResult"] = false;
    } else {
        // Reached only for a name outside the six, since callers may pass a type that was not
        // canonicalised; it gets a shorter replace object.
        data["ObjType"] = 2;
        data["Pattern"] = "";
        data["ReplaceMent"] = "";
    }
    return data;
}

// The first spelling present decides. If it holds something other than a string, the default
// expression is used and the later spellings are not tried.
std::string text_action_expression(const Json& data) {
    if (data.is_object()) {
        for (const std::string_view key : {"Expresstion", "Expression", "expresstion"}) {
            if (const auto found = data.find(key); found != data.end()) {
                return found->is_string() ? found->get<std::string>()
                                          : std::string(kDefaultTextExpression);
            }
        }
    }
    return std::string(kDefaultTextExpression);
}

bool text_action_needs_selection(const Json& action) {
    const std::string_view type = text_action_type_of(action);
    if (type == kTextActionSend) {
        return false;
    }
    if (type == kTextActionZExpression) {
        const Json* data = first_member(action, "Data", "data");
        const std::string expression =
            data != nullptr ? text_action_expression(*data) : std::string(kDefaultTextExpression);
        // An expression needs the selection only if it mentions one of these placeholders; the
        // search is case-sensitive and purely textual.
        return expression.find("{text}") != std::string::npos ||
               expression.find("{list}") != std::string::npos;
    }
    return true;
}

std::string apply_affix_text_action(const Json& data, std::string_view text) {
    if (!data.is_object()) {
        return std::string(text);
    }
    const auto text_member = [&data](std::string_view key) {
        const auto found = data.find(key);
        return found != data.end() && found->is_string() ? found->get<std::string>()
                                                         : std::string();
    };
    // Only a JSON true counts; 1 or "true" reads as false.
    const auto is_true = [&data](std::string_view key) {
        const auto found = data.find(key);
        return found != data.end() && found->is_boolean() && found->get<bool>();
    };
    const std::string prefix = text_member("Prefix");
    const std::string suffix = text_member("Suffix");
    std::string_view input = text;
    // Trimming applies once to the whole input, so inner lines keep their own surrounding spaces.
    if (is_true("Trim")) {
        input = trim_unicode(input);
    }
    if (!is_true("MultiLines")) {
        return prefix + std::string(input) + suffix;
    }
    std::string out;
    std::size_t start = 0;
    // With prefix "[" and suffix "]", "a\r\nb" yields "[a]" from index 0, an empty piece between
    // CR and LF that is skipped, then "[b]" from index 3. The next start is 5, past the size of 4,
    // which ends the loop.
    while (start <= input.size()) {
        std::size_t end = input.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            end = input.size();
        }
        if (end > start) {
            // Pieces are joined with CR LF whatever line ends the input used, so blank lines and a
            // trailing line end disappear from the output.
            if (!out.empty()) {
                out += "\r\n";
            }
            out += prefix;
            out += input.substr(start, end - start);
            out += suffix;
        }
        start = end + 1;
    }
    return out;
}

}  // namespace qm
