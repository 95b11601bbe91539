#include "gateway/page_answers.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "gateway/validators.h"

namespace qv::gateway {
namespace {

// One member pages read, with the kind of value they read it as. A value of another kind is left
// out; null passes as null.
struct Field {
  enum class Kind {
    Text,     // a string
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

const Shape kConnection{{"server", Kind::Text},      {"serverUrl", Kind::Text},     {"url", Kind::Text},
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

// A word after which a value is a secret: "token", "refreshToken", "api_key", "password", …
bool is_secret_label(std::string_view word) {
  const std::string name = lower(word);
  for (std::string_view end : {"token", "secret", "password", "passwd", "apikey"}) {
    if (name.ends_with(end)) return true;
  }
  const std::size_t cut = name.find_last_of("_-");
  const std::string_view last = cut == std::string::npos ? std::string_view(name) : std::string_view(name).substr(cut + 1);
  return last == "key" || last == "pwd";
}

// What may stand between a label and its value: quotes, blanks and one ":" or "=".
bool is_label_separator(std::string_view between) {
  if (between.empty() || between.size() > 4) return false;
  bool assigns = false;
  for (char c : between) {
    if (c == ':' || c == '=') {
      if (assigns) return false;
      assigns = true;
    } else if (c != ' ' && c != '"' && c != '\'') {
      return false;
    }
  }
  return assigns;
}

}  // namespace

Json status_for_pages(const Json& status) { return status.is_object() ? read_shape(status, kGatewayStatus) : status; }

Json claude_where_for_pages(const Json& answer) {
  return answer.is_object() ? read_shape(answer, kClaudeWhere) : answer;
}

std::string hide_secrets(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::string_view previous;        // the word before the current one
  std::size_t previous_end = 0;     // where it ended
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_word_char(text[i])) {
      out += text[i++];
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && is_word_char(text[end])) ++end;
    const std::string_view run = text.substr(i, end - i);
    const std::string_view between = text.substr(previous_end, i - previous_end);
    const bool labelled = !previous.empty() && ((is_secret_label(previous) && is_label_separator(between)) ||
                                                (lower(previous) == "bearer" && between == " "));
    const bool token = run.starts_with(validators::kComputerTokenPrefix) && run.size() > validators::kComputerTokenPrefix.size();
    out += labelled || token || looks_random(run) ? kHidden : run;
    previous = run;
    previous_end = end;
    i = end;
  }
  return out;
}

}  // namespace qv::gateway
