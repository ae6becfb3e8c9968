#include "core/lan/identity/lan_identity.h"

#include <arpa/inet.h>
#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <utility>

#include "core/util/atomic_file.h"
#include "core/util/file_modes.h"
#include "core/util/hash.h"
#include "core/util/text.h"
#include "core/util/time.h"
#include "core/util/utf.h"
#include "core/util/uuid.h"

namespace qm {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kValidityDays = 3652;
constexpr std::size_t kCommonNameIdChars = 12;
constexpr std::size_t kFingerprintLength = 64;

template <typename T, void (*Free)(T*)>
struct OpenSslFree {
    void operator()(T* value) const { Free(value); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, OpenSslFree<EVP_PKEY, EVP_PKEY_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, OpenSslFree<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using X509Ptr = std::unique_ptr<X509, OpenSslFree<X509, X509_free>>;
using NamePtr = std::unique_ptr<X509_NAME, OpenSslFree<X509_NAME, X509_NAME_free>>;
using BignumPtr = std::unique_ptr<BIGNUM, OpenSslFree<BIGNUM, BN_free>>;
using Pkcs8Ptr = std::unique_ptr<PKCS8_PRIV_KEY_INFO,
                                 OpenSslFree<PKCS8_PRIV_KEY_INFO, PKCS8_PRIV_KEY_INFO_free>>;

void free_general_names(GENERAL_NAMES* names) {
    GENERAL_NAMES_free(names);
}
using GeneralNamesPtr =
    std::unique_ptr<GENERAL_NAMES, OpenSslFree<GENERAL_NAMES, free_general_names>>;

// The OpenSSL error queue's oldest entry with what failed; the queue is emptied.
std::string openssl_failure(std::string_view what) {
    std::string text(what);
    if (const unsigned long code = ERR_get_error(); code != 0) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        text += ": ";
        text += buffer;
    }
    ERR_clear_error();
    return text;
}

Expected<PkeyPtr, std::string> generate_key(LanKeyKind kind) {
    if (kind == LanKeyKind::EcdsaP256) {
        PkeyPtr key(EVP_EC_gen("P-256"));
        if (!key) {
            return std::unexpected(openssl_failure("ECDSA P-256 key generation failed"));
        }
        return key;
    }
    PkeyCtxPtr context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    BignumPtr exponent(BN_new());
    if (!context || !exponent || BN_set_word(exponent.get(), RSA_F4) != 1 ||
        EVP_PKEY_keygen_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), 3072) != 1 ||
        EVP_PKEY_CTX_set1_rsa_keygen_pubexp(context.get(), exponent.get()) != 1) {
        return std::unexpected(openssl_failure("RSA key generation could not start"));
    }
    EVP_PKEY* raw = nullptr;
    if (EVP_PKEY_generate(context.get(), &raw) != 1) {
        return std::unexpected(openssl_failure("RSA key generation failed"));
    }
    return PkeyPtr(raw);
}

// The key's unencrypted PKCS#8 DER bytes.
Expected<std::vector<std::uint8_t>, std::string> pkcs8_der(EVP_PKEY* key) {
    Pkcs8Ptr info(EVP_PKEY2PKCS8(key));
    if (!info) {
        return std::unexpected(openssl_failure("PKCS#8 encoding failed"));
    }
    const int length = i2d_PKCS8_PRIV_KEY_INFO(info.get(), nullptr);
    if (length <= 0) {
        return std::unexpected(openssl_failure("PKCS#8 encoding failed"));
    }
    std::vector<std::uint8_t> der(static_cast<std::size_t>(length));
    unsigned char* out = der.data();
    if (i2d_PKCS8_PRIV_KEY_INFO(info.get(), &out) != length) {
        OPENSSL_cleanse(der.data(), der.size());
        return std::unexpected(openssl_failure("PKCS#8 encoding failed"));
    }
    return der;
}

