#pragma once
// POST /api/clip/ui/stage-window-background-image: a client that lets the user choose the
// windows' background picture hands it to the host, uploaded as the file of a multipart form or
// named by a local path in a JSON body, and gets back the path of the host's own copy in the
// data root's WindowBackground folder (core/shell/service/background_image.h).

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "core/host/host_handle.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "http/loopback/blocking_route.h"
#include "http/server/http_message.h"

namespace qm::http {

// The file of an upload form.
struct UploadFilePart {
    std::string content;
    // The part's file name, invalid UTF-8 replaced by U+FFFD; empty when the part names none.
    std::string file_name;
};

// The file part of a multipart form body, found by a plain byte search: the Content-Type must
// carry a non-empty "boundary=" (or "Boundary=") parameter, the body must be longer than 42
// bytes and hold the header `Content-Disposition: form-data; name="file"`. The first
// `filename="..."` after that header names the file; the content runs from the end of the part's
// headers (CR LF CR LF) to the next CR LF "--" boundary, or to the end of the body. None when the
// body is not such an upload. Only that one part is read; other parts are ignored.
std::optional<UploadFilePart> extract_upload_file_part(std::string_view body,
                                                       std::string_view content_type);

// The route's work: an upload is staged by its bytes and file name, any other body is read as
// JSON whose string member "path" names a local image file. The single-path reply ({"path",
// "cancelled"}; cancelled for an empty upload, a blank path or a body that is not JSON) or the
// staging error.
Expected<Json, std::string> stage_window_background_image(const HostCore& host,
                                                          std::string_view body,
                                                          std::string_view content_type);

// The route: 200 with the single-path reply, 400 {"error": the staging message}; a body over
// the server's limit is refused with 413 before any work starts.
boost::asio::awaitable<HttpResponse> stage_window_background_image_reply(RouteContext context,
                                                                         HttpRequest request);

}  // namespace qm::http
