#pragma once
// A drop's data held in memory, for the tests of the format reading: the formats a source
// offers, in its order, with the bytes each gives (none: offered but nothing comes), the formats
// it answers for without offering them, and the formats that were read.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "uikit/drag_drop.h"

namespace qm::test {

// UTF-16LE bytes of code units, as Windows programs and some toolkits hand text over.
inline std::string utf16le(std::u16string_view units) {
    std::string bytes;
    for (const char16_t unit : units) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

class MemoryDropData final : public uikit::DropDataReader {
public:
    MemoryDropData() = default;
    explicit MemoryDropData(std::vector<std::pair<std::string, std::optional<std::string>>> offered)
        : offered_(std::move(offered)) {}

    void offer(std::string mime_type, std::optional<std::string> bytes) {
        offered_.emplace_back(std::move(mime_type), std::move(bytes));
    }
    // A format the source answers for although it does not offer it.
    void answer_unoffered(std::string mime_type, std::string bytes) {
        unoffered_.emplace_back(std::move(mime_type), std::move(bytes));
    }

    std::vector<std::string> offered_formats() const override {
        std::vector<std::string> names;
        for (const auto& [name, bytes] : offered_) {
            names.push_back(name);
        }
        return names;
    }
    bool has_format(std::string_view mime_type) const override {
        for (const auto& [name, bytes] : offered_) {
            if (name == mime_type) {
                return true;
            }
        }
        return false;
    }
    std::optional<std::string> read(std::string_view mime_type) override {
        reads.emplace_back(mime_type);
        for (const auto& [name, bytes] : offered_) {
            if (name == mime_type) {
                return bytes;
            }
        }
        for (const auto& [name, bytes] : unoffered_) {
            if (name == mime_type) {
                return bytes;
            }
        }
        return std::nullopt;
    }

    // Every read, in order.
    std::vector<std::string> reads;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> offered_;
    std::vector<std::pair<std::string, std::string>> unoffered_;
};

}  // namespace qm::test
