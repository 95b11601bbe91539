#include "gateway/page_answers.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <vector>

#include "gateway/validators.h"

namespace qv::gateway {
namespace {

// One member pages read, with the kind of value they read it as. A value of another kind is left
// out; null passes as null.
struct Field {
  enum class Kind {
    Text,     // a string
    Address,  // a server address: no user-info, no secret query parameters
    Message,  // a string shown to the person: secrets hidden
    Flag,     // a boolean
    Number,
    Token,    // a computer token: becomes "tokenSuffix"
    Object,   // an object read through `shape`
    List,     // an array of objects read through `shape`; other entries become null
  };
  std::string_view key;
  Kind kind;
  const std::vector<Field>* shape = nullptr;
};
using Shape = std::vector<Field>;
using Kind = Field::Kind;

Json read_shape(const Json& object, const Shape& shape);
std::string address_for_pages(std::string_view address);

// Reads one member into `out`; nothing when its kind is not the one asked for.
void read_field(const Json& value, const Field& field, Json& out) {
  const std::string key(field.key);
  if (value.is_null()) {
    out[field.kind == Kind::Token ? "tokenSuffix" : key] = nullptr;
    return;
  }
  switch (field.kind) {
    case Kind::Text:
      if (value.is_string()) out[key] = value;
      break;
    case Kind::Address:
      if (value.is_string()) out[key] = address_for_pages(value.get_ref<const std::string&>());
      break;
    case Kind::Message:
      if (value.is_string()) out[key] = hide_secrets(value.get_ref<const std::string&>());
      break;
    case Kind::Flag:
      if (value.is_boolean()) out[key] = value;
      break;
    case Kind::Number:
      if (value.is_number()) out[key] = value;
      break;
    case Kind::Token:
      if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        out["tokenSuffix"] = text.size() > kTokenSuffixLength ? text.substr(text.size() - kTokenSuffixLength) : text;
      }
      break;
    case Kind::Object:
      if (value.is_object()) out[key] = read_shape(value, *field.shape);
      break;
    case Kind::List:
      if (value.is_array()) {
        Json list = Json::array();
        for (const Json& entry : value) list.push_back(entry.is_object() ? read_shape(entry, *field.shape) : Json(nullptr));
        out[key] = std::move(list);
      }
      break;
  }
}

Json read_shape(const Json& object, const Shape& shape) {
  Json out = Json::object();
  for (const Field& field : shape) {
    auto it = object.find(std::string(field.key));
    if (it != object.end()) read_field(*it, field, out);
  }
  return out;
}

// ---- the gateway status (what web/src/computers/gateway.ts and web/src/tray read) --------------

const Shape kNamedGateway{{"id", Kind::Text}, {"name", Kind::Text}};
const Shape kNamedWorkspace{{"name", Kind::Text}};
const Shape kClaudeCode{{"version", Kind::Text}};

Shape joined(Shape first, const Shape& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

const Shape kConnection{{"server", Kind::Address},   {"serverUrl", Kind::Address},  {"url", Kind::Address},
                        {"gatewayId", Kind::Text},   {"gatewayName", Kind::Text},   {"name", Kind::Text},
                        {"workspaceName", Kind::Text}, {"connected", Kind::Flag},    {"token", Kind::Token},
                        {"lastError", Kind::Message},
                        {"gateway", Kind::Object, &kNamedGateway},
                        {"workspace", Kind::Object, &kNamedWorkspace}};
// An older sidecar's status is itself its one connection.
const Shape kStatus = joined(kConnection, {{"connections", Kind::List, &kConnection},
                                           {"running", Kind::Flag},
                                           {"claudeCodeVersion", Kind::Text},
                                           {"claudeCode", Kind::Object, &kClaudeCode},
                                           {"codexVersion", Kind::Text}});
const Shape kService{{"installed", Kind::Flag}, {"running", Kind::Flag}};
const Shape kGatewayStatus{{"available", Kind::Flag},
                           {"status", Kind::Object, &kStatus},
                           {"service", Kind::Object, &kService},
                           {"managesService", Kind::Flag},
                           {"error", Kind::Message}};

// ---- where Claude Code runs (web/src/computers/claude.ts) ---------------------------------------

const Shape kPlace{{"where", Kind::Text}, {"distro", Kind::Text}};
const Shape kWindowsClaude{{"version", Kind::Text}, {"signedIn", Kind::Flag}};
const Shape kDistro{{"name", Kind::Text},          {"state", Kind::Text},    {"wslVersion", Kind::Number},
                    {"isDefault", Kind::Flag},     {"probed", Kind::Flag},   {"claudeVersion", Kind::Text},
                    {"signedIn", Kind::Flag},      {"home", Kind::Text}};
const Shape kWsl{{"distros", Kind::List, &kDistro}};
const Shape kClaudeWhere{{"ok", Kind::Flag},
                         {"supported", Kind::Flag},
                         {"selected", Kind::Object, &kPlace},
                         {"saved", Kind::Object, &kPlace},
                         {"windows", Kind::Object, &kWindowsClaude},
                         {"wsl", Kind::Object, &kWsl},
                         {"agentFolder", Kind::Text}};

// ---- secrets in text ------------------------------------------------------------------------

constexpr std::string_view kHidden = "[hidden]";
constexpr std::size_t kLongRun = 24;

bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_quote(char c) { return c == '"' || c == '\''; }
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool is_uuid(std::string_view run) {
  if (run.size() != 36) return false;
  for (std::size_t i = 0; i < run.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? run[i] != '-' : !std::isxdigit(static_cast<unsigned char>(run[i]))) return false;
  }
  return true;
}

bool looks_random(std::string_view run) {
  if (run.size() < kLongRun || is_uuid(run)) return false;
  const bool letter = std::any_of(run.begin(), run.end(), [](unsigned char c) { return std::isalpha(c); });
  const bool digit = std::any_of(run.begin(), run.end(), [](unsigned char c) { return std::isdigit(c); });
  return letter && digit;
}

bool is_computer_token(std::string_view run) {
  return run.starts_with(validators::kComputerTokenPrefix) && run.size() > validators::kComputerTokenPrefix.size();
}

// Where base64 that may hold "/" and "+" ends: word characters with those between them, then "="
// padding.
std::size_t base64_end(std::string_view text, std::size_t start) {
  std::size_t end = start;
  while (end < text.size()) {
    const bool joins = (text[end] == '/' || text[end] == '+') && end + 1 < text.size() && is_word_char(text[end + 1]);
    if (!is_word_char(text[end]) && !joins) break;
    ++end;
  }
  for (int pad = 0; pad < 2 && end < text.size() && text[end] == '='; ++pad) ++end;
  return end;
}

// Base64 split by "/" or "+": long, with lower and upper case and digits, and changing between them
// often. Words and a path's folders change kind only where a word starts.
bool looks_like_split_base64(std::string_view run) {
  if (run.find_first_of("/+") == std::string_view::npos) return false;
  std::size_t count = 0, changes = 0;
  int last = -1;
  bool seen[3] = {false, false, false};
  for (unsigned char c : run) {
    const int kind = std::islower(c) ? 0 : std::isupper(c) ? 1 : std::isdigit(c) ? 2 : -1;
    if (kind < 0) continue;
    if (last >= 0 && kind != last) ++changes;
    seen[kind] = true;
    last = kind;
    ++count;
  }
  return count >= kLongRun && seen[0] && seen[1] && seen[2] && changes * 20 >= count * 9;
}

// A word after which a value is a secret: "token", "refreshToken", "api_key", "password", "pass", …
bool is_secret_label(std::string_view word) {
  const std::string name = lower(word);
  for (std::string_view end : {"token", "secret", "password", "passwd", "passphrase", "apikey"}) {
    if (name.ends_with(end)) return true;
  }
  const std::size_t cut = name.find_last_of("_-");
  const std::string_view last = cut == std::string::npos ? std::string_view(name) : std::string_view(name).substr(cut + 1);
  return last == "key" || last == "pwd" || last == "pass";
}

// A label that names a secret in a sentence too ("password hunter2", "the secret is …"); "key" and
// "pass" alone are ordinary words.
bool is_sentence_label(std::string_view word) {
  const std::string name = lower(word);
  return is_secret_label(name) && name != "key" && name != "pwd" && name != "pass";
}

// Words that follow a label in a sentence about it rather than its value: "The token was already
// used", "password for maya", "the secret is missing", "token expired", "the password is too short".
bool is_sentence_word(std::string_view word) {
  static const std::set<std::string, std::less<>> kWords{
      "a",       "absent",  "again",   "already",  "also",    "an",      "and",     "are",     "as",
      "at",      "bad",     "be",      "been",     "being",   "blank",   "but",     "by",      "can",
      "cannot",  "correct", "could",   "did",      "do",      "does",    "empty",   "error",   "field",
      "file",    "for",     "format",  "found",    "from",    "given",   "gone",    "had",     "has",
      "have",    "if",      "in",      "into",     "invalid", "is",      "isn",     "it",      "its",
      "length",  "longer",  "manager", "may",      "might",   "mismatch", "must",   "needs",   "never",
      "new",     "no",      "none",    "not",      "now",     "null",    "of",      "ok",      "old",
      "on",      "or",      "present", "required", "reset",   "same",    "set",     "should",  "shorter",
      "so",      "stale",   "still",   "that",     "the",     "this",    "to",      "too",     "type",
      "unknown", "unset",   "valid",   "was",      "wasn",    "were",    "when",    "which",   "will",
      "with",    "would",   "wrong",   "you",      "your"};
  const std::string name = lower(word);
  // "rejected", "expired", "missing", "correctly": what a sentence says of it, not the value
  for (std::string_view end : {"ed", "ing", "ly"}) {
    if (name.size() > end.size() + 2 && name.ends_with(end)) return true;
  }
  return kWords.contains(name);
}

// Where a secret that starts at `start` ends: at its closing quote when quoted, else at a blank or
// a separator, without the punctuation of the sentence around it.
std::size_t secret_end(std::string_view text, std::size_t start, char quote) {
  if (quote) {
    const std::size_t close = text.find_first_of(std::string{quote, '\n'}, start);
    return close == std::string_view::npos ? text.size() : close;
  }
  std::size_t end = start;
  while (end < text.size() && !is_space(text[end]) && !is_quote(text[end]) &&
         std::string_view(",;<>").find(text[end]) == std::string_view::npos) {
    ++end;
  }
  while (end > start + 1 && std::string_view(".:)]}").find(text[end - 1]) != std::string_view::npos) --end;
  return end;
}

struct Secret {
  std::size_t start;
  char quote;  // the quote it stands in, or 0
};

// The secret named by `word` (ending at `end`), if one follows it: after a label and ":" or "="
// ("token=…", "\"apiKey\": \"…\""), a flag ("--token …"), "Bearer", or a label in a sentence
// ("password hunter2", and with `after_label`, the "is" or "was" of "the secret is …").
std::optional<Secret> secret_after(std::string_view text, std::size_t end, std::string_view word, bool after_label) {
  auto at = [&](std::size_t i) { return i < text.size() ? text[i] : '\0'; };
  if (is_secret_label(word)) {
    std::size_t i = end;
    bool assigns = false;
    while (i < text.size() && i - end < 4) {
      const char c = text[i];
      if (c == ':' || c == '=') {
        if (assigns) return std::nullopt;
        assigns = true;
      } else if (!is_blank(c) && !is_quote(c)) {
        break;
      }
      ++i;
      if (assigns && is_quote(c)) return Secret{i, c};  // the value's opening quote
    }
    if (assigns) return i < text.size() && !is_space(text[i]) ? std::optional<Secret>(Secret{i, 0}) : std::nullopt;
  }
  // One or two blanks, then the value (in quotes or not).
  std::size_t i = end;
  while (i < text.size() && i - end < 2 && is_blank(text[i])) ++i;
  if (i == end || at(i) == '\0' || is_space(at(i))) return std::nullopt;
  const char quote = is_quote(at(i)) ? at(i) : 0;
  const std::size_t start = quote ? i + 1 : i;
  if (word.starts_with("-") && is_secret_label(word)) {
    return at(i) == '-' ? std::nullopt : std::optional<Secret>(Secret{start, quote});  // not another flag
  }
  if (lower(word) == "bearer") return Secret{start, quote};
  const std::string name = lower(word);
  if (is_sentence_label(word) || (after_label && (name == "is" || name == "was"))) {
    if (!is_word_char(at(start))) return std::nullopt;
    std::size_t next = start;
    while (next < text.size() && is_word_char(text[next])) ++next;
    if (is_sentence_word(text.substr(start, next - start))) return std::nullopt;
    return Secret{start, quote};
  }
  return std::nullopt;
}

// "scheme://user:password@host" with the user-info hidden.
std::string hide_url_credentials(std::string_view text) {
  constexpr std::string_view kSchemeEnd = "://";
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = text.find(kSchemeEnd); at != std::string_view::npos; at = text.find(kSchemeEnd, from)) {
    const std::size_t host = at + kSchemeEnd.size();
    std::size_t end = host;
    while (end < text.size() && !is_space(text[end]) &&
           std::string_view("/?#\"'<>").find(text[end]) == std::string_view::npos) {
      ++end;
    }
    const std::size_t user_end = text.substr(host, end - host).rfind('@');
    out += text.substr(from, host - from);
    from = host;
    if (user_end != std::string_view::npos) {
      out += kHidden;
      from = host + user_end;  // from the "@" on
    }
  }
  out += text.substr(from);
  return out;
}

