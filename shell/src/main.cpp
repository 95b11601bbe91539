// Quorvane desktop: the host process.
#include <QApplication>
#include <QStandardPaths>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QDir>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include "assets.h"
#include "config.h"
#include "window/asset_scheme.h"

namespace {

int signal_pipe[2] = {-1, -1};

void on_signal(int) {
  const char byte = 1;
  [[maybe_unused]] auto n = ::write(signal_pipe[1], &byte, 1);
}

// SIGINT and SIGTERM end the event loop the same way as quitting, so storage is flushed.
void quit_on_signals(QApplication& app) {
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signal_pipe) != 0) return;
  auto* notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QApplication::quit(); });
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qv;
  window::register_asset_scheme();
  QApplication::setApplicationName(QString::fromUtf8(config::kIdentifier.data(), config::kIdentifier.size()));
  QApplication::setOrganizationName(QString());
  QApplication app(argc, argv);
  quit_on_signals(app);

  const QString data_dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/" +
                           QString::fromUtf8(config::kIdentifier.data(), config::kIdentifier.size());
  QWebEngineProfile profile(QStringLiteral("quorvane"));
  profile.setPersistentStoragePath(data_dir + "/webview");
  profile.setCachePath(data_dir + "/webview-cache");
  window::AssetSchemeHandler handler(assets::embedded_assets());
  profile.installUrlSchemeHandler(QByteArray(config::kAssetScheme.data(), config::kAssetScheme.size()), &handler);

  QWebEngineView view;
  auto* page = new QWebEnginePage(&profile, &view);
  view.setPage(page);
  const auto& entry = config::kMainWindow;
  view.setWindowTitle(QString::fromUtf8(entry.title.data(), entry.title.size()));
  view.resize(entry.width, entry.height);
  view.setMinimumSize(entry.min_width, entry.min_height);
  view.load(QUrl(QString::fromUtf8(config::kAssetOrigin.data(), config::kAssetOrigin.size()) + "/" +
                 QString::fromUtf8(entry.url.data(), entry.url.size())));
  view.show();
  const int code = app.exec();
  delete page;
  return code;
}
