// Fuzz target: the HTTP/1.1 request reader. Each input is what one client sends on one
// connection (any number of pipelined requests, bodies plain or chunked, or garbage), followed
// by the end of its writing; the server must answer or close, never crash or hang.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "fuzz/loopback_exchange.h"
#include "http/server/http_message.h"

namespace qm::fuzz {

std::vector<std::string> generated_inputs() {
    // Trailers over the parser's 64 KiB header limit after a valid chunked body: many fields,
    // and one field whose value alone is too long to store.
    const std::string chunked =
        "POST /api/rpc HTTP/1.1\r\nHost: 127.0.0.1:28965\r\nTransfer-Encoding: chunked\r\n\r\n"
        "5\r\nhello\r\n0\r\n";
    std::string many_fields = chunked;
    for (int i = 0; i < 1200; ++i) {
        many_fields += "X-Trailer-" + std::to_string(i) + ": " + std::string(60, 'v') + "\r\n";
    }
    many_fields += "\r\n";
    const std::string one_field = chunked + "X-Big: " + std::string(70000, 'v') + "\r\n\r\n";

    // A declared body one byte over the limit, sent in full, with a second request behind it.
    std::string over_limit = "POST /echo HTTP/1.1\r\nHost: localhost\r\nContent-Length: " +
                             std::to_string(http::kMaxRequestBodyBytes + 1) + "\r\n\r\n";
    over_limit.append(http::kMaxRequestBodyBytes + 1, 'b');
    over_limit += "GET /echo HTTP/1.1\r\nHost: localhost\r\n\r\n";

    // A request line and a header far over any limit.
    std::string long_target = "GET /" + std::string(100000, 'a') + " HTTP/1.1\r\n\r\n";
    std::string long_header = "GET / HTTP/1.1\r\nX-Long: " + std::string(100000, 'h') + "\r\n\r\n";

    // A thousand pipelined requests on one connection.
    std::string pipelined;
    for (int i = 0; i < 1000; ++i) {
        pipelined += "GET /echo/" + std::to_string(i) + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
    }
    return {many_fields, one_field, over_limit, long_target, long_header, pipelined};
}

}  // namespace qm::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One server for the whole run, as the product has one for its life.
    static const qm::fuzz::LoopbackServer server(qm::fuzz::fuzz_handler());
    (void)server.exchange(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
