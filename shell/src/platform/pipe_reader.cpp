/*
 * Drains a pipe on a background thread and hands the bytes over through a State that the thread
 * and the PipeReader both own. The done flag and the bytes are set together under its mutex.
 */
#include "platform/pipe_reader.h"

#include <cerrno>
#include <unistd.h>

namespace qv::platform {

std::string read_to_end(int fd) {
  std::string data;
  if (fd < 0) return data;
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

PipeReader::PipeReader(int fd) : state_(std::make_shared<State>()) {
  if (fd < 0) {
    // No thread is started, so both finish methods answer an empty string at once.
    state_->done = true;
    return;
  }
  // The thread holds its own reference to the state, so it can outlive the reader after the
  // destructor detaches it.
  thread_ = std::thread([state = state_, fd] {
    std::string bytes = read_to_end(fd);
    std::lock_guard lock(state->mutex);
    state->bytes = std::move(bytes);
    state->done = true;
    state->ended.notify_all();
  });
}

PipeReader::~PipeReader() {
  if (thread_.joinable()) thread_.detach();
}

std::string PipeReader::finish() {
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(state_->mutex);
  return state_->bytes;
}

std::optional<std::string> PipeReader::finish_by(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(state_->mutex);
  if (!state_->ended.wait_until(lock, deadline, [&] { return state_->done; })) return std::nullopt;
  lock.unlock();
  if (thread_.joinable()) thread_.join();
  // The thread has been joined, so nothing writes bytes any more and no lock is needed.
  return state_->bytes;
}

}  // namespace qv::platform
