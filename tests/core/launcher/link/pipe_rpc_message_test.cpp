#include "core/launcher/link/pipe_rpc_message.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qm::pipe_message_tests {
namespace {

PipeRpcMessage make(std::string type, std::int64_t id) {
    PipeRpcMessage message;
    message.type = std::move(type);
    message.id = id;
    return message;
}

std::string header_of(std::uint32_t length) {
    std::string header(4, '\0');
    for (int i = 0; i < 4; ++i) {
        header[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    }
    return header;
}

std::string frame_of(std::string_view json) {
    return header_of(static_cast<std::uint32_t>(json.size())) + std::string(json);
}

struct EncodeCase {
    const char* name;
    PipeRpcMessage message;
    std::string_view json;
};

TEST(PipeRpcMessageEncode, WritesCompactPascalCaseInFieldOrderAndSkipsAbsentFields) {
    PipeRpcMessage request = make("request", 4);
    request.method = "ulvoran.ping";
    request.payload = Json(nullptr);
    PipeRpcMessage everything = make("response", -9);
    everything.version = 7;  // the writer writes what it is given; only the reader checks
    everything.method = "m";
    everything.payload = Json::parse(R"({"b":1,"a":[true,null]})");
    everything.error_code = "c";
    everything.error_message = "e";
    PipeRpcMessage texts = make("error", 1);
    texts.error_message = "引号\"斜杠\\换行\n\x01";
    const std::vector<EncodeCase> cases = {
        {"cancel", make("cancel", 7), R"({"Version":1,"Type":"cancel","Id":7})"},
        {"request without parameters keeps the null payload", request,
         R"({"Version":1,"Type":"request","Id":4,"Method":"ulvoran.ping","Payload":null})"},
        {"error has no method and no payload",
         pipe_error_message(3, "remote_error", "StowLark RPC is busy."),
         R"({"Version":1,"Type":"error","Id":3,"ErrorCode":"remote_error","ErrorMessage":"StowLark RPC is busy."})"},
        {"every field, in order", everything,
         R"({"Version":7,"Type":"response","Id":-9,"Method":"m","Payload":{"b":1,"a":[true,null]},"ErrorCode":"c","ErrorMessage":"e"})"},
        {"escapes only what JSON requires, UTF-8 as it is", texts,
         "{\"Version\":1,\"Type\":\"error\",\"Id\":1,\"ErrorMessage\":"
         "\"引号\\\"斜杠\\\\换行\\n\\u0001\"}"},
    };
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pipe_message_json(c.message), c.json);
        const auto frame = encode_pipe_frame(c.message);
        ASSERT_TRUE(frame.has_value()) << frame.error();
        EXPECT_EQ(*frame, frame_of(c.json));
    }
}

TEST(PipeRpcMessageEncode, FramesExactlyTheBoundAndRefusesOneByteMore) {
    // {"Version":1,"Type":"response","Id":1,"Payload":"<text>"}: the text fills the rest.
    const std::string_view prefix = R"({"Version":1,"Type":"response","Id":1,"Payload":")";
    const std::string_view suffix = "\"}";
    std::string text(kPipeFrameMaxLength - prefix.size() - suffix.size(), 'x');
    PipeRpcMessage message = make("response", 1);
    message.payload = Json(std::move(text));
    {
        const auto frame = encode_pipe_frame(message);
        ASSERT_TRUE(frame.has_value()) << frame.error();
        ASSERT_EQ(frame->size(), 4 + std::size_t{kPipeFrameMaxLength});
        EXPECT_EQ(frame->substr(0, 4), header_of(kPipeFrameMaxLength));
        EXPECT_EQ(frame->substr(4, prefix.size()), prefix);

        // The reader takes the same frame whole.
        PipeFrameReader reader;
        EXPECT_EQ(reader.feed(*frame), frame->size());
        auto next = reader.next();
        ASSERT_TRUE(std::holds_alternative<PipeRpcMessage>(next));
        EXPECT_EQ(std::get<PipeRpcMessage>(next), message);
        EXPECT_TRUE(reader.at_frame_boundary());
    }
    message.payload->get_ref<std::string&>().push_back('x');
    const auto refused = encode_pipe_frame(message);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "Pipe RPC frame length 67108865 is outside the allowed range.");
}

struct DecodeCase {
    const char* name;
    std::string json;
    std::optional<PipeRpcMessage> message;  // none: refused
    std::string_view error = {};            // the exact text, when it is ours
};

PipeRpcMessage with_method(PipeRpcMessage message, std::string method) {
    message.method = std::move(method);
    return message;
}

PipeRpcMessage with_payload(PipeRpcMessage message, Json payload) {
    message.payload = std::move(payload);
    return message;
}

PipeRpcMessage with_error(PipeRpcMessage message, std::optional<std::string> code,
                          std::optional<std::string> text) {
    message.error_code = std::move(code);
    message.error_message = std::move(text);
    return message;
}

