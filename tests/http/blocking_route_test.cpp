/*
 * Checks the helpers that turn request bodies and path captures into values or ready error
 * replies, then the route runner that does blocking work on a runtime. The first tests are plain
 * calls: a request is built by hand and the returned value, status and text are compared. The
 * readers answer with either a result or a reply to send, so the tests assert which one is held
 * before they look inside. The runner's tests share a fixture that owns a runtime, a host state
 * and a work limit of three places; they start work through futures and follow the limit's count
 * to see when places are taken and given back.
 */
#include "http/loopback/blocking_route.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/host/host_handle.h"
#include "core/runtime/async_runtime.h"
#include "core/runtime/service/host_event_bridge.h"
#include "tests/support/blank_host.h"

namespace qm::http {
namespace {

namespace asio = boost::asio;

// Without a content type the request carries no such header at all, which the readers treat
// differently from a header with an unsuitable value. Size and connection faults are not set here;
// tests that need them mark the returned request.
HttpRequest body_request(std::optional<std::string> content_type, std::string body) {
    HttpRequest request;
    request.method = "POST";
    request.target = "/api/x";
    if (content_type) {
        request.headers.push_back({"Content-Type", *content_type});
    }
    request.body = std::move(body);
    return request;
}

TEST(JsonContentType, AcceptsJsonAndStructuredSuffixWithParameters) {
    struct Case {
        std::string value;
        bool json;
    };
    // The accepted values show that letter case, outer blanks and anything after a semicolon do
    // not matter. The subtype must be exactly json or end in +json with a name before the plus, so
    // "application/+json" fails, and the type must be application, so "text/json" fails too.
    const std::vector<Case> cases = {
        {"application/json", true},
        {"application/json; charset=utf-8", true},
        {"APPLICATION/JSON", true},
        {"application/vnd.api+json", true},
        {"application/problem+JSON;x=1", true},
        {" application/json ", true},
        {"application/+json", false},
        {"text/json", false},
        {"text/plain", false},
        {"application/jsonx", false},
        {"application/json5", false},
        {"application", false},
        {"", false},
        {"application/json\x7F", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_json_content_type(c.value), c.json) << c.value;
    }
}

// The byte count in a text is the length of the part that was still well formed, and the index is
// where that sequence begins. In "ab\xE2\x82\x28", E2 82 opens a three-byte character at index 2
// and 28 cannot continue it, hence 2 bytes from index 2. Input that ends inside a character so far
// valid is called incomplete instead.
TEST(Utf8DecodeError, NamesTheFirstFaultLikeTheDecoder) {
    struct Case {
        std::string bytes;
        std::optional<std::string> error;
    };
    // E0 80, ED A0 and F4 90 fail at their second byte, because those lead bytes allow a narrower
    // range there, so just 1 byte counts as good. In the last row the broken pair at index 1 is
    // reported, not the unfinished E2 after it.
    const std::vector<Case> cases = {
        {"plain ascii", std::nullopt},
        {"\xE4\xBD\xA0\xE5\xA5\xBD \xF0\x9F\x98\x80", std::nullopt},
        {"\xC3\x28", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"ab\xE2\x82\x28", "invalid utf-8 sequence of 2 bytes from index 2"},
        {"\xF0\x9F\x98\x28", "invalid utf-8 sequence of 3 bytes from index 0"},
        {"\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"\xC0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // overlong
        {"\xE0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // surrogate
        {"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"\xF5", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"ok\xE2\x82", "incomplete utf-8 byte sequence from index 2"},
        {"\xF0", "incomplete utf-8 byte sequence from index 0"},
        {"x\xC3\x28\xE2", "invalid utf-8 sequence of 1 bytes from index 1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8_decode_error(c.bytes), c.error) << c.bytes;
    }
}

// The result is nested: the outer level tells a fault from success, the inner one tells a blank
// body from a parsed value. A blank body is therefore a success that holds nothing.
TEST(ParseOptionalJsonBody, BlankIsAbsentAndFaultsAreTexts) {
    // The last entry is U+3000, the ideographic space, so blank means Unicode white space and not
    // just the four characters that JSON allows between tokens.
    for (const std::string blank : {"", "   ", " \r\n\t", "\xE3\x80\x80"}) {
        auto parsed = parse_optional_json_body(blank);
        ASSERT_TRUE(parsed.has_value()) << blank;
        EXPECT_FALSE(parsed->has_value()) << blank;
    }

    auto value = parse_optional_json_body(" {\"a\":1,\"b\":[true],\"a\":2} ");
    // Both levels must be filled before the double dereference below.
    ASSERT_TRUE(value.has_value() && value->has_value());
    // A repeated key keeps its last value in the place of the first.
    EXPECT_EQ(dump_json_compact(**value), R"({"a":2,"b":[true]})");

    // The bytes are checked as UTF-8 first, so the fault is told in the decoder's words and not as
    // a JSON position.
    EXPECT_EQ(parse_optional_json_body("\xC3\x28").error(),
              "invalid utf-8 sequence of 1 bytes from index 0");

    // An unfinished object, an unfinished array, text after a complete value, and a cut-off
    // literal. The position must read "at line L column C"; the form with a comma before "column"
    // is ruled out by the second search.
    for (const std::string bad : {"{", "[1,", "{\"a\":1} x", "\n\nnul"}) {
        auto parsed = parse_optional_json_body(bad);
        ASSERT_FALSE(parsed.has_value()) << bad;
        EXPECT_NE(parsed.error().find(" at line "), std::string::npos) << parsed.error();
        EXPECT_EQ(parsed.error().find(", column"), std::string::npos) << parsed.error();
        EXPECT_NE(parsed.error().find(" column "), std::string::npos) << parsed.error();
    }
    EXPECT_NE(parse_optional_json_body("\n\nnul").error().find(" at line 3 column "),
              std::string::npos);
}

// Same three outcomes as parse_optional_json_body, but a fault comes back as a complete reply
// whose JSON body carries the text under "error". The status is 500 even though the client sent
// the bytes.
TEST(JsonBodyOrErrorReply, TurnsFaultsInto500ErrorJson) {
    auto absent = json_body_or_error_reply("  \n");
    ASSERT_TRUE(absent.has_value());
    EXPECT_FALSE(absent->has_value());

    auto refused = json_body_or_error_reply("\xC3\x28");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().status, 500);
    EXPECT_EQ(refused.error().body,
              R"({"error":"invalid utf-8 sequence of 1 bytes from index 0"})");
    EXPECT_EQ(find_header(refused.error().headers, "Content-Type"), "application/json");
}

// The checks have an order that clients can see: content type, then the size and connection marks,
// then the parse. The first one that fails decides the status, and these refusals are plain text,
// not JSON.
TEST(ReadJsonBody, RefusesLikeTheFramework) {
    struct Case {
        std::string name;
        HttpRequest request;
        int status;
        std::string body_start;
    };
    // The body itself is valid JSON, so the 413 can come from nothing but the mark.
    HttpRequest too_large = body_request("application/json", "{}");
    too_large.body_too_large = true;
    HttpRequest too_large_text = body_request("text/plain", "{}");
    too_large_text.body_too_large = true;
    // The body is also cut-off JSON. Getting the connection's text and not a parse error shows
    // that body_error is judged before parsing.
    HttpRequest broken = body_request("application/json", "{\"a\":");
    broken.body_error = "connection reset";
    // Parse errors are compared up to the colon, which leaves the parser's wording free. An empty
    // body is an error here, unlike in parse_optional_json_body.
    const std::vector<Case> cases = {
        {"no content type", body_request(std::nullopt, "{}"), 415,
         "Expected request with `Content-Type: application/json`"},
        {"text/plain", body_request("text/plain", "{}"), 415,
         "Expected request with `Content-Type: application/json`"},
        {"content type is judged before the size", too_large_text, 415, "Expected request"},
        {"too large", too_large, 413, "Failed to buffer the request body: length limit exceeded"},
        {"connection failed", broken, 400, "Failed to buffer the request body: connection reset"},
        {"not JSON", body_request("application/json", "[1,"), 400,
         "Failed to parse the request body as JSON: "},
        {"open object", body_request("application/json", "{"), 400,
         "Failed to parse the request body as JSON: "},
        {"empty", body_request("application/json", ""), 400,
         "Failed to parse the request body as JSON: "},
    };
    for (const Case& c : cases) {
        auto read = read_json_body(c.request);
        ASSERT_FALSE(read.has_value()) << c.name;
        EXPECT_EQ(read.error().status, c.status) << c.name;
        EXPECT_TRUE(read.error().body.starts_with(c.body_start))
            << c.name << ": " << read.error().body;
        EXPECT_EQ(find_header(read.error().headers, "Content-Type"), "text/plain; charset=utf-8")
            << c.name;
    }

    // A JSON null is a successfully read value and must not be mistaken for a missing body.
    for (const std::string type : {"application/json", "application/merge-patch+json; q=1"}) {
        auto read = read_json_body(body_request(type, "null"));
        ASSERT_TRUE(read.has_value()) << type;
        EXPECT_TRUE(read->is_null());
    }
}

// A missing header alone makes the body absent, and then its bytes are not judged: "not json at
// all" passes. Once a content type is given the rules of read_json_body apply, so text/plain gets
// 415 and an empty JSON body gets 400.
TEST(ReadOptionalJsonBody, AbsentOnlyWithoutAnyContentType) {
    auto absent = read_optional_json_body(body_request(std::nullopt, "not json at all"));
    ASSERT_TRUE(absent.has_value());
    EXPECT_FALSE(absent->has_value());

    auto present = read_optional_json_body(
        body_request("application/json", R"({"preferMediumIntegrityReplacement":true})"));
    ASSERT_TRUE(present.has_value() && present->has_value());
    EXPECT_TRUE((**present)["preferMediumIntegrityReplacement"].get<bool>());

    EXPECT_EQ(read_optional_json_body(body_request("text/plain", "{}")).error().status, 415);
    EXPECT_EQ(read_optional_json_body(body_request("application/json", "")).error().status, 400);
}

// The content type plays no part: a request without one is read, and one labelled JSON is refused
// purely for its bytes. The index counts bytes, so the unfinished character after "ab" is at 2.
TEST(ReadTextBody, RequiresUtf8) {
    EXPECT_EQ(read_text_body(body_request(std::nullopt, "h\xC3\xA9")).value(), "h\xC3\xA9");
    auto refused = read_text_body(body_request("application/json", "ab\xE2\x82"));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().status, 400);
    EXPECT_EQ(refused.error().body,
              "Request body didn't contain valid UTF-8: incomplete utf-8 byte sequence from "
              "index 2");

    HttpRequest too_large = body_request(std::nullopt, "x");
    too_large.body_too_large = true;
    EXPECT_EQ(read_text_body(too_large).error().status, 413);
}

TEST(PathValue, DecodesTheCaptureAndRefusesWhatIsNotUtf8) {
    struct Case {
        std::string captured;
        std::string value;
    };
    // Escapes are decoded in either letter case, and malformed ones such as "%zz" or a final "%"
    // stay as they are. A decoded value may contain slashes and "..", so a route cannot assume
    // that it is a single path segment.
    const std::vector<Case> decoded = {
        {"a1", "a1"},
        {"..%2F..%2Fetc%2Fpasswd", "../../etc/passwd"},
        {"%2e%2E", ".."},
        {"%2Fetc%2Fpasswd", "/etc/passwd"},
        {"%C3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9"},
        {"100%", "100%"},
        {"%zz%4", "%zz%4"},
        {"a+b", "a+b"},  // a path is not form data
    };
    for (const Case& c : decoded) {
        HttpRequest request;
        request.path_values = {{"id", c.captured}};
        const auto value = path_value(request, "id");
        ASSERT_TRUE(value.has_value()) << c.captured;
        EXPECT_EQ(*value, c.value) << c.captured;
    }

    // %FF becomes a byte that never occurs in UTF-8. The text names the parameter and leaves the
    // offending value out.
    HttpRequest not_utf8;
    not_utf8.path_values = {{"id", "a%FFb"}};
    const auto refused = path_value(not_utf8, "id");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().status, 400);
    EXPECT_EQ(refused.error().body, "Invalid URL: Invalid UTF-8 in `id`");
    EXPECT_EQ(find_header(refused.error().headers, "Content-Type"), "text/plain; charset=utf-8");

    // Asking for a name that was not captured is a mismatch within the server, hence 500 and not
    // 400.
    HttpRequest other_name;
    other_name.path_values = {{"draftId", "d"}};
    EXPECT_EQ(path_value(other_name, "id").error().status, 500);
}

// A runtime and a bare state for running route work.
class BlockingRouteTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto started = runtime::AsyncRuntime::start();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use
        // runtime_ without checking it.
        ASSERT_TRUE(started.has_value()) << started.error();
        runtime_ = std::move(*started);
    }

