/*
 * Answers a request URL from a table of Brotli-compressed entries. serve_asset_request drops the
 * query, checks the origin and hands the path to resolve_asset, which percent-decodes it and tries
 * four candidate keys in order until AssetTable returns a body. The content type then comes from
 * the body's bytes or the path's suffix, and an HTML page also gets a policy built from the hashes
 * stored for its key. Entries and page hashes are found the same way, by a seeded hash into a slot
 * table followed by a key comparison.
 */
#include "assets.h"

#include <brotli/decode.h>

#include <QString>
#include <QByteArray>
#include <algorithm>
#include <array>
#include <cctype>

#include "config.h"

namespace qv::assets {

// FNV-1a with the seed as starting value: XOR first, then multiply, wrapping modulo 2^32. Changing
// the order, the multiplier or the unsigned byte type would send keys to other slots than the
// generated table expects.
std::uint32_t slot_hash(std::string_view key, std::uint32_t seed) {
  std::uint32_t h = seed;
  for (unsigned char b : key) {
    h ^= b;
    h *= 16777619u;
  }
  return h;
}

namespace {

// One hash selects one slot; the slot's key must then match exactly, length first.
template <typename Entry>
const Entry* perfect_lookup(std::string_view key, const Entry* entries, const short* slot_table,
                            std::size_t slot_count, std::uint32_t seed) {
  if (slot_count == 0) return nullptr;
  // The mask replaces a modulo and is right only because slot_count is a power of two: with 8
  // slots, hash 29 & 7 gives slot 5. A negative index marks an empty slot.
  const short index = slot_table[slot_hash(key, seed) & (slot_count - 1)];
  if (index < 0) return nullptr;
  const Entry& entry = entries[index];
  const std::string_view candidate(entry.key);
  // A key that is not in the table can still hash to an occupied slot, so only this comparison
  // proves a hit.
  if (candidate.size() != key.size() || candidate != key) return nullptr;
  return &entry;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // Only the text is folded, so the prefix must be given in upper case; a lower-case letter in
    // it would never match.
    if (std::toupper(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// HTML markup as the MIME sniffing rules recognise it: leading white space, a pattern without
// regard to ASCII case, then a space or ">".
bool looks_like_html(std::string_view body) {
  static constexpr std::array<std::string_view, 17> kPatterns{
      "<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE",
      "<A", "<STYLE", "<TITLE", "<B", "<BODY", "<BR", "<P", "<!--"};
  std::size_t start = 0;
  while (start < body.size() && (body[start] == ' ' || body[start] == '\t' || body[start] == '\n' ||
                                 body[start] == '\r' || body[start] == '\f')) {
    ++start;
  }
  const std::string_view rest = body.substr(start);
  for (std::string_view pattern : kPatterns) {
    // The strict size test guarantees that a byte follows the pattern. That byte keeps short
    // patterns from matching longer tags: "<body>" fails "<B" because "o" follows, then matches
    // "<BODY".
    if (starts_with_nocase(rest, pattern) && rest.size() > pattern.size()) {
      const char next = rest[pattern.size()];
      if (next == ' ' || next == '>') return true;
    }
  }
  return false;
}

std::optional<std::string> sniff_content_type(std::string_view body) {
  auto has = [&](std::size_t at, std::string_view magic) {
    return body.size() >= at + magic.size() && body.substr(at, magic.size()) == magic;
  };
  if (has(0, std::string_view("\x89PNG\r\n\x1a\n", 8))) return "image/png";
  if (has(0, "GIF87a") || has(0, "GIF89a")) return "image/gif";
  if (has(0, "\xFF\xD8\xFF")) return "image/jpeg";
  // RIFF is a container shared by several formats; the form name at byte 8, after the four-byte
  // size, tells them apart.
  if (has(0, "RIFF") && has(8, "WEBP")) return "image/webp";
  if (has(0, "RIFF") && has(8, "WAVE")) return "audio/x-wav";
  if (has(0, "OggS")) return "audio/ogg";
  if (has(0, "wOFF") || has(0, "wOF2")) return "application/font-woff";
  if (has(0, "%PDF-")) return "application/pdf";
  if (looks_like_html(body)) return "text/html";
  return std::nullopt;
}

std::string content_type_for_suffix(std::string_view suffix) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kTypes{{
      {"js", "text/javascript"},       {"mjs", "text/javascript"},   {"css", "text/css"},
      {"html", "text/html"},           {"htm", "text/html"},         {"json", "application/json"},
      {"map", "application/json"},     {"svg", "image/svg+xml"},     {"png", "image/png"},
      {"jpg", "image/jpeg"},           {"jpeg", "image/jpeg"},       {"gif", "image/gif"},
      {"webp", "image/webp"},          {"ico", "image/vnd.microsoft.icon"},
      {"wav", "audio/x-wav"},          {"mp3", "audio/mpeg"},        {"woff", "application/font-woff"},
      {"woff2", "application/font-woff"}, {"wasm", "application/wasm"}, {"txt", "text/plain"},
  }};
  for (const auto& [ext, type] : kTypes) {
    // The comparison is case-sensitive, so "PNG" matches no row and gets the fallback below.
    if (ext == suffix) return std::string(type);
  }
  return "text/html";
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decodes, then reads the bytes as UTF-8 with invalid sequences as U+FFFD.
std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text. "%2F" becomes 2 * 16 + 15 = 47, a slash, while a
    // cut-off "%2" or a bad "%zz" is copied through literally. Decoded output is not scanned
    // again, so "%252F" yields "%2F".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  return utf8_lossy(bytes);
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  // The replacement happens on the way into QString's UTF-16. The result can be longer than the
  // input: a lone 0xFF byte comes back as the three bytes of U+FFFD.
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toUtf8().toStdString();
}

std::optional<std::string_view> AssetTable::find(std::string_view key) const {
  const AssetEntry* entry =
      perfect_lookup(key, data_.entries, data_.slot_table, data_.slot_count, data_.seed);
  if (entry == nullptr) return std::nullopt;
  // The view points straight into the blob and copies nothing, so it is valid only as long as the
  // table's data.
  return std::string_view(reinterpret_cast<const char*>(data_.blob) + entry->offset, entry->length);
}

std::optional<std::string> AssetTable::read(std::string_view key) const {
  const auto stream = find(key);
  if (!stream) return std::nullopt;
  return brotli_decode(*stream);
}

std::vector<PolicyHash> AssetTable::policy_hashes(std::string_view page_key) const {
  std::vector<PolicyHash> hashes(data_.common_hashes, data_.common_hashes + data_.common_hash_count);
  const PageHashes* page = perfect_lookup(page_key, data_.pages, data_.page_slot_table,
                                          data_.page_slot_count, data_.page_seed);
  if (page != nullptr) {
    // first and count select a run of the shared list: first 5 and count 3 append elements 5, 6
    // and 7.
    hashes.insert(hashes.end(), data_.page_hash_list + page->first,
                  data_.page_hash_list + page->first + page->count);
  }
  return hashes;
}

std::optional<std::string> brotli_decode(std::string_view stream) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;
  std::string out;
  out.reserve(stream.size());
  std::array<std::uint8_t, 4096> staging{};
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(stream.data());
  std::size_t avail_in = stream.size();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // All input is offered at once, and the decoder advances next_in and avail_in itself, so each
  // turn only needs a fresh staging buffer. An output of 10000 bytes arrives as 4096, 4096 and
  // 1808.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::uint8_t* next_out = staging.data();
    std::size_t avail_out = staging.size();
    result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(staging.data()), staging.size() - avail_out);
  }
  BrotliDecoderDestroyInstance(state);
  // A stream that stops early (needs more input) or is corrupt counts as no entry.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::nullopt;
  return out;
}

std::string asset_key(std::string_view path) {
  std::string key;
  std::size_t start = 0;
  // The "<=" allows a last, empty component after a trailing separator; start then moves past the
  // end and stops the loop. "a//./b\c" becomes "/a/b/c", and a path with no real component becomes
  // "/".
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view component = path.substr(start, end - start);
    if (!component.empty() && component != ".") {
      key += '/';
      key += component;
    }
    start = end + 1;
  }
  return key.empty() ? "/" : key;
}

