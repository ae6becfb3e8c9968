/*
 * Checks the HTTP API's building blocks one by one, then the route table and the middleware, and
 * last the router the program builds, with its handlers swapped for counters. Nothing opens a
 * socket: a test makes a request value, runs the handler's coroutine to its end on the calling
 * thread and inspects the reply value. Handlers either name themselves in their reply or count
 * their runs, so a test can tell which code answered and whether a refusal came before it.
 * Expected origins and hosts are written out as text and have to agree with the one port constant.
 */
#include "http/loopback/api_router.h"

#include "core/runtime/service/host_event_bridge.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm::http {
namespace {

namespace asio = boost::asio;

// Runs a coroutine to its end on the calling thread and returns its result. An exception that
// leaves the coroutine is stored in the future and thrown again by get(), so it fails the calling
// test instead of getting lost.
template <class T>
T run_coroutine(asio::awaitable<T> task) {
    // Each call has its own context, because an io_context that has run out of work counts as
    // stopped and would need a restart before it could run another coroutine.
    asio::io_context io;
    auto future = asio::co_spawn(io, std::move(task), asio::use_future);
    // This has to come before get(): no other thread drives the context, so waiting on the future
    // first would block forever. run() returns once the coroutine has finished and no work is
    // left.
    io.run();
    return future.get();
}

// The same number is spelled out in the Host values, origins and targets throughout these tests,
// so changing it here alone makes the own clients' requests look like requests for another port.
constexpr std::uint16_t kPort = 28965;

// A request as the API's own clients send it: Host names the server.
HttpRequest make_request(std::string method, std::string target,
                         std::vector<HttpHeader> headers = {}) {
    HttpRequest request;
    request.method = std::move(method);
    request.target = std::move(target);
    // Host goes in first and the caller's headers are appended, so headers[0] is the Host entry,
    // which TheApisOwnClientsPass relies on when it swaps the name. A Host passed in `headers`
    // would become a second one and not replace this one.
    request.headers = {{"Host", "127.0.0.1:28965"}};
    request.headers.insert(request.headers.end(), headers.begin(), headers.end());
    return request;
}

// The allowed origins come first, then the port that Host has to name. The two lists differ: the
// IPv6 loopback is accepted as a Host although no origin for it is listed here.
LoopbackApiOptions own_origin_options() {
    return LoopbackApiOptions{{"http://127.0.0.1:28965", "http://localhost:28965"}, kPort};
}

// Gives nullopt for a missing header, which keeps it apart from one with an empty value. The value
// is copied, so the result doesn't depend on how long the reply lives.
std::optional<std::string> header(const HttpResponse& reply, std::string_view name) {
    const auto value = find_header(reply.headers, name);
    return value ? std::optional<std::string>(std::string(*value)) : std::nullopt;
}

HttpResponse with_content_type(int status, std::optional<std::string> content_type,
                               std::string body = "") {
    HttpResponse reply;
    reply.status = status;
    // nullopt leaves the header out altogether; it doesn't send an empty one.
    if (content_type) {
        reply.headers.push_back({"Content-Type", *content_type});
    }
    reply.body = std::move(body);
    return reply;
}

// A handler that answers a fixed reply and counts its calls.
HttpHandler fixed_handler(HttpResponse reply, std::shared_ptr<int> calls) {
    // The count is shared through the pointer, so it stays visible to the test even when the
    // HttpHandler is copied. The coroutine reads both captures through the closure, not through
    // copies of its own, so the handler has to stay alive until the coroutine ends; the tests keep
    // it in a local variable beyond run_coroutine.
    return [reply, calls](HttpRequest) -> asio::awaitable<HttpResponse> {
        // An asio awaitable starts only when it is awaited, so this counts handlers that really
        // ran, not ones that were merely called for their awaitable.
        ++*calls;
        co_return reply;
    };
}

// A target may also be a whole URL, in which case scheme and authority are dropped. The query has
// to be cut before the path is looked for: with "?next=/api/rpc" straight after the port, the
// first slash belongs to the query and the path is still "/". Letter case and a trailing slash are
// kept, since the route table tells them apart.
TEST(RequestPath, DropsTheQueryAndDefaultsToRoot) {
    struct Case {
        std::string target;
        std::string path;
    };
    const std::vector<Case> cases = {
        {"/api/health", "/api/health"},
        {"/api/health?x=1&y", "/api/health"},
        {"/api/rpc/", "/api/rpc/"},
        {"", "/"},
        {"?x=1", "/"},
        {"http://127.0.0.1:28965/api/health?x", "/api/health"},
        {"http://127.0.0.1:28965", "/"},
        {"http://127.0.0.1:28965?next=/api/rpc", "/"},
        {"/API/Health", "/API/Health"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(request_path(c.target), c.path) << c.target;
    }
}

// The prefix that selects the empty reply includes its last slash and is compared without regard
// to case, so "/API/MENU/x" matches and "/api/menu" does not. The JSON form carries the bare
// content type here; the charset is added later by the middleware.
TEST(NotFoundReply, MenuPathsAnswerEmptyOthersAnswerJson) {
    struct Case {
        std::string path;
        bool empty;
    };
    const std::vector<Case> cases = {
        {"/api/menu/sessions", true}, {"/API/MENU/x", true},
        {"/api/menu/", true},         {"/api/menu", false},  // nine characters
        {"/api/menux", false},                               // ten characters, another prefix
        {"/api/clip/unknown", false}, {"/", false},
    };
    for (const Case& c : cases) {
        const HttpResponse reply = not_found_reply(c.path);
        EXPECT_EQ(reply.status, 404) << c.path;
        if (c.empty) {
            EXPECT_EQ(reply.body, "") << c.path;
            EXPECT_FALSE(header(reply, "Content-Type")) << c.path;
        } else {
            EXPECT_EQ(reply.body, R"({"error":"Not found"})") << c.path;
            EXPECT_EQ(header(reply, "Content-Type"), "application/json") << c.path;
        }
    }
}

// A reply counts as plain when its status is 400 or 422 and its content type does not begin with
// "application/json" in any letter case. A missing type counts as plain too. A 400 with
// "APPLICATION/JSON; charset=utf-8" is therefore taken for a route's own answer and left as it is.
TEST(PlainRejection, OnlyNonJson400And422Count) {
    struct Case {
        int status;
        std::optional<std::string> content_type;
        bool plain;
    };
    const std::vector<Case> cases = {
        {400, "text/plain; charset=utf-8", true},
        {422, "text/plain; charset=utf-8", true},
        {400, std::nullopt, true},
        {400, "application/json\x01", true},  // not header text
        {400, "application/json", false},
        {400, "APPLICATION/JSON; charset=utf-8", false},
        {422, "application/jsonx", false},  // only the beginning is compared
        {413, "text/plain; charset=utf-8", false},
        {415, "text/plain; charset=utf-8", false},
        {500, std::nullopt, false},
        {404, "text/plain", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_plain_rejection(with_content_type(c.status, c.content_type)), c.plain)
            << c.status << " " << c.content_type.value_or("(none)");
    }
}

// The text is trimmed, including the ideographic space, and an empty result falls back to "Invalid
// JSON.". A byte that isn't valid UTF-8 becomes U+FFFD while its neighbours stay: the "(" after
// the broken byte survives. The limit is 65536 bytes, and a body one byte longer is not cut but
// replaced by the fallback.
TEST(PlainRejection, BecomesA500WithTheTrimmedTextAsError) {
    struct Case {
        std::string body;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"Failed to parse the request body as JSON: x",
         "Failed to parse the request body as JSON: x"},
        {"\n\t  spaced \u3000", "spaced"},
        {"", "Invalid JSON."},
        {" \r\n", "Invalid JSON."},
        {"bad \xC3( byte", "bad \xEF\xBF\xBD( byte"},
        {std::string(65536, 'a'), std::string(65536, 'a')},
        {std::string(65537, 'a'), "Invalid JSON."},
    };
    for (const Case& c : cases) {
        HttpResponse refusal = with_content_type(400, "text/plain; charset=utf-8", c.body);
        // The JSON reply is built anew and takes over none of the refusal's headers, which the
        // check for X-Extra below shows.
        refusal.headers.push_back({"X-Extra", "kept?"});
        const HttpResponse reply = plain_rejection_to_json(refusal);
        EXPECT_EQ(reply.status, 500);
        // Only the size is printed on failure, because two of the bodies are 64 KiB long.
        EXPECT_EQ(reply.body, dump_json_compact(Json{{"error", c.message}})) << c.body.size();
        EXPECT_EQ(header(reply, "Content-Type"), "application/json");
        EXPECT_FALSE(header(reply, "X-Extra"));
    }
}

// Unlike the prefix test in is_plain_rejection, this comparison is exact and minds letter case, so
// "Application/JSON" and a type that already has parameters stay untouched. A reply without a
// content type doesn't gain one.
TEST(JsonCharset, AddedOnlyToExactlyApplicationJson) {
    struct Case {
        std::optional<std::string> before;
        std::optional<std::string> after;
    };
    const std::vector<Case> cases = {
        {"application/json", "application/json; charset=utf-8"},
        {"application/json; charset=utf-8", "application/json; charset=utf-8"},
        {"Application/JSON", "Application/JSON"},
        {"application/json;charset=utf-8", "application/json;charset=utf-8"},
        {"text/plain; charset=utf-8", "text/plain; charset=utf-8"},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        HttpResponse reply = with_content_type(200, c.before);
        add_json_charset(reply);
        EXPECT_EQ(header(reply, "Content-Type"), c.after) << c.before.value_or("(none)");
    }
}

TEST(Cors, GrantsOnlyListedOriginsAndReplacesEarlierValues) {
    const std::vector<std::string> allowed = {"http://127.0.0.1:28965", "http://localhost:28965"};

    HttpResponse granted;
    // The earlier value is in lower case on purpose: header names have no case, so the wildcard
    // has to be found and replaced under this spelling too.
    granted.headers.push_back({"access-control-allow-origin", "*"});
    set_cors_headers(granted, "http://localhost:28965", allowed);
    EXPECT_EQ(header(granted, "Access-Control-Allow-Origin"), "http://localhost:28965");
    EXPECT_EQ(header(granted, "Access-Control-Allow-Methods"), "GET, POST, DELETE, HEAD, OPTIONS");
    EXPECT_EQ(header(granted, "Access-Control-Allow-Headers"), "Content-Type, X-Clip-Web-Session");
    EXPECT_EQ(header(granted, "Access-Control-Allow-Private-Network"), "true");
    // Four is the number of headers the grant sets. A fifth would mean that the wildcard was still
    // there beside the granted origin.
    EXPECT_EQ(granted.headers.size(), 4u);

    // An unlisted site, an own origin in other letters, another port and a request without Origin:
    // none of them equals a listed origin exactly, so no header at all is added, not even the ones
    // that don't name an origin.
    for (const std::optional<std::string_view> origin :
         {std::optional<std::string_view>("http://evil.example"),
          std::optional<std::string_view>("HTTP://LOCALHOST:28965"),
          std::optional<std::string_view>("http://localhost:28966"),
          std::optional<std::string_view>()}) {
        HttpResponse refused;
        set_cors_headers(refused, origin, allowed);
        EXPECT_TRUE(refused.headers.empty()) << origin.value_or("(none)");
    }
}

// These are the same two origins, in the same order, that own_origin_options spells out, so the
// other tests run with the defaults for this port.
TEST(Cors, DefaultOriginsAreTheApisOwnLoopbackOrigins) {
    EXPECT_EQ(default_allowed_origins(28965),
              (std::vector<std::string>{"http://127.0.0.1:28965", "http://localhost:28965"}));
}

// The table of a few routes whose handlers name themselves in their bodies.
HttpHandler sample_table() {
    const auto named = [](std::string name) -> HttpHandler {
        return [name](HttpRequest request) -> asio::awaitable<HttpResponse> {
            // The body shows the method as the handler saw it. A HEAD request to a GET route
            // answers "health HEAD", which proves that the table passes the method on unchanged.
            co_return text_response(200, name + " " + request.method);
        };
    };
    std::vector<ApiRoute> routes;
    routes.push_back({"POST", "/api/rpc", named("rpc")});
    routes.push_back({"GET", "/api/health", named("health")});
    // Two methods on one path make sure that the method picks the handler after the path has
    // matched, and that the second entry doesn't hide the first.
    routes.push_back({"GET", "/api/presets", named("presets-get")});
    routes.push_back({"POST", "/api/presets", named("presets-post")});
    routes.push_back({"POST", "/api/menu/sessions", named("menu")});
    return route_table_handler(std::move(routes));
}

// An unknown path gives 404 with the not-found reply; a known path without the method gives a 405
// with an empty body. Routes match by exact case but the menu prefix of the not-found reply
// doesn't, so "/API/MENU/x" misses the route table and still gets the empty 404. An empty target
// is looked up as "/", which has no route here.
TEST(RouteTable, MatchesExactPathThenMethod) {
    const HttpHandler table = sample_table();
    struct Case {
        std::string method;
        std::string target;
        int status;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"POST", "/api/rpc", 200, "rpc POST"},
        {"GET", "/api/health?verbose=1", 200, "health GET"},
        {"HEAD", "/api/health", 200, "health HEAD"},  // GET routes take HEAD
        {"GET", "/api/presets", 200, "presets-get GET"},
        {"POST", "/api/presets", 200, "presets-post POST"},
        {"PUT", "/api/rpc", 405, ""},
        {"GET", "/api/rpc", 405, ""},
        {"HEAD", "/api/rpc", 405, ""},  // no GET there, so no HEAD either
        {"post", "/api/rpc", 405, ""},  // methods are case-sensitive
        {"GET", "/api/menu/sessions", 405, ""},
        {"POST", "/api/rpc/", 404, R"({"error":"Not found"})"},
        {"POST", "/API/RPC", 404, R"({"error":"Not found"})"},
        {"POST", "/api/rp", 404, R"({"error":"Not found"})"},
        {"GET", "/API/MENU/x", 404, ""},
        {"GET", "", 404, R"({"error":"Not found"})"},
    };
    for (const Case& c : cases) {
        const HttpResponse reply = run_coroutine(table(make_request(c.method, c.target)));
        EXPECT_EQ(reply.status, c.status) << c.method << " " << c.target;
        EXPECT_EQ(reply.body, c.body) << c.method << " " << c.target;
    }
}

