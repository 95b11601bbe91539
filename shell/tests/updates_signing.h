// Minisign key pairs and signatures made by the tests themselves (libsodium), in the file formats
// the updater reads.
#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::testing {

// Decoded bytes never outnumber their base64 characters, so a buffer of the text's size is enough;
// it is then cut to the length actually written.
inline std::string unbase64(std::string_view text) {
  std::string out(text.size(), '\0');
  size_t length = 0;
  sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                    &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
  out.resize(length);
  return out;
}

// The length macro counts the terminating zero too: 3 bytes need 4 characters, so it gives 5.
inline std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

// The id is random and not derived from the keys. It is written into both the public-key file and
// the signature, where a reader can match the two before checking any signature.
struct SigningKey {
  std::array<std::uint8_t, 8> id{};
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> pk{};
  std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> sk{};

  static SigningKey make() {
    // A repeated sodium_init returns 1, not an error, so making several keys in one process works.
    if (sodium_init() < 0) std::abort();
    SigningKey key;
    randombytes_buf(key.id.data(), key.id.size());
    crypto_sign_keypair(key.pk.data(), key.sk.data());
    return key;
  }

  // The text of a minisign public-key file.
  std::string public_file() const {
    // The encoded blob is 2 + 8 + 32 = 42 bytes: algorithm letters, key id, public key.
    std::string raw = "Ed";
    raw.append(reinterpret_cast<const char*>(id.data()), id.size());
    raw.append(reinterpret_cast<const char*>(pk.data()), pk.size());
    return "untrusted comment: minisign public key\n" + base64(raw) + "\n";
  }
  // As the build carries it: the base64 of the file's text.
  std::string public_base64() const { return base64(public_file()); }

  struct SignOptions {
    bool prehashed = true;  // "ED" (BLAKE2b-512 of the file) or "Ed" (the file itself)
    std::string trusted_comment = "timestamp:1700000000\tfile:quorvane-update.run";
    // When empty, the key's own id is written.
    std::optional<std::array<std::uint8_t, 8>> claimed_id;  // the key id written into the signature
  };

  // The text of a minisign signature file over `data`.
  std::string sign(std::string_view data, const SignOptions& options) const {
    std::array<std::uint8_t, crypto_sign_BYTES> signature{};
    // The prehashed form signs the 64-byte digest, the other one the data itself.
    if (options.prehashed) {
      std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
      crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(data.data()),
                         data.size(), nullptr, 0);
      crypto_sign_detached(signature.data(), nullptr, digest.data(), digest.size(), sk.data());
    } else {
      crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(data.data()),
                           data.size(), sk.data());
    }
    // These letters have to agree with the branch taken above, since they tell a verifier whether
    // to hash the file first.
    std::string line = options.prehashed ? "ED" : "Ed";
    // Only the written id changes. The signature is still made with this key, so a claimed id
    // gives a valid signature under the wrong name.
    const auto& written_id = options.claimed_id ? *options.claimed_id : id;
    line.append(reinterpret_cast<const char*>(written_id.data()), written_id.size());
    line.append(reinterpret_cast<const char*>(signature.data()), signature.size());

    // The second signature covers the 64 raw bytes of the first followed by the trusted comment,
    // without its "trusted comment: " label. Editing the comment or swapping the first signature
    // therefore breaks it.
    std::vector<std::uint8_t> global_input(signature.begin(), signature.end());
    global_input.insert(global_input.end(), options.trusted_comment.begin(), options.trusted_comment.end());
    std::array<std::uint8_t, crypto_sign_BYTES> global{};
    crypto_sign_detached(global.data(), nullptr, global_input.data(), global_input.size(), sk.data());

    // Four lines in fixed order: untrusted comment, 74-byte blob (2 + 8 + 64) in base64, trusted
    // comment, second signature in base64.
    return "untrusted comment: signature from minisign secret key\n" + base64(line) + "\ntrusted comment: " +
           options.trusted_comment + "\n" +
           base64(std::string_view(reinterpret_cast<const char*>(global.data()), global.size())) + "\n";
  }
  std::string sign(std::string_view data) const { return sign(data, SignOptions{}); }

  static SignOptions plain() {
    SignOptions options;
    options.prehashed = false;
    return options;
  }
  static SignOptions kind(bool prehashed) {
    SignOptions options;
    options.prehashed = prehashed;
    return options;
  }
  // Stays prehashed, so the id is the one thing that differs from a default signature.
  static SignOptions claiming(const std::array<std::uint8_t, 8>& id) {
    SignOptions options;
    options.claimed_id = id;
    return options;
  }
};

}  // namespace qv::testing
