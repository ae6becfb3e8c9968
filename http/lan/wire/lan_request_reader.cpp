#include "http/lan/wire/lan_request_reader.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm::http {

namespace asio = boost::asio;

namespace {

constexpr std::string_view kHeadEnd = "\r\n\r\n";

// The head parsed, before its body: the request without a body, or the refusal.
using HeadOutcome = std::variant<LanHttpRequest, LanRefusal>;

LanRefusal bad_request(std::string_view message) {
    return {.status = 400, .message = std::string(message)};
}

// The text split at runs of Unicode white space, without empty pieces.
std::vector<std::string_view> split_at_white_space(std::string_view text) {
    std::vector<std::string_view> tokens;
    std::size_t offset = 0;
    std::optional<std::size_t> token_start;
    while (offset < text.size()) {
        const Utf8Char c = decode_utf8_at(text, offset);
        if (is_unicode_whitespace(c.code_point)) {
            if (token_start) {
                tokens.push_back(text.substr(*token_start, offset - *token_start));
                token_start.reset();
            }
        } else if (!token_start) {
            token_start = offset;
        }
        offset += c.length;
    }
    if (token_start) {
        tokens.push_back(text.substr(*token_start));
    }
    return tokens;
}

// True when one of the ","-separated tokens of a Connection value is "close".
bool asks_to_close(std::string_view connection) {
    std::size_t start = 0;
    while (start <= connection.size()) {
        std::size_t end = connection.find(',', start);
        if (end == std::string_view::npos) {
            end = connection.size();
        }
        if (equals_ascii_ci(trim_unicode(connection.substr(start, end - start)), "close")) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// Steps 2 to 6 and 8 of reading: the head's lines made into a request without its body.
HeadOutcome parse_head(std::string_view raw_head) {
    const std::string head = to_valid_utf8(raw_head);
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = head.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(std::string_view(head).substr(start));
            break;
        }
        lines.push_back(std::string_view(head).substr(start, end - start));
        start = end + 2;
    }
    if (lines.empty() || lines.front().empty()) {
        return bad_request("HTTP 请求行缺失。");
    }
    const std::vector<std::string_view> tokens = split_at_white_space(lines.front());
    LanHttpRequest request;
    request.method = tokens.empty() ? std::string() : ascii_upper(tokens[0]);
    const std::string_view target = tokens.size() > 1 ? tokens[1] : std::string_view("/");
    const std::string_view version = tokens.size() > 2 ? tokens[2] : std::string_view();
    if (version.size() < 7 || !version.starts_with("HTTP/1.")) {
        return bad_request("仅支持 HTTP/1.x 请求。");
    }

    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.empty()) {
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) {
            return bad_request("HTTP 请求头格式无效。");
        }
        const std::string_view name = trim_unicode(line.substr(0, colon));
        const std::string_view value = trim_unicode(line.substr(colon + 1));
        bool merged = false;
        for (LanHttpHeader& header : request.headers) {
            if (equals_ascii_ci(header.name, name)) {
                header.value += ", ";
                header.value += value;
                merged = true;
                break;
            }
        }
        if (!merged) {
            request.headers.push_back({std::string(name), std::string(value)});
        }
    }

    if (const auto encoding = request_header_value(request.headers, "Transfer-Encoding");
        encoding && !equals_ascii_ci(*encoding, "identity")) {
        return bad_request("不支持分块请求正文。");
    }
    if (const auto length = request_header_value(request.headers, "Content-Length")) {
        const auto parsed = parse_decimal_u64(*length);
        if (!parsed) {
            return bad_request("Content-Length 无效。");
        }
        request.declared_length = *parsed;
    }

    const std::size_t question = target.find('?');
    request.path = percent_decode_path(target.substr(0, question));
    if (question != std::string_view::npos) {
        request.query = std::string(target.substr(question + 1));
    }

    if (equals_ascii_ci(version, "HTTP/1.1")) {
        const auto connection = request_header_value(request.headers, "Connection");
        request.keep_alive = !(connection && asks_to_close(*connection));
    } else {
        request.keep_alive = false;
    }
    return request;
}