std::string asset_content_type(std::string_view body, std::string_view path) {
  // SVG is markup without a signature here, and one that opens with "<!-- " would be sniffed as
  // HTML, so its suffix decides.
  if (!ends_with(path, ".svg")) {
    if (auto sniffed = sniff_content_type(body)) return *sniffed;
  }
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return "text/html";
  return content_type_for_suffix(path.substr(dot + 1));
}

std::variant<ResolvedAsset, std::string> resolve_asset(const AssetTable& table, std::string_view path) {
  // Removes one slash, before decoding, so that "docs/" and "docs" try the same keys.
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const std::string decoded = percent_decode(path);
  std::string p;
  if (decoded.empty()) {
    p = "index.html";
  } else {
    p = decoded.front() == '/' ? decoded.substr(1) : decoded;
  }
  // For "docs" the keys are "/docs", "/docs.html", "/docs/index.html" and "/index.html". The last
  // one answers unknown paths with the start page, so the failure text is reached only when that
  // page cannot be read either.
  const std::array<std::string, 4> candidates{p, p + ".html", p + "/index.html", "index.html"};
  for (const std::string& candidate : candidates) {
    std::string key = asset_key(candidate);
    std::optional<std::string> bytes = table.read(key);
    if (!bytes) continue;
    ResolvedAsset resolved;
    // The type is judged with the requested path, not the key that matched; a page served for
    // "docs" is typed by its markup or by the text/html fallback.
    resolved.content_type = asset_content_type(*bytes, p);
    // The key is tested here because "docs" may have matched as "/docs.html", and the page's
    // hashes are stored under that full key.
    if (ends_with(key, ".html")) {
      resolved.body = utf8_lossy(*bytes);
      resolved.policy = config::page_policy(table.policy_hashes(key));
    } else {
      resolved.body = std::move(*bytes);
    }
    // Moved last, since the suffix test and the hash lookup above still read it.
    resolved.key = std::move(key);
    return resolved;
  }
  return "asset not found: " + p;
}

