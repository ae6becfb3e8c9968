#include "http/loopback/query_fields.h"

#include <algorithm>

#include "core/util/percent.h"
#include "core/util/utf.h"

namespace qm::http {

std::string form_decode(std::string_view text) {
    return to_valid_utf8(percent_decode(text, {.plus_is_space = true}));
}

HttpResponse query_refusal(std::string_view message) {
    return text_response(400, "Failed to deserialize query string: " + std::string(message));
}

Expected<std::optional<std::string>, HttpResponse> read_query_field_of_names(
    std::string_view target, std::span<const std::string_view> names) {
    const std::size_t question = target.find('?');
    if (question == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view query = target.substr(question + 1);
    if (const std::size_t hash = query.find('#'); hash != std::string_view::npos) {
        query = query.substr(0, hash);
    }
    std::optional<std::string> value;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty()) {
            continue;
        }
        const std::size_t equals = pair.find('=');
        const std::string field = form_decode(pair.substr(0, equals));
        if (std::ranges::find(names, std::string_view(field)) == names.end()) {
            continue;
        }
        if (value) {
            return std::unexpected(
                query_refusal("duplicate field `" + std::string(names.front()) + "`"));
        }
        value =
            equals == std::string_view::npos ? std::string() : form_decode(pair.substr(equals + 1));
    }
    return value;
}

Expected<std::optional<std::string>, HttpResponse> read_query_field(std::string_view target,
                                                                    std::string_view name) {
    return read_query_field_of_names(target, std::span<const std::string_view>(&name, 1));
}

Expected<std::string, HttpResponse> require_query_field(std::string_view target,
                                                        std::string_view name) {
    QM_ASSIGN_OR_RETURN(std::optional<std::string> value, read_query_field(target, name));
    if (!value) {
        return std::unexpected(query_refusal("missing field `" + std::string(name) + "`"));
    }
    return std::move(*value);
}

}  // namespace qm::http