    // Returns as soon as the coroutine is queued, which lets a test hold several works open at
    // once. The default flag is a fresh one per call and starts false, meaning that the client is
    // still there.
    template <class Work>
    std::future<HttpResponse> start(
        Work work, BlockingRouteOptions options = {},
        ClientGone client_gone = std::make_shared<std::atomic<bool>>()) {
        return asio::co_spawn(
            runtime_->executor(),
            run_blocking_route(RouteContext{state_, runtime_.get(), limit_}, std::move(client_gone),
                               std::move(work), std::move(options)),
            asio::use_future);
    }

    template <class Work>
    HttpResponse run(Work work, BlockingRouteOptions options = {},
                     ClientGone client_gone = std::make_shared<std::atomic<bool>>()) {
        auto future = start(std::move(work), std::move(options), std::move(client_gone));
        // ASSERT cannot be used in a function that returns a value. The get() below rethrows
        // whatever escapes the coroutine, so a returned reply also proves that the route let no
        // exception out.
        EXPECT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        return future.get();
    }

    std::unique_ptr<runtime::AsyncRuntime> runtime_;
    // The test that fills the limit starts exactly this many works; change both together.
    HostWorkLimit limit_{3};
    runtime::ApiServerState state_{test::blank_host_core(0),
                                   runtime::create_host_event_channel()};
};

TEST_F(BlockingRouteTest, HandsTheStateToTheWorkAndAnswersItsReply) {
    state_.host.api_port = 4242;
    const HttpResponse reply = run([](runtime::ApiServerState state) {
        return json_reply(201, Json{{"port", state.host.api_port}});
    });
    EXPECT_EQ(reply.status, 201);
    EXPECT_EQ(reply.body, R"({"port":4242})");
}

TEST_F(BlockingRouteTest, AThrowingWorkAnswers500WithTheTaskEnd) {
    // The return type must be spelled out, since a body that merely throws would be deduced as
    // void.
    const HttpResponse reply = run([](runtime::ApiServerState) -> HttpResponse {
        throw std::runtime_error("boom \"quoted\"");
    });
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(find_header(reply.headers, "Content-Type"), "application/json");
    const Json body = Json::parse(reply.body);
    ASSERT_EQ(body.size(), 1u);
    const std::string message = body.at("message").get<std::string>();
    EXPECT_TRUE(message.starts_with("task ")) << message;
    // The exception's text appears in quotes with its inner quotes escaped: boom "quoted" becomes
    // "boom \"quoted\"". What stands between "task " and " panicked" is not fixed here.
    EXPECT_NE(message.find(" panicked with message \"boom \\\"quoted\\\"\""), std::string::npos)
        << message;

    // The server keeps serving: the next work runs normally.
    EXPECT_EQ(run([](runtime::ApiServerState) { return json_reply(200, Json::object()); }).status,
              200);
}

// The task_end_reply option replaces the default answer entirely, status included, so a failed
// work can be answered with 200 and an error member.
TEST_F(BlockingRouteTest, ARouteMayAnswerATaskEndItsOwnWay) {
    const HttpResponse reply =
        run([](runtime::ApiServerState) -> HttpResponse { throw std::runtime_error("x"); },
            {.task_end_reply = [](const runtime::TaskEnd& end) {
                return json_reply(200, Json{{"ok", false}, {"error", end.description}});
            }});
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.body.starts_with(R"({"ok":false,"error":"task )")) << reply.body;
}

TEST(HostWorkLimit, CountsHeldPlacesUpToItsCapacity) {
    const HostWorkLimit limit(2);
    auto first = limit.try_acquire();
    auto second = limit.try_acquire();
    ASSERT_TRUE(first && second);
    // A full limit refuses at once and does not wait, and the failed attempt leaves the count at
    // 2.
    EXPECT_FALSE(limit.try_acquire());
    EXPECT_EQ(limit.pending(), 2u);

    // The optional named first still holds a permit after this, though a moved-from one, so the
    // reset below does run its destructor. The count must stay at 2 until moved lets go, and then
    // drops to 1.
    std::optional<HostWorkPermit> moved = std::move(*first);
    first.reset();  // the moved-from permit gives nothing back
    EXPECT_FALSE(limit.try_acquire());
    moved.reset();
    EXPECT_EQ(limit.pending(), 1u);
    EXPECT_TRUE(limit.try_acquire());  // a temporary: given back at once
    const HostWorkLimit copy = limit;  // copies share the count
    second.reset();
    EXPECT_EQ(copy.pending(), 0u);
}

// Works that wait for a gate the test opens, so that the limit is full for as long as needed.
class RouteGate {
public:
    // May be called once per gate, as a promise throws when it is set a second time.
    void open() { opened_.set_value(); }
    // Each work holds its own copy of the shared future, so one open() releases them all. The
    // counter is captured by reference and must outlive the works.
    auto work(std::atomic<int>& started) {
        return [&started, opened = opened_future_](runtime::ApiServerState) {
            ++started;
            opened.wait();
            return json_reply(200, Json::object());
        };
    }

private:
    std::promise<void> opened_;
    // Its initialiser uses opened_, so it has to stay declared after it.
    std::shared_future<void> opened_future_ = opened_.get_future().share();
};

TEST_F(BlockingRouteTest, PastTheLimitARequestIsRefusedAtOnceWithoutRunning) {
    RouteGate gate;
    std::atomic<int> started = 0;
    std::vector<std::future<HttpResponse>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(start(gate.work(started)));
    }
    std::atomic<int> refused_runs = 0;
    const auto refused_work = [&](runtime::ApiServerState) {
        ++refused_runs;
        return json_reply(200, Json::object());
    };
    // The three held places are taken before the coroutines resume: wait for the count.
    while (limit_.pending() < 3) {
        std::this_thread::yield();
    }

