// The embedded web interface: every page, script, stylesheet, font, image and sound, each stored as one
// Brotli stream and keyed by its absolute path. The table is generated at build time (gen_assets.mjs)
// and served by the asset scheme with the content policy on every HTML page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qv::assets {

struct PolicyHash {
  enum class Kind { Script, Style };
  Kind kind;
  const char* source;  // "'sha256-<base64>'"
};

struct AssetEntry {
  const char* key;
  std::uint32_t offset;  // into the blob
  std::uint32_t length;  // compressed length
};

struct PageHashes {
  const char* key;
  std::uint32_t first;  // into the page hash list
  std::uint32_t count;
};

// The generated data behind one table; see gen_assets.mjs.
struct TableData {
  const unsigned char* blob;
  const AssetEntry* entries;
  std::size_t entry_count;
  const short* slot_table;
  std::size_t slot_count;  // a power of two, or 0
  std::uint32_t seed;
  const PolicyHash* common_hashes;
  std::size_t common_hash_count;
  const PageHashes* pages;
  std::size_t page_count;
  const short* page_slot_table;
  std::size_t page_slot_count;
  std::uint32_t page_seed;
  const PolicyHash* page_hash_list;
};

// The hash that places a key in its slot; the generator uses the same function.
std::uint32_t slot_hash(std::string_view key, std::uint32_t seed);

class AssetTable {
 public:
  explicit AssetTable(const TableData& data) : data_(data) {}

  // The entry's compressed stream for exactly this key (one hash, one comparison), or nothing.
  std::optional<std::string_view> find(std::string_view key) const;
  // The entry's bytes decompressed, or nothing when the key is absent or its stream does not decode.
  std::optional<std::string> read(std::string_view key) const;
  // The common script hashes, then the page's own hashes (none when the page has no entry).
  std::vector<PolicyHash> policy_hashes(std::string_view page_key) const;

  std::size_t size() const { return data_.entry_count; }
  std::string_view key_at(std::size_t i) const { return data_.entries[i].key; }

 private:
  const TableData& data_;
};

// The table embedded in this program.
const AssetTable& embedded_assets();

// Bytes read as UTF-8 text, invalid sequences replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Decodes one complete Brotli stream; nothing when it does not decode.
std::optional<std::string> brotli_decode(std::string_view stream);

// The table key for a request path: components split at "/" and "\", empty and "." components
// dropped, ".." kept as a component (so it can never climb anywhere), joined under "/".
std::string asset_key(std::string_view path);

// The content type of a served body, from its signature first and then the path's suffix.
std::string asset_content_type(std::string_view body, std::string_view path);

struct ResolvedAsset {
  std::string key;
  std::string body;
  std::string content_type;
  std::optional<std::string> policy;  // only for HTML pages
};

// A request path to the entry served for it, or the failure text "asset not found: <path>".
std::variant<ResolvedAsset, std::string> resolve_asset(const AssetTable& table, std::string_view path);

struct AssetResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// The whole answer to one request of the asset scheme.
AssetResponse serve_asset_request(const AssetTable& table, std::string_view url, std::string_view origin);

// Puts the policy into an HTML page as a meta element at the start of <head> (the web engine's
// scheme replies cannot carry response headers).
std::string insert_policy_meta(std::string_view html, std::string_view policy);

}  // namespace qv::assets
