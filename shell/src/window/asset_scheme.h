// Serves the embedded web interface to the web engine under quorvane://localhost.
#pragma once

#include <QWebEngineUrlSchemeHandler>

#include "assets.h"

namespace qv::window {

// Registers the asset scheme with the web engine; must run before the application object exists.
void register_asset_scheme();

class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  explicit AssetSchemeHandler(const assets::AssetTable& table, QObject* parent = nullptr);
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  const assets::AssetTable& table_;
};

}  // namespace qv::window
