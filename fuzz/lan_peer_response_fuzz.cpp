// Fuzz target: the bytes another PC answers a LAN request with, as the peer client collects
// them. The reply is read in steps; completeness must not go away as more bytes arrive, a
// complete reply must split into a status and a body of valid UTF-8, and the status must be
// the one of the head that completed it, whatever follows.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/lan/client/peer_https_client.h"
#include "core/util/utf.h"
#include "fuzz/fuzz_target.h"

namespace qm::fuzz {

std::vector<std::string> generated_inputs() {
    // A long head before the blank line and a body far beyond its announced length.
    std::string head = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 2000; ++i) {
        head += "X-Filler-" + std::to_string(i) + ": value\r\n";
    }
    return {head + "Content-Length: 3\r\n\r\n" + std::string(100000, 'b')};
}

}  // namespace qm::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qm::fuzz::fail;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The first byte picks the read step, as 8 KiB reads see a reply cut anywhere.
    const std::size_t step = bytes.empty() ? 1 : 1 + static_cast<unsigned char>(bytes[0]) % 97;
    const std::string_view reply = bytes.empty() ? bytes : bytes.substr(1);

    std::size_t completed_at = std::string_view::npos;
    for (std::size_t length = 0;; length = std::min(reply.size(), length + step)) {
        const bool complete = qm::peer_response_complete(reply.substr(0, length));
        if (completed_at != std::string_view::npos && !complete) {
            fail("a complete reply became incomplete as more bytes arrived");
        }
        if (complete && completed_at == std::string_view::npos) {
            completed_at = length;
        }
        if (length == reply.size()) {
            break;
        }
    }
    const bool has_head = reply.find("\r\n\r\n") != std::string_view::npos;
    if (completed_at != std::string_view::npos && !has_head) {
        fail("a reply without a blank line counts as complete");
    }

    const auto whole = qm::parse_peer_response(reply);
    if (whole.has_value() != has_head) {
        fail("the reply splits although it has no blank line, or fails although it has one");
    }
    if (!whole) {
        return 0;
    }
    if (!qm::is_valid_utf8(whole->body)) {
        fail("the body is not valid UTF-8");
    }
    if (completed_at != std::string_view::npos) {
        const auto first = qm::parse_peer_response(reply.substr(0, completed_at));
        if (!first || first->status != whole->status) {
            fail("the status differs between the completing bytes and the whole reply");
        }
    }
    return 0;
}
