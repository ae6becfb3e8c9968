/*
 * Checks how a device's LAN identity (device id, certificate, private key, fingerprint) is made,
 * stored and replaced. The creation tests parse the DER output with OpenSSL and compare its fields
 * with fixed expectations. The storage tests work in a temporary folder: a first load writes
 * identity.json, cert.der and key.der, the test then leaves or damages them, and a second load
 * must return the same identity or a wholly new one. The last tests cover the digest, the pairing
 * token and the computer name that go with it.
 */
#include "core/lan/identity/lan_identity.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/lan/protocol/lan_protocol.h"
#include "core/util/json.h"
#include "core/util/time.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

// Generating a P-256 key is far cheaper than an RSA 3072 one, so tests that don't look at the key
// kind use this.
const LanIdentityOptions kQuick{.key = LanKeyKind::EcdsaP256, .computer_name = std::nullopt};

struct X509Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using CertificatePtr = std::unique_ptr<X509, X509Free>;

// Null when the bytes are not a certificate, so callers assert the result before they use it. The
// parser moves the pointer it is given, hence the local copy of it.
CertificatePtr read_certificate(const std::vector<std::uint8_t>& der) {
    const unsigned char* in = der.data();
    return CertificatePtr(d2i_X509(nullptr, &in, static_cast<long>(der.size())));
}

// The certificate's alternative names as "DNS:name" and "IP:a.b.c.d" / "IP:::1" texts.
std::vector<std::string> alternative_names(X509* certificate) {
    std::vector<std::string> texts;
    // Null when the certificate has no such extension; the loop then doesn't run, the free accepts
    // null, and the result is empty.
    auto* names = static_cast<GENERAL_NAMES*>(
        X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
    for (int i = 0; names != nullptr && i < sk_GENERAL_NAME_num(names); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
        if (name->type == GEN_DNS) {
            // The length is passed along because an ASN.1 string is not to be read as a
            // null-terminated one.
            texts.push_back("DNS:" + std::string(reinterpret_cast<const char*>(
                                                     ASN1_STRING_get0_data(name->d.dNSName)),
                                                 ASN1_STRING_length(name->d.dNSName)));
        } else if (name->type == GEN_IPADD) {
            const int length = ASN1_STRING_length(name->d.iPAddress);
            const unsigned char* bytes = ASN1_STRING_get0_data(name->d.iPAddress);
            if (length == 4) {
                texts.push_back("IP:" + std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) +
                                "." + std::to_string(bytes[2]) + "." + std::to_string(bytes[3]));
            } else {
                // ::1 is fifteen zero bytes followed by a one. Another IPv6 address becomes
                // "IP:(v6)", which still makes a comparison fail visibly.
                const bool loopback6 =
                    length == 16 && std::all_of(bytes, bytes + 15, [](auto b) { return b == 0; }) &&
                    bytes[15] == 1;
                texts.push_back(loopback6 ? "IP:::1" : "IP:(v6)");
            }
        }
    }
    GENERAL_NAMES_free(names);
    return texts;
}

std::int64_t seconds_of(const ASN1_TIME* time) {
    tm parts{};
    EXPECT_EQ(ASN1_TIME_to_tm(time, &parts), 1);
    // A tm counts years from 1900 and months from 0, so January 2030 arrives as 130 and 0 and is
    // passed on as 2030 and 1.
    return days_from_civil(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday) * 86400 +
           parts.tm_hour * 3600 + parts.tm_min * 60 + parts.tm_sec;
}

std::string file_text(const std::filesystem::path& path) {
    return test::read_test_file(path);
}

