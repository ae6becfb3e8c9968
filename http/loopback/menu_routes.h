#pragma once
// The super menu over the loopback API: its sessions (open, close, a node's children and
// context-menu pages, invoke, value), the window thumbnails of its window list, and the reports
// of the client that draws it. The session routes answer {"message": text} with 400 or 404 when
// they refuse, 500 {"error": text} for a body that is not JSON; an unknown path or method under
// /api/menu/ is 404 with an empty body (the router's).

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/json.h"
#include "http/loopback/blocking_route.h"
#include "http/server/http_message.h"

namespace qm::http {

// Whether the text, with A-Z lowered (nothing trimmed), is one of "text", "file", "favor",
// "super", "window", "reopen", "bookmarks", "clipboard".
bool is_known_menu_action(std::string_view text);

// The window handle of the first key that gives one: a JSON integer (an unsigned one above the
// signed range keeps its bits) or a text of an optional sign and decimal digits that fits a
// signed 64-bit number; 0 when none does or the body is not an object.
std::int64_t read_window_handle_field(const Json& body,
                                      std::initializer_list<std::string_view> keys);

// The text of the first key present in an object body: its text unchanged, none when it holds
// anything else or no key is present.
std::optional<std::string> read_menu_text_field(const Json& body,
                                                std::initializer_list<std::string_view> keys);

// POST /api/menu/sessions: {action, files, sourceWindowHandle, targetWindowHandle}.
boost::asio::awaitable<HttpResponse> open_menu_session_reply(RouteContext context,
                                                             HttpRequest request);
// DELETE /api/menu/sessions/{session_id}: 204 whether or not the session existed.
boost::asio::awaitable<HttpResponse> close_menu_session_reply(RouteContext context,
                                                              HttpRequest request);
// POST /api/menu/sessions/{session_id}/nodes/{node_id}/children and .../context-menu.
boost::asio::awaitable<HttpResponse> menu_node_children_reply(RouteContext context,
                                                              HttpRequest request);
boost::asio::awaitable<HttpResponse> menu_node_context_menu_reply(RouteContext context,
                                                                  HttpRequest request);
// POST /api/menu/sessions/{session_id}/nodes/{node_id}/invoke.
boost::asio::awaitable<HttpResponse> menu_node_invoke_reply(RouteContext context,
                                                            HttpRequest request);
// POST /api/menu/sessions/{session_id}/nodes/{node_id}/value: {value, ...}.
boost::asio::awaitable<HttpResponse> menu_node_value_reply(RouteContext context,
                                                           HttpRequest request);
// GET /api/menu/window-thumbnail?hwnd=...&w=...: image/jpeg, 404 empty without a picture.
boost::asio::awaitable<HttpResponse> window_thumbnail_reply(RouteContext context,
                                                            HttpRequest request);
// POST /api/clip/super-menu: the drawing client's report ({action}), answered 200 always.
boost::asio::awaitable<HttpResponse> super_menu_report_reply(RouteContext context,
                                                             HttpRequest request);

}  // namespace qm::http
