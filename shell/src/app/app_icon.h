// The user's choice of app icon family: the "app-icon" file in the app's data folder, applying a
// family to the main window and the tray, restoring it at start, and the `set_app_icon` command.
// The family list and `current_app_icon` live in app/app_icon_family.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/result.h"
#include "window/shell.h"

namespace qv::window {
class App;
}
namespace qv::commands {
class CommandRegistry;
}

namespace qv::app_icon {

// The family called exactly `name` (byte for byte), or none.
std::optional<unsigned> find_family(std::string_view name);

// The full path of "app-icon"; none when the app's data folder is unknown.
std::optional<std::string> app_icon_path();

// The family's 512 x 512 window image; none when it cannot be decoded.
std::optional<window::Image> window_image(unsigned family);

// The family saved in a file's text: "ink", "paper" or "monogram" after trimming white space.
// Anything else (signal included, and text that isn't UTF-8) restores nothing.
std::optional<unsigned> saved_family(std::string_view file_text);

// Makes the family current: stores it, sets the main window's icon and rebuilds the tray.
void apply_app_icon(window::App& app, unsigned family);

// Saves the family called `name` to `file` (none: not saved) and applies it; the error sentence
// when there is no such family or the file can't be written (then nothing changes).
Result<> set_app_icon(window::App& app, std::string_view name, const std::optional<std::string>& file);

// Applies the family saved in `file`, if any; never fails.
void restore_app_icon(window::App& app, const std::optional<std::string>& file);
// The start-up step: restores from "app-icon".
void restore_app_icon(window::App& app);

// set_app_icon.
void register_app_icon_commands(commands::CommandRegistry& registry);

}  // namespace qv::app_icon
