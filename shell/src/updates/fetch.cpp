/*
 * Downloads one address into memory and blocks until the answer is complete or has failed.
 * parse_address turns text into an absolute URL, address_refusal decides whether it may be used,
 * and fetch applies that same rule to the first address and to each redirect. Qt's signals run in
 * a local event loop, where their handlers fill the body and report progress. A failure comes back
 * as a sentence, but an HTTP error status comes back as a normal response, so callers must check
 * the status.
 */
#include "updates/fetch.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace qv::updates {
namespace {

constexpr int kMaxRedirects = 10;
// Limits the time without any transfer, not the whole download, so a slow but steady download may
// take longer.
constexpr int kInactivityLimitMs = 30'000;

bool is_loopback_host(const QString& host) {
  if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
  QHostAddress address;
  return address.setAddress(host) && address.isLoopback();
}

std::string network_error_text(QNetworkReply::NetworkError error, const QString& detail) {
  const std::string cause = detail.toStdString();
  switch (error) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:  // the inactivity limit cancels the request
      return "the update server timed out.";
    case QNetworkReply::HostNotFoundError:
      return "couldn't connect to the update server (dns): " + cause + ".";
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
      return "couldn't connect to the update server: " + cause + ".";
    case QNetworkReply::SslHandshakeFailedError:
      return "the update server's certificate wasn't accepted: " + cause + ".";
    default:
      return "the update server's answer couldn't be read: " + cause + ".";
  }
}

}  // namespace

std::optional<QUrl> parse_address(const std::string& text) {
  QUrl url(QString::fromStdString(text), QUrl::StrictMode);
  // The tolerant parse is a second try that repairs small slips, such as a space in the path. Text
  // without a scheme is still refused below.
  if (!url.isValid()) url = QUrl(QString::fromStdString(text), QUrl::TolerantMode);
  if (!url.isValid() || url.isRelative() || url.scheme().isEmpty()) return std::nullopt;
  return url;
}

// Returns the reason for a refusal, so an empty result means the address may be used. The host is
// checked first, which refuses even an https address that has none.
std::optional<std::string> address_refusal(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  if (url.host().isEmpty()) return std::string("the address ") + url.toDisplayString().toStdString() + " has no host.";
  if (scheme == QLatin1String("https")) return std::nullopt;
  if (scheme == QLatin1String("http") && is_loopback_host(url.host())) return std::nullopt;
  // User name and password are left out, since this text ends up in an error message.
  return "updates are fetched over HTTPS only, and " + url.toDisplayString(QUrl::RemoveUserInfo).toStdString() +
         " isn't an HTTPS address.";
}

Result<FetchResponse> fetch(const QUrl& url, const FetchOptions& options) {
  if (auto refusal = address_refusal(url)) return Result<FetchResponse>::fail(*refusal);

  QNetworkAccessManager manager;
  QNetworkRequest request(url);
  // With this policy Qt waits at each redirect until redirectAllowed is emitted, which the handler
  // below does only after checking the target.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
  request.setMaximumRedirectsAllowed(kMaxRedirects);
  request.setTransferTimeout(kInactivityLimitMs);
  // The exact bytes are what the signature covers: no transparent decompression.
  request.setRawHeader("Accept-Encoding", "identity");
  request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Quorvane updater"));

  // The manager owns the reply, which is freed with it when this function returns.
  QNetworkReply* reply = manager.get(request);
  QEventLoop loop;
  std::string body;
  std::optional<std::string> abort_reason;
  bool started = false;

  auto status_of = [&] { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); };
  auto stop = [&](std::string reason) {
    // The first reason is kept. Aborting makes the reply finish, which ends the event loop below.
    if (!abort_reason) abort_reason = std::move(reason);
    reply->abort();
  };

  QObject::connect(reply, &QNetworkReply::redirected, [&](const QUrl& target) {
    if (auto refusal = address_refusal(target)) {
      stop("the update server redirected to an address this program won't use: " + *refusal);
    } else {
      emit reply->redirectAllowed();
    }
  });
  QObject::connect(reply, &QNetworkReply::readyRead, [&] {
    if (abort_reason) return;
    QByteArray block = reply->readAll();
    // Checked before the block is added: with a limit of 100 and 90 bytes held, 10 more are
    // accepted and 11 stop the download.
    if (static_cast<std::int64_t>(body.size() + block.size()) > options.max_bytes) {
      stop("the download is larger than this program accepts.");
      return;
    }
    body.append(block.constData(), static_cast<size_t>(block.size()));
    const int status = status_of();
    if (status < 200 || status >= 300) return;  // an error page is not the package
    if (!started) {
      started = true;
      if (options.on_started) {
        QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // Called once, before the first on_block. A server that sends no length gives an empty
        // optional, not 0.
        options.on_started(length.isValid() ? std::optional<std::int64_t>(length.toLongLong()) : std::nullopt);
      }
    }
    // Reports the running total, not the block's size: blocks of 10 and 5 bytes give 10, then 15.
    if (options.on_block) options.on_block(static_cast<std::int64_t>(body.size()));
  });
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // If the reply had already finished, its signal would not come again and the loop would never
  // end.
  if (!reply->isFinished()) loop.exec();

  if (!abort_reason && reply->bytesAvailable() > 0) {
    QByteArray rest = reply->readAll();
    body.append(rest.constData(), static_cast<size_t>(rest.size()));
  }
  const int status = status_of();
  const QNetworkReply::NetworkError error = reply->error();
  const QString detail = reply->errorString();

  // Comes before Qt's error is looked at, because an abort reads there as a cancelled request and
  // would be reported as a timeout.
  if (abort_reason) return Result<FetchResponse>::fail(*abort_reason);
  // An HTTP status is an answer even when Qt counts it as an error.
  if (error == QNetworkReply::NoError || (status > 0 && error >= QNetworkReply::ContentAccessDenied)) {
    // A 404 arrives here with its status and body. A connection lost halfway through a 200 has a
    // lower error code than ContentAccessDenied and fails below, so a cut-off body isn't returned
    // as an answer.
    return FetchResponse{status, std::move(body)};
  }
  return Result<FetchResponse>::fail(network_error_text(error, detail));
}

}  // namespace qv::updates