// Pattern routes whose handlers answer their name, method and captures.
HttpHandler pattern_table() {
    const auto named = [](std::string name) -> HttpHandler {
        return [name](HttpRequest request) -> asio::awaitable<HttpResponse> {
            std::string text = name + " " + request.method;
            // Captures are listed in the order they come in the path, so "/api/s/s1/n/n2/x" gives
            // "session=s1 node=n2" and a swapped pair would show.
            for (const HttpHeader& value : request.path_values) {
                text += " " + value.name + "=" + value.value;
            }
            co_return text_response(200, text);
        };
    };
    std::vector<ApiRoute> routes;
    // The pattern is registered before the literal route that it also matches. In the other order
    // the test would pass even if the first match simply won.
    routes.push_back({"GET", "/api/items/{id}/image", named("image")});
    routes.push_back({"GET", "/api/items/latest/image", named("latest")});
    routes.push_back({"GET", "/api/drafts/{draftId}", named("draft")});
    // Both draft routes share a name, so only the method in the body tells which request was
    // answered.
    routes.push_back({"DELETE", "/api/drafts/{draftId}", named("draft")});
    routes.push_back({"POST", "/api/s/{session}/n/{node}/x", named("node")});
    return route_table_handler(std::move(routes));
}

// The path is split at its slashes and the number of segments has to agree: "/api/items/a/b/image"
// has five where the pattern has four. Dots are not resolved and escapes are not decoded, so a
// handler receives ".." or "..%2F" exactly as sent and must not take a capture for a clean file
// name.
TEST(RouteTable, BracedSegmentsCaptureOneSegmentEach) {
    const HttpHandler table = pattern_table();
    struct Case {
        std::string method;
        std::string target;
        int status;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"GET", "/api/items/a1/image", 200, "image GET id=a1"},
        {"HEAD", "/api/items/a1/image?x=1", 200, "image HEAD id=a1"},
        // Captures stay encoded: an escaped slash or dot is part of the one segment.
        {"GET", "/api/items/..%2F..%2Fetc/image", 200, "image GET id=..%2F..%2Fetc"},
        {"GET", "/api/items/%2e%2e/image", 200, "image GET id=%2e%2e"},
        {"GET", "/api/items/../image", 200, "image GET id=.."},
        // A literal route wins over a pattern registered before it.
        {"GET", "/api/items/latest/image", 200, "latest GET"},
        {"GET", "/api/drafts/d7", 200, "draft GET draftId=d7"},
        {"DELETE", "/api/drafts/d7", 200, "draft DELETE draftId=d7"},
        {"POST", "/api/s/s1/n/n2/x", 200, "node POST session=s1 node=n2"},
        {"POST", "/api/drafts/d7", 405, ""},
        {"POST", "/api/items/a1/image", 405, ""},
        // Segment counts, empty captures, trailing slashes and case all refuse.
        {"GET", "/api/items//image", 404, R"({"error":"Not found"})"},
        {"GET", "/api/items/a/b/image", 404, R"({"error":"Not found"})"},
        {"GET", "/api/items/../../etc/passwd/image", 404, R"({"error":"Not found"})"},
        {"GET", "/api/items/a1/image/", 404, R"({"error":"Not found"})"},
        {"GET", "/api/items/a1", 404, R"({"error":"Not found"})"},
        {"GET", "/API/items/a1/image", 404, R"({"error":"Not found"})"},
        {"GET", "/api/drafts/", 404, R"({"error":"Not found"})"},
    };
    for (const Case& c : cases) {
        const HttpResponse reply = run_coroutine(table(make_request(c.method, c.target)));
        EXPECT_EQ(reply.status, c.status) << c.method << " " << c.target;
        EXPECT_EQ(reply.body, c.body) << c.method << " " << c.target;
    }
}

