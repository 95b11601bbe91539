/*
 * Builds page addresses under the asset origin and recognises them again, both from
 * config::kAssetOrigin.
 */
#include <QUrl>

#include "config.h"
#include "window/shell.h"

namespace qv::window {

std::string asset_url(const std::string& path) {
  std::string url(config::kAssetOrigin);
  if (path.empty() || path.front() != '/') url += '/';
  return url + path;
}

bool is_asset_url(const std::string& url) {
  const QUrl parsed(QString::fromStdString(url));
  static const QUrl origin(QString::fromUtf8(config::kAssetOrigin.data(), int(config::kAssetOrigin.size())));
  return parsed.isValid() && parsed.scheme() == origin.scheme() && parsed.host() == origin.host() &&
         parsed.port() == origin.port() && parsed.userInfo().isEmpty();
}

}  // namespace qv::window