// True for an empty text as well, so the tests check the length separately.
bool is_lower_hex(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

TEST(LanIdentity, CreatesASelfSignedServerCertificateForTheDevice) {
    // The padded name shows the trimming: it must appear as "DNS:Work-Desk" below, with its
    // capitals kept. The 32-digit device id gives the common name its first twelve characters.
    const auto identity =
        create_lan_identity("0123456789abcdef0123456789abcdef",
                            {.key = LanKeyKind::Rsa3072, .computer_name = "  Work-Desk "});
    ASSERT_TRUE(identity) << identity.error();
    EXPECT_EQ(identity->device_id, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(identity->fingerprint, lan_sha256_hex(identity->certificate_der));

    const auto certificate = read_certificate(identity->certificate_der);
    ASSERT_TRUE(certificate);
    EXPECT_EQ(X509_get_version(certificate.get()), X509_VERSION_3);

    // Subject and issuer: one common name, as a UTF8String.
    const X509_NAME* subject = X509_get_subject_name(certificate.get());
    ASSERT_EQ(X509_NAME_entry_count(subject), 1);
    const X509_NAME_ENTRY* entry = X509_NAME_get_entry(subject, 0);
    EXPECT_EQ(OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry)), NID_commonName);
    const ASN1_STRING* common_name = X509_NAME_ENTRY_get_data(entry);
    EXPECT_EQ(ASN1_STRING_type(common_name), V_ASN1_UTF8STRING);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(common_name)),
                          ASN1_STRING_length(common_name)),
              "StowLark-0123456789ab");
    // Equal names alone don't prove a self-signed certificate; the X509_verify call below checks
    // the signature against the certificate's own key.
    EXPECT_EQ(X509_NAME_cmp(subject, X509_get_issuer_name(certificate.get())), 0);

    EXPECT_EQ(
        alternative_names(certificate.get()),
        (std::vector<std::string>{"DNS:localhost", "DNS:Work-Desk", "IP:127.0.0.1", "IP:::1"}));

    // Server use only, never a certification authority.
    EXPECT_EQ(X509_get_extension_flags(certificate.get()) & EXFLAG_CA, 0u);
    // -1 means the extension is absent altogether, which is stricter than one present with its CA
    // flag off.
    EXPECT_EQ(X509_get_ext_by_NID(certificate.get(), NID_basic_constraints, -1), -1);
    EXPECT_EQ(X509_get_key_usage(certificate.get()),
              static_cast<std::uint32_t>(KU_DIGITAL_SIGNATURE | KU_KEY_ENCIPHERMENT));
    EXPECT_EQ(X509_get_extended_key_usage(certificate.get()),
              static_cast<std::uint32_t>(XKU_SSL_SERVER));

    // RSA 3072 with exponent 65537, signed with SHA-256, the key the certificate's own.
    EXPECT_EQ(X509_get_signature_nid(certificate.get()), NID_sha256WithRSAEncryption);
    // This key is borrowed from the certificate and must not be freed, unlike the exponent below,
    // which is allocated for the caller.
    EVP_PKEY* public_key = X509_get0_pubkey(certificate.get());
    ASSERT_NE(public_key, nullptr);
    EXPECT_EQ(EVP_PKEY_get_base_id(public_key), EVP_PKEY_RSA);
    EXPECT_EQ(EVP_PKEY_get_bits(public_key), 3072);
    BIGNUM* exponent = nullptr;
    ASSERT_EQ(EVP_PKEY_get_bn_param(public_key, "e", &exponent), 1);
    EXPECT_EQ(BN_get_word(exponent), 65537u);
    BN_free(exponent);
    EXPECT_EQ(X509_verify(certificate.get(), public_key), 1);

    const unsigned char* key_in = identity->private_key_der.data();
    // This parser takes the PKCS#8 wrapping and not a bare RSA key, so a change of the stored key
    // format shows up here.
    PKCS8_PRIV_KEY_INFO* pkcs8 = d2i_PKCS8_PRIV_KEY_INFO(
        nullptr, &key_in, static_cast<long>(identity->private_key_der.size()));
    ASSERT_NE(pkcs8, nullptr) << "the key is PKCS#8";
    EVP_PKEY* private_key = EVP_PKCS82PKEY(pkcs8);
    // The private key was built as an object of its own, so the wrapper can go before it is used.
    PKCS8_PRIV_KEY_INFO_free(pkcs8);
    ASSERT_NE(private_key, nullptr);
    EXPECT_EQ(X509_check_private_key(certificate.get(), private_key), 1);
    EVP_PKEY_free(private_key);

    // Valid from 00:00 UTC of yesterday for 3653 days.
    const std::int64_t now = now_utc().seconds;
    const std::int64_t start = seconds_of(X509_get0_notBefore(certificate.get()));
    const std::int64_t end = seconds_of(X509_get0_notAfter(certificate.get()));
    // A multiple of 86400 is a midnight in UTC. The next two checks place the moment 24 hours ago
    // within the day that begins at start: with now at day 10, 01:00, that moment is day 9, 01:00,
    // and start must be day 9, 00:00.
    EXPECT_EQ(start % 86400, 0);
    EXPECT_LE(start, now - 86400);
    EXPECT_GT(start + 86400, now - 86400);
    EXPECT_EQ(end - start, 3653 * 86400);
}

