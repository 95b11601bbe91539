// The tray icon's images: twelve 32 x 32 PNGs built into the program, three levels per app icon family.
#include <array>
#include <mutex>
#include <optional>

#include <QImage>
#include <QString>

#include "app/app_icon_family.h"
#include "tray/tray.h"
#include "window/image_file.h"

// The resource file lives in a static library: register it explicitly so its images are linked in.
static void register_icon_resources() {
  static std::once_flag once;
  std::call_once(once, [] { Q_INIT_RESOURCE(icons); });
}

namespace qv::tray {
namespace {

constexpr int kSide = 32;

// A plain disc in the level's colour, for a build that lacks an image.
window::Image drawn_fallback(int level) {
  static constexpr std::array<std::array<std::uint8_t, 4>, 3> colours{{
      {{0x2f, 0x6f, 0xeb, 0xff}}, {{0xf0, 0x8a, 0x24, 0xff}}, {{0x9a, 0x9a, 0x9a, 0x99}}}};
  window::Image out{kSide, kSide, std::vector<std::uint8_t>(kSide * kSide * 4, 0)};
  const double centre = (kSide - 1) / 2.0;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      if ((x - centre) * (x - centre) + (y - centre) * (y - centre) > 14.0 * 14.0) continue;
      auto* pixel = &out.rgba[(static_cast<std::size_t>(y) * kSide + x) * 4];
      for (int c = 0; c < 4; ++c) pixel[c] = colours[level][c];
    }
  }
  return out;
}

}  // namespace

window::Image tray_image(int level) {
  register_icon_resources();
  level = level < 0 ? 0 : level > 2 ? 2 : level;
  const unsigned family = app_icon::current_family();

  static std::mutex cacheLock;
  static std::array<std::array<std::optional<window::Image>, 3>, 4> cache;
  std::lock_guard lock(cacheLock);
  auto& slot = cache[family][level];
  if (!slot) {
    auto path = [&](unsigned f) {
      return QString(":/tray/%1-%2.png").arg(QString::fromUtf8(app_icon::family_name(f).data())).arg(level);
    };
    slot = window::load_square_image(path(family), kSide);
    if (!slot && family != 0) slot = window::load_square_image(path(0), kSide);
    if (!slot) slot = drawn_fallback(level);
  }
  return *slot;
}

}  // namespace qv::tray
