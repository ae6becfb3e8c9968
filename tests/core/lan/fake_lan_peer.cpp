#include "tests/core/lan/fake_lan_peer.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <atomic>
#include <utility>

#include "core/util/hash.h"

namespace qm::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// A P-256 key and a self-signed certificate for it, as PEM texts, and the certificate's DER.
struct SelfSigned {
    std::string key_pem;
    std::string cert_pem;
    std::string cert_der;
};

std::string bio_text(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

SelfSigned make_self_signed() {
    SelfSigned made;
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 365);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("fake-peer"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509_sign(cert, key, EVP_sha256());

    BIO* key_bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(key_bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    made.key_pem = bio_text(key_bio);
    BIO_free(key_bio);
    BIO* cert_bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(cert_bio, cert);
    made.cert_pem = bio_text(cert_bio);
    BIO_free(cert_bio);
    unsigned char* der = nullptr;
    const int der_size = i2d_X509(cert, &der);
    made.cert_der.assign(reinterpret_cast<const char*>(der), static_cast<std::size_t>(der_size));
    OPENSSL_free(der);
    X509_free(cert);
    EVP_PKEY_free(key);
    return made;
}

}  // namespace

struct FakeLanPeer::Server {
    asio::io_context io;
    asio::ssl::context tls{asio::ssl::context::tls_server};
    tcp::acceptor acceptor{io};
    std::atomic<bool> stopping = false;
    mutable std::mutex mutex;
    Responder responder = [](const FakePeerRequest&) { return FakePeerReply{}; };
    std::vector<FakePeerRequest> requests;
    std::thread thread;

    void serve_one(tcp::socket socket) {
        beast::ssl_stream<tcp::socket> stream(std::move(socket), tls);
        beast::error_code error;
        stream.handshake(asio::ssl::stream_base::server, error);
        if (error) {
            return;
        }
        beast::flat_buffer buffer;
        http::request_parser<http::string_body> parser;
        parser.body_limit(256 * 1024 * 1024);
        http::read(stream, buffer, parser, error);
        if (error) {
            return;
        }
        const auto& request = parser.get();
        FakePeerRequest seen{
            .method = std::string(request.method_string()),
            .target = std::string(request.target()),
            .device = std::string(request["X-Wyndlace-Device"]),
            .authorization = std::string(request[http::field::authorization]),
            .content_type = std::string(request[http::field::content_type]),
            .body = request.body(),
        };
        Responder answer;
        {
            std::lock_guard lock(mutex);
            answer = responder;
        }
        const FakePeerReply reply = answer(seen);
        {
            std::lock_guard lock(mutex);
            requests.push_back(std::move(seen));
        }
        http::response<http::string_body> response{static_cast<http::status>(reply.status), 11};
        response.set(http::field::content_type, "application/json; charset=utf-8");
        response.set(http::field::connection, "close");
        response.body() = reply.body;
        response.prepare_payload();
        http::write(stream, response, error);
        stream.shutdown(error);
    }

    void run() {
        while (!stopping) {
            beast::error_code error;
            tcp::socket socket(io);
            acceptor.accept(socket, error);
            if (stopping) {
                return;
            }
            if (!error) {
                serve_one(std::move(socket));
            }
        }
    }
};

FakeLanPeer::FakeLanPeer() : server_(std::make_unique<Server>()) {
    const SelfSigned made = make_self_signed();
    fingerprint_ = sha256_hex(made.cert_der);
    server_->tls.use_certificate_chain(asio::buffer(made.cert_pem));
    server_->tls.use_private_key(asio::buffer(made.key_pem), asio::ssl::context::pem);
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    server_->acceptor.open(endpoint.protocol());
    server_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    server_->acceptor.bind(endpoint);
    server_->acceptor.listen();
    port_ = server_->acceptor.local_endpoint().port();
    server_->thread = std::thread([server = server_.get()] { server->run(); });
}

FakeLanPeer::~FakeLanPeer() {
    server_->stopping = true;
    // Wake the blocking accept with a connection of our own.
    beast::error_code error;
    asio::io_context io;
    tcp::socket poke(io);
    poke.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_), error);
    server_->thread.join();
}

void FakeLanPeer::respond_with(Responder responder) {
    std::lock_guard lock(server_->mutex);
    server_->responder = std::move(responder);
}

std::string FakeLanPeer::base_url() const {
    return "https://127.0.0.1:" + std::to_string(port_);
}

std::vector<FakePeerRequest> FakeLanPeer::requests() const {
    std::lock_guard lock(server_->mutex);
    return server_->requests;
}

}  // namespace qm::test
