/*
 * Checks the path from a request URL to a response: a URL's path becomes a key, the key is looked
 * up in a table of Brotli-compressed files, and the answer gets a content type and, for pages, a
 * content policy. Most tests run on a small fixture table and compare it with the same files read
 * from disk, so table and folder must come from the same build. The policy hashes are worked out
 * again here rather than taken from the table. The last test covers the built-in version and
 * update settings.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "assets.h"
#include "config.h"

namespace qv::assets {
// Only declared here; the definition is linked in, so the namespace and signature must match it
// exactly.
const TableData& qv_fixture_assets_table();
}

namespace {

using namespace qv::assets;
namespace fs = std::filesystem;

const AssetTable& fixtures() {
  // Built at first use and then shared by the tests, which only read it.
  static const AssetTable table(qv_fixture_assets_table());
  return table;
}

const fs::path kFixtureDir = fs::path(QV_TEST_SOURCE_DIR) / "fixtures" / "assets";

// Binary mode keeps line ends as they are, which the byte comparisons and the hashes depend on. A
// file that can't be opened reads as an empty string.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Lists a folder's files the way the table names them: relative to the folder, with forward
// slashes and a leading "/". The walk has no fixed order, so the keys are sorted.
std::vector<std::string> keys_of(const fs::path& dir) {
  std::vector<std::string> keys;
  for (const auto& item : fs::recursive_directory_iterator(dir)) {
    if (item.is_regular_file()) keys.push_back("/" + fs::relative(item.path(), dir).generic_string());
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

// The policy hash computed here independently of the build's generator.
std::string policy_hash_of(std::string text) {
  // Every line end becomes a single LF before hashing: CR LF and a lone CR both turn into one LF,
  // so "a\r\nb" is hashed as the three bytes "a\nb".
  std::string lf;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      lf += '\n';
      // Skips the LF of a CR LF pair, which would otherwise count as a second line end.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      lf += text[i];
    }
  }
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(lf.data()), lf.size());
  // The length macro counts the closing NUL: 32 digest bytes give 44 characters, so the buffer
  // holds 45. The NUL lets the buffer be joined as a C string below.
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  // The single quotes belong to the way a policy writes a hash source.
  return std::string("'sha256-") + b64 + "'";
}

TEST(AssetTable, EveryFixtureKeyDecompressesToItsFile) {
  const auto keys = keys_of(kFixtureDir);
  // Equal counts, together with finding each key below, show that the table has no extra entries
  // either.
  ASSERT_EQ(keys.size(), fixtures().size());
  for (const auto& key : keys) {
    auto bytes = fixtures().read(key);
    ASSERT_TRUE(bytes.has_value()) << key;
    // substr(1) drops the leading "/"; joining a path with an absolute one would discard the
    // folder.
    EXPECT_EQ(*bytes, slurp(kFixtureDir / key.substr(1))) << key;
  }
}

// The same two-way check on the table the program ships with, so a web build made after the
// embedding fails here if its files differ.
TEST(AssetTable, EmbeddedTableHoldsExactlyTheWebBuild) {
  const fs::path dist(QV_WEB_DIST);
  const auto keys = keys_of(dist);
  const AssetTable& table = embedded_assets();
  ASSERT_EQ(keys.size(), table.size());
  for (const auto& key : keys) {
    auto bytes = table.read(key);
    ASSERT_TRUE(bytes.has_value()) << key;
    EXPECT_EQ(*bytes, slurp(dist / key.substr(1))) << key;
  }
  // These names are fixed, unlike the hashed ones under /assets, so their loss from the web build
  // is caught by name.
  for (const char* fixed : {"/index.html", "/tray.html", "/boot-appearance.js"}) {
    EXPECT_TRUE(table.find(fixed).has_value()) << fixed;
  }
}

// Lookup is exact. The keys miss by one character less, more or different, by case, by the leading
// "/" or by a trailing space, and "/.." is not resolved.
TEST(AssetTable, NearMissKeysFindNothing) {
  for (const char* key : {"/index.htm", "/index.htmll", "/index.htmk", "/Index.html", "/INDEX.HTML",
                          "index.html", "/assets/../index.html", "/assets/main-CQU_1AJx.js ", "",
                          "/", "/assets/main-CQU_1AJx.j", "/assets/main-cQU_1AJx.js"}) {
    EXPECT_FALSE(fixtures().find(key).has_value()) << '"' << key << '"';
  }
}

TEST(AssetTable, CorruptStreamsCountAsAbsent) {
  EXPECT_FALSE(brotli_decode("this is not brotli").has_value());
  // find() answers the compressed bytes and read() the decoded ones, so half of find()'s result is
  // a stream that starts well and breaks off.
  auto good = fixtures().find("/index.html");
  ASSERT_TRUE(good.has_value());
  EXPECT_FALSE(brotli_decode(good->substr(0, good->size() / 2)).has_value());
  EXPECT_EQ(brotli_decode(*good), fixtures().read("/index.html"));
}

// Backslashes count as separators, and empty and "." segments are dropped. ".." stays as an
// ordinary segment, so such a key matches no file instead of climbing out of its folder.
TEST(AssetKey, SplitsAndDropsButKeepsDotDot) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"index.html", "/index.html"},
      {"/assets//core.js", "/assets/core.js"},
      {"assets\\core.js", "/assets/core.js"},
      {"./assets/./core.js", "/assets/core.js"},
      {"assets/../index.html", "/assets/../index.html"},
      {"C:\\x\\y", "/C:/x/y"},
      {"", "/"},
  };
  for (const auto& [path, key] : cases) EXPECT_EQ(asset_key(path), key) << path;
}

struct ResolveCase {
  const char* url;
  const char* served_key;    // nullptr: failure expected
  const char* content_type;
};

// A path may name a file itself, a page without its ".html" or a folder with an index.html;
// whatever matches nothing gets /index.html with status 200, not an error. "/tray/" loses its
// closing slash and finds /tray.html, while "/assets/" has no index page and falls back. Escapes
// are decoded before the lookup, so %2F and %5C act as separators.
TEST(ServeAssetRequest, ResolvesPathsAsTheRulesSay) {
  const std::string o(qv::config::kAssetOrigin);
  const std::vector<ResolveCase> cases{
      {"", "/index.html", "text/html"},
      {"/", "/index.html", "text/html"},
      {"/index.html?view=x#top", "/index.html", "text/html"},
      {"/index.html#top?x", "/index.html", "text/html"},
      {"/tray", "/tray.html", "text/html"},
      {"/tray/", "/tray.html", "text/html"},
      {"/guide", "/guide/index.html", "text/html"},
      {"/guide/", "/guide/index.html", "text/html"},
      {"/assets/", "/index.html", "text/html"},
      {"/sounds/message", "/index.html", "text/html"},
      {"/ASSETS/main-CQU_1AJx.js", "/index.html", "text/html"},
      {"/missing.png", "/index.html", "text/html"},
      {"/assets/main-CQU_1AJx.js", "/assets/main-CQU_1AJx.js", "text/javascript"},
      {"/assets%2Fmain-CQU_1AJx.js", "/assets/main-CQU_1AJx.js", "text/javascript"},
      {"/assets%5Cmain-CQU_1AJx.js", "/assets/main-CQU_1AJx.js", "text/javascript"},
      {"/assets\\main-CQU_1AJx.js", "/assets/main-CQU_1AJx.js", "text/javascript"},
      {"/assets//main-CQU_1AJx.js", "/assets/main-CQU_1AJx.js", "text/javascript"},
      {"/assets/..%2F..%2Fetc/passwd", "/index.html", "text/html"},
      {"/%E2%28%A1", "/index.html", "text/html"},
      {"/assets/pdf.worker.min-Dkey6ZUl.mjs", "/assets/pdf.worker.min-Dkey6ZUl.mjs", "text/javascript"},
      {"/assets/styles-CEFTRvgo.css", "/assets/styles-CEFTRvgo.css", "text/css"},
      {"/assets/font-AbCdEf12.woff2", "/assets/font-AbCdEf12.woff2", "application/font-woff"},
      {"/assets/font-AbCdEf12.woff", "/assets/font-AbCdEf12.woff", "application/font-woff"},
      {"/assets/signal-VTp6AaVH.png", "/assets/signal-VTp6AaVH.png", "image/png"},
      {"/sounds/message.wav", "/sounds/message.wav", "audio/x-wav"},
      {"/assets/logo-AbCdEf12.svg", "/assets/logo-AbCdEf12.svg", "image/svg+xml"},
      {"/assets/notes-AbCdEf12.txt", "/assets/notes-AbCdEf12.txt", "text/html"},
      {"/boot-appearance.js", "/boot-appearance.js", "text/javascript"},
  };
  for (const auto& c : cases) {
    const std::string url = o + c.url;
    // Cuts the URL down to its path: "/index.html?view=x#top" leaves the 11 characters before the
    // "?". Without "?" or "#", npos minus the origin's length is still far beyond the end, and
    // substr stops at the end.
    auto resolved = resolve_asset(fixtures(), url.substr(o.size(), url.find_first_of("?#") - o.size()));
    ASSERT_TRUE(std::holds_alternative<ResolvedAsset>(resolved)) << c.url;
    EXPECT_EQ(std::get<ResolvedAsset>(resolved).key, c.served_key) << c.url;

    AssetResponse response = serve_asset_request(fixtures(), url, o);
    EXPECT_EQ(response.status, 200) << c.url;
    ASSERT_GE(response.headers.size(), 2u);
    // Headers are checked by position: origin first, content type second, policy third.
    EXPECT_EQ(response.headers[0], (std::pair<std::string, std::string>{"Access-Control-Allow-Origin", o}));
    EXPECT_EQ(response.headers[1].second, c.content_type) << c.url;
    // The policy depends on the key's suffix and not on the content type. The .txt fixture is
    // typed text/html and still has two headers.
    const bool html = std::string(c.served_key).ends_with(".html");
    EXPECT_EQ(response.headers.size(), html ? 3u : 2u) << c.url;
    if (html) {
      EXPECT_EQ(response.headers[2].first, "Content-Security-Policy");
    }
    // The body is the file unchanged; here the policy travels in the header alone.
    EXPECT_EQ(response.body, *fixtures().read(c.served_key)) << c.url;
  }
}

// Only the asset origin's own host is served; another host on the scheme gets no page of ours.
TEST(ServeAssetRequest, OnlyTheOriginsOwnHostIsServed) {
  for (const char* url : {"https://example.com/tray.html", "quorvane://evil/", "quorvane://evil/index.html",
                          "quorvane://localhost.evil/", "quorvane://localhost.evil/tray.html",
                          "quorvane://localhost:8080/index.html", "quorvane://localhostx", "quorvane://user@localhost/"}) {
    AssetResponse response = serve_asset_request(fixtures(), url, "null");
    EXPECT_NE(response.status, 200) << url;
    EXPECT_EQ(response.body.find("<html"), std::string::npos) << url;
  }
  for (const char* url : {"quorvane://localhost", "quorvane://localhost/", "quorvane://localhost?x=1",
                          "quorvane://localhost#top", "quorvane://localhost/tray.html"}) {
    EXPECT_EQ(serve_asset_request(fixtures(), url, "null").status, 200) << url;
  }
}

TEST(ServeAssetRequest, AnEmptyTableAnswers500WithTheFailureText) {
  // The values are positional and have to follow the order of TableData's fields.
  static const TableData empty{reinterpret_cast<const unsigned char*>(""), nullptr, 0, nullptr, 0, 0,
                               nullptr, 0, nullptr, 0, nullptr, 0, 0, nullptr};
  const AssetTable table(empty);
  const std::string o(qv::config::kAssetOrigin);
  // The text names the decoded path without its outer slashes, so "/a%20b/" becomes "a b"; the
  // bare "/" is reported as index.html.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"/", "asset not found: index.html"},
      {"/tray", "asset not found: tray"},
      {"/a%20b/", "asset not found: a b"},
  };
  for (const auto& [path, text] : cases) {
    AssetResponse response = serve_asset_request(table, o + path, o);
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.body, text);
    // Compares the whole list, so a failure must be plain text and carry no policy.
    EXPECT_EQ(response.headers, (std::vector<std::pair<std::string, std::string>>{
                                    {"Access-Control-Allow-Origin", o}, {"Content-Type", "text/plain"}}));
  }
}

// The content decides before the name, so PNG bytes called x.js are still image/png. A .svg name
// is the exception and wins over an <html> start. The first RIFF literal converts to a string only
// up to its first NUL, leaving four bytes that match no signature; the second gives its length,
// 12, and is recognised.
TEST(AssetContentType, SignatureFirstThenSuffix) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases{
      {"  <!DOCTYPE html><p>", "x.js", "text/html"},
      {"<!doctype htmlx>", "x.js", "text/javascript"},  // needs a space or ">" after the pattern
      {"<html>", "x.css", "text/html"},
      {"<!-- c -->", "x", "text/html"},
      {"<svg></svg>", "x.svg", "image/svg+xml"},
      {"<html>", "x.svg", "image/svg+xml"},
      {"plain", "x.unknown", "text/html"},
      {"plain", "noext", "text/html"},
      {"plain", "x.mjs", "text/javascript"},
      {std::string("\x89PNG\r\n\x1a\n", 8), "x.js", "image/png"},
      {"RIFF\0\0\0\0WAVE", "x.bin", "text/html"},
      {std::string("RIFF\0\0\0\0WAVE", 12), "x.bin", "audio/x-wav"},
      {"wOF2abcd", "x", "application/font-woff"},
  };
  for (const auto& [body, path, type] : cases) EXPECT_EQ(asset_content_type(body, path), type) << path;
}

TEST(ContentPolicy, CarriesEveryScriptHashSortedAndTheConfiguredDirectives) {
  // sodium_init() answers 1 when it has already run, so only a negative value is a failure.
  ASSERT_GE(sodium_init(), 0);
  std::vector<std::string> expected;
  for (const auto& key : keys_of(kFixtureDir)) {
    if (key.ends_with(".js") || key.ends_with(".mjs")) expected.push_back(policy_hash_of(slurp(kFixtureDir / key.substr(1))));
  }
  std::sort(expected.begin(), expected.end());
  // Fails when a script fixture is added or removed, so the count has to be changed along with the
  // folder.
  ASSERT_EQ(expected.size(), 3u);
  // The CR LF script hashes as its LF text, not its raw bytes.
  EXPECT_EQ(policy_hash_of("var a = 1;\r\nvar b = 2;\r\n"), policy_hash_of("var a = 1;\nvar b = 2;\n"));

  auto resolved = std::get<ResolvedAsset>(resolve_asset(fixtures(), "/index.html"));
  ASSERT_TRUE(resolved.policy.has_value());
  // The hashes follow 'self' in sorted order, so this has to be built after the sort above.
  std::string script_src = "script-src 'self'";
  for (const auto& hash : expected) script_src += " " + hash;

  std::vector<std::string> directives;
  std::stringstream policy(*resolved.policy);
  for (std::string part; std::getline(policy, part, ';');) {
    // Strips the space after each ";". A part made only of spaces would make substr throw, so the
    // policy must not end in "; ".
    directives.push_back(part.substr(part.find_first_not_of(' ')));
  }
  // The order of directives in the policy doesn't matter here, but the expected list below has to
  // stay alphabetical.
  std::sort(directives.begin(), directives.end());
  EXPECT_EQ(directives, (std::vector<std::string>{
                            "connect-src 'self' ipc: http://ipc.localhost https: wss: http://localhost:* "
                            "ws://localhost:* http://127.0.0.1:* ws://127.0.0.1:*",
                            "default-src 'self'",
                            "frame-src https: http://localhost:* http://127.0.0.1:*",
                            "img-src 'self' data: blob: https: http:",
                            "media-src 'self' blob: https: http:",
                            script_src,
                            "style-src 'self' 'unsafe-inline'",
                            "worker-src 'self' blob:",
                        }));
}

TEST(ContentPolicy, GoesIntoThePageHeadAsAMetaElement) {
  // The element goes directly after the opening head tag, whatever its case or attributes, because
  // a policy in a meta element doesn't cover what comes before it. Double quotes and "&" are
  // escaped to keep the attribute whole; single quotes can stay.
  EXPECT_EQ(insert_policy_meta("<!doctype html><html><HEAD lang=x><title>t</title></head></html>", "a 'b' \"c\" &"),
            "<!doctype html><html><HEAD lang=x><meta http-equiv=\"Content-Security-Policy\" "
            "content=\"a 'b' &quot;c&quot; &amp;\"><title>t</title></head></html>");
  // "<header>" begins with "<head" but is no head, so the element goes to the very front.
  EXPECT_EQ(insert_policy_meta("<header>x</header>", "p"),
            "<meta http-equiv=\"Content-Security-Policy\" content=\"p\"><header>x</header>");
}

// A version is exactly three numbers; a missing, extra, empty or non-numeric part throws. The
// expected numbers must be raised together with kVersion.
TEST(BuiltInConfiguration, VersionParsesAndBadVersionsThrow) {
  auto v = qv::config::parse_version(qv::config::kVersion);
  EXPECT_EQ(v.major, 0);
  EXPECT_EQ(v.minor, 6);
  EXPECT_EQ(v.patch, 9);
  for (const char* bad : {"", "0.6", "0.6.9.1", "a.b.c", "0.6.x", "0..9"}) {
    EXPECT_THROW(qv::config::parse_version(bad), std::invalid_argument) << bad;
  }
  EXPECT_EQ(qv::config::update_feed_url().substr(0, 8), "https://");
  EXPECT_TRUE(qv::config::update_feed_url().ends_with("/quorvane/desktop/latest.json"));
  // Checks the key's length only, so a cut or padded key fails but a different one of the same
  // length does not.
  EXPECT_EQ(qv::config::update_public_key().size(), 152u);
}

}  // namespace