// ---- addresses --------------------------------------------------------------------------------

std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A query or fragment parameter that carries a secret: by its name ("access_token", "api_key",
// "sig", …) or a computer token as its value.
bool is_secret_parameter(std::string_view parameter) {
  const std::size_t eq = parameter.find('=');
  const std::string name = lower(percent_decoded(parameter.substr(0, eq)));
  if (is_secret_label(name)) return true;
  for (std::string_view word :
       {"auth", "code", "credential", "credentials", "jwt", "key", "session", "sig", "signature"}) {
    if (name == word) return true;
  }
  return eq != std::string_view::npos && is_computer_token(percent_decoded(parameter.substr(eq + 1)));
}

// "a=1&token=…&b=2" without its secret parameters.
std::string without_secret_parameters(std::string_view parameters) {
  std::string out;
  std::size_t from = 0;
  while (from <= parameters.size()) {
    std::size_t end = parameters.find_first_of("&;", from);
    if (end == std::string_view::npos) end = parameters.size();
    const std::string_view parameter = parameters.substr(from, end - from);
    if (!parameter.empty() && !is_secret_parameter(parameter)) {
      if (!out.empty()) out += '&';
      out += parameter;
    }
    from = end + 1;
  }
  return out;
}

// A server address as pages get it: without user name and password, and without parameters that
// carry a secret, in the query and in a fragment of parameters.
std::string address_for_pages(std::string_view address) {
  constexpr auto npos = std::string_view::npos;
  const std::size_t scheme_end = address.find("://");
  const std::size_t host = scheme_end == npos ? 0 : scheme_end + 3;
  const std::size_t host_end = std::min(address.find_first_of("/?#", host), address.size());
  const std::size_t query = std::min(address.find('?', host_end), address.size());
  const std::size_t fragment = std::min(address.find('#', host_end), address.size());

  std::string out(address.substr(0, host));
  std::string_view authority = address.substr(host, host_end - host);
  if (const std::size_t at = authority.rfind('@'); at != npos) authority.remove_prefix(at + 1);
  out += authority;
  out += address.substr(host_end, std::min(query, fragment) - host_end);
  if (query < fragment) {
    const std::string kept = without_secret_parameters(address.substr(query + 1, fragment - query - 1));
    if (!kept.empty()) out += "?" + kept;
  }
  if (fragment < address.size()) {
    const std::string_view rest = address.substr(fragment + 1);
    const std::string kept = rest.find('=') == npos ? std::string(rest) : without_secret_parameters(rest);
    if (!kept.empty()) out += "#" + kept;
  }
  return out;
}

}  // namespace

