/*
 * Hashes a row's token and data together into its revision.
 */
#include "core/store/legacy_documents/legacy_revision.h"

#include "core/util/hash.h"

namespace qm {

std::string compute_legacy_revision(std::string_view data, std::optional<std::string_view> token) {
    const std::string_view token_text = token.value_or(std::string_view());
    std::string input;
    input.reserve(token_text.size() + 1 + data.size());
    input += token_text;
    // Without this separator, token "ab" with data "c" would match "a" with "bc".
    input += '\0';
    input += data;
    return sha256_hex(input);
}

}  // namespace qm
