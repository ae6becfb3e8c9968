#pragma once
// A streamed reply body for tests: yields its chunks in order, then ends.

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "http/server/http_message.h"

namespace qm::test {

class ListStream final : public http::ResponseStream {
public:
    explicit ListStream(std::vector<std::string> chunks) : chunks_(std::move(chunks)) {}
    boost::asio::awaitable<std::optional<std::string>> next() override {
        if (index_ == chunks_.size()) {
            co_return std::nullopt;
        }
        co_return chunks_[index_++];
    }

private:
    std::vector<std::string> chunks_;
    std::size_t index_ = 0;
};

}  // namespace qm::test
