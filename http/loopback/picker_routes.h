#pragma once
// The pickers a local client opens on this desktop: POST /api/clip/ui/pick-folder (the folder
// browser, one folder), /api/clip/ui/pick-files (several files), /api/clip/ui/pick-directories
// (several folders) and /api/clip/ui/pick-image-file (one background image, staged into the data
// folder's WindowBackground). The optional JSON body's `initialPath` (or `InitialPath`) is where
// the dialog starts (core/shell/service/pickers.h). A blank body means no parameters; a body that
// is not UTF-8 or not JSON answers 500 {"error": the reader's text} and opens no dialog. The
// dialog runs on the request's blocking worker and the request stays open until it closes; a
// process that may not show native dialogs answers at once with the cancelled reply.

#include <boost/asio/awaitable.hpp>

#include "http/loopback/blocking_route.h"
#include "http/server/http_message.h"

namespace qm::http {

// 200 {"path": the chosen folder or null, "cancelled"}.
boost::asio::awaitable<HttpResponse> pick_folder_reply(RouteContext context, HttpRequest request);
// 200 {"paths": the chosen files in the dialog's order, "cancelled"}.
boost::asio::awaitable<HttpResponse> pick_files_reply(RouteContext context, HttpRequest request);
// 200 {"paths": the chosen folders in the dialog's order, "cancelled"}.
boost::asio::awaitable<HttpResponse> pick_directories_reply(RouteContext context,
                                                            HttpRequest request);
// 200 {"path": the staged copy or null, "cancelled"}; 400 {"error": the staging message}.
boost::asio::awaitable<HttpResponse> pick_image_file_reply(RouteContext context,
                                                           HttpRequest request);

}  // namespace qm::http
