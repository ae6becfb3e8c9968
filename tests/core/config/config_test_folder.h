#pragma once
// The folder the file tests of the configuration work in: a fresh folder under the test root
// for each test, files written into it by relative path, and the temporary files a save may
// have left anywhere below it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string_view>
#include <vector>

#include "tests/support/temp_folder.h"

namespace qm::test {

class ConfigFolderTest : public ::testing::Test {
protected:
    // Writes the bytes to the path below the folder (creating its folders); the full path.
    std::filesystem::path write(const std::filesystem::path& relative,
                                std::string_view bytes) const {
        const std::filesystem::path path = root_ / relative;
        write_test_file(path, bytes);
        return path;
    }

    // The temporary files (".tmp" and six characters) anywhere below the folder.
    std::vector<std::filesystem::path> temp_files() const {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root_)) {
            if (entry.path().filename().string().starts_with(".tmp")) {
                found.push_back(entry.path());
            }
        }
        return found;
    }

    TempFolder folder_;
    const std::filesystem::path root_ = folder_.path();
};

}  // namespace qm::test
