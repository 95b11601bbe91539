// Verification of minisign signatures (Ed25519), as releases are signed: the key id must match,
// the signature is over the file itself ("Ed") or over its BLAKE2b-512 hash ("ED"), and the global
// signature covers the signature together with its trusted comment.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/result.h"

namespace qv::updates::minisign {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// Reads a public key from the text of a minisign public-key file, from the base64 of that text (as
// the build carries it), or from the bare key line. Errors are lower-case fragments.
Result<PublicKey> parse_public_key(std::string_view text);

// The key id as minisign prints it: 16 upper-case hexadecimal digits, most significant byte first.
std::string key_id_text(const std::array<std::uint8_t, 8>& key_id);

// Verifies `data` against the text of a minisign signature file (or the base64 of that text, as the
// update feed carries it). Every error text mentions the signature.
Result<> verify(std::string_view data, std::string_view signature, const PublicKey& key);

}  // namespace qv::updates::minisign