// An IP-address alternative name when the text is an IPv4 or IPv6 address, else a DNS name,
// which must be ASCII; none when it is not.
GENERAL_NAME* alternative_name(const std::string& name) {
    std::array<unsigned char, 16> address{};
    int length = 0;
    if (::inet_pton(AF_INET, name.c_str(), address.data()) == 1) {
        length = 4;
    } else if (::inet_pton(AF_INET6, name.c_str(), address.data()) == 1) {
        length = 16;
    }
    GENERAL_NAME* general = GENERAL_NAME_new();
    if (general == nullptr) {
        return nullptr;
    }
    if (length > 0) {
        ASN1_OCTET_STRING* ip = ASN1_OCTET_STRING_new();
        if (ip == nullptr || ASN1_OCTET_STRING_set(ip, address.data(), length) != 1) {
            ASN1_OCTET_STRING_free(ip);
            GENERAL_NAME_free(general);
            return nullptr;
        }
        GENERAL_NAME_set0_value(general, GEN_IPADD, ip);
        return general;
    }
    for (const char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            GENERAL_NAME_free(general);
            return nullptr;
        }
    }
    ASN1_IA5STRING* dns = ASN1_IA5STRING_new();
    if (dns == nullptr || ASN1_STRING_set(dns, name.data(), static_cast<int>(name.size())) != 1) {
        ASN1_IA5STRING_free(dns);
        GENERAL_NAME_free(general);
        return nullptr;
    }
    GENERAL_NAME_set0_value(general, GEN_DNS, dns);
    return general;
}

// The alternative names of the list, then IP 127.0.0.1 and IP ::1; none when a name of the list
// cannot be one.
GeneralNamesPtr alternative_names(const std::vector<std::string>& names) {
    GeneralNamesPtr list(GENERAL_NAMES_new());
    if (!list) {
        return nullptr;
    }
    std::vector<std::string> all = names;
    all.emplace_back("127.0.0.1");
    all.emplace_back("::1");
    for (const auto& name : all) {
        GENERAL_NAME* general = alternative_name(name);
        if (general == nullptr) {
            return nullptr;
        }
        if (sk_GENERAL_NAME_push(list.get(), general) <= 0) {
            GENERAL_NAME_free(general);
            return nullptr;
        }
    }
    return list;
}

// The names the certificate is for: localhost, and the computer name when it is one.
std::vector<std::string> certificate_names(const std::optional<std::string>& computer_name) {
    std::vector<std::string> names{"localhost"};
    if (computer_name) {
        const std::string_view trimmed = trim_unicode(*computer_name);
        if (!trimmed.empty() && !equals_ascii_ci(trimmed, "localhost")) {
            names.emplace_back(trimmed);
        }
    }
    return names;
}

// 00:00:00 UTC of the date of the instant, as seconds since the epoch.
std::int64_t start_of_day(std::int64_t seconds) {
    const std::int64_t days = seconds >= 0 ? seconds / kSecondsPerDay
                                           : -((-seconds + kSecondsPerDay - 1) / kSecondsPerDay);
    return days * kSecondsPerDay;
}

bool add_extension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr) {
        return false;
    }
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

bool set_random_serial(X509* certificate) {
    std::array<unsigned char, 16> bytes{};
    fill_system_random(bytes.data(), bytes.size());
    bytes[0] &= 0x7F;  // positive
    bytes[0] |= 0x01;  // and never zero
    BignumPtr number(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
    return number &&
           BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(certificate)) != nullptr;
}