TEST(LanIdentity, HeadlessIdentitiesUseAnEcdsaP256Key) {
    // The argument is true for a headless run.
    EXPECT_EQ(lan_key_kind(true), LanKeyKind::EcdsaP256);
    EXPECT_EQ(lan_key_kind(false), LanKeyKind::Rsa3072);
    const auto identity = create_lan_identity("short", kQuick);
    ASSERT_TRUE(identity) << identity.error();
    const auto certificate = read_certificate(identity->certificate_der);
    ASSERT_TRUE(certificate);
    EXPECT_EQ(X509_get_signature_nid(certificate.get()), NID_ecdsa_with_SHA256);
    EVP_PKEY* key = X509_get0_pubkey(certificate.get());
    EXPECT_EQ(EVP_PKEY_get_base_id(key), EVP_PKEY_EC);
    char group[32] = {};
    size_t length = 0;
    ASSERT_EQ(EVP_PKEY_get_group_name(key, group, sizeof group, &length), 1);
    // OpenSSL's name for the P-256 curve.
    EXPECT_STREQ(group, "prime256v1");
    EXPECT_EQ(X509_verify(certificate.get(), key), 1);
    // A device id shorter than twelve characters is the whole common name's tail.
    char name[64] = {};
    X509_NAME_get_text_by_NID(X509_get_subject_name(certificate.get()), NID_commonName, name,
                              sizeof name);
    EXPECT_STREQ(name, "StowLark-short");
}

TEST(LanIdentity, TheComputerNameIsAddedOnlyWhenItCanBeADnsNameOrAnAddress) {
    struct Case {
        std::optional<std::string> computer_name;
        std::vector<std::string> names;
    };
    // Unset, blank and non-ASCII names add nothing, and neither does localhost in capitals or with
    // spaces around it, since that entry is already there. An IPv4 address becomes an IP entry
    // ahead of the loopback ones, and a plain name a DNS entry after localhost. The lists are
    // compared in order, so a reordering fails too.
    const std::vector<Case> cases = {
        {std::nullopt, {"DNS:localhost", "IP:127.0.0.1", "IP:::1"}},
        {"LOCALHOST", {"DNS:localhost", "IP:127.0.0.1", "IP:::1"}},
        {" localhost  ", {"DNS:localhost", "IP:127.0.0.1", "IP:::1"}},
        {"   ", {"DNS:localhost", "IP:127.0.0.1", "IP:::1"}},
        {"Büro", {"DNS:localhost", "IP:127.0.0.1", "IP:::1"}},
        {"192.168.1.20", {"DNS:localhost", "IP:192.168.1.20", "IP:127.0.0.1", "IP:::1"}},
        {"Desk", {"DNS:localhost", "DNS:Desk", "IP:127.0.0.1", "IP:::1"}},
    };
    for (const auto& c : cases) {
        const auto identity = create_lan_identity(
            "abc", {.key = LanKeyKind::EcdsaP256, .computer_name = c.computer_name});
        ASSERT_TRUE(identity) << identity.error();
        const auto certificate = read_certificate(identity->certificate_der);
        ASSERT_TRUE(certificate);
        EXPECT_EQ(alternative_names(certificate.get()), c.names)
            << c.computer_name.value_or("(unset)");
    }
}

