// How the host draws its windows: Qt Quick's software backend where the machine has no GPU for
// it, the default (OpenGL) one otherwise. Chosen once at start, before the application exists.
#pragma once

namespace qv::startup {

struct RendererFacts {
  // The person chose a scene-graph backend (QT_QUICK_BACKEND or QMLSCENE_DEVICE): theirs wins.
  bool backend_chosen = false;
  // A GPU render node exists (/dev/dri/renderD*).
  bool has_render_node = false;
  // OpenGL is forced onto its software rasteriser (LIBGL_ALWAYS_SOFTWARE).
  bool gl_forced_software = false;
  // The web engine is told not to use the GPU (--disable-gpu in QTWEBENGINE_CHROMIUM_FLAGS).
  bool engine_gpu_disabled = false;
};

enum class Renderer { Default, Software };

// Without a GPU, OpenGL would be Mesa's software rasteriser: slower to start and heavier than the
// software backend, which draws the same pictures.
Renderer choose_renderer(const RendererFacts& facts);

// The facts of this machine and environment.
RendererFacts renderer_facts();

// Applies the choice for this process (sets QT_QUICK_BACKEND, and for the software backend turns the
// window system's OpenGL integration off unless QT_XCB_GL_INTEGRATION is set); call once before the
// application.
Renderer apply_renderer_choice();

}  // namespace qv::startup
