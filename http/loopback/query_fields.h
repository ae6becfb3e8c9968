#pragma once
// Reading a request target's query the way the routes' query extractor does: names and values
// form-decoded, other names ignored, a field given twice or missing refused with the
// framework's plain-text 400 "Failed to deserialize query string: ..." (which the middleware
// turns into 500 {"error": text}).

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/util/expected.h"
#include "http/server/http_message.h"

namespace qm::http {

// One name or value of an application/x-www-form-urlencoded text: "+" is a space, "%XX" a
// byte (a "%" without two hexadecimal digits stays as it is); bytes that are not UTF-8 become
// U+FFFD.
std::string form_decode(std::string_view text);

// The query refusal: 400, "Failed to deserialize query string: " and the message, plain text.
HttpResponse query_refusal(std::string_view message);

// The decoded value of the query field `name` of the target, none when it is absent; a field
// given twice is refused ("duplicate field `NAME`"). A name without "=" has the empty value.
Expected<std::optional<std::string>, HttpResponse> read_query_field(std::string_view target,
                                                                    std::string_view name);

// The same for a field known under several names: any of them gives the value, and the field
// given twice under any of them is refused with the first name. `names` is not empty.
Expected<std::optional<std::string>, HttpResponse> read_query_field_of_names(
    std::string_view target, std::span<const std::string_view> names);

// The same for a field that must be there: "missing field `NAME`" otherwise.
Expected<std::string, HttpResponse> require_query_field(std::string_view target,
                                                        std::string_view name);

}  // namespace qm::http