TEST(LanIdentity, KeepsTheSameIdentityWhileItsFilesAreIntact) {
    test::TempFolder folder;
    const auto identity_path = folder / "LanShare" / "identity.json";
    const auto first = load_or_create_lan_identity(identity_path, kQuick);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->device_id.size(), 32u);
    EXPECT_TRUE(is_lower_hex(first->device_id));
    // The id has no hyphens, so the third group of the UUID, whose first digit is the version,
    // begins after 8 + 4 = 12 digits.
    EXPECT_EQ(first->device_id[12], '4') << "a version-4 UUID";

    // The file is compared byte for byte: two-space indents, deviceId first and no newline at the
    // end.
    EXPECT_EQ(file_text(identity_path), "{\n  \"deviceId\": \"" + first->device_id +
                                            "\",\n  \"fingerprint\": \"" + first->fingerprint +
                                            "\"\n}");
    const std::string certificate = file_text(folder / "LanShare" / "cert.der");
    const std::string key = file_text(folder / "LanShare" / "key.der");
    EXPECT_EQ(certificate,
              std::string(first->certificate_der.begin(), first->certificate_der.end()));
    EXPECT_EQ(key, std::string(first->private_key_der.begin(), first->private_key_der.end()));

    // The key is the user's alone, in a folder that is the user's alone.
    struct stat info {};
    ASSERT_EQ(::stat((folder / "LanShare" / "key.der").c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also holds. The test never makes the LanShare
    // folder itself, so both modes come from the code under test.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((folder / "LanShare").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const auto second = load_or_create_lan_identity(identity_path, kQuick);
    ASSERT_TRUE(second);
    // The whole identity is compared, so the key and certificate must have been read back, not
    // made again.
    EXPECT_EQ(*second, *first);
}

// Each test starts from an intact identity on disk, kept in first_, and damages or rewrites one of
// its files. Most then call expect_new_identity(), which loads again and checks that the
// replacement is new and stored.
class LanIdentityRepair : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps gtest from running the test body, so first_ is filled
        // whenever a test reads it.
        const auto made = load_or_create_lan_identity(identity_path_, kQuick);
        ASSERT_TRUE(made) << made.error();
        first_ = *made;
    }
    // The identity a start makes after `damage`, which must differ in device id and fingerprint
    // and be written out again.
    void expect_new_identity(const std::string& why) {
        const auto next = load_or_create_lan_identity(identity_path_, kQuick);
        ASSERT_TRUE(next) << next.error();
        EXPECT_NE(next->device_id, first_.device_id) << why;
        EXPECT_NE(next->fingerprint, first_.fingerprint) << why;
        const auto stored = parse_lan_identity_file(file_text(identity_path_));
        ASSERT_TRUE(stored) << why;
        EXPECT_EQ(stored->device_id, next->device_id) << why;
        EXPECT_EQ(file_text(folder_ / "cert.der"),
                  std::string(next->certificate_der.begin(), next->certificate_der.end()))
            << why;
        // One more load must return the same replacement. This shows that the files written by the
        // repair agree with each other; otherwise each start would make another identity.
        EXPECT_EQ(load_or_create_lan_identity(identity_path_, kQuick), next) << why;
    }

    // Declared before identity_path_, whose initializer uses it.
    test::TempFolder folder_;
    std::filesystem::path identity_path_ = folder_ / "identity.json";
    LocalLanIdentity first_;
};

// The certificate and key stay untouched and the digits name the same hash, so the letter case
// alone must cause the new identity.
TEST_F(LanIdentityRepair, AnUpperCaseFingerprintIsNotAMatch) {
    std::string upper = first_.fingerprint;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    test::write_test_file(identity_path_, lan_identity_file_text({first_.device_id, upper}));
    expect_new_identity("upper-case fingerprint");
}

TEST_F(LanIdentityRepair, ALostKeyGivesANewDeviceId) {
    // The certificate and identity.json still match each other here, yet the device id is not kept
    // for a new key.
    std::filesystem::remove(folder_ / "key.der");
    expect_new_identity("key.der deleted");
}

TEST_F(LanIdentityRepair, ALostCertificateGivesANewDeviceId) {
    std::filesystem::remove(folder_ / "cert.der");
    expect_new_identity("cert.der deleted");
}

TEST_F(LanIdentityRepair, AChangedCertificateGivesANewDeviceId) {
    // The file exists and can be read, but its hash no longer equals the stored fingerprint.
    test::write_test_file(folder_ / "cert.der", "not the certificate");
    expect_new_identity("cert.der replaced");
}

TEST_F(LanIdentityRepair, AMalformedIdentityFileGivesANewDeviceId) {
    // A reader that kept the first deviceId would find the old identity intact, and one that kept
    // the last would return "x" with the old fingerprint. Both fail the checks, so the repeated
    // key must make the file invalid.
    test::write_test_file(identity_path_, "{\"deviceId\": \"" + first_.device_id +
                                              "\", \"deviceId\": \"x\", \"fingerprint\": \"" +
                                              first_.fingerprint + "\"}");
    expect_new_identity("repeated deviceId");
}

