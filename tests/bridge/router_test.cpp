/*
 * Drives the router with raw request bodies and compares its replies, mostly as exact JSON text,
 * so member order and wording are part of what is checked. A body passes through the envelope
 * reader, then the check for a blank id or method, then the lookup of the method, and the tests
 * follow it through these stages to the operation's result or error. Two fixtures supply the host:
 * one without a store for the envelope and simple operations, one with a store for failures on
 * history items. The last steps, classify_host_error and host_response_json, are also tested
 * directly.
 */
#include "bridge/router.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/host/host_handle.h"
#include "core/host/service/ui_language_service.h"
#include "core/model/clip_record.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "tests/support/blank_host.h"

namespace qm {
namespace {

// The port appears twice here and must match the one given to blank_host_core in the Router
// fixture. The members stand in the order of the reply, since the comparison is by text.
constexpr std::string_view kPingResult =
    R"({"bridge":true,"backend":"native","apiPort":28965,)"
    R"("rpcUrl":"http://127.0.0.1:28965/api/rpc","service":"galvorine-stowlark-native"})";

std::string ping_reply(std::string_view id) {
    // Dumping the id as a Json string gives it the same quoting and escapes as in the reply, so
    // ids with quotes, backslashes or line breaks can be compared too.
    return R"({"id":)" + Json(std::string(id)).dump() + R"(,"ok":true,"result":)" +
           std::string(kPingResult) + "}";
}

std::string failure_reply(std::string_view id, std::string_view code, std::string_view message) {
    Json reply = Json::object();
    // Json keeps the order in which members are added, so id, ok, error must be set in this order
    // to match the reply's text.
    reply["id"] = id;
    reply["ok"] = false;
    reply["error"] = Json{{"code", code}, {"message", message}};
    return reply.dump();
}

// A host without a store: enough for the envelope, ping, sessions and the catalogue.
class Router : public ::testing::Test {
protected:
    std::string rpc(std::string_view body) { return run_host_request(host_, body).dump(); }

    // The port comes back in the ping result as both apiPort and the port of rpcUrl.
    HostCore host_ = test::blank_host_core(28965);
};

// A host with a store, for failures of operations on history items.
class RouterOnHistory : public ::testing::Test {
protected:
    std::string rpc(std::string_view body) { return run_host_request(fixture_.core, body).dump(); }