// One request, the reply the inner handler would give, and what has to come out of the middleware.
// A content_type of nullopt means that the reply must have no such header.
struct MiddlewareCase {
    std::string name;
    HttpRequest request;
    HttpResponse inner;
    int status;
    std::string body;
    std::optional<std::string> content_type;
    bool inner_called;
};

// The rewriting steps build on each other: the inner 405 for PUT turns into the JSON not-found
// with a bare type, and only then gets its charset, so adding the charset has to come last. The
// menu case has a query, which must not keep the path from being recognised. The preflight never
// reaches the inner handler, whose text "never" would show up in the body.
TEST(ApiMiddleware, PostProcessesEveryReply) {
    const LoopbackApiOptions options = own_origin_options();
    // The type of this reply begins with "application/json", which alone sets it apart from a
    // refusal that would be turned into a 500.
    HttpResponse own_400 = json_response(400, R"({"error":"bad"})");
    // The header decides about the charset, not the body, so an empty JSON reply gets it as well.
    HttpResponse empty_json = json_response(200, "");
    const std::vector<MiddlewareCase> cases = {
        {"preflight to an unknown path", make_request("OPTIONS", "/does/not/exist"),
         text_response(200, "never"), 204, "", std::nullopt, false},
        {"405 becomes the JSON not-found", make_request("PUT", "/api/rpc"), HttpResponse{405}, 404,
         R"({"error":"Not found"})", "application/json; charset=utf-8", true},
        {"405 under /api/menu/ becomes the empty not-found",
         make_request("GET", "/api/menu/sessions?x"), HttpResponse{405}, 404, "", std::nullopt,
         true},
        {"plain 400 becomes 500 error JSON", make_request("POST", "/api/x"),
         text_response(400, "Failed to parse the request body as JSON: oops"), 500,
         R"({"error":"Failed to parse the request body as JSON: oops"})",
         "application/json; charset=utf-8", true},
        {"plain 422 becomes 500", make_request("POST", "/api/x"), text_response(422, ""), 500,
         R"({"error":"Invalid JSON."})", "application/json; charset=utf-8", true},
        {"a route's JSON 400 passes", make_request("POST", "/api/x"), own_400, 400,
         R"({"error":"bad"})", "application/json; charset=utf-8", true},
        {"413 passes", make_request("POST", "/api/x"),
         text_response(413, "Failed to buffer the request body: length limit exceeded"), 413,
         "Failed to buffer the request body: length limit exceeded", "text/plain; charset=utf-8",
         true},
        {"415 passes", make_request("POST", "/api/x"),
         text_response(415, "Expected request with `Content-Type: application/json`"), 415,
         "Expected request with `Content-Type: application/json`", "text/plain; charset=utf-8",
         true},
        {"success gets the charset", make_request("GET", "/api/x"), empty_json, 200, "",
         "application/json; charset=utf-8", true},
    };
    for (const MiddlewareCase& c : cases) {
        auto calls = std::make_shared<int>(0);
        const HttpHandler next = fixed_handler(c.inner, calls);
        const HttpResponse reply = run_coroutine(api_middleware(c.request, next, options));
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(reply.body, c.body) << c.name;
        EXPECT_EQ(header(reply, "Content-Type"), c.content_type) << c.name;
        EXPECT_EQ(*calls > 0, c.inner_called) << c.name;
        // No request in this table sends an Origin, so there is nobody to grant access to.
        EXPECT_FALSE(header(reply, "Access-Control-Allow-Origin")) << c.name;
    }
}

