/*
 * Turns an image into tightly packed RGBA bytes, four per pixel, row after row from the top.
 */
#include "window/image_file.h"

#include <QImage>

namespace qv::window {

std::optional<Image> load_square_image(const QString& path, int side) {
  QImage image(path);
  if (image.isNull()) return std::nullopt;
  if (image.width() != side || image.height() != side) {
    // Keeps the proportions: 200x100 with side 32 gives 32x16, so the size is read back from the
    // result below.
    image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  image = image.convertToFormat(QImage::Format_RGBA8888);
  Image out;
  out.width = image.width();
  out.height = image.height();
  out.rgba.reserve(static_cast<std::size_t>(out.width) * out.height * 4);
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = image.constScanLine(y);
    out.rgba.insert(out.rgba.end(), row, row + out.width * 4);
  }
  return out;
}

}  // namespace qv::window
