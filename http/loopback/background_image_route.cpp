#include "http/loopback/background_image_route.h"

#include <utility>

#include "core/host/host_services.h"
#include "core/shell/service/background_image.h"
#include "core/shell/service/pickers.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm::http {
namespace {

constexpr std::string_view kFilePartHeader = R"(Content-Disposition: form-data; name="file")";
constexpr std::string_view kFileNameStart = R"(filename=")";
constexpr std::string_view kPartHeadersEnd = "\r\n\r\n";
// No upload form with a file part fits in fewer bytes.
constexpr std::size_t kShortestUploadBody = 43;

// The boundary parameter of a Content-Type: the first ";"-separated piece that begins with
// "boundary=" or "Boundary=", its value trimmed and stripped of surrounding double quotes.
std::optional<std::string_view> form_boundary(std::string_view content_type) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t semicolon = content_type.find(';', start);
        const std::string_view piece = trim_unicode(content_type.substr(start, semicolon - start));
        if (piece.starts_with("boundary=") || piece.starts_with("Boundary=")) {
            std::string_view value = trim_unicode(piece.substr(9));
            while (!value.empty() && value.front() == '"') {
                value.remove_prefix(1);
            }
            while (!value.empty() && value.back() == '"') {
                value.remove_suffix(1);
            }
            return value;
        }
        if (semicolon == std::string_view::npos) {
            return std::nullopt;
        }
        start = semicolon + 1;
    }
}

// The "path" member of a JSON object when it is a string; empty for anything else.
std::string requested_path(const Json& body) {
    if (!body.is_object()) {
        return {};
    }
    const auto found = body.find("path");
    if (found == body.end() || !found->is_string()) {
        return {};
    }
    return found->get<std::string>();
}

}  // namespace

std::optional<UploadFilePart> extract_upload_file_part(std::string_view body,
                                                       std::string_view content_type) {
    const auto boundary = form_boundary(content_type);
    if (!boundary || boundary->empty() || body.size() < kShortestUploadBody) {
        return std::nullopt;
    }
    const std::size_t header = body.find(kFilePartHeader);
    if (header == std::string_view::npos) {
        return std::nullopt;
    }
    UploadFilePart part;
    if (const std::size_t name = body.find(kFileNameStart, header);
        name != std::string_view::npos) {
        const std::size_t from = name + kFileNameStart.size();
        if (const std::size_t quote = body.find('"', from); quote != std::string_view::npos) {
            part.file_name = to_valid_utf8(body.substr(from, quote - from));
        }
    }
    const std::size_t headers_end = body.find(kPartHeadersEnd, header);
    if (headers_end == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t start = headers_end + kPartHeadersEnd.size();
    const std::string delimiter = "\r\n--" + std::string(*boundary);
    std::size_t end = body.find(delimiter, start);
    if (end == std::string_view::npos) {
        end = body.size();
    }
    part.content = std::string(body.substr(start, end - start));
    return part;
}

Expected<Json, std::string> stage_window_background_image(const HostCore& host,
                                                          std::string_view body,
                                                          std::string_view content_type) {
    if (auto upload = extract_upload_file_part(body, content_type)) {
        return stage_uploaded_background_image(*host.services->shell, upload->content,
                                               upload->file_name);
    }
    const auto parsed = parse_json_text(body);
    if (!parsed) {
        return single_path_reply(std::nullopt);
    }
    return stage_background_image_path(*host.services->shell, requested_path(*parsed));
}

boost::asio::awaitable<HttpResponse> stage_window_background_image_reply(RouteContext context,
                                                                         HttpRequest request) {
    auto body = read_raw_body(request);
    if (!body) {
        co_return std::move(body.error());
    }
    // A Content-Type that is not plain header text counts as none.
    std::string content_type;
    if (const auto value = find_header(request.headers, "Content-Type");
        value && is_header_text(*value)) {
        content_type = std::string(*value);
    }
    auto work = [body = std::move(*body),
                 content_type = std::move(content_type)](runtime::ApiServerState state) {
        const auto staged = stage_window_background_image(state.host, body, content_type);
        return staged ? json_reply(200, *staged) : json_error_reply(400, staged.error());
    };
    // A staged copy is a file the host keeps: the work runs even when its client has gone.
    auto pending =
        run_finishing_route(std::move(context), std::move(request.client_gone), std::move(work));
    co_return co_await std::move(pending);
}

}  // namespace qm::http