TEST(PipeRpcMessageDecode, ReadsBothSpellingsAndRefusesWhatTheFormForbids) {
    const std::vector<DecodeCase> cases = {
        {"camelCase keys, payload absent", R"({"version":1,"type":"request","id":5,"method":"m"})",
         with_method(make("request", 5), "m")},
        {"null payload counts as absent, unknown keys skipped",
         R"({"Version":1,"Type":"response","Id":3,"Payload":null,"Extra":[1,2]})",
         make("response", 3)},
        {"any payload value", R"({"Version":1,"Type":"response","Id":3,"Payload":[1,{"a":"b"}]})",
         with_payload(make("response", 3), Json::parse(R"([1,{"a":"b"}])"))},
        {"null optional texts count as absent",
         R"({"Version":1,"Type":"error","Id":2,"Method":null,"ErrorCode":null,"errorMessage":"x"})",
         with_error(make("error", 2), std::nullopt, "x")},
        {"white space around the value", " \t{\"Version\":1,\"Type\":\"cancel\",\"Id\":1}\r\n",
         make("cancel", 1)},
        {"array form", R"([1,"cancel",9])", make("cancel", 9)},
        {"array form with every field", R"([1,"error",2,null,null,"c","t"])",
         with_error(make("error", 2), "c", "t")},
        {"type is any text for the record", R"({"Version":1,"Type":"Request","Id":1})",
         make("Request", 1)},
        {"id at the ends of its range",
         R"({"Version":1,"Type":"cancel","Id":-9223372036854775808})", make("cancel", INT64_MIN)},
        {"a repeated unknown key is skipped like any unknown key",
         R"({"Version":1,"Type":"cancel","Id":4,"X":1,"X":2})", make("cancel", 4)},
        {"a key repeated inside the payload keeps its last value",
         R"({"Version":1,"Type":"response","Id":4,"Payload":{"a":1,"b":0,"a":2}})",
         with_payload(make("response", 4), Json::parse(R"({"a":2,"b":0})"))},
        {"repeated field in two spellings", R"({"Version":1,"Id":1,"id":2,"Type":"response"})",
         std::nullopt, "duplicate field \"Id\""},
        {"repeated field beside a repeated payload key",
         R"({"Version":1,"Type":"response","Id":1,"Payload":{"a":1,"a":2},"Type":"error"})",
         std::nullopt, "duplicate field \"Type\""},
        {"repeated field in both spellings beside a repeated unknown key",
         R"({"Version":1,"X":1,"X":2,"type":"error","Id":1,"Type":"error"})", std::nullopt,
         "duplicate field \"Type\""},
        {"repeated field in one spelling", R"({"Version":1,"Id":1,"Id":2,"Type":"response"})",
         std::nullopt, "duplicate field \"Id\""},
        {"wrong version", R"({"Version":2,"Type":"request","Id":1})", std::nullopt,
         "Unsupported pipe RPC protocol version 2; expected 1."},
        {"version 0", R"({"Version":0,"Type":"request","Id":1})", std::nullopt,
         "Unsupported pipe RPC protocol version 0; expected 1."},
        {"version beyond 32 bits", R"({"Version":4294967296,"Type":"request","Id":1})",
         std::nullopt},
        {"negative version", R"({"Version":-1,"Type":"request","Id":1})", std::nullopt},
        {"fractional version", R"({"Version":1.0,"Type":"request","Id":1})", std::nullopt},
        {"exponent id", R"({"Version":1,"Type":"request","Id":1e2})", std::nullopt},
        {"id beyond 64 bits", R"({"Version":1,"Type":"cancel","Id":9223372036854775808})",
         std::nullopt},
        {"missing type", R"({"Version":1,"Id":1})", std::nullopt},
        {"missing version", R"({"Type":"cancel","Id":1})", std::nullopt},
        {"missing id", R"({"Version":1,"Type":"cancel"})", std::nullopt},
        {"all-capitals key is unknown, so the id is missing",
         R"({"Version":1,"Type":"cancel","ID":1})", std::nullopt},
        {"type not a string", R"({"Version":1,"Type":1,"Id":1})", std::nullopt},
        {"null type", R"({"Version":1,"Type":null,"Id":1})", std::nullopt},
        {"method not a string", R"({"Version":1,"Type":"request","Id":1,"Method":3})",
         std::nullopt},
        {"trailing text", R"({"Version":1,"Type":"cancel","Id":1}x)", std::nullopt},
        {"byte-order mark", "\xEF\xBB\xBF{\"Version\":1,\"Type\":\"cancel\",\"Id\":1}",
         std::nullopt},
        {"short array", R"([1,"cancel"])", std::nullopt},
        {"array too long", R"([1,"cancel",1,null,null,null,null,null])", std::nullopt},
        {"neither object nor array", R"("cancel")", std::nullopt},
        {"malformed", R"({"Version":1,)", std::nullopt},
        {"empty body", "", std::nullopt},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decode_pipe_message(c.json);
        if (c.message) {
            ASSERT_TRUE(decoded.has_value()) << decoded.error();
            EXPECT_EQ(*decoded, *c.message);
        } else {
            ASSERT_FALSE(decoded.has_value());
            EXPECT_FALSE(decoded.error().empty());
            if (!c.error.empty()) {
                EXPECT_EQ(decoded.error(), c.error);
            }
        }
    }
}