// The grant has to be on errors and preflights as well, since a browser keeps a cross-origin reply
// without it from the page's script, which then couldn't read the error.
TEST(ApiMiddleware, AddsCorsHeadersForAnAllowedOriginOnEveryReply) {
    const LoopbackApiOptions options = own_origin_options();
    const std::vector<HttpHeader> allowed = {{"Origin", "http://127.0.0.1:28965"}};
    const std::vector<HttpHeader> foreign = {{"Origin", "http://example.com"}};
    // With GET these take the different ways through the middleware: passed on, 405 to 404, plain
    // 400 to 500, and a 413 left alone. With OPTIONS none of them is used.
    const std::vector<HttpResponse> inner_replies = {json_response(200, "{}"), HttpResponse{405},
                                                     text_response(400, "x"),
                                                     text_response(413, "y")};
    for (const HttpResponse& inner : inner_replies) {
        for (const std::string method : {"GET", "OPTIONS"}) {
            auto calls = std::make_shared<int>(0);
            const HttpHandler next = fixed_handler(inner, calls);
            const HttpResponse granted = run_coroutine(
                api_middleware(make_request(method, "/api/x", allowed), next, options));
            EXPECT_EQ(header(granted, "Access-Control-Allow-Origin"), "http://127.0.0.1:28965")
                << inner.status << method;
            EXPECT_EQ(header(granted, "Access-Control-Allow-Private-Network"), "true");

            const HttpResponse refused = run_coroutine(
                api_middleware(make_request(method, "/api/x", foreign), next, options));
            // The whole prefix is checked, so a leftover grant of methods or of private network
            // access fails the test as well as an origin would.
            for (const HttpHeader& h : refused.headers) {
                EXPECT_FALSE(h.name.starts_with("Access-Control-")) << h.name;
            }
        }
    }
}

