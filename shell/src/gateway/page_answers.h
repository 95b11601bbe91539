#pragma once
// What the pages get of the gateway's answers: only the members they read, each of the kind they
// read it as. Everything else the sidecar says (its service's command line and environment, tokens
// under other names, whatever a newer sidecar adds) stays in the host. A computer token becomes
// "tokenSuffix", its last six characters; server addresses lose their user-info and the query
// parameters that carry secrets; error texts lose anything that looks like a secret. An answer
// that isn't an object reaches pages as an empty object.

#include <cstddef>
#include <string>
#include <string_view>

#include "app/result.h"

namespace qv::gateway {

inline constexpr std::size_t kTokenSuffixLength = 6;

// The gateway status object of `gateway_status_json` as pages get it: {available, status, service,
// managesService, error}, each connection with `tokenSuffix` in place of its token.
Json status_for_pages(const Json& status);

// The answer of "claude-where" as pages get it.
Json claude_where_for_pages(const Json& answer);

// Text from the gateway with what looks like a secret replaced by "[hidden]": computer tokens, the
// value after "Bearer", after a token, secret, password, pass or key label ("token=…", "apiKey: …"),
// after such a flag ("--token …") and after such a word in a sentence ("password …", "the secret
// is …", but not "the token was rejected"); the user-info of addresses ("https://user:pw@…");
// long runs of letters and digits (keys, signed tokens), base64 split by "/" or "+" too, but not
// ids written as UUIDs.
std::string hide_secrets(std::string_view text);

}  // namespace qv::gateway