    // The gate is still closed here, so a reply can arrive only if the request is turned away
    // without queueing for a place.
    const HttpResponse busy = run(refused_work);
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(busy.body, R"({"error":"The host is busy; try again later."})");
    const HttpResponse own = run(refused_work, {.busy_reply = [] {
                                     return json_reply(503, Json{{"ok", false}});
                                 }});
    EXPECT_EQ(own.body, R"({"ok":false})");

    // Must come before the futures are read, because the held works end only after the gate opens.
    gate.open();
    for (auto& future : held) {
        EXPECT_EQ(future.get().status, 200);
    }
    EXPECT_EQ(refused_runs, 0);
    EXPECT_EQ(started, 3);
    // The places are given back when the works end.
    EXPECT_EQ(run(refused_work).status, 200);
    EXPECT_EQ(refused_runs, 1);
    // Read without any waiting, so the place has to be given back before the reply reaches the
    // caller.
    EXPECT_EQ(limit_.pending(), 0u);
}

// With the flag already set, a work is skipped unless finish_without_client returns true. Leaving
// that option out counts the same as returning false.
TEST_F(BlockingRouteTest, AWorkWhoseClientHasGoneRunsOnlyWhenItMustFinish) {
    auto gone = std::make_shared<std::atomic<bool>>(true);
    std::atomic<int> runs = 0;
    const auto work = [&](runtime::ApiServerState) {
        ++runs;
        return json_reply(200, Json::object());
    };

    (void)run(work, {}, gone);
    EXPECT_EQ(runs, 0) << "a read for nobody is left undone";
    (void)run(work, {.finish_without_client = [] { return false; }}, gone);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(limit_.pending(), 0u) << "a skipped work gives its place back";

    EXPECT_EQ(run(work, {.finish_without_client = &always_finish}, gone).status, 200);
    EXPECT_EQ(runs, 1) << "an accepted change is made";
}

// The flag matters before the work begins, not after. Here the work sets it itself while running,
// and its 201 must still come through.
TEST_F(BlockingRouteTest, AStartedWorkRunsToItsEndWhenItsClientGoes) {
    auto gone = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> finished = false;
    const HttpResponse reply = run(
        [&](runtime::ApiServerState) {
            gone->store(true);  // the client leaves while the work runs
            finished = true;
            return json_reply(201, Json::object());
        },
        {}, gone);
    EXPECT_TRUE(finished);
    EXPECT_EQ(reply.status, 201);
}

}  // namespace
}  // namespace qm::http