// The name may be in any letter case, but the port is compared as text: "028965" is refused
// although its number is the same. The IPv6 address needs its brackets, because without them the
// port can't be told from the address. A trailing dot or a longer name that starts with
// "localhost" is another name.
TEST(LoopbackHost, OnlyTheLoopbackNamesOfThisPort) {
    struct Case {
        std::string host;
        bool served;
    };
    const std::vector<Case> cases = {
        {"127.0.0.1:28965", true},
        {"localhost:28965", true},
        {"LocalHost:28965", true},
        {"[::1]:28965", true},
        {"127.0.0.1", false},  // no port: port 80 is meant
        {"localhost", false},
        {"127.0.0.1:28966", false},
        {"127.0.0.1:028965", false},
        {"127.0.0.1:", false},
        {"evil.example:28965", false},
        {"localhost.:28965", false},
        {"localhost.evil.example:28965", false},
        {"127.0.0.2:28965", false},
        {"[::1]", false},
        {"::1:28965", false},
        {"0.0.0.0:28965", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_loopback_host(c.host, kPort), c.served) << c.host;
    }
}

// Requests that are not from the API's own clients: refused before the router runs, preflights
// included, with a JSON error and no cross-origin grant.
TEST(ApiMiddleware, RefusesForeignHostsAndOriginsBeforeAnyRoute) {
    struct Case {
        std::string name;
        std::string method;
        std::vector<HttpHeader> headers;  // the whole header list, Host included
        int status;
    };
    const HttpHeader own_host{"Host", "127.0.0.1:28965"};
    // A wrong, missing or repeated Host gives 421; with a good Host, a foreign Origin or
    // Sec-Fetch-Site gives 403. The two signs are judged separately, so an allowed Origin doesn't
    // make up for "cross-site". Where a header comes twice the first value is an own one, so
    // looking at the first alone would let the request through.
    const std::vector<Case> cases = {
        {"no Host (HTTP/1.0)", "POST", {}, 421},
        {"DNS rebinding", "POST", {{"Host", "evil.example:28965"}}, 421},
        {"another port", "GET", {{"Host", "127.0.0.1:8080"}}, 421},
        {"Host given twice", "POST", {own_host, {"Host", "evil.example:28965"}}, 421},
        {"rebinding preflight", "OPTIONS", {{"Host", "evil.example:28965"}}, 421},
        {"form from another origin", "POST", {own_host, {"Origin", "http://evil.example"}}, 403},
        {"sandboxed or file page", "POST", {own_host, {"Origin", "null"}}, 403},
        {"another port of the loopback",
         "POST",
         {own_host, {"Origin", "http://127.0.0.1:3000"}},
         403},
        {"origin differs in case", "POST", {own_host, {"Origin", "HTTP://127.0.0.1:28965"}}, 403},
        {"preflight from another origin",
         "OPTIONS",
         {own_host, {"Origin", "http://evil.example"}, {"Access-Control-Request-Method", "POST"}},
         403},
        {"cross-site navigation", "GET", {own_host, {"Sec-Fetch-Site", "cross-site"}}, 403},
        {"a page of another loopback port",
         "POST",
         {own_host, {"Sec-Fetch-Site", "same-site"}},
         403},
        {"cross-site in any case", "GET", {own_host, {"sec-fetch-site", "Cross-Site"}}, 403},
        {"cross-site with an allowed origin",
         "POST",
         {own_host, {"Origin", "http://127.0.0.1:28965"}, {"Sec-Fetch-Site", "cross-site"}},
         403},
        {"a second Origin that is foreign",
         "POST",
         {own_host, {"Origin", "http://127.0.0.1:28965"}, {"Origin", "http://evil.example"}},
         403},
    };
    const LoopbackApiOptions options = own_origin_options();
    for (const Case& c : cases) {
        auto calls = std::make_shared<int>(0);
        const HttpHandler next = fixed_handler(json_response(200, "{}"), calls);
        // Filled in by hand, because make_request would add a good Host to each case, including
        // the ones that test a missing or foreign one.
        HttpRequest request;
        request.method = c.method;
        request.target = "/api/rpc";
        request.headers = c.headers;
        request.body = R"({"id":"1","method":"clip.items.clear.all"})";

        const HttpResponse reply = run_coroutine(api_middleware(request, next, options));

        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(*calls, 0) << c.name;
        EXPECT_EQ(header(reply, "Content-Type"), "application/json; charset=utf-8") << c.name;
        // Only the shape of the error is checked here, for both statuses; the exact text of the
        // 403 is compared in EveryRouteRefusesOtherPagesAndServesItsOwnClients.
        const Json body = Json::parse(reply.body);
        EXPECT_TRUE(body.at("error").is_string()) << c.name;
        for (const HttpHeader& h : reply.headers) {
            EXPECT_FALSE(h.name.starts_with("Access-Control-")) << c.name << ": " << h.name;
        }
    }
}