// An answer that isn't an object tells pages nothing: they get an empty one, never the answer itself.
Json status_for_pages(const Json& status) {
  return status.is_object() ? read_shape(status, kGatewayStatus) : Json::object();
}

Json claude_where_for_pages(const Json& answer) {
  return answer.is_object() ? read_shape(answer, kClaudeWhere) : Json::object();
}

std::string hide_secrets(std::string_view raw) {
  const std::string without_credentials = hide_url_credentials(raw);
  const std::string_view text = without_credentials;
  std::string out;
  out.reserve(text.size());
  std::string_view previous;     // the word before the current one, when only blanks came between
  std::size_t previous_end = 0;  // where it ended
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_word_char(text[i])) {
      out += text[i++];
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && is_word_char(text[end])) ++end;
    const std::string_view word = text.substr(i, end - i);
    if (const std::size_t wide = base64_end(text, i); wide > end && looks_like_split_base64(text.substr(i, wide - i))) {
      end = wide;
      out += kHidden;
    } else if (is_computer_token(word) || looks_random(word)) {
      out += kHidden;
    } else {
      out += word;
      const bool after_label = !previous.empty() && is_sentence_label(previous) &&
                               std::all_of(text.begin() + previous_end, text.begin() + i, is_blank);
      if (const auto secret = secret_after(text, end, word, after_label)) {
        const std::size_t secret_stop = secret_end(text, secret->start, secret->quote);
        if (secret_stop > secret->start) {
          out += text.substr(end, secret->start - end);
          out += kHidden;
          previous = {};
          i = secret_stop;
          continue;
        }
      }
      previous = word;
      previous_end = end;
      i = end;
      continue;
    }
    previous = {};
    i = end;
  }
  return out;
}

}  // namespace qv::gateway
