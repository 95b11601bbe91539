/*
 * Asks the system for the host name and falls back to "localhost" when the call fails or the name
 * is empty.
 */
#include "platform/host_name.h"

#include <unistd.h>

#include <climits>
#include <cstring>

#include "assets.h"

namespace qv::platform {

std::string host_name() {
  char buffer[HOST_NAME_MAX + 1] = {};
  if (::gethostname(buffer, sizeof buffer) != 0) return "localhost";
  // A name cut to fit may come without its terminator, which strlen below needs.
  buffer[HOST_NAME_MAX] = '\0';
  const std::size_t length = std::strlen(buffer);
  if (length == 0) return "localhost";
  return assets::utf8_lossy(std::string_view(buffer, length));
}

}  // namespace qv::platform