// The API's own clients pass as before: curl and scripts send no Origin, the program's pages send
// their own, and a browser marks them same-origin.
TEST(ApiMiddleware, TheApisOwnClientsPass) {
    // Each list is tried with each Host name. An Origin on one loopback name therefore passes with
    // a Host on another: it is compared with the allowed list, not with Host.
    const std::vector<std::vector<HttpHeader>> accepted = {
        {},
        {{"Origin", "http://127.0.0.1:28965"}, {"Sec-Fetch-Site", "same-origin"}},
        {{"Origin", "http://localhost:28965"}},
        {{"Sec-Fetch-Site", "none"}},
    };
    const LoopbackApiOptions options = own_origin_options();
    for (const std::string host : {"127.0.0.1:28965", "localhost:28965", "[::1]:28965"}) {
        for (const auto& headers : accepted) {
            auto calls = std::make_shared<int>(0);
            const HttpHandler next = fixed_handler(json_response(200, "{}"), calls);
            HttpRequest request = make_request("POST", "/api/rpc", headers);
            // Replaces the Host that make_request put first; appending another would make the
            // request carry two and be refused.
            request.headers[0].value = host;
            const HttpResponse reply = run_coroutine(api_middleware(request, next, options));
            EXPECT_EQ(reply.status, 200) << host << " " << headers.size();
            EXPECT_EQ(*calls, 1) << host;
        }
    }
}

