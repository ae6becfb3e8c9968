/*
 * Header lookup and editing over a plain vector, where a linear scan keeps order and allows
 * repeated names, plus builders that start from a fresh response and leave its stream unset.
 */
#include "http/server/http_message.h"

#include <algorithm>
#include <utility>

#include "core/util/text.h"

namespace qm::http {

std::optional<std::string_view> find_header(const std::vector<HttpHeader>& headers,
                                            std::string_view name) {
    for (const HttpHeader& header : headers) {
        if (equals_ascii_ci(header.name, name)) {
            // The first match wins when a name repeats. The view points into the vector's own
            // string, so it must not be used after that header is changed or removed.
            return std::string_view(header.value);
        }
    }
    return std::nullopt;
}

void set_header(std::vector<HttpHeader>& headers, std::string_view name, std::string value) {
    // Must precede the append, or the new header would be erased too. `name` is read again
    // afterwards, so it must not view a string inside `headers`.
    remove_header(headers, name);
    headers.push_back(HttpHeader{std::string(name), std::move(value)});
}

void remove_header(std::vector<HttpHeader>& headers, std::string_view name) {
    std::erase_if(headers,
                  [name](const HttpHeader& header) { return equals_ascii_ci(header.name, name); });
}

HttpResponse json_response(int status, std::string body) {
    HttpResponse response;
    response.status = status;
    response.headers.push_back(HttpHeader{"Content-Type", "application/json"});
    response.body = std::move(body);
    return response;
}

HttpResponse text_response(int status, std::string body) {
    HttpResponse response;
    response.status = status;
    response.headers.push_back(HttpHeader{"Content-Type", "text/plain; charset=utf-8"});
    response.body = std::move(body);
    return response;
}

}  // namespace qm::http
