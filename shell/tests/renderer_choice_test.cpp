/*
 * Checks the choice between Qt Quick's default renderer and its software one: first the bare
 * decision over a table of facts, then the function that takes its facts from the environment and
 * writes the choice back into it. The second test changes variables of the whole process, so it
 * sets or clears them before each case and tidies up after the last.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include "app/renderer.h"

using qv::startup::choose_renderer;
using qv::startup::Renderer;
using qv::startup::RendererFacts;

TEST(RendererChoice, SoftwareWhereOpenGlWouldBeSoftwareAndThePersonsChoiceWins) {
  struct Case {
    const char* name;
    RendererFacts facts;
    Renderer expected;
  };
  // A chosen backend outweighs the other facts: {true, false, true, true} stays Default although
  // there is no GPU.
  const Case cases[] = {
      {"a GPU", {false, true, false, false}, Renderer::Default},
      {"no render node", {false, false, false, false}, Renderer::Software},
      {"OpenGL forced to software", {false, true, true, false}, Renderer::Software},
      {"the engine without the GPU", {false, true, false, true}, Renderer::Software},
      {"a chosen backend without a GPU", {true, false, true, true}, Renderer::Default},
      {"a chosen backend with a GPU", {true, true, false, false}, Renderer::Default},
  };
  for (const auto& c : cases) EXPECT_EQ(choose_renderer(c.facts), c.expected) << c.name;
}

// The software backend also keeps OpenGL out of the process, unless the person chose an integration.
TEST(RendererChoice, SoftwareTurnsTheGlIntegrationOffUnlessChosen) {
  struct Case {
    const char* name;
    const char* integration;  // QT_XCB_GL_INTEGRATION before the choice, nullptr = unset
    const char* expected;
  };
  const Case cases[] = {
      {"unset", nullptr, "none"},
      {"chosen", "xcb_egl", "xcb_egl"},
  };
  const QByteArray saved_software = qgetenv("LIBGL_ALWAYS_SOFTWARE");
  for (const auto& c : cases) {
    // The case before left this at "software", which would otherwise look like a backend the
    // person chose.
    qunsetenv("QT_QUICK_BACKEND");
    qunsetenv("QMLSCENE_DEVICE");
    qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    if (c.integration) qputenv("QT_XCB_GL_INTEGRATION", c.integration);
    else qunsetenv("QT_XCB_GL_INTEGRATION");
    EXPECT_EQ(qv::startup::apply_renderer_choice(), Renderer::Software) << c.name;
    EXPECT_EQ(qgetenv("QT_QUICK_BACKEND"), "software") << c.name;
    EXPECT_EQ(qgetenv("QT_XCB_GL_INTEGRATION"), c.expected) << c.name;
  }
  qunsetenv("QT_QUICK_BACKEND");
  qunsetenv("QT_XCB_GL_INTEGRATION");
  // A null array means the variable was unset, which differs from set but empty.
  if (saved_software.isNull()) qunsetenv("LIBGL_ALWAYS_SOFTWARE");
  else qputenv("LIBGL_ALWAYS_SOFTWARE", saved_software);
}
