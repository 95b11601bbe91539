// The commands this host answers itself: fixed answers of this platform and small reads.
#include "app/app_icon_family.h"
#include "app/commands.h"
#include "platform/host_name.h"

namespace qv::commands {

void register_host_commands(CommandRegistry& registry) {
  registry.add_sync("app_icon", [](Invocation&) -> Reply {
    return Json(std::string(app_icon::family_name(app_icon::current_app_icon().load())));
  });
  // Notifications with a custom sound exist only on another platform.
  registry.add_sync("dev_notify", [](Invocation& call) -> Reply {
    call.arg<std::string>("title");
    call.arg<std::string>("body");
    call.arg<std::optional<std::string>>("sound");
    return Error{"only on macOS"};
  });
  // The page plays its sounds itself when the host answers false.
  registry.add_sync("play_sound", [](Invocation& call) -> Reply {
    call.arg<std::string>("name");
    call.arg<float>("volume");
    return Json(false);
  });
  registry.add_sync("running_bundled", [](Invocation&) -> Reply { return Json(true); });
  registry.add_sync("screen_marks_displays", [](Invocation&) -> Reply {
    Json answer = Json::object();
    answer["displays"] = Json::array();
    answer["cursor"] = nullptr;
    return answer;
  });
  // The title bar is the system's here, so there are no window controls to compact.
  registry.add_sync("window_controls_compact", [](Invocation& call) -> Reply {
    call.arg<bool>("compact");
    return Json(nullptr);
  });
  registry.add_sync("local_hostname", [](Invocation&) -> Reply { return Json(platform::host_name()); });
}

}  // namespace qv::commands
