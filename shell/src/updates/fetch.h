// Blocking HTTPS downloads for the updater, on Qt Network with the system's trust store. Plain
// HTTP is allowed only to this computer's own loopback addresses. Usable from any thread: each call
// runs its own network manager and event loop.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/result.h"

class QUrl;

namespace qv::updates {

// Parses an absolute address; nothing when it isn't one.
std::optional<QUrl> parse_address(const std::string& text);

// Whether the updater may fetch from this address: HTTPS, or HTTP to a loopback address.
// Answers nothing when allowed, else a lower-case error fragment.
std::optional<std::string> address_refusal(const QUrl& url);

struct FetchResponse {
  int status = 0;
  std::string body;
};

struct FetchOptions {
  std::int64_t max_bytes = 1 << 20;
  // Called with the announced size (nothing when the server doesn't say) before the first block
  // of a successful answer's body, then with the running count after each block.
  std::function<void(std::optional<std::int64_t> total)> on_started;
  std::function<void(std::int64_t downloaded)> on_block;
};

// GETs the address, following redirects that keep to the same rules. Any status is answered as a
// response; failures to get one are error texts worded so the updater's sentences tell them apart.
Result<FetchResponse> fetch(const QUrl& url, const FetchOptions& options);

}  // namespace qv::updates
