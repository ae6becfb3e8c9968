#pragma once
// The file menu's custom paths for local clients (core/shell/service/file_menu_directories.h):
//   GET  /api/file-menu/custom-paths               {"lines", "paths", "openedFolders"}
//   PUT  /api/file-menu/custom-paths               replace the lines: {"lines", "paths"}
//   POST /api/file-menu/custom-paths/add           {"lines", "paths", "ok"}
//   POST /api/file-menu/custom-paths/remove        {"lines", "paths", "ok"}
//   POST /api/file-menu/custom-paths/move          {"lines", "paths", "ok"}
//   POST /api/file-menu/custom-paths/pick-folders  add the folders chosen in the folder picker
// Add, remove and move answer 200 when "ok" is true and 400 otherwise, with the whole reply
// either way; a failed save of the configuration is 500 {"error": the writer's text}. Their
// bodies are read leniently: anything unreadable counts as no body and every field takes its
// default. The routes publish no events themselves: "nativeSettingsChanged" reaches the event
// stream with the host's periodic publication.

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/host/host_handle.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "http/loopback/blocking_route.h"
#include "http/server/http_message.h"

namespace qm::http {

// The body's JSON value; none when the bytes are not UTF-8, blank, or not JSON.
std::optional<Json> read_lenient_json_body(std::string_view body);

// A PUT body's lines: the array under "lines", or under "paths" when the body has no "lines";
// its elements that are non-empty strings, untrimmed, in order. None when the body is not an
// object or the key it names does not hold an array (the route then refuses it, so that a
// malformed body never empties the list; an explicit empty array does).
std::optional<std::vector<std::string>> extract_custom_path_lines(const std::optional<Json>& body);

// The "path" member when it is a string, unchanged; else the empty text.
std::string read_custom_path_field(const std::optional<Json>& body);
// The "delta" member when it is an integer within the signed 64-bit range, taken modulo 2^32 as
// a signed 32-bit number; else 0.
std::int32_t read_custom_path_delta(const std::optional<Json>& body);

// The second half of the pick-folders work: a picker failure is 500 {"error"}; else the
// non-empty strings of the reply's "paths" are added (add_file_menu_custom_paths) and the
// stored list answered with 200, or the first failed save with 500.
HttpResponse reply_pick_folders_added(const HostCore& host,
                                      const Expected<Json, std::string>& picked);

boost::asio::awaitable<HttpResponse> get_file_menu_custom_paths_reply(RouteContext context,
                                                                      HttpRequest request);
boost::asio::awaitable<HttpResponse> replace_file_menu_custom_paths_reply(RouteContext context,
                                                                          HttpRequest request);
boost::asio::awaitable<HttpResponse> add_file_menu_custom_path_reply(RouteContext context,
                                                                     HttpRequest request);
boost::asio::awaitable<HttpResponse> remove_file_menu_custom_path_reply(RouteContext context,
                                                                        HttpRequest request);
boost::asio::awaitable<HttpResponse> move_file_menu_custom_path_reply(RouteContext context,
                                                                      HttpRequest request);
boost::asio::awaitable<HttpResponse> pick_file_menu_folders_reply(RouteContext context,
                                                                  HttpRequest request);

}  // namespace qm::http
