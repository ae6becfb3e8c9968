#pragma once
// A file icon renderer that records what it was asked and answers a small PNG-like text naming
// the request ("png:<name>|<folder>|<attributes>|<size>"), or nothing for the names it was told
// have no icon. A test may hold one call open (hold_next) to see who waits for it.

#include <cstdint>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/shell/icons/file_icons.h"

namespace qm::test {

struct FileIconCall {
    std::string name;
    bool is_folder = false;
    bool by_attributes = false;
    bool location = false;  // an icon location's picture (name is the file)
    std::int32_t index = 0;
    std::uint32_t size = 0;

    bool operator==(const FileIconCall&) const = default;
};

class FakeFileIconRenderer final : public FileIconRenderer {
public:
    std::optional<std::string> file_icon_png(std::string_view name, bool is_folder,
                                             bool by_attributes,
                                             std::uint32_t size) const override {
        return answer({std::string(name), is_folder, by_attributes, false, 0, size});
    }
    std::optional<std::string> icon_location_png(std::string_view file, std::int32_t index,
                                                 std::uint32_t size) const override {
        return answer({std::string(file), false, false, true, index, size});
    }

    // Names (files for locations) that have no icon.
    void refuse(std::string name) {
        const std::lock_guard lock(mutex_);
        refused_.insert(std::move(name));
    }
    // An answer of `bytes` bytes for every later call (0: the descriptive text).
    void answer_bytes(std::size_t bytes) {
        const std::lock_guard lock(mutex_);
        answer_bytes_ = bytes;
    }
    // The next call tells `entered` and then waits for `release` before it answers.
    void hold_next(std::promise<void>* entered, std::shared_future<void> release) {
        const std::lock_guard lock(mutex_);
        entered_ = entered;
        release_ = std::move(release);
    }

    std::vector<FileIconCall> calls() const {
        const std::lock_guard lock(mutex_);
        return calls_;
    }

    static std::string png_for(const FileIconCall& call) {
        return "png:" + call.name + "|" + (call.is_folder ? "folder" : "file") + "|" +
               (call.by_attributes ? "type" : "own") + "|" + std::to_string(call.index) + "|" +
               std::to_string(call.size);
    }

private:
    std::optional<std::string> answer(FileIconCall call) const {
        std::promise<void>* entered = nullptr;
        std::shared_future<void> release;
        std::size_t bytes = 0;
        bool refused = false;
        {
            const std::lock_guard lock(mutex_);
            calls_.push_back(call);
            std::swap(entered, entered_);
            std::swap(release, release_);
            bytes = answer_bytes_;
            refused = refused_.contains(call.name);
        }
        if (entered != nullptr) {
            entered->set_value();
            release.wait();
        }
        if (refused)
            return std::nullopt;
        if (bytes > 0)
            return std::string(bytes, 'x');
        return png_for(call);
    }

    mutable std::mutex mutex_;
    mutable std::vector<FileIconCall> calls_;
    mutable std::promise<void>* entered_ = nullptr;
    mutable std::shared_future<void> release_;
    std::set<std::string> refused_;
    std::size_t answer_bytes_ = 0;
};

}  // namespace qm::test
