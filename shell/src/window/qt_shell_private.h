// What the Qt shell's files share: running work on the event-loop thread, and the conversions
// between Qt's geometry and the shell's. Only the qt_shell*.cpp files include it.
#pragma once

#include <QCoreApplication>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QThread>

#include <future>
#include <mutex>
#include <type_traits>

#include "window/shell.h"

namespace qv::window {

// Calls from other threads are queued to the event loop under this lock, and refused once the loop
// has ended, so that no thread waits for a loop that will never run its call.
inline std::mutex post_mutex;
inline bool loop_ended = false;

template <class R>
struct IsResult : std::false_type {};
template <class T>
struct IsResult<Result<T>> : std::true_type {};

// What a window operation answers when it cannot run any more: failed, nothing, or an error.
template <class R>
R not_run() {
  if constexpr (std::is_void_v<R>) return;
  else if constexpr (std::is_same_v<R, bool>) return false;
  else if constexpr (IsResult<R>::value) return R(Error{"Quorvane is closing."});
  else return R{};
}

// Runs window work on the event-loop thread, waiting for it when called from another thread.
template <class F>
auto on_main(F&& work) -> decltype(work()) {
  using R = decltype(work());
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) return work();
  std::packaged_task<R()> task(std::forward<F>(work));
  auto result = task.get_future();
  {
    std::lock_guard lock(post_mutex);
    if (loop_ended) return not_run<R>();
    QMetaObject::invokeMethod(app, [&task] { task(); }, Qt::QueuedConnection);
  }
  return result.get();
}

// Queues work on the event-loop thread without waiting.
template <class F>
void post_to_main(F&& work) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  QMetaObject::invokeMethod(app, std::forward<F>(work), Qt::QueuedConnection);
}

inline QString q(const std::string& text) { return QString::fromStdString(text); }

inline Size physical(QSize size, double scale) { return {size.width() * scale, size.height() * scale}; }
inline Position physical(QPoint point, double scale) { return {point.x() * scale, point.y() * scale}; }
inline Rect physical(QRect rect, double scale) {
  return {rect.x() * scale, rect.y() * scale, rect.width() * scale, rect.height() * scale};
}

// The script of the shell's facilities, injected into every page (qt_shell_pages.cpp).
extern const char kFacilitiesScript[];

}  // namespace qv::window