// Every route of the table the program builds, each handler replaced by one that counts its runs
// and answers 200 {"ran":true}: the routes come from the table itself, so one added later is
// covered too.
struct CountedRouter {
    struct Route {
        std::string method;
        std::string path;
    };
    // Methods and paths as registered, with the braces still in the paths; concrete_path fills
    // those in before a request is sent.
    std::vector<Route> routes;
    // Runs by "METHOD path". The map is shared with the handlers inside `router`, so the counts
    // stay connected when this struct is moved or copied.
    std::shared_ptr<std::map<std::string, int>> runs =
        std::make_shared<std::map<std::string, int>>();
    HttpHandler router;
};

CountedRouter counted_api_router() {
    CountedRouter counted;
    // Called with each route while the table is built. It refers to the local `counted` and is
    // meant for that time only; the handlers it returns outlive this function and so hold the
    // shared map and their key by value. The real handler is left unnamed and dropped.
    const RouteWrapper wrap = [&counted](const std::string& method, const std::string& path,
                                         HttpHandler) -> HttpHandler {
        counted.routes.push_back({method, path});
        return [runs = counted.runs,
                key = method + " " + path](HttpRequest) -> asio::awaitable<HttpResponse> {
            ++(*runs)[key];
            co_return json_response(200, R"({"ran":true})");
        };
    };
    // A default HostCore is enough, because the handlers that would use it are replaced before a
    // request arrives.
    RouteContext context{runtime::ApiServerState{HostCore{}, runtime::create_host_event_channel()}};
    // The result includes the middleware, not just the route table, so requests sent to it pass
    // the host and origin checks first.
    counted.router = build_api_router(context, own_origin_options(), wrap);
    return counted;
}

// A path of the route with every captured segment filled in.
std::string concrete_path(const std::string& pattern) {
    // Goes through the pattern segment by segment and puts "x1" for each braced one:
    // "/api/items/{id}/image" becomes "/api/items/x1/image". The filler must not be empty, since
    // empty captures are refused, and must not equal a literal segment of a sibling route, since
    // the literal route would win and the run would be counted under another key.
    std::string path;
    std::size_t start = 0;
    // With `<=` the empty segment after a trailing slash gets its turn too, and start ends one
    // past the size.
    while (start <= pattern.size()) {
        // After the last slash find() gives npos, the largest value, so min() turns it into the
        // end of the pattern.
        const std::size_t slash = std::min(pattern.find('/', start), pattern.size());
        const std::string segment = pattern.substr(start, slash - start);
        path += segment.starts_with('{') && segment.ends_with('}') ? "x1" : segment;
        if (slash < pattern.size()) {
            path += '/';
        }
        start = slash + 1;
    }
    return path;
}

struct BrowserHeaders {
    std::string name;
    std::vector<HttpHeader> headers;  // besides Host
};

// What browsers send for pages of other sites and other ports of the loopback: no route may run
// for any of them, whatever its method.
const std::vector<BrowserHeaders>& foreign_header_sets() {
    // Each set has to be refused by its own headers, as make_request adds a good Host. The sets
    // with only a Referer cover browsers that send neither Origin nor fetch metadata. One of those
    // begins with the text of an own origin and goes on with a longer name, so the Referer's
    // origin has to be compared whole and not as a prefix.
    static const std::vector<BrowserHeaders> sets = {
        {"script of another site",
         {{"Origin", "http://evil.example"},
          {"Sec-Fetch-Site", "cross-site"},
          {"Sec-Fetch-Mode", "cors"},
          {"Sec-Fetch-Dest", "empty"}}},
        {"form of another loopback port",
         {{"Origin", "http://127.0.0.1:3000"},
          {"Sec-Fetch-Site", "same-site"},
          {"Sec-Fetch-Mode", "navigate"},
          {"Sec-Fetch-Dest", "document"},
          {"Referer", "http://127.0.0.1:3000/form.html"}}},
        {"image on a page of another loopback port",
         {{"Sec-Fetch-Site", "same-site"},
          {"Sec-Fetch-Mode", "no-cors"},
          {"Sec-Fetch-Dest", "image"},
          {"Referer", "http://127.0.0.1:3000/page.html"}}},
        {"iframe on a page of another site",
         {{"Sec-Fetch-Site", "cross-site"},
          {"Sec-Fetch-Mode", "navigate"},
          {"Sec-Fetch-Dest", "iframe"},
          {"Referer", "http://evil.example/"}}},
        {"image on another port, a browser without fetch metadata",
         {{"Referer", "http://127.0.0.1:3000/page.html"}}},
        {"Referer on a name that only begins like ours",
         {{"Referer", "http://127.0.0.1:28965.evil.example/page.html"}}},
        {"sandboxed or file page", {{"Origin", "null"}, {"Sec-Fetch-Site", "cross-site"}}},
        {"Origin null alone", {{"Origin", "null"}}},
        {"foreign Origin alone", {{"Origin", "http://evil.example"}}},
        {"same-site in another letter case", {{"sec-fetch-site", "Same-Site"}}},
        {"a foreign mark after an own one",
         {{"Sec-Fetch-Site", "same-origin"}, {"Sec-Fetch-Site", "same-site"}}},
    };
    return sets;
}