Expected<std::vector<std::uint8_t>, std::string> self_signed_certificate(
    EVP_PKEY* key, std::string_view device_id, const std::vector<std::string>& names) {
    X509Ptr certificate(X509_new());
    if (!certificate || X509_set_version(certificate.get(), X509_VERSION_3) != 1 ||
        !set_random_serial(certificate.get())) {
        return std::unexpected(openssl_failure("the certificate could not be made"));
    }

    const std::int64_t now = now_utc().seconds;
    const std::int64_t not_before = start_of_day(now - kSecondsPerDay);
    const std::int64_t not_after = start_of_day(now + kValidityDays * kSecondsPerDay);
    if (ASN1_TIME_set(X509_getm_notBefore(certificate.get()), static_cast<time_t>(not_before)) ==
            nullptr ||
        ASN1_TIME_set(X509_getm_notAfter(certificate.get()), static_cast<time_t>(not_after)) ==
            nullptr) {
        return std::unexpected(openssl_failure("the certificate's validity could not be set"));
    }

    std::string common_name = "StowLark-";
    common_name += device_id.substr(0, std::min(device_id.size(), kCommonNameIdChars));
    NamePtr subject(X509_NAME_new());
    if (!subject ||
        X509_NAME_add_entry_by_NID(subject.get(), NID_commonName, MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(common_name.data()),
                                   static_cast<int>(common_name.size()), -1, 0) != 1 ||
        X509_set_subject_name(certificate.get(), subject.get()) != 1 ||
        X509_set_issuer_name(certificate.get(), subject.get()) != 1) {
        return std::unexpected(openssl_failure("the certificate's name could not be set"));
    }
    GeneralNamesPtr alternatives = alternative_names(names);
    if (!alternatives) {
        ERR_clear_error();
        alternatives = alternative_names({"localhost"});
    }
    if (!alternatives ||
        X509_add1_ext_i2d(certificate.get(), NID_subject_alt_name, alternatives.get(), 0,
                          X509V3_ADD_DEFAULT) != 1 ||
        !add_extension(certificate.get(), NID_key_usage,
                       "critical,digitalSignature,keyEncipherment") ||
        !add_extension(certificate.get(), NID_ext_key_usage, "serverAuth")) {
        return std::unexpected(openssl_failure("the certificate's extensions could not be set"));
    }

    if (X509_set_pubkey(certificate.get(), key) != 1 ||
        X509_sign(certificate.get(), key, EVP_sha256()) <= 0) {
        return std::unexpected(openssl_failure("the certificate could not be signed"));
    }
    const int length = i2d_X509(certificate.get(), nullptr);
    if (length <= 0) {
        return std::unexpected(openssl_failure("the certificate could not be encoded"));
    }
    std::vector<std::uint8_t> der(static_cast<std::size_t>(length));
    unsigned char* out = der.data();
    if (i2d_X509(certificate.get(), &out) != length) {
        return std::unexpected(openssl_failure("the certificate could not be encoded"));
    }
    return der;
}

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string_view as_text(const std::string& bytes) {
    return bytes;
}

std::vector<std::uint8_t> as_bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// The stored identity when identity.json, cert.der and key.der are there and agree.
std::optional<LocalLanIdentity> load_stored_identity(const std::filesystem::path& identity_path,
                                                     const std::filesystem::path& folder) {
    const auto identity_text = read_file_if_exists(identity_path);
    if (!identity_text || !*identity_text) {
        return std::nullopt;
    }
    auto identity = parse_lan_identity_file(**identity_text);
    if (!identity) {
        return std::nullopt;
    }
    const auto certificate = read_file_if_exists(folder / kLanCertificateFileName);
    const auto key = read_file_if_exists(folder / kLanPrivateKeyFileName);
    if (!certificate || !*certificate || !key || !*key) {
        return std::nullopt;
    }
    if (identity->fingerprint.size() != kFingerprintLength ||
        lan_sha256_hex(as_text(**certificate)) != identity->fingerprint) {
        return std::nullopt;
    }
    return LocalLanIdentity{
        .device_id = std::move(identity->device_id),
        .fingerprint = std::move(identity->fingerprint),
        .certificate_der = as_bytes(**certificate),
        .private_key_der = as_bytes(**key),
    };
}

}  // namespace

LanKeyKind lan_key_kind(bool headless) {
    return headless ? LanKeyKind::EcdsaP256 : LanKeyKind::Rsa3072;
}

std::string lan_identity_file_text(const LanIdentity& identity) {
    Json object = Json::object();
    object["deviceId"] = identity.device_id;
    object["fingerprint"] = identity.fingerprint;
    return dump_json_pretty(object, 2);
}

