#pragma once
// A fresh private folder with a short path in /tmp for Unix sockets, removed with what it holds
// when dropped: a socket's whole path must fit the 108 bytes of a socket address, which a
// folder under a checkout's test root cannot promise.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace qm::test {

class SocketFolder {
public:
    explicit SocketFolder(std::string_view prefix = "qm-sock-")
        : path_("/tmp/" + std::string(prefix) + "XXXXXX") {
        made_ = ::mkdtemp(path_.data()) != nullptr;
    }
    ~SocketFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    SocketFolder(const SocketFolder&) = delete;
    SocketFolder& operator=(const SocketFolder&) = delete;

    bool made() const { return made_; }
    std::filesystem::path path() const { return path_; }

private:
    std::string path_;
    bool made_ = false;
};

}  // namespace qm::test
