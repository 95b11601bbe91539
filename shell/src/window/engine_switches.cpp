#include "window/engine_switches.h"

#include <QByteArray>
#include <QtGlobal>

#include <sstream>

namespace qv::window {

std::string with_keep_time_switches(const std::string& flags) {
  std::string out = flags;
  for (const char* wanted : kKeepTimeSwitches) {
    bool present = false;
    std::istringstream words(flags);
    for (std::string word; words >> word;) present = present || word == wanted;
    if (present) continue;
    if (!out.empty() && out.back() != ' ') out += ' ';
    out += wanted;
  }
  return out;
}

void keep_pages_running() {
  const std::string flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").toStdString();
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", QByteArray::fromStdString(with_keep_time_switches(flags)));
}

}  // namespace qv::window
