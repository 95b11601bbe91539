#include "window/asset_scheme.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "app/start_timing.h"
#include "config.h"

namespace qv::window {

void register_asset_scheme() {
  QWebEngineUrlScheme scheme(QByteArray(config::kAssetScheme.data(), config::kAssetScheme.size()));
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  // Secure, so the pages get the secure-context features (media capture, clipboard, crypto);
  // CORS-enabled, so module scripts and fetches work within the origin.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

AssetSchemeHandler::AssetSchemeHandler(const assets::AssetTable& table, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), table_(table) {}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QByteArray url = job->requestUrl().toEncoded();
  startup::start_mark(url.constData());
  const QByteArray origin = job->initiator().isEmpty()
                                ? QByteArray(config::kAssetOrigin.data(), config::kAssetOrigin.size())
                                : job->initiator().toEncoded();
  assets::AssetResponse response =
      assets::serve_asset_request(table_, std::string_view(url.constData(), url.size()),
                                  std::string_view(origin.constData(), origin.size()));
  QByteArray content_type = "text/plain";
  const std::string* policy = nullptr;
  for (const auto& [name, value] : response.headers) {
    if (name == "Content-Type") content_type = QByteArray::fromStdString(value);
    if (name == "Content-Security-Policy") policy = &value;
  }
  // Scheme replies carry no response headers here, so the policy travels inside the page.
  std::string body = policy ? assets::insert_policy_meta(response.body, *policy) : std::move(response.body);
  if (response.status != 200) {
    // The engine has no way to deliver a 500 body from a scheme handler; report the failure.
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  if (content_type == "text/html") content_type = "text/html;charset=utf-8";
  auto* buffer = new QBuffer(job);
  buffer->setData(QByteArray::fromStdString(body));
  buffer->open(QIODevice::ReadOnly);
  job->reply(content_type, buffer);
}

}  // namespace qv::window