AssetResponse serve_asset_request(const AssetTable& table, std::string_view url, std::string_view origin) {
  const std::size_t cut = url.find_first_of("?#");
  if (cut != std::string_view::npos) url = url.substr(0, cut);
  AssetResponse response;
  // Only the origin's own host is served: "quorvane://evil/" or "quorvane://localhost.evil/" is no
  // page of ours.
  const bool ours = url.substr(0, config::kAssetOrigin.size()) == config::kAssetOrigin &&
                    (url.size() == config::kAssetOrigin.size() || url[config::kAssetOrigin.size()] == '/');
  if (!ours) {
    response.status = 404;
    response.headers = {{"Content-Type", "text/plain"}};
    response.body = "not an address of this app: " + std::string(url);
    return response;
  }
  // Empty for the bare origin, which resolve_asset turns into "index.html".
  const std::string_view path = url.substr(config::kAssetOrigin.size());
  auto resolved = resolve_asset(table, path);
  if (auto* failure = std::get_if<std::string>(&resolved)) {
    response.status = 500;
    response.headers = {{"Access-Control-Allow-Origin", std::string(origin)}, {"Content-Type", "text/plain"}};
    response.body = std::move(*failure);
    return response;
  }
  auto& asset = std::get<ResolvedAsset>(resolved);
  response.headers = {{"Access-Control-Allow-Origin", std::string(origin)}, {"Content-Type", asset.content_type}};
  if (asset.policy) response.headers.emplace_back("Content-Security-Policy", *asset.policy);
  response.body = std::move(asset.body);
  return response;
}

// Escapes the policy for a double-quoted attribute; the single quotes around sources such as
// 'self' can stay as they are.
std::string insert_policy_meta(std::string_view html, std::string_view policy) {
  std::string escaped;
  for (char c : policy) {
    if (c == '&') escaped += "&amp;";
    else if (c == '"') escaped += "&quot;";
    else escaped += c;
  }
  const std::string meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"" + escaped + "\">";
  // Find "<head" followed by ">" or white space, without regard to case.
  std::size_t at = std::string_view::npos;
  // "<head" is five characters long, and the one after it must end the tag name, or "<header>"
  // would match.
  for (std::size_t i = 0; i + 5 <= html.size(); ++i) {
    if (html[i] == '<' && starts_with_nocase(html.substr(i + 1), "HEAD") &&
        (i + 5 == html.size() || html[i + 5] == '>' || std::isspace(static_cast<unsigned char>(html[i + 5])))) {
      // Searching on for ">" skips any attributes of the tag. The meta element goes right behind
      // it because a policy given this way does not cover content that precedes it.
      at = html.find('>', i);
      break;
    }
  }
  std::string out(html);
  // Without a head tag, or with one that is never closed, the element goes before the whole page.
  if (at == std::string_view::npos) {
    out.insert(0, meta);
  } else {
    out.insert(at + 1, meta);
  }
  return out;
}

}  // namespace qv::assets