    test::ClipItemTestHost fixture_;
};

TEST_F(Router, CallsTheOperationOfTheNamedMethod) {
    EXPECT_EQ(rpc(R"({"id":"r1","method":"host.ping"})"), ping_reply("r1"));
}

TEST_F(Router, AcceptsEveryFormOfTheSameEnvelope) {
    const std::string_view bodies[] = {
        R"({"id":"r1","method":"host.ping","params":null})",
        R"({"id":"r1","method":"host.ping","params":null,"extra":{"deep":[1,2]}})",
        R"({"params":{"a":1},"method":"host.ping","id":"r1"})",
        R"(["r1","host.ping",null])",
        R"(["r1","host.ping",[1,2,3]])",
        " \r\n\t{\"id\":\"r1\",\"method\":\"host.ping\"}\n ",
        R"({"\u0069d":"r1","method":"host\u002Eping"})",
    };
    for (const std::string_view body : bodies) {
        EXPECT_EQ(rpc(body), ping_reply("r1")) << body;
    }
}

TEST_F(Router, EchoesTheIdExactlyAsReceived) {
    // Outer blanks, a leading U+3000 and a leading line break must come back untrimmed. The id is
    // dumped into the body and again into the expected reply, so both sides escape it in one way.
    for (const std::string_view id : {" r1 ", "\u3000x", "日本", "a\"b\\c", "\n1"}) {
        const std::string body =
            R"({"id":)" + Json(std::string(id)).dump() + R"(,"method":"host.ping"})";
        EXPECT_EQ(rpc(body), ping_reply(id)) << body;
    }
}

// A body the envelope reader cannot take: BAD_REQUEST with an empty id, and the reader's own
// description of the fault with its place.
struct MalformedCase {
    std::string_view body;
    std::string_view message;  // exact, or the end of it when `suffix_only`
    bool suffix_only;
};

// Takes the storeless host from Router and one row of the table from the parameter interface, so
// that each row runs as a test of its own with a new host.
class MalformedBody : public Router, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedBody, IsABadRequestWithEmptyIdAndThePlaceOfTheFault) {
    const MalformedCase& c = GetParam();
    const Json reply = run_host_request(host_, c.body);
    // Exactly id, ok and error: a failed reply has no "result" member, not even a null one. The
    // assertion ends the test before the members are read.
    ASSERT_EQ(reply.size(), 3u) << reply.dump();
    EXPECT_EQ(reply.at("id"), "");
    EXPECT_EQ(reply.at("ok"), false);
    EXPECT_EQ(reply.at("error").at("code"), "BAD_REQUEST");
    const std::string message = reply.at("error").at("message").get<std::string>();
    if (c.suffix_only) {
        // For text that is not valid JSON just the place is fixed, not the wording. The size check
        // demands that some description stands before the place.
        EXPECT_TRUE(message.ends_with(c.message)) << message;
        EXPECT_GT(message.size(), c.message.size()) << message;
    } else {
        EXPECT_EQ(message, c.message);
    }
}

// Lines and columns count from 1, and input that ends too early is placed one past its end: "nul"
// gives column 4. A duplicate is placed at the second key: in {"id":"a","id":"b" that quote is
// character 11. A wrong kind is placed at the value: in {"id":1 the 1 is character 7. A wrong
// array length is placed at the opening bracket, so a leading blank moves it to column 2. The row
// with "}:," in its params shows that punctuation inside a string does not disturb the search for
// the place.
INSTANTIATE_TEST_SUITE_P(
    Router, MalformedBody,
    ::testing::Values(
        // Not JSON at all, or not one value.
        MalformedCase{"", "at line 1, column 1", true},
        MalformedCase{"   ", "at line 1, column 4", true},
        MalformedCase{"{", "at line 1, column 2", true},
        MalformedCase{"host.ping", "at line 1, column 1", true},
        MalformedCase{R"({"id":"r1","method":"host.ping"} x)", "at line 1, column 34", true},
        MalformedCase{R"({"id":"r1","method":"host.ping"}{})", "at line 1, column 33", true},
        MalformedCase{"nul", "at line 1, column 4", true},
        MalformedCase{"{\"id\":\"r\xff\",\"method\":\"host.ping\"}", "at line 1, column 9", true},
        // A key given twice, also one the router does not read, also inside the params.
        MalformedCase{R"({"id":"a","id":"b","method":"host.ping"})",
                      "duplicate field `id` at line 1, column 11", false},
        MalformedCase{R"({"id":"a","method":"host.ping","x":1,"x":2})",
                      "duplicate field `x` at line 1, column 38", false},
        MalformedCase{R"({"id":"a","method":"host.ping","params":{"k":1,"k":1}})",
                      "duplicate field `k` at line 1, column 48", false},
        // Members of the wrong kind.
        MalformedCase{R"({"id":1,"method":"host.ping"})",
                      "invalid type: an integer, expected a string for `id` at line 1, column 7",
                      false},
        MalformedCase{R"({"id":null,"method":"host.ping"})",
                      "invalid type: null, expected a string for `id` at line 1, column 7", false},
        MalformedCase{R"({"id":"r1", "method" : ["host.ping"]})",
                      "invalid type: an array, expected a string for `method` at line 1, column 24",
                      false},
        MalformedCase{
            "{\n  \"params\": {\"a\": \"}:,\"},\n  \"id\": true,\n  \"method\": \"host.ping\"\n}",
            "invalid type: a boolean, expected a string for `id` at line 3, column 9", false},
        MalformedCase{R"([1,"host.ping",null])",
                      "invalid type: an integer, expected a string for `id` at line 1, column 2",
                      false},
        MalformedCase{R"(["r1", {"m":"host.ping"}, null])",
                      "invalid type: an object, expected a string for `method` at line 1, column 8",
                      false},
        // Arrays of any length but three.
        MalformedCase{R"(["r1","host.ping"])",
                      "invalid length 2, expected an array of 3 elements (id, method, params) at "
                      "line 1, column 1",
                      false},
        MalformedCase{R"( ["r1","host.ping",null,null])",
                      "invalid length 4, expected an array of 3 elements (id, method, params) at "
                      "line 1, column 2",
                      false},
        MalformedCase{"[]",
                      "invalid length 0, expected an array of 3 elements (id, method, params) at "
                      "line 1, column 1",
                      false},
        // Values that are no envelope.
        MalformedCase{"5",
                      "invalid type: an integer, expected an object, an array of 3 elements or "
                      "null at line 1, column 1",
                      false},
        MalformedCase{"\n \"host.ping\"",
                      "invalid type: a string, expected an object, an array of 3 elements or "
                      "null at line 2, column 2",
                      false},
        MalformedCase{"false",
                      "invalid type: a boolean, expected an object, an array of 3 elements or "
                      "null at line 1, column 1",
                      false}));

TEST_F(Router, NullBodyIsNoRequest) {
    // A lone null is valid JSON, so it gets past the reader and is refused with the general
    // message, without a line or column.
    for (const std::string_view body : {"null", " \n null \t"}) {
        EXPECT_EQ(rpc(body), failure_reply("", "BAD_REQUEST", "Invalid RPC request.")) << body;
    }
}

TEST_F(Router, BlankIdOrMethodIsABadRequestThatEchoesTheId) {
    struct Case {
        std::string_view body;
        std::string_view id;
    };
    // A missing id or method counts as blank, and the echoed id is the one received, or empty if
    // there was none. Blank includes Unicode spaces such as U+3000, U+00A0, U+200A and U+2028. In
    // the raw strings the JSON reader decodes these escapes, while in the expected ids C++ does;
    // both give the same characters.
    const Case cases[] = {
        {"{}", ""},
        {R"({"method":"host.ping"})", ""},
        {R"({"id":"","method":"host.ping"})", ""},
        {R"({"id":"  ","method":"host.ping"})", "  "},
        {R"({"id":"\u3000\u00a0\t","method":"host.ping"})", "\u3000\u00a0\t"},
        {R"(["\u2028","host.ping",null])", "\u2028"},
        {R"({"id":"r1"})", "r1"},
        {R"({"id":"r1","method":""})", "r1"},
        {R"({"id":"r1","method":" \u200a\r\n"})", "r1"},
        {R"({"id":" ","method":" "})", " "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rpc(c.body), failure_reply(c.id, "BAD_REQUEST", "Invalid RPC request."))
            << c.body;
    }
}

TEST_F(Router, MatchesMethodNamesExactly) {
    // Method names are neither trimmed nor folded to one case, and no prefix, suffix or longer
    // path matches. Even a trailing U+00A0, which counts as blank elsewhere, makes the name
    // unknown.
    const std::string_view names[] = {
        " host.ping", "host.ping ", "Host.ping",       "HOST.PING",
        "host.pinG",  "host.pin",   "host.pingx",      "host..ping",
        "host",       "ping",       "host.ping\u00a0", "launcher.host.ping",
    };
    for (const std::string_view name : names) {
        // The name is dumped for the body but appended as it is to the expected message, because
        // the message holds the decoded name.
        const std::string body = R"({"id":"r2","method":)" + Json(std::string(name)).dump() + "}";
        EXPECT_EQ(rpc(body),
                  failure_reply("r2", "NOT_SUPPORTED", "Unknown method: " + std::string(name)))
            << name;
    }
    // The leading blank stays in the message: two blanks after the colon.
    EXPECT_EQ(
        run_host_request(host_, R"({"id":"r2","method":" host.ping"})").at("error").at("message"),
        "Unknown method:  host.ping");
}

// The router reads the forget's device id itself: any JSON string reaches the operation (which
// fails here, on a host without phone sync), anything else is refused as "deviceId is required".
TEST_F(Router, PhoneForgetReadsItsDeviceIdItself) {
    const struct {
        std::string_view params;
        std::string_view code;
        std::string_view message;
    } cases[] = {
        {R"({"deviceId":""})", "INTERNAL_ERROR",
         "Phone clipboard sync is not available in this process."},
        {R"({"deviceId":5})", "BAD_REQUEST", "deviceId is required"},
        {R"({"deviceId":null})", "BAD_REQUEST", "deviceId is required"},
        {"null", "BAD_REQUEST", "deviceId is required"},
        {R"(["d1"])", "BAD_REQUEST", "deviceId is required"},
    };
    for (const auto& c : cases) {
        // The params are pasted in as JSON text, so the row "null" sends a JSON null and not a
        // string.
        const std::string body = R"({"id":"m","method":"mobileSync.client.forget","params":)" +
                                 std::string(c.params) + "}";
        EXPECT_EQ(rpc(body), failure_reply("m", c.code, c.message)) << body;
    }
}

TEST(ClassifyHostError, TheCodeFollowsTheKindAndTheMessageStaysAsItIs) {
    struct Case {
        OperationError error;
        HostErrorCode code;
        std::optional<std::string> text = std::nullopt;  // none: the message as it is
    };
    // The kind of the error picks the code, with one exception: a plain failure whose message
    // starts with "WRITE_CONFLICT:" becomes a conflict. That prefix is cut from the text for the
    // other kinds as well, so not_found("WRITE_CONFLICT:x") stays NotFound with the text "x". It
    // counts only at the very start: with a blank before it, the failure stays an InternalError
    // and its text is unchanged.
    const Case cases[] = {
        {OperationError::write_conflict("changed elsewhere"), HostErrorCode::WriteConflict},
        {OperationError::write_conflict(" padded "), HostErrorCode::WriteConflict},
        {OperationError::write_conflict(""), HostErrorCode::WriteConflict},
        {OperationError::not_supported("Unknown method: a.b"), HostErrorCode::NotSupported},
        {OperationError::not_supported("NOT_SUPPORTED:"), HostErrorCode::NotSupported},
        {OperationError::not_found("Item not found."), HostErrorCode::NotFound},
        {OperationError::not_found("Unknown session."), HostErrorCode::NotFound},
        {OperationError::not_found("Unknown config id: x"), HostErrorCode::NotFound},
        // A request refused for what it asks is the client's to mend, never a fault.
        {OperationError::invalid_params("Background color: \"red-ish\" is not a color"),
         HostErrorCode::BadRequest},
        {OperationError::invalid_params("WRITE_CONFLICT:x"), HostErrorCode::BadRequest, "x"},
        {OperationError::failed("sessionId is required."), HostErrorCode::InternalError},
        {OperationError::failed(""), HostErrorCode::InternalError},
        // The words of a message never change its code.
        {OperationError::failed("Item not found."), HostErrorCode::InternalError},
        {OperationError::failed("the Unknown x"), HostErrorCode::InternalError},
        {OperationError::failed("NOT_SUPPORTED: x"), HostErrorCode::InternalError},
        {OperationError::write_conflict("Item not found."), HostErrorCode::WriteConflict},
        // The conflict code never stays in the text: a plain failure that carries it in its
        // words (the store's transaction check) is a conflict.
        {OperationError::failed("WRITE_CONFLICT:x"), HostErrorCode::WriteConflict, "x"},
        {OperationError::failed(" WRITE_CONFLICT:x"), HostErrorCode::InternalError},
        {OperationError::not_found("WRITE_CONFLICT:x"), HostErrorCode::NotFound, "x"},
        {OperationError::write_conflict("WRITE_CONFLICT:x"), HostErrorCode::WriteConflict, "x"},
    };
    for (const Case& c : cases) {
        const auto [code, text] = classify_host_error(c.error);
        EXPECT_EQ(code, c.code) << c.error.message;
        // A row without a text of its own expects the message unchanged, including outer blanks
        // and the empty message.
        EXPECT_EQ(text, c.text.value_or(c.error.message));
    }
}

TEST_F(RouterOnHistory, ReportsOperationFailuresWithTheCodeOfTheirKind) {
    // Request 3 patches this item. Its revision is not "stale", so the patch is refused as a
    // conflict.
    fixture_.insert(test::test_clip("t1", ClipKind::TextClipItem));
    struct Case {
        std::string body;
        std::string reply;
    };
    // Requests 1 and 5 call the same method: an unknown session id is NOT_FOUND, while an id that
    // is not a string is BAD_REQUEST. Request 4 leaves out params, which the operation reports as
    // a missing body.
    const Case cases[] = {
        {R"({"id":"1","method":"clip.webSession.delete","params":{"sessionId":"nope"}})",
         failure_reply("1", "NOT_FOUND", "Unknown session.")},
        {R"({"id":"2","method":"clip.items.delete","params":{"id":"missing"}})",
         failure_reply("2", "NOT_FOUND", "Item not found.")},
        {R"({"id":"3","method":"clip.items.patch","params":{"id":"t1","title":"x",)"
         R"("expectedRevision":"stale"}})",
         failure_reply(
             "3", "WRITE_CONFLICT",
             "The item was changed in another window; nothing was saved. Reload and try again.")},
        {R"({"id":"4","method":"clip.config.update"})",
         failure_reply("4", "BAD_REQUEST", "Request body is required.")},
        {R"({"id":"5","method":"clip.webSession.delete","params":{"sessionId":7}})",
         failure_reply("5", "BAD_REQUEST", "sessionId is required.")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rpc(c.body), c.reply) << c.body;
    }
}

TEST_F(Router, KeepsANullResult) {
    // No clear is pending: the operation answers null, and the reply still has its "result".
    EXPECT_EQ(rpc(R"({"id":"n","method":"clip.items.clear.pending.get"})"),
              R"({"id":"n","ok":true,"result":null})");
}

TEST_F(Router, AddsThePhoneSyncPageToTheSettingsCatalogue) {
    // The resolved language is shared by the whole process, so it is noted here and put back after
    // each request.
    const UiLanguageCode previous = process_resolved_ui_language();
    const struct {
        UiLanguageCode language;
        std::string_view first_label;
    } cases[] = {{UiLanguageCode::English, "Global"}, {UiLanguageCode::Chinese, "全局"}};
    for (const auto& [language, first_label] : cases) {
        set_process_resolved_ui_language(language);
        const Json reply = run_host_request(
            host_, R"({"id":"c","method":"settings.catalog.get","params":{"x":1}})");
        // Put back before the reply is examined: at() throws on a missing member, and the changed
        // language would then reach later tests.
        set_process_resolved_ui_language(previous);
        const Json& configs = reply.at("result").at("configs");
        // Ten pages of the catalogue plus the one the router appends at the end.
        EXPECT_EQ(configs.size(), 11u) << reply.dump();
        EXPECT_EQ(configs.front().dump(), Json({{"id", "global"}, {"label", first_label}}).dump());
        // The same label whatever the language of the other ten.
        EXPECT_EQ(configs.back().dump(), R"({"id":"mobileSync","label":"手机同步"})");
    }
}

TEST(HostResponseJson, WritesTheMembersInOrderAndOnlyThoseThatArePresent) {
    HostResponse success;
    success.id = "a";
    success.ok = true;
    // "z" stands before "a" and must stay there: the result is written in its own order, not
    // sorted.
    success.result = Json{{"z", 1}, {"a", 2}};
    EXPECT_EQ(host_response_json(success).dump(), R"({"id":"a","ok":true,"result":{"z":1,"a":2}})");

    HostResponse null_result;
    null_result.id = "b";
    null_result.ok = true;
    // A result that is set to null is written as null. A result that was not set is left out, as
    // the failed replies below show.
    null_result.result = Json();
    EXPECT_EQ(host_response_json(null_result).dump(), R"({"id":"b","ok":true,"result":null})");

    const struct {
        HostErrorCode code;
        std::string_view name;
    } codes[] = {{HostErrorCode::BadRequest, "BAD_REQUEST"},
                 {HostErrorCode::NotSupported, "NOT_SUPPORTED"},
                 {HostErrorCode::NotFound, "NOT_FOUND"},
                 {HostErrorCode::WriteConflict, "WRITE_CONFLICT"},
                 {HostErrorCode::InternalError, "INTERNAL_ERROR"}};
    for (const auto& [code, name] : codes) {
        // Neither ok nor result is set here: the expected text relies on ok being false by default
        // and on an unset result being omitted.
        HostResponse failed;
        failed.id = "c";
        failed.error = HostError{code, "m"};
        EXPECT_EQ(host_response_json(failed).dump(), failure_reply("c", name, "m"));
    }
}

}  // namespace
}  // namespace qm
