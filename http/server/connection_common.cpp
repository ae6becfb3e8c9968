#include "http/server/connection_common.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "core/util/text.h"

namespace qm::http {

boost::asio::awaitable<HttpResponse> call_handler(const HttpHandler& handler, HttpRequest request) {
    try {
        co_return co_await handler(std::move(request));
    } catch (const std::exception& error) {
        spdlog::warn("HTTP request handler failed: {}", error.what());
    } catch (...) {
        spdlog::warn("HTTP request handler failed with an unknown exception");
    }
    co_return text_response(500, "Internal Server Error");
}

int sendable_status(int status) {
    return status >= 100 && status <= 999 ? status : 500;
}

bool status_forbids_body(int status) {
    return (status >= 100 && status < 200) || status == 204 || status == 304;
}

bool is_framing_header(std::string_view name) {
    return equals_ascii_ci(name, "content-length") || equals_ascii_ci(name, "transfer-encoding");
}

bool is_sendable_header(std::string_view name, std::string_view value) {
    constexpr std::string_view kTokenPunctuation = "!#$%&'*+-.^_`|~";
    const auto is_token_char = [&](char c) {
        return is_ascii_digit(c) || is_ascii_letter(c) ||
               kTokenPunctuation.find(c) != std::string_view::npos;
    };
    if (name.empty() || !std::ranges::all_of(name, is_token_char)) {
        return false;
    }
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace qm::http
