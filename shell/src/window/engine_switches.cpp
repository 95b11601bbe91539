/*
 * Edits the engine's flag variable as plain text: each setter reads it from the environment,
 * passes it through a function that only works on strings and writes the result back. The two
 * setters can run in either order, and running one again adds nothing twice.
 */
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
    // Whole words are compared, so a longer switch that merely begins with a wanted one doesn't
    // count as it.
    for (std::string word; words >> word;) present = present || word == wanted;
    if (present) continue;
    if (!out.empty() && out.back() != ' ') out += ' ';
    out += wanted;
  }
  return out;
}

std::string with_script_switch(const std::string& flags) {
  std::istringstream words(flags);
  for (std::string word; words >> word;) {
    if (word.rfind("--js-flags", 0) == 0) return flags;
  }
  return flags.empty() || flags.back() == ' ' ? flags + kScriptSwitch : flags + ' ' + kScriptSwitch;
}

void keep_pages_running() {
  const std::string flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").toStdString();
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", QByteArray::fromStdString(with_keep_time_switches(flags)));
}

void tune_script_engine() {
  const std::string flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").toStdString();
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", QByteArray::fromStdString(with_script_switch(flags)));
}

}  // namespace qv::window
