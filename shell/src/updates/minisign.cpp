/*
 * Checks downloaded data against a minisign signature, using libsodium for base64, hashing and
 * Ed25519. Key and signature texts take the same path: unwrapped if they came as base64, split
 * into lines, decoded, and checked for length before bytes are read at fixed offsets. verify then
 * goes from cheap to costly: file shape, algorithm, key id, the signature over the data, and last
 * the global signature over the trusted comment. Success needs all of these to pass.
 */
#include "updates/minisign.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include <sodium.h>

namespace qv::updates::minisign {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// 2 + 8 + 64 = 74 bytes. The public key below has the same ten-byte head and 32 key bytes, 42 in
// all.
constexpr size_t kSignatureBytes = 2 + 8 + crypto_sign_BYTES;  // algorithm, key id, signature
constexpr size_t kPublicKeyBytes = 2 + 8 + crypto_sign_PUBLICKEYBYTES;

bool sodium_ready() {
  // The static runs sodium_init once, even with several threads calling. It returns 1 when the
  // library was already initialised, so only negative values are failures.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  // Four characters give three bytes, and the extra 3 covers a partial group: 56 characters
  // reserve 45 bytes for the 42 of a public key.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  size_t length = 0;
  // Whitespace inside the text is skipped. With no end pointer passed, leftover characters that
  // aren't base64 make the call fail instead of being ignored.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \t\r\n", &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// The views point into the caller's text, which must outlive them. Blank lines in the middle are
// kept, but a final newline adds no empty line: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Files may arrive as their own text or base64-wrapped (the build's key, the feed's signature).
std::string unwrap(std::string_view text) {
  std::string_view trimmed = text;
  while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.front()))) trimmed.remove_prefix(1);
  if (starts_with(trimmed, kUntrustedPrefix)) return std::string(text);
  // A bare key line is valid base64 too, but it doesn't decode to a comment line, so it falls
  // through and is returned as it came.
  if (auto decoded = decode_base64(trimmed)) {
    std::string inner(decoded->begin(), decoded->end());
    if (starts_with(inner, kUntrustedPrefix)) return inner;
  }
  return std::string(text);
}

}  // namespace

std::string key_id_text(const std::array<std::uint8_t, 8>& key_id) {
  // minisign stores the id little-endian and prints it as one 64-bit number.
  std::string text;
  char digits[3];
  // Starting from the last byte puts the most significant one first: bytes 01 00 00 00 00 00 00 00
  // print as 0000000000000001.
  for (int i = 7; i >= 0; --i) {
    std::snprintf(digits, sizeof digits, "%02X", key_id[static_cast<size_t>(i)]);
    text += digits;
  }
  return text;
}

Result<PublicKey> parse_public_key(std::string_view text) {
  std::string file = unwrap(text);
  std::string_view key_line;
  for (std::string_view line : split_lines(file)) {
    if (line.empty() || starts_with(line, kUntrustedPrefix)) continue;
    key_line = line;
    break;
  }
  auto bytes = decode_base64(key_line);
  // The length is tested before the first two bytes are read, so a text without a key line, which
  // decodes to nothing, also fails here.
  if (!bytes || bytes->size() != kPublicKeyBytes || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
    return Result<PublicKey>::fail("the update key isn't a minisign public key");
  }
  PublicKey key;
  std::memcpy(key.key_id.data(), bytes->data() + 2, key.key_id.size());
  std::memcpy(key.key.data(), bytes->data() + 10, key.key.size());
  return key;
}

Result<> verify(std::string_view data, std::string_view signature, const PublicKey& key) {
  if (!sodium_ready()) return Result<>::fail("the signature can't be checked: libsodium didn't start");
  std::string file = unwrap(signature);
  std::vector<std::string_view> lines = split_lines(file);
  // The order is fixed: untrusted comment, signature, trusted comment, global signature. Lines
  // after the fourth are ignored.
  if (lines.size() < 4 || !starts_with(lines[0], kUntrustedPrefix) || !starts_with(lines[2], kTrustedPrefix)) {
    return Result<>::fail("the signature isn't a minisign signature file");
  }
  auto sig = decode_base64(lines[1]);
  auto global = decode_base64(lines[3]);
  if (!sig || sig->size() != kSignatureBytes || !global || global->size() != crypto_sign_BYTES) {
    return Result<>::fail("the signature isn't a minisign signature file");
  }

  const bool prehashed = (*sig)[0] == 'E' && (*sig)[1] == 'D';
  const bool legacy = (*sig)[0] == 'E' && (*sig)[1] == 'd';
  if (!prehashed && !legacy) return Result<>::fail("the signature uses an algorithm this program doesn't know");

  std::array<std::uint8_t, 8> signer{};
  std::memcpy(signer.data(), sig->data() + 2, signer.size());
  // The id is not proof of the signer. It only lets a wrong key be named before the signature
  // itself is checked.
  if (signer != key.key_id) {
    return Result<>::fail("the signature was made with key " + key_id_text(signer) + ", not the update key " +
                          key_id_text(key.key_id));
  }

  const std::uint8_t* signature_bytes = sig->data() + 10;
  int verified;
  if (prehashed) {
    // The prehashed form signs the unkeyed 64-byte hash, so the digest must have the full length
    // or no signature would match.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(data.data()),
                       data.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(signature_bytes, digest.data(), digest.size(), key.key.data());
  } else {
    verified = crypto_sign_verify_detached(signature_bytes, reinterpret_cast<const unsigned char*>(data.data()),
                                           data.size(), key.key.data());
  }
  if (verified != 0) return Result<>::fail("the signature doesn't match the downloaded package");

  // The trusted comment is only trusted through the global signature over signature + comment.
  std::string_view comment = lines[2].substr(kTrustedPrefix.size());
  // The signed message is the 64 raw signature bytes, without algorithm and key id, then the
  // comment without its prefix: a 20-character comment gives 84 bytes.
  std::vector<std::uint8_t> signed_comment(signature_bytes, signature_bytes + crypto_sign_BYTES);
  signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(), key.key.data()) !=
      0) {
    return Result<>::fail("the signature's trusted comment doesn't match its global signature");
  }
  return {};
}

}  // namespace qv::updates::minisign
