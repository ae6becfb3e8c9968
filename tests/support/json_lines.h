#pragma once
// The records the tests' stand-ins (the file manager, the portal) write: one JSON object a line.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/temp_folder.h"

namespace qm::test {

// Every complete line of `path` parsed as JSON, in order; none when the file is missing. A last
// line without its line break (a write under way) is left out.
template <class JsonType = nlohmann::json>
std::vector<JsonType> read_json_lines(const std::filesystem::path& path) {
    std::vector<JsonType> lines;
    const std::string all = read_test_file(path);
    std::size_t start = 0;
    for (std::size_t end = all.find('\n'); end != std::string::npos; end = all.find('\n', start)) {
        lines.push_back(JsonType::parse(all.substr(start, end - start)));
        start = end + 1;
    }
    return lines;
}

}  // namespace qm::test
