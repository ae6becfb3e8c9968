// Fuzz target: what a launcher connection reads, a byte stream of length-prefixed messages. The
// first byte picks how the stream is cut into reads; the rest goes to the frame reader as the
// connection would feed it. Besides not crashing: the reader must yield the same results however
// the stream is cut, never take bytes after it has failed, and every message it yields (and every
// message the decoder reads from the whole input as one body) must come back as itself through
// the writer and the reader.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/launcher/link/pipe_rpc_message.h"
#include "fuzz/fuzz_target.h"

namespace qm::fuzz {

namespace {

std::string header_of(std::uint32_t length) {
    std::string header(4, '\0');
    for (int i = 0; i < 4; ++i) {
        header[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    }
    return header;
}

}  // namespace

std::vector<std::string> generated_inputs() {
    // A body nested far deeper than the reader allows, framed; and the largest length a header
    // may hold, with a few body bytes after it.
    constexpr std::size_t kDepth = 100000;
    const std::string deep = "[1,\"response\",1,null," + std::string(kDepth, '[');
    std::vector<std::string> inputs;
    inputs.push_back('\x01' + header_of(static_cast<std::uint32_t>(deep.size())) + deep);
    inputs.push_back('\x00' + header_of(kPipeFrameMaxLength) + "{\"Version\":1");
    return inputs;
}

}  // namespace qm::fuzz

namespace {

using qm::PipeFrameReader;
using qm::PipeRpcMessage;
using qm::fuzz::fail;

// What one reader yields from the stream cut into reads of `piece` bytes (0: all at once).
std::vector<PipeFrameReader::Next> read_all(std::string_view stream, std::size_t piece) {
    PipeFrameReader reader;
    std::vector<PipeFrameReader::Next> results;
    const std::size_t step = piece == 0 ? stream.size() + 1 : piece;
    for (std::size_t at = 0; at < stream.size(); at += step) {
        const std::string_view bytes = stream.substr(at, step);
        const bool failed_before = reader.failed();
        const std::size_t taken = reader.feed(bytes);
        if (failed_before && taken != 0) {
            fail("the frame reader took bytes after it had failed");
        }
        if (taken > bytes.size() || (!reader.failed() && taken != bytes.size())) {
            fail("the frame reader left bytes without failing");
        }
        for (;;) {
            PipeFrameReader::Next next = reader.next();
            if (std::holds_alternative<PipeFrameReader::NeedMore>(next)) {
                break;
            }
            const bool failure = std::holds_alternative<PipeFrameReader::Failed>(next);
            results.push_back(std::move(next));
            if (failure) {
                return results;
            }
        }
    }
    return results;
}

void check_round_trip(const PipeRpcMessage& message) {
    if (message.version != qm::kPipeRpcVersion) {
        fail("a message of another version was accepted");
    }
    const auto frame = qm::encode_pipe_frame(message);
    if (!frame) {
        // A body the reader took is at most the bound; written compactly it is no longer.
        fail("an accepted message cannot be written:", frame.error().c_str());
    }
    PipeFrameReader reader;
    (void)reader.feed(*frame);
    PipeFrameReader::Next again = reader.next();
    const auto* read = std::get_if<PipeRpcMessage>(&again);
    if (read == nullptr) {
        const auto* failed = std::get_if<PipeFrameReader::Failed>(&again);
        fail("a written message does not read back:", failed ? failed->text.c_str() : "");
    }
    if (!(*read == message) || !reader.at_frame_boundary()) {
        fail("a written message reads back as another:", frame->c_str() + 4);
    }
}

bool same(const PipeFrameReader::Next& a, const PipeFrameReader::Next& b) {
    if (a.index() != b.index()) {
        return false;
    }
    if (const auto* message = std::get_if<PipeRpcMessage>(&a)) {
        return *message == std::get<PipeRpcMessage>(b);
    }
    if (const auto* failed = std::get_if<PipeFrameReader::Failed>(&a)) {
        return failed->text == std::get<PipeFrameReader::Failed>(b).text;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t piece = data[0] % 8;  // 0: the whole stream in one read
    const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);

    const std::vector<PipeFrameReader::Next> whole = read_all(stream, 0);
    const std::vector<PipeFrameReader::Next> cut = read_all(stream, piece == 0 ? 1 : piece);
    if (whole.size() != cut.size()) {
        fail("the frame reader yields a different number of results for another cut");
    }
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (!same(whole[i], cut[i])) {
            fail("the frame reader yields another result for another cut");
        }
        if (const auto* message = std::get_if<PipeRpcMessage>(&whole[i])) {
            check_round_trip(*message);
        }
    }

    // The whole stream as one body, as the decoder alone reads it.
    if (const auto decoded = qm::decode_pipe_message(stream)) {
        check_round_trip(*decoded);
    }
    return 0;
}
