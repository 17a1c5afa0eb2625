/*
 * Computes SHA-256 and SHA-1 with OpenSSL's one-shot EVP_Digest into fixed-size arrays, and
 * sha256_hex turns the digest into text with bytes_to_hex.
 */
#include "base/digest.hpp"

#include <openssl/evp.h>

#include "base/hex.hpp"
#include "base/result.hpp"

namespace plenwick {

std::array<std::uint8_t, 32> sha256(ByteView bytes) {
    std::array<std::uint8_t, 32> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != digest.size()) {
        internal_fault("SHA-256 digest failed");
    }
    return digest;
}

std::array<std::uint8_t, 20> sha1(ByteView bytes) {
    std::array<std::uint8_t, 20> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha1(), nullptr) != 1 ||
        length != digest.size()) {
        internal_fault("SHA-1 digest failed");
    }
    return digest;
}

std::string sha256_hex(ByteView bytes) {
    auto digest = sha256(bytes);
    return bytes_to_hex(digest);
}

}  // namespace plenwick
