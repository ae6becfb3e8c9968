#pragma once
// Small text files read whole with a size bound, safe on special files: a FIFO or device at the
// path is refused without blocking, and files whose reported size is 0 (the kernel's /proc
// files) are read to their end up to the bound.

#include <cstdint>
#include <string>
#include <variant>

namespace qm::menu_files {

enum class ReadFailure : std::uint8_t {
    Missing,     // nothing at the path
    NotRegular,  // a folder, FIFO, device or socket
    TooLarge,    // more bytes than the bound
    Unreadable,  // any other error
};

// The file's bytes, or why there are none.
std::variant<std::string, ReadFailure> read_file_bounded(const std::string& path,
                                                         std::uint64_t max_bytes);

}  // namespace qm::menu_files
