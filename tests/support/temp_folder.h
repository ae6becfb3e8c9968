#pragma once
// A fresh folder under the test root for one test, removed with everything in it afterwards,
// and small whole-file reads and writes for checking what the code under test left on disk.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include "tests/support/test_root.h"

namespace qm::test {

class TempFolder {
public:
    // The folder is named after the running test, with a unique suffix.
    TempFolder() {
        std::string name = "test";
        if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
            name = std::string(info->test_suite_name()) + "." + info->name();
            for (char& c : name) {
                if (c == '/')
                    c = '_';
            }
        }
        std::filesystem::create_directories(test::test_root());
        std::string pattern = std::string(test::test_root()) + "/" + name + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "cannot create a folder under " << test::test_root();
        }
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const {
        return path_ / relative;
    }

private:
    std::filesystem::path path_;
};

// Writes `bytes` to `path`, creating its folders.
inline void write_test_file(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(out.good()) << "cannot write " << path;
}

// `body` behind the PNG signature: the bytes of a file that is taken for an image where only its
// first bytes are looked at.
inline std::string png_like(std::string_view body) {
    return "\x89PNG\r\n\x1a\n" + std::string(body);
}

// The whole content of `path` ("" when it cannot be read).
inline std::string read_test_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace qm::test
