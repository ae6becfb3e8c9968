#pragma once
// The super menu's live tests' fixture: the history window's fixture, the overlay found on the
// X server and the loopback API's JSON requests that open and steer the menu.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/util/json.h"
#include "tests/e2e/live_window_fixture.h"
#include "tests/e2e/program_process.h"

namespace qm::test {

class LiveSuperMenuWindow : public LiveWindow {
protected:
    // The overlay's X window while the X server shows it; 0 otherwise.
    static std::uint64_t shown_overlay() {
        const std::string found =
            output_of("xdotool search --onlyvisible --name ' · Super menu$' 2>/dev/null | head -1");
        return std::strtoull(found.c_str(), nullptr, 10);
    }
    // A JSON request to the program's loopback API; the reply's body.
    std::string post(std::string_view path, const Json& body, std::string_view method = "POST") {
        return curl({"-X", std::string(method), host_->url(path), "-H",
                     "Content-Type: application/json", "--data-binary", dump_json_compact(body)});
    }
};

}  // namespace qm::test