// What the program's own clients and pages send.
const std::vector<BrowserHeaders>& own_header_sets() {
    // The counterpart of the foreign sets: the same kinds of headers with own values, so that a
    // check that refused a header merely for being present would fail here. The empty set stands
    // for a client that is no browser.
    static const std::vector<BrowserHeaders> sets = {
        {"the program's own clients (no browser headers)", {}},
        {"a script of the API's own origin",
         {{"Origin", "http://127.0.0.1:28965"},
          {"Sec-Fetch-Site", "same-origin"},
          {"Sec-Fetch-Mode", "cors"},
          {"Referer", "http://127.0.0.1:28965/page.html"}}},
        {"an image on a page of the API's own origin",
         {{"Sec-Fetch-Site", "same-origin"},
          {"Sec-Fetch-Mode", "no-cors"},
          {"Sec-Fetch-Dest", "image"},
          {"Referer", "http://127.0.0.1:28965/page.html"}}},
        {"a typed address",
         {{"Sec-Fetch-Site", "none"}, {"Sec-Fetch-Mode", "navigate"}, {"Sec-Fetch-User", "?1"}}},
        {"the other own origin, a browser without fetch metadata",
         {{"Origin", "http://localhost:28965"}}},
    };
    return sets;
}

// Adds up the runs over all keys, so a request that reached the wrong route's handler is noticed
// as well. Zero entries, which a lookup with [] may create, don't change the sum.
int total_runs(const std::map<std::string, int>& runs) {
    int total = 0;
    for (const auto& [key, count] : runs) {
        total += count;
    }
    return total;
}

// Every route of the built router, every method it takes and its preflight, against what
// browsers send: a page of any other origin (another port of 127.0.0.1 included) is refused with
// 403 before any handler runs; the program's own clients and pages reach the route's handler.
TEST(ApiRouterOrigins, EveryRouteRefusesOtherPagesAndServesItsOwnClients) {
    CountedRouter counted = counted_api_router();
    // Without any route the loops below would check nothing and the test would pass.
    ASSERT_FALSE(counted.routes.empty());
    // Clears the counts before each request, so what they hold afterwards belongs to the latest
    // one alone. Checks on the counts therefore have to come before the next send.
    const auto send = [&](const std::string& method, const std::string& path,
                          const std::vector<HttpHeader>& headers) {
        counted.runs->clear();
        HttpRequest request = make_request(method, concrete_path(path), headers);
        return run_coroutine(counted.router(std::move(request)));
    };
    const auto expect_refused = [](const HttpResponse& reply, const std::string& what) {
        EXPECT_EQ(reply.status, 403) << what;
        EXPECT_EQ(header(reply, "Content-Type"), "application/json; charset=utf-8") << what;
        EXPECT_EQ(reply.body,
                  R"({"error":"Forbidden: requests from other web origins are refused."})")
            << what;
        for (const HttpHeader& h : reply.headers) {
            EXPECT_FALSE(h.name.starts_with("Access-Control-")) << what << ": " << h.name;
        }
    };
    for (const CountedRouter::Route& route : counted.routes) {
        const std::string key = route.method + " " + route.path;
        for (const BrowserHeaders& set : foreign_header_sets()) {
            const std::string what = key + ", " + set.name;
            expect_refused(send(route.method, route.path, set.headers), what);
            EXPECT_EQ(total_runs(*counted.runs), 0) << what;
            // The preflight is refused just like the request it would precede; a 204 here would
            // mean that the middleware answered OPTIONS before checking where it came from.
            expect_refused(send("OPTIONS", route.path, set.headers), "OPTIONS " + what);
            EXPECT_EQ(total_runs(*counted.runs), 0) << "OPTIONS " << what;
        }
        for (const BrowserHeaders& set : own_header_sets()) {
            const std::string what = key + ", " + set.name;
            const HttpResponse reply = send(route.method, route.path, set.headers);
            EXPECT_EQ(reply.status, 200) << what << ": " << reply.body;
            EXPECT_EQ(reply.body, R"({"ran":true})") << what;
            // Together with the total below this says that the intended handler ran exactly once
            // and no other did, which also shows that the filled-in path led back to its own
            // route.
            EXPECT_EQ((*counted.runs)[key], 1) << what;
            EXPECT_EQ(total_runs(*counted.runs), 1) << what;
            // A preflight is answered by the middleware itself and runs no route.
            EXPECT_EQ(send("OPTIONS", route.path, set.headers).status, 204) << "OPTIONS " << what;
            // The send above has cleared the run of the request before it, so a count here could
            // only come from the preflight.
            EXPECT_EQ(total_runs(*counted.runs), 0) << "OPTIONS " << what;
        }
    }
}

}  // namespace
}  // namespace qm::http