// Reads up to `piece` more bytes onto the buffer: how many arrived, none on a failed read.
asio::awaitable<std::optional<std::size_t>> read_more(LanByteStream& stream, std::string& buffer,
                                                      std::size_t piece) {
    const std::size_t old_size = buffer.size();
    buffer.resize(old_size + piece);
    auto count = co_await stream.read_some(std::span<char>(buffer.data() + old_size, piece));
    buffer.resize(old_size + (count ? *count : 0));
    if (!count) {
        co_return std::nullopt;
    }
    co_return *count;
}

// Step 7: a phone-sync request's declared size and credentials, before its body.
asio::awaitable<std::optional<LanRefusal>> check_sync_request(const LanReadContext& context,
                                                              const LanHttpRequest& request) {
    if (request.declared_length > sync_body_limit(request.method, request.path)) {
        co_return LanRefusal{.status = 413, .message = "同步内容超过大小限制。"};
    }
    if (request.path == kSyncPairPath) {
        co_return std::nullopt;
    }
    auto device = request_header_value(request.headers, "X-Wyndlace-Device");
    auto authorization = request_header_value(request.headers, "Authorization");
    auto check = [&sync = context.sync, device = std::move(device),
                  authorization = std::move(authorization)] {
        return sync.verify_client(as_view(device), as_view(authorization));
    };
    auto outcome = co_await context.runtime.run_blocking(std::move(check));
    if (!outcome) {
        co_return LanRefusal{.status = 500, .message = "认证失败。"};
    }
    if (!*outcome) {
        co_return LanRefusal{.status = 401, .message = std::move(outcome->error())};
    }
    co_return std::nullopt;
}

// The peer side's word on the head: always for a body over the free size (which only a sink
// may take) and for a request that carries credentials (so the connection learns that its
// sender proved itself); other requests need no job.
asio::awaitable<LanPeerHeadVerdict> check_peer_head(const LanReadContext& context,
                                                    const LanHttpRequest& request) {
    const bool large = request.declared_length > kLanPeerBodyFreeSize;
    const bool credentials = request_header_value(request.headers, "Authorization").has_value();
    if (!large && !credentials) {
        co_return LanPeerHeadVerdict{};
    }
    if (!context.peer_head_check) {
        if (large) {
            co_return LanPeerHeadVerdict{
                .refusal = LanRefusal{.status = 400, .message = "请求正文过大。"}};
        }
        co_return LanPeerHeadVerdict{};
    }
    auto ask = [&check = context.peer_head_check, &request] { return check(request); };
    auto outcome = co_await context.runtime.run_blocking(std::move(ask));
    if (!outcome) {
        co_return LanPeerHeadVerdict{
            .refusal = LanRefusal{.status = 500, .message = "接收请求处理失败。"}};
    }
    if (large && !outcome->refusal && !outcome->body_sink) {
        outcome->refusal = LanRefusal{.status = 400, .message = "请求正文过大。"};
    }
    co_return std::move(*outcome);
}

// Hands one piece of a body to its sink on the blocking pool; false once the sink has failed
// (or the job did), after which the rest of the body is read and dropped.
asio::awaitable<bool> give_to_sink(const LanReadContext& context,
                                   const std::shared_ptr<LanBodySink>& sink, std::string piece) {
    auto write = [sink, piece = std::move(piece)] { return sink->write(piece); };
    auto written = co_await context.runtime.run_blocking(std::move(write));
    co_return written&&* written;
}