TEST_F(LanIdentityRepair, ExtraKeysInTheIdentityFileAreAccepted) {
    // The order of the keys, an unknown key holding an array and a final newline must not cost the
    // device its identity.
    test::write_test_file(identity_path_, "{\"fingerprint\": \"" + first_.fingerprint +
                                              "\", \"note\": [1], \"deviceId\": \"" +
                                              first_.device_id + "\"}\n");
    const auto next = load_or_create_lan_identity(identity_path_, kQuick);
    ASSERT_TRUE(next);
    EXPECT_EQ(*next, first_);
}

TEST(LanIdentityFile, ReadsExactlyTwoTextKeys) {
    EXPECT_EQ(parse_lan_identity_file(R"({"deviceId":"d","fingerprint":"f"})"),
              (LanIdentity{"d", "f"}));
    // In turn: each key missing, a number for a text, a key in the wrong letter case, text after
    // the object, an array, an empty file and one cut off after its first brace.
    for (const std::string_view text :
         {R"({"deviceId":"d"})", R"({"fingerprint":"f"})", R"({"deviceId":1,"fingerprint":"f"})",
          R"({"deviceid":"d","fingerprint":"f"})", R"({"deviceId":"d","fingerprint":"f"} x)",
          R"(["d","f"])", "", "{"}) {
        EXPECT_FALSE(parse_lan_identity_file(text)) << text;
    }
}

TEST(LanIdentity, AFolderThatCannotBeWrittenStillGivesAnIdentityForTheRun) {
    test::TempFolder folder;
    // A plain file in the folder's place makes creating the folder fail whatever rights the user
    // has, which removed write permissions would not do for root.
    test::write_test_file(folder / "blocked", "a file where the folder should be");
    const auto identity = load_or_create_lan_identity(folder / "blocked" / "identity.json", kQuick);
    ASSERT_TRUE(identity) << identity.error();
    EXPECT_EQ(identity->fingerprint, lan_sha256_hex(identity->certificate_der));
}

TEST(LanDigest, IsSixtyFourLowerCaseHexDigitsAndTheSameAsTheSharedOne) {
    EXPECT_EQ(lan_sha256_hex(std::string_view()),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(lan_sha256_hex(std::string_view("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The inputs cover the empty text, multi-byte UTF-8 and 1000 NUL bytes, which would expose a
    // digest that stops at a terminator. The text and byte overloads must agree with sha256_hex().
    for (const std::string& input : {std::string(), std::string("配对"), std::string(1000, '\0')}) {
        const std::string digest = lan_sha256_hex(input);
        EXPECT_EQ(digest.size(), 64u);
        EXPECT_TRUE(is_lower_hex(digest));
        EXPECT_EQ(digest, sha256_hex(input));
        EXPECT_EQ(digest, lan_sha256_hex(std::vector<std::uint8_t>(input.begin(), input.end())));
    }
}

TEST(LanPairingToken, IsFortyFourCharactersOfPaddedBase64ThatPassTheTokenCheck) {
    std::vector<std::string> tokens;
    for (int i = 0; i < 20; ++i) {
        const std::string token = new_pairing_token();
        // Base64 turns 32 bytes into ten full groups and a last one of two bytes: 10 * 4 + 4 = 44
        // characters with one '='. 31 bytes would end in two and 33 in none, so these three checks
        // fix the size at 32.
        EXPECT_EQ(token.size(), 44u);
        EXPECT_EQ(token.back(), '=');
        EXPECT_NE(token[42], '=');
        EXPECT_TRUE(validate_pairing_token(token).has_value()) << token;
        tokens.push_back(token);
    }
    // Sorting puts equal tokens side by side, where adjacent_find would see them.
    std::sort(tokens.begin(), tokens.end());
    EXPECT_EQ(std::adjacent_find(tokens.begin(), tokens.end()), tokens.end());
}

TEST(LanComputerName, PrefersTheVariableAndFallsBackToTheHostName) {
    EXPECT_EQ(lan_computer_name(std::string("DESK-7")), "DESK-7");
    char host[256] = {};
    // One byte is held back because a cut-off host name need not be terminated; the zeroed array
    // then ends it.
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(lan_computer_name(std::nullopt), std::optional<std::string>(host));
    // These bytes are not valid UTF-8, so the variable counts as unset.
    EXPECT_EQ(lan_computer_name(std::string("\xff\xfe")), std::optional<std::string>(host));
}

}  // namespace
}  // namespace qm
