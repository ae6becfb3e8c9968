#pragma once
// The folder the start-up loading tests work in: a fresh Configs folder under the test root for
// each test, files written into it by name, and what the loaders left there.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "tests/support/temp_folder.h"

namespace qm::test {

class SettingsFolderTest : public ::testing::Test {
protected:
    // Writes the bytes to the file of the Configs folder; its full path.
    std::filesystem::path write(std::string_view name, std::string_view bytes) const {
        const std::filesystem::path path = configs_ / name;
        write_test_file(path, bytes);
        return path;
    }

    std::string read(std::string_view name) const { return read_test_file(configs_ / name); }

    // How a loader's message begins when the record reader refused the fields of the Configs
    // folder's file.
    std::string field_message_prefix(std::string_view name) const {
        return "配置 " + (configs_ / name).string() + " 字段不兼容，未使用默认值：";
    }

    // The names of the entries of the Configs folder.
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(configs_)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    TempFolder folder_;
    const std::filesystem::path root_ = folder_.path();
    const std::filesystem::path configs_ = [this] {
        std::filesystem::create_directories(root_ / "Configs");
        return root_ / "Configs";
    }();
};

}  // namespace qm::test
