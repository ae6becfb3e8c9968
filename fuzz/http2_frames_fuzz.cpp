// Fuzz target: the cleartext HTTP/2 connection (frames, HPACK, streams, flow control). Each
// input is the frames one client sends after the connection preface; the target puts the
// preface in front unless the input starts with it, so that the mutations reach the frame
// layer instead of the HTTP/1.1 reader.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "fuzz/loopback_exchange.h"

namespace qm::fuzz {

namespace {

constexpr std::string_view kPreface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";

std::string frame(std::uint8_t type, std::uint8_t flags, std::uint32_t stream,
                  std::string_view payload) {
    const auto length = static_cast<std::uint32_t>(payload.size());
    std::string out;
    out += static_cast<char>((length >> 16) & 0xff);
    out += static_cast<char>((length >> 8) & 0xff);
    out += static_cast<char>(length & 0xff);
    out += static_cast<char>(type);
    out += static_cast<char>(flags);
    out += static_cast<char>((stream >> 24) & 0x7f);
    out += static_cast<char>((stream >> 16) & 0xff);
    out += static_cast<char>((stream >> 8) & 0xff);
    out += static_cast<char>(stream & 0xff);
    out.append(payload);
    return out;
}

// A literal header field without indexing, new name; lengths under 127 only.
std::string literal(std::string_view name, std::string_view value) {
    std::string out(1, '\0');
    out += static_cast<char>(name.size());
    out.append(name);
    out += static_cast<char>(value.size());
    out.append(value);
    return out;
}

}  // namespace

std::vector<std::string> generated_inputs() {
    constexpr std::uint8_t kHeaders = 0x1;
    constexpr std::uint8_t kContinuation = 0x9;
    constexpr std::uint8_t kEndStream = 0x1;
    constexpr std::uint8_t kEndHeaders = 0x4;
    // GET, http, /echo as indexed and literal fields, then a header block of about 160 KiB
    // spread over CONTINUATION frames.
    const std::string start = std::string("\x82\x86", 2) + literal(":path", "/echo") +
                              literal(":authority", "127.0.0.1:28965");
    std::string input(kPreface);
    input += frame(0x4, 0, 0, "");  // SETTINGS
    input += frame(kHeaders, kEndStream, 1, start);
    for (int i = 0; i < 1000; ++i) {
        const bool last = i == 999;
        input += frame(kContinuation, last ? kEndHeaders : 0, 1,
                       literal("x-filler-" + std::to_string(i % 100), std::string(120, 'f')));
    }
    return {input};
}

}  // namespace qm::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const qm::fuzz::LoopbackServer server(qm::fuzz::fuzz_handler());
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.starts_with(qm::fuzz::kPreface)) {
        (void)server.exchange(input);
    } else {
        (void)server.exchange(std::string(qm::fuzz::kPreface).append(input));
    }
    return 0;
}