Expected<LanIdentity, std::string> parse_lan_identity_file(std::string_view text) {
    auto value = parse_json_strict(text);
    if (!value) {
        return std::unexpected(display_core_error(value.error()));
    }
    if (!value->is_object()) {
        return std::unexpected("invalid type: " + json_type_description(*value) +
                               ", expected an identity object");
    }
    LanIdentity identity;
    for (const auto& [key, field] :
         {std::pair<std::string_view, std::string*>{"deviceId", &identity.device_id},
          std::pair<std::string_view, std::string*>{"fingerprint", &identity.fingerprint}}) {
        const auto found = value->find(std::string(key));
        if (found == value->end()) {
            return std::unexpected("missing field `" + std::string(key) + "`");
        }
        if (!found->is_string()) {
            return std::unexpected("invalid type: " + json_type_description(*found) +
                                   ", expected a string for `" + std::string(key) + "`");
        }
        *field = found->get<std::string>();
    }
    return identity;
}

Expected<LocalLanIdentity, std::string> create_lan_identity(std::string_view device_id,
                                                            const LanIdentityOptions& options) {
    QM_ASSIGN_OR_RETURN(PkeyPtr key, generate_key(options.key));
    QM_ASSIGN_OR_RETURN(std::vector<std::uint8_t> private_key, pkcs8_der(key.get()));
    auto certificate =
        self_signed_certificate(key.get(), device_id, certificate_names(options.computer_name));
    if (!certificate) {
        OPENSSL_cleanse(private_key.data(), private_key.size());
        return std::unexpected(std::move(certificate).error());
    }
    LocalLanIdentity identity;
    identity.device_id = std::string(device_id);
    identity.fingerprint = lan_sha256_hex(*certificate);
    identity.certificate_der = std::move(*certificate);
    identity.private_key_der = std::move(private_key);
    return identity;
}

Expected<LocalLanIdentity, std::string> load_or_create_lan_identity(
    const std::filesystem::path& identity_path, const LanIdentityOptions& options) {
    const std::filesystem::path folder =
        identity_path.has_parent_path() ? identity_path.parent_path() : identity_path;
    if (auto stored = load_stored_identity(identity_path, folder)) {
        return std::move(*stored);
    }
    QM_ASSIGN_OR_RETURN(LocalLanIdentity identity,
                        create_lan_identity(new_lan_device_id(), options));
    // Each write is tried whatever happened to the one before: an identity that could not be
    // kept still serves this run, and the next start makes another.
    (void)create_private_folders(folder);
    (void)write_file_atomically(identity_path,
                                lan_identity_file_text({identity.device_id, identity.fingerprint}));
    (void)write_file_atomically(folder / kLanCertificateFileName,
                                as_text(identity.certificate_der));
    (void)write_file_atomically(folder / kLanPrivateKeyFileName, as_text(identity.private_key_der));
    return identity;
}

std::string new_lan_device_id() {
    return new_uuid_hex();
}

std::string lan_sha256_hex(std::string_view bytes) {
    return sha256_hex(bytes);
}

std::string lan_short_fingerprint(std::string_view fingerprint) {
    if (fingerprint.size() < 8) {
        return {};
    }
    std::string text;
    for (std::size_t i = 0; i < 8; ++i) {
        const char c = fingerprint[i];
        text += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        if (i == 3) {
            text += '-';
        }
    }
    return text;
}

std::string lan_sha256_hex(const std::vector<std::uint8_t>& bytes) {
    return sha256_hex(as_text(bytes));
}

std::string new_pairing_token() {
    std::array<unsigned char, 32> bytes{};
    fill_system_random(bytes.data(), bytes.size());
    std::array<unsigned char, 45> encoded{};  // 44 characters and the terminating NUL
    const int length =
        EVP_EncodeBlock(encoded.data(), bytes.data(), static_cast<int>(bytes.size()));
    OPENSSL_cleanse(bytes.data(), bytes.size());
    std::string token(reinterpret_cast<const char*>(encoded.data()),
                      static_cast<std::size_t>(length));
    OPENSSL_cleanse(encoded.data(), encoded.size());
    return token;
}

std::optional<std::string> lan_computer_name(const std::optional<std::string>& environment_value) {
    if (environment_value && is_valid_utf8(*environment_value)) {
        return *environment_value;
    }
    char host_name[256] = {};
    if (::gethostname(host_name, sizeof host_name - 1) == 0 && host_name[0] != '\0' &&
        is_valid_utf8(host_name)) {
        return std::string(host_name);
    }
    return std::nullopt;
}

}  // namespace qm
