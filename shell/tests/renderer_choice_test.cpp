#include <gtest/gtest.h>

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
