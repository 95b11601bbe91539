// A small HTTP/1.1 server on 127.0.0.1 for tests, running on a thread of its own so that blocking
// clients (the updater, curl) can be waited for on the test's thread. Every answer closes its
// connection. Used by the update and speech-model tests.
#pragma once

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <cctype>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv::testing {

// Answers HTTP requests from a table of prepared routes and records each request. The constructor
// starts a thread that owns the listening socket, then waits for its port, so url works at once.
// That thread gathers bytes until the header block is complete, and answer then looks up the path
// and writes the response. The routes and requests are shared with the test's thread under mutex_,
// while port_ is written only during construction. The destructor stops the thread before those
// members go away.
class LoopbackServer {
 public:
  // Describes one prepared answer. The modifiers return a changed copy, so they chain, as in
  // Route::with(200, body).without_length(), and leave the original as it was.
  struct Route {
    int status = 200;
    std::string body;
    bool announce_length = true;      // false: no Content-Length, the close ends the body
    bool honour_range = false;        // answer "Range: bytes=N-" with 206 (or 416 past the end)
    std::optional<size_t> cut_after;  // announce the whole body but send only this many bytes
    std::vector<std::pair<std::string, std::string>> headers;

    static Route with(int status, std::string body = {}) {
      Route route;
      route.status = status;
      route.body = std::move(body);
      return route;
    }
    Route without_length() const { return changed([](Route& r) { r.announce_length = false; }); }
    Route with_ranges() const { return changed([](Route& r) { r.honour_range = true; }); }
    Route cut_at(size_t bytes) const { return changed([bytes](Route& r) { r.cut_after = bytes; }); }
    Route header(std::string name, std::string value) const {
      return changed([&](Route& r) { r.headers.emplace_back(std::move(name), std::move(value)); });
    }

   private:
    template <class F>
    Route changed(F change) const {
      Route copy = *this;
      change(copy);
      return copy;
    }
  };

  struct Request {
    std::string method;
    std::string target;  // path and query as sent
    // A header that is sent twice keeps its last value.
    std::map<std::string, std::string> headers;  // names lower-cased
  };

  LoopbackServer() : thread_(new Thread(this)) {
    std::promise<quint16> ready;
    auto port = ready.get_future();
    // Has to be set before start, because run fulfils the promise through this pointer. The thread
    // starts in the constructor's body, when all members already exist.
    thread_->ready = &ready;
    thread_->start();
    port_ = port.get();
  }

  // quit ends the event loop and wait blocks until run has returned. Without the wait, the thread
  // could still use the mutex and the routes while they are destroyed.
  ~LoopbackServer() {
    thread_->quit();
    thread_->wait();
  }

  // The thread keeps a plain pointer to this object, so a copy or move would leave it pointing at
  // the wrong server.
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Replaces any earlier answer for the path, from the next request on. Give the path without a
  // query, since the lookup cuts the query off.
  void route(const std::string& path, Route answer) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(answer);
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string url(const std::string& target) const { return base() + target; }

  // Returns a copy made under the lock, so the caller can read it while the server goes on
  // recording.
  std::vector<Request> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  // A loopback port that nothing listens on (connections to it are refused).
  static quint16 closed_port() {
    QTcpServer probe;
    // Port 0 lets the system pick a free port. It is read before close, since serverPort gives 0
    // once the server stops listening.
    probe.listen(QHostAddress::LocalHost, 0);
    quint16 port = probe.serverPort();
    probe.close();
    return port;
  }

 private:
  class Thread : public QThread {
   public:
    explicit Thread(LoopbackServer* owner) : owner_(owner) {}
    std::promise<quint16>* ready = nullptr;

   protected:
    void run() override {
      // Created inside run so that the server and its sockets belong to this thread and its event
      // loop delivers their signals.
      QTcpServer server;
      server.listen(QHostAddress::LocalHost, 0);
      QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
          // Each connection has its own buffer, kept alive by the readyRead handler for as long as
          // the socket exists.
          auto buffer = std::make_shared<std::string>();
          QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
          QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            QByteArray bytes = socket->readAll();
            buffer->append(bytes.constData(), static_cast<size_t>(bytes.size()));
            size_t end = buffer->find("\r\n\r\n");
            // A request may arrive in pieces; nothing is answered until the blank line that ends
            // the headers is in.
            if (end == std::string::npos) return;
            owner_->answer(socket, buffer->substr(0, end));
            buffer->clear();
          });
        }
      });
      // Comes after listen, when the port is known, and lets the constructor continue.
      ready->set_value(server.serverPort());
      exec();
    }

   private:
    LoopbackServer* owner_;
  };

  static const char* reason(int status) {
    switch (status) {
      case 200: return "OK";
      case 204: return "No Content";
      case 206: return "Partial Content";
      case 302: return "Found";
      case 404: return "Not Found";
      case 416: return "Range Not Satisfiable";
      case 500: return "Internal Server Error";
      default: return "Status";
    }
  }

  void answer(QTcpSocket* socket, const std::string& head) {
    Request request;
    size_t line_end = head.find("\r\n");
    std::string line = head.substr(0, line_end);
    // For "GET /feed.json HTTP/1.1" the spaces are at 3 and 14, so the target is the 10 characters
    // from position 4.
    size_t first = line.find(' '), second = line.rfind(' ');
    request.method = line.substr(0, first);
    request.target = line.substr(first + 1, second - first - 1);
    size_t at = line_end == std::string::npos ? head.size() : line_end + 2;
    while (at < head.size()) {
      size_t next = head.find("\r\n", at);
      std::string header = head.substr(at, next == std::string::npos ? std::string::npos : next - at);
      if (size_t colon = header.find(':'); colon != std::string::npos) {
        std::string name = header.substr(0, colon);
        // HTTP header names ignore case, so they are stored in lower case. The unsigned char
        // parameter keeps tolower away from negative values, which it doesn't accept.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        size_t value = header.find_first_not_of(' ', colon + 1);
        request.headers[name] = value == std::string::npos ? "" : header.substr(value);
      }
      if (next == std::string::npos) break;
      at = next + 2;
    }

    Route route;
    {
      // The route is copied under the lock, so the response is built without holding it and a
      // later route call can't change it halfway.
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      std::string path = request.target.substr(0, request.target.find('?'));
      auto found = routes_.find(path);
      route = found == routes_.end() ? Route::with(404, "not here") : found->second;
    }

    int status = route.status;
    std::string body = route.body;
    std::vector<std::pair<std::string, std::string>> headers = route.headers;
    if (auto range = request.headers.find("range"); route.honour_range && range != request.headers.end() &&
                                                    range->second.rfind("bytes=", 0) == 0) {
      // Parsing stops at the "-", so an end position is ignored. With a 10-byte body, "bytes=4-"
      // gives "bytes 4-9/10" and 6 bytes; "bytes=10-" gives 416 and an empty body.
      size_t from = std::stoull(range->second.substr(6));
      if (from >= body.size()) {
        headers.push_back({"Content-Range", "bytes */" + std::to_string(body.size())});
        status = 416;
        body.clear();
      } else {
        headers.push_back({"Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(body.size() - 1) +
                                                "/" + std::to_string(body.size())});
        status = 206;
        body = body.substr(from);
      }
    }

    std::string response = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
    // Taken after the range step, so it is the length of the part being sent, but before cut_after
    // applies; a cut answer thus announces more than it delivers.
    if (route.announce_length) response += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    for (const auto& [name, value] : headers) response += name + ": " + value + "\r\n";
    response += "Connection: close\r\n\r\n";
    if (request.method != "HEAD") response += route.cut_after ? body.substr(0, *route.cut_after) : body;
    socket->write(response.data(), static_cast<qint64>(response.size()));
    // Closes only after the pending bytes are written, so the response isn't lost.
    socket->disconnectFromHost();
  }

  std::unique_ptr<Thread> thread_;
  quint16 port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, Route> routes_;
  std::vector<Request> requests_;
};

}  // namespace qv::testing
