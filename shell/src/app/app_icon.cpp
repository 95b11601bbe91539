/*
 * Switches the app between icon families and remembers the choice in a small file in the
 * configuration folder. set_app_icon validates a name, saves it and applies it, while
 * restore_app_icon reads the file back and applies the family it names. Both end in
 * apply_app_icon, which updates the shared current family, the main window and the tray. A family
 * is passed around as its index in kFamilies and saved as its name.
 */
#include "app/app_icon.h"

#include <QImage>
#include <QString>

#include <mutex>

#include "app/app_icon_family.h"
#include "app/commands.h"
#include "gateway/gateway_answer.h"
#include "platform/folders.h"
#include "platform/small_file.h"
#include "window/image_file.h"
#include "tray/tray.h"
#include "window/app.h"

// The images are built into this static library; register them before the first use.
static void register_window_icon_resources() {
  // Lets every image load call this first at little cost, from any thread. The function sits
  // outside the namespace because Q_INIT_RESOURCE does not work inside one.
  static std::once_flag once;
  std::call_once(once, [] { Q_INIT_RESOURCE(icons); });
}

namespace qv::app_icon {

namespace {

constexpr const char* kFileName = "app-icon";
constexpr int kWindowImageSide = 512;

}  // namespace

std::optional<unsigned> find_family(std::string_view name) {
  for (unsigned index = 0; index < kFamilies.size(); ++index) {
    if (kFamilies[index] == name) return index;
  }
  return std::nullopt;
}

// Without a configuration folder there is no path; a choice then lasts for this run only and
// nothing is restored.
std::optional<std::string> app_icon_path() {
  const auto folder = platform::app_config_dir();
  if (!folder) return std::nullopt;
  return *folder + "/" + kFileName;
}

std::optional<window::Image> window_image(unsigned family) {
  register_window_icon_resources();
  const std::string_view name = family_name(family);
  const QString path = QStringLiteral(":/icons/%1-512.png").arg(QString::fromUtf8(name.data(), int(name.size())));
  return window::load_square_image(path, kWindowImageSide);
}

std::optional<unsigned> saved_family(std::string_view file_text) {
  if (!gateway::is_valid_utf8(file_text)) return std::nullopt;
  // Trimming accepts a name followed by a line break, as a text editor may leave it.
  const auto family = find_family(gateway::trim_white_space(file_text));
  // Signal is where every run starts; a saved "signal" changes nothing.
  if (!family || *family == 0) return std::nullopt;
  return family;
}

void apply_app_icon(window::App& app, unsigned family) {
  current_app_icon().exchange(static_cast<std::uint8_t>(family));
  // With no main window, or an image that does not load, only this step is skipped; the tray is
  // still rebuilt.
  if (app.shell().has_window("main")) {
    if (auto image = window_image(family)) app.shell().set_icon("main", *image);
  }
  tray::rebuild_tray(app);
}

Result<> set_app_icon(window::App& app, std::string_view name, const std::optional<std::string>& file) {
  const auto family = find_family(name);
  if (!family) return Error{"Quorvane has no app icon called " + std::string(name) + "."};
  // Saving comes before applying, so a failed write leaves the current icon in place.
  if (file) {
    // Creates the folder as well; when that fails the write's failure is what the user sees.
    Result<> written = platform::write_file_atomically(*file, family_name(*family));
    if (!written) return Error{"Couldn't save your app icon: " + written.error()};
  }
  apply_app_icon(app, *family);
  return {};
}

void restore_app_icon(window::App& app, const std::optional<std::string>& file) {
  if (!file) return;
  const auto text = platform::read_small_file(*file);
  if (!text) return;
  if (auto family = saved_family(*text)) apply_app_icon(app, *family);
}

void restore_app_icon(window::App& app) { restore_app_icon(app, app_icon_path()); }

void register_app_icon_commands(commands::CommandRegistry& registry) {
  registry.add_sync("set_app_icon", [](commands::Invocation& call) -> commands::Reply {
    const auto name = call.arg<std::string>("name");
    return set_app_icon(call.app, name, app_icon_path());
  });
}

}  // namespace qv::app_icon
