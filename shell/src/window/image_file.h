// Images built into the program, as the RGBA pixels the window layer takes.
#pragma once

#include <optional>

#include <QString>

#include "window/shell.h"

namespace qv::window {

// Loads an image (a file or a ":/" resource) scaled to side × side; nothing when it can't be read.
std::optional<Image> load_square_image(const QString& path, int side);

}  // namespace qv::window
