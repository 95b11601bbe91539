#include "app/renderer.h"

#include <QByteArray>
#include <QDir>
#include <QStringList>
#include <QtGlobal>

namespace qv::startup {

Renderer choose_renderer(const RendererFacts& facts) {
  if (facts.backend_chosen) return Renderer::Default;
  if (!facts.has_render_node || facts.gl_forced_software || facts.engine_gpu_disabled) return Renderer::Software;
  return Renderer::Default;
}

RendererFacts renderer_facts() {
  RendererFacts facts;
  facts.backend_chosen = !qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QMLSCENE_DEVICE");
  facts.has_render_node = !QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System).isEmpty();
  const QByteArray software = qgetenv("LIBGL_ALWAYS_SOFTWARE");
  facts.gl_forced_software = !software.isEmpty() && software != "0" && software.toLower() != "false";
  const QStringList flags = QString::fromLocal8Bit(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  facts.engine_gpu_disabled = flags.contains(QStringLiteral("--disable-gpu"));
  return facts;
}

Renderer apply_renderer_choice() {
  const Renderer choice = choose_renderer(renderer_facts());
  if (choice == Renderer::Software) {
    qputenv("QT_QUICK_BACKEND", "software");
    // Nothing draws through OpenGL then: without this the window system's GL integration would
    // still load the software GL driver and its compiler into the process at start.
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION")) qputenv("QT_XCB_GL_INTEGRATION", "none");
  }
  return choice;
}

}  // namespace qv::startup
