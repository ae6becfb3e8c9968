// Fuzz target: the RPC envelope as the endpoint runs it, on a host with a real store in a
// folder of its own, the in-memory desktop and the services' "not available" doubles. Every body
// must become exactly one well-formed reply, written as the endpoint writes it; mutated bodies
// that keep the envelope reach the methods' parameter readers too.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "bridge/router.h"
#include "core/config/data_layout.h"
#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/store/store_connection.h"
#include "core/util/core_error.h"
#include "core/util/guarded.h"
#include "core/util/json.h"
#include "fuzz/fuzz_target.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/host_fakes.h"

namespace qm::fuzz {

namespace {

// A folder under the temporary folder (a memory-backed one when there is one, because every
// write commits to the store), removed when the host goes.
std::filesystem::path make_data_folder() {
    std::error_code error;
    std::filesystem::path base = "/dev/shm";
    if (!std::filesystem::is_directory(base, error) || ::access(base.c_str(), W_OK) != 0) {
        base = std::filesystem::temp_directory_path();
    }
    std::string pattern = (base / "qm-rpc-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        fail("cannot create the data folder under", base.c_str());
    }
    return pattern;
}

class FuzzHost {
public:
    FuzzHost() : folder_(make_data_folder()) {
        core = assemble_host_core(HostState{}, 28965);
        core.layout = std::make_shared<const DataLayout>(make_data_layout(folder_ / "root"));
        core.platform = desktop_.platform();
        fakes_.install(core);
        std::filesystem::create_directories(core.layout->root);
        auto opened = open_store_connection(core.layout->database);
        if (!opened) {
            fail("cannot open the store:", display_core_error(opened.error()).c_str());
        }
        core.store = std::make_shared<Guarded<StoreConnection>>(std::move(*opened));
    }
    ~FuzzHost() {
        core = HostCore{};
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    FuzzHost(const FuzzHost&) = delete;
    FuzzHost& operator=(const FuzzHost&) = delete;

    HostCore core;

private:
    std::filesystem::path folder_;
    platform::SimDesktop desktop_;
    test::FakeServices fakes_;
};

}  // namespace

std::vector<std::string> generated_inputs() {
    // Parameters nested far deeper than any method reads, and an id of a megabyte.
    constexpr std::size_t kDepth = 100000;
    std::string deep = R"({"id":"d","method":"clip.items.search","params":)";
    deep += std::string(kDepth, '[') + std::string(kDepth, ']') + "}";
    std::string long_id = R"({"id":")" + std::string(1 << 20, 'i') + R"(","method":"host.ping"})";
    return {deep, long_id};
}

}  // namespace qm::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qm::fuzz::fail;
    static qm::fuzz::FuzzHost host;
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    qm::HostResponse response = qm::dispatch_host_request(host.core, body);
    if (response.ok != response.result.has_value() || response.ok == response.error.has_value()) {
        fail("a reply is neither exactly a result nor exactly an error");
    }
    std::string written;
    try {
        written = qm::dump_json_compact(qm::host_response_json(std::move(response)));
    } catch (const std::exception& error) {
        fail("the reply cannot be written:", error.what());
    }
    if (const auto reread = qm::parse_json_strict(written); !reread || !reread->is_object() ||
                                                            !reread->contains("id") ||
                                                            !reread->at("id").is_string()) {
        fail("the written reply is no envelope:", written.c_str());
    }
    // The endpoint publishes the events a call queued; here they are dropped, so that they do
    // not pile up over a long run.
    (void)qm::drain_host_events(*host.core.state->lock());
    return 0;
}
