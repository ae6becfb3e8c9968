#pragma once
// The decrypted byte stream of one LAN connection as the request layer uses it: reads of a few
// bytes at a time, whole writes, a flush, and a cancel that ends a wait in progress. The TLS
// connections adapt their stream with AsioLanByteStream; any Asio stream fits.

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/system/error_code.hpp>

#include <cstddef>
#include <span>
#include <string_view>

#include "core/util/expected.h"

namespace qm::http {

class LanByteStream {
public:
    virtual ~LanByteStream() = default;
    // Reads at most buffer.size() bytes: how many arrived (0 at the end of the stream) or the
    // error.
    virtual boost::asio::awaitable<Expected<std::size_t, boost::system::error_code>> read_some(
        std::span<char> buffer) = 0;
    // Writes every byte, or fails.
    virtual boost::asio::awaitable<boost::system::error_code> write_all(std::string_view bytes) = 0;
    // Hands every byte written so far to the network, or fails.
    virtual boost::asio::awaitable<boost::system::error_code> flush() = 0;
    // Ends the read or write in progress (it fails with operation_aborted); the caller then
    // gives the connection up.
    virtual void cancel() = 0;
};

// A LanByteStream over an Asio stream held by reference (a TLS stream, or a TCP socket).
// Asio's writes complete only once the bytes are with the socket, so the flush has nothing
// left to do; the cancel closes the lowest layer.
template <class Stream>
class AsioLanByteStream final : public LanByteStream {
public:
    explicit AsioLanByteStream(Stream& stream) : stream_(stream) {}

    boost::asio::awaitable<Expected<std::size_t, boost::system::error_code>> read_some(
        std::span<char> buffer) override {
        auto [error, count] =
            co_await stream_.async_read_some(boost::asio::buffer(buffer.data(), buffer.size()),
                                             boost::asio::as_tuple(boost::asio::use_awaitable));
        if (error == boost::asio::error::eof) {
            co_return std::size_t{0};
        }
        if (error) {
            co_return std::unexpected(error);
        }
        co_return count;
    }

    boost::asio::awaitable<boost::system::error_code> write_all(std::string_view bytes) override {
        auto [error, count] = co_await boost::asio::async_write(
            stream_, boost::asio::buffer(bytes.data(), bytes.size()),
            boost::asio::as_tuple(boost::asio::use_awaitable));
        (void)count;
        co_return error;
    }

    boost::asio::awaitable<boost::system::error_code> flush() override {
        co_return boost::system::error_code{};
    }

    void cancel() override {
        boost::system::error_code ignored;
        stream_.lowest_layer().cancel(ignored);
    }

private:
    Stream& stream_;
};

}  // namespace qm::http
