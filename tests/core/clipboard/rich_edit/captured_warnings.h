#pragma once
// The warnings the messenger rich-text code logs, captured for one test.

#include <gtest/gtest.h>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qm::test {

// The warnings logged while it lives, each as "target: message fields".
class CapturedWarnings {
public:
    CapturedWarnings()
        : previous_(spdlog::default_logger()),
          sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64)) {
        sink_->set_pattern("%v");
        auto logger = std::make_shared<spdlog::logger>("im-rich-test", sink_);
        logger->set_level(spdlog::level::warn);
        spdlog::set_default_logger(std::move(logger));
    }
    ~CapturedWarnings() { spdlog::set_default_logger(previous_); }
    CapturedWarnings(const CapturedWarnings&) = delete;
    CapturedWarnings& operator=(const CapturedWarnings&) = delete;

    // The messages without their target prefix and their fields.
    std::vector<std::string> messages() const {
        constexpr std::string_view kPrefix = "stowlark_core::im_rich: ";
        std::vector<std::string> out;
        for (const std::string& line : lines()) {
            EXPECT_TRUE(line.starts_with(kPrefix)) << line;
            std::string_view message(line);
            message.remove_prefix(std::min(message.size(), kPrefix.size()));
            message =
                message.substr(0, std::min(message.find(" source="), message.find(" error=")));
            out.emplace_back(message);
        }
        return out;
    }
    // The whole lines, end of line removed.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (std::string line : sink_->last_formatted()) {
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
                line.pop_back();
            }
            out.push_back(std::move(line));
        }
        return out;
    }

private:
    std::shared_ptr<spdlog::logger> previous_;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

}  // namespace qm::test