TEST(PipeRpcMessageDecode, ReadsBackWhatTheWriterWrites) {
    PipeRpcMessage message = make("request", 42);
    message.method = "ulvoran.evaluateExpression";
    message.payload = Json::parse(R"({"Expression":"表达式","ParametersJson":"{}"})");
    const auto decoded = decode_pipe_message(pipe_message_json(message));
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(*decoded, message);
}

TEST(PipeFrameLength, ReadsLittleEndian) {
    const unsigned char header[4] = {0x01, 0x02, 0x03, 0x04};
    EXPECT_EQ(read_pipe_frame_length(header), 0x04030201u);
}

std::vector<PipeRpcMessage> drain(PipeFrameReader& reader, std::optional<std::string>& failure) {
    std::vector<PipeRpcMessage> messages;
    for (;;) {
        PipeFrameReader::Next next = reader.next();
        if (auto* message = std::get_if<PipeRpcMessage>(&next)) {
            messages.push_back(std::move(*message));
        } else {
            if (auto* failed = std::get_if<PipeFrameReader::Failed>(&next)) {
                failure = failed->text;
            }
            return messages;
        }
    }
}

TEST(PipeFrameReader, SplitsFramesFedInAnyPieces) {
    const std::string stream = frame_of(R"({"Version":1,"Type":"cancel","Id":1})") +
                               frame_of(R"([1,"cancel",2])") +
                               frame_of(R"({"Version":1,"Type":"response","Id":3})");
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{3}, std::size_t{4}, std::size_t{7}, stream.size()}) {
        SCOPED_TRACE(piece);
        PipeFrameReader reader;
        std::vector<PipeRpcMessage> messages;
        std::optional<std::string> failure;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            const std::string_view bytes = std::string_view(stream).substr(at, piece);
            EXPECT_EQ(reader.feed(bytes), bytes.size());
            for (PipeRpcMessage& message : drain(reader, failure)) {
                messages.push_back(std::move(message));
            }
        }
        EXPECT_EQ(failure, std::nullopt);
        ASSERT_EQ(messages.size(), 3u);
        EXPECT_EQ(messages[0].id, 1);
        EXPECT_EQ(messages[1].id, 2);
        EXPECT_EQ(messages[2].type, "response");
        EXPECT_TRUE(reader.at_frame_boundary());
    }
}

struct ReaderFailureCase {
    const char* name;
    std::string bytes;
    std::string_view text;  // empty: the decoder's text, whatever it is
    std::size_t taken;      // bytes the reader takes before it stops
};

TEST(PipeFrameReader, EndsTheStreamOnABadHeaderOrBody) {
    const std::string valid = frame_of(R"([1,"cancel",2])");
    const std::vector<ReaderFailureCase> cases = {
        {"length 0, nothing read after the header", header_of(0) + "{}",
         "Invalid pipe RPC frame length 0.", 4},
        {"length above the bound", header_of(kPipeFrameMaxLength + 1) + "x",
         "Invalid pipe RPC frame length 67108865.", 4},
        {"largest length", header_of(0xFFFFFFFFu), "Invalid pipe RPC frame length 4294967295.", 4},
        {"body not a message", frame_of("nope") + valid, "", 8},
        {"wrong version", frame_of(R"([2,"cancel",1])") + valid,
         "Unsupported pipe RPC protocol version 2; expected 1.", 4 + 14},
    };
    for (const ReaderFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        PipeFrameReader reader;
        EXPECT_EQ(reader.feed(c.bytes), c.taken);
        std::optional<std::string> failure;
        EXPECT_TRUE(drain(reader, failure).empty());
        ASSERT_TRUE(failure.has_value());
        if (!c.text.empty()) {
            EXPECT_EQ(*failure, c.text);
        }
        // Failed for good: more bytes are not taken and the failure stays.
        EXPECT_TRUE(reader.failed());
        EXPECT_EQ(reader.feed(valid), 0u);
        std::optional<std::string> again;
        EXPECT_TRUE(drain(reader, again).empty());
        EXPECT_EQ(again, failure);
    }
}

TEST(PipeFrameReader, KnowsWhetherTheStreamEndsBetweenFrames) {
    const std::string frame = frame_of(R"([1,"cancel",2])");
    PipeFrameReader reader;
    EXPECT_TRUE(reader.at_frame_boundary());
    (void)reader.feed(frame.substr(0, 2));  // two bytes of a length
    EXPECT_FALSE(reader.at_frame_boundary());
    (void)reader.feed(frame.substr(2, 4));  // the rest of the length and two body bytes
    EXPECT_FALSE(reader.at_frame_boundary());
    (void)reader.feed(frame.substr(6));
    EXPECT_TRUE(reader.at_frame_boundary());
    EXPECT_TRUE(std::holds_alternative<PipeRpcMessage>(reader.next()));
}

}  // namespace
}  // namespace qm::pipe_message_tests
