#include "bridge/request_readers.h"

#include <algorithm>
#include <utility>

#include "core/history/items/item_requests.h"
#include "core/search/matching/text_match.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {

namespace {

// The key with its first character replaced by its full lower-case mapping. A key that does
// not begin with a well-formed character is kept as it is.
std::string lower_first_character(const std::string& key) {
    if (key.empty()) {
        return key;
    }
    const unsigned char lead = static_cast<unsigned char>(key.front());
    if (lead < 0x80) {
        if (lead >= 'A' && lead <= 'Z') {
            std::string lowered = key;
            lowered.front() = static_cast<char>(lead - 'A' + 'a');
            return lowered;
        }
        return key;
    }
    const Utf8Char first = decode_utf8_at(key, 0);
    if (!is_valid_utf8(std::string_view(key).substr(0, first.length))) {
        return key;
    }
    return lower_case_chars(std::string_view(key).substr(0, first.length)) +
           key.substr(first.length);
}

}  // namespace

OperationResult<std::string> read_required_string_param(const Json& params, std::string_view key) {
    Expected<std::string, std::string> text = require_non_empty_string_member(params, key);
    if (!text) {
        return std::unexpected(OperationError::invalid_params(std::move(text.error())));
    }
    return std::move(*text);
}

std::vector<std::string> read_request_ids(const Json& params) {
    return read_item_ids(params);
}

OperationResult<std::vector<std::string>> require_request_ids(const Json& params) {
    return require_item_ids(params);
}

std::vector<std::string_view> split_nonblank_pieces(std::string_view text, char a, char b) {
    std::vector<std::string_view> pieces;
    const char separators[] = {a, b};
    const std::string_view separator_set(separators, 2);
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find_first_of(separator_set, start);
        const std::string_view piece = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!is_blank(piece)) {
            pieces.push_back(piece);
        }
        if (end == std::string_view::npos) {
            return pieces;
        }
        start = end + 1;
    }
}

std::vector<std::string> order_sequential_paste_ids(std::span<const SequentialPasteCandidateRow> entries) {
    std::vector<const SequentialPasteCandidateRow*> kept;
    kept.reserve(entries.size());
    for (const SequentialPasteCandidateRow& entry : entries) {
        if (!is_blank(entry.id)) {
            kept.push_back(&entry);
        }
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const SequentialPasteCandidateRow* left, const SequentialPasteCandidateRow* right) {
                         if (left->create_time != right->create_time) {
                             return left->create_time < right->create_time;
                         }
                         return left->sub_index < right->sub_index;
                     });
    std::vector<std::string> ids;
    ids.reserve(kept.size());
    for (const SequentialPasteCandidateRow* entry : kept) {
        ids.push_back(entry->id);
    }
    return ids;
}

Json camel_case_keys(const Json& value) {
    if (value.is_array()) {
        Json converted = Json::array();
        for (const Json& element : value) {
            converted.push_back(camel_case_keys(element));
        }
        return converted;
    }
    if (!value.is_object()) {
        return value;
    }
    // ordered_json's operator[] keeps the first position of a key and replaces its value.
    Json converted = Json::object();
    for (const auto& [key, member] : value.items()) {
        converted[lower_first_character(key)] = camel_case_keys(member);
    }
    return converted;
}

}  // namespace qm
