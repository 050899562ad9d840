/*
 * Hashes the bytes with OpenSSL's one-shot EVP_Digest and writes each digest byte as two
 * lower-case hex digits, high nibble first. A failed digest throws instead of returning a partial
 * text.
 */
#include "history/sha256.h"

#include <stdexcept>

#include <openssl/evp.h>

namespace history {

std::string Sha256Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("не удалось вычислить SHA-256");
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * size);
    for (unsigned int i = 0; i < size; ++i) {
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 0xf];
    }
    return hex;
}

} // namespace history