// Step 9 for a body that goes to a sink: the bytes already buffered, then reads of what is
// still missing (never more, so a pipelined request stays in the buffer), handed over a piece
// of at most kLanBodySinkPiece bytes at a time.
asio::awaitable<LanReadOutcome> read_body_into_sink(const LanReadContext& context,
                                                    LanHttpRequest request) {
    std::string& buffer = context.buffer;
    const std::shared_ptr<LanBodySink> sink = request.body_sink;
    const std::uint64_t declared = request.declared_length;
    const auto buffered =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), declared));
    std::string piece = buffer.substr(0, buffered);
    buffer.erase(0, buffered);
    std::uint64_t received = buffered;
    bool sink_works = true;
    request.body_complete = true;
    while (received < declared) {
        if (piece.size() >= kLanBodySinkPiece) {
            if (sink_works) {
                sink_works = co_await give_to_sink(context, sink, std::move(piece));
            }
            piece.clear();
        }
        const std::size_t room = kLanBodySinkPiece - piece.size();
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(declared - received, room));
        const auto count = co_await read_more(context.stream, piece, wanted);
        if (!count) {
            co_return LanNoRequest{};
        }
        if (*count == 0) {
            request.body_complete = false;
            break;
        }
        received += *count;
        if (declared > kLanPeerBodyFreeSize && context.body_progress) {
            context.body_progress();
        }
        if (!sink_works) {
            piece.clear();
        }
    }
    if (sink_works && !piece.empty()) {
        (void)co_await give_to_sink(context, sink, std::move(piece));
    }
    co_return request;
}

}  // namespace

asio::awaitable<LanReadOutcome> read_lan_request(LanReadContext context) {
    std::string& buffer = context.buffer;
    // Step 1: the head. The search resumes where the terminator could first begin, so a head
    // arriving in many pieces is scanned once.
    std::size_t searched = 0;
    std::size_t head_end = std::string::npos;
    while (true) {
        head_end = buffer.find(kHeadEnd, searched);
        if (head_end != std::string::npos) {
            break;
        }
        if (buffer.size() > kLanHeadLimit) {
            co_return bad_request("HTTP 请求头过大。");
        }
        searched = buffer.size() >= kHeadEnd.size() - 1 ? buffer.size() - (kHeadEnd.size() - 1) : 0;
        const auto count = co_await read_more(context.stream, buffer, kLanHeadReadPiece);
        if (!count || *count == 0) {
            co_return LanNoRequest{};
        }
    }

    HeadOutcome head = parse_head(std::string_view(buffer).substr(0, head_end));
    if (auto* refusal = std::get_if<LanRefusal>(&head)) {
        co_return std::move(*refusal);
    }
    LanHttpRequest request = std::move(std::get<LanHttpRequest>(head));

    if (is_sync_path(request.path)) {
        if (auto refusal = co_await check_sync_request(context, request)) {
            co_return std::move(*refusal);
        }
        request.authenticated = request.path != kSyncPairPath;
    } else {
        LanPeerHeadVerdict verdict = co_await check_peer_head(context, request);
        if (verdict.refusal) {
            co_return std::move(*verdict.refusal);
        }
        request.authenticated = verdict.authenticated;
        request.body_sink = std::move(verdict.body_sink);
    }
    if (request.body_sink) {
        buffer.erase(0, head_end + kHeadEnd.size());
        co_return co_await read_body_into_sink(context, std::move(request));
    }

    // Step 9: the body. The declared length was bounded above for every request that the
    // limits cover, so the buffer grows only as far as the bytes that really arrive.
    buffer.erase(0, head_end + kHeadEnd.size());
    while (buffer.size() < request.declared_length) {
        const std::uint64_t missing = request.declared_length - buffer.size();
        const auto piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(missing, kLanBodyReadPiece));
        const auto count = co_await read_more(context.stream, buffer, piece);
        if (!count) {
            co_return LanNoRequest{};
        }
        if (*count > 0 && request.declared_length > kLanPeerBodyFreeSize && context.body_progress) {
            context.body_progress();
        }
        if (*count == 0) {
            request.body = std::move(buffer);
            buffer.clear();
            request.body_complete = false;
            co_return request;
        }
    }
    const auto length = static_cast<std::size_t>(request.declared_length);
    request.body.assign(buffer, 0, length);
    buffer.erase(0, length);
    request.body_complete = true;
    co_return request;
}

}  // namespace qm::http
