#include "app/run.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>
#include <QWebEngineProfile>

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <iostream>

#include "keep_awake/keep_awake_state.h"
#include "app/commands.h"
#include "app/context.h"
#include "app/main_window.h"
#include "app/permissions.h"
#include "app/sandbox_check.h"
#include "app/renderer.h"
#include "app/startup.h"
#include "app/start_timing.h"
#include "platform/child_process.h"
#include "platform/folders.h"
#include "tray/tray_state.h"
#include "updates/pending.h"
#include "updates/updater.h"
#include "window/app.h"
#include "window/asset_scheme.h"
#include "window/bridge_router.h"
#include "window/engine_switches.h"
#include "window/qt_shell.h"
#include "wsl_computer/holds.h"

namespace qv::startup {

namespace {

[[noreturn]] void fatal(const std::string& message) {
  std::cerr << message << std::endl;
  std::fflush(stderr);
  ::_exit(101);
}

int signal_pipe[2] = {-1, -1};

void on_signal(int) {
  const char byte = 1;
  [[maybe_unused]] auto n = ::write(signal_pipe[1], &byte, 1);
}

// SIGINT and SIGTERM end the event loop like quitting does, so the exit hook runs.
void quit_on_signals(window::Shell& shell, QObject* owner) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signal_pipe) != 0) return;
  auto* notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, owner);
  QObject::connect(notifier, &QSocketNotifier::activated, owner, [&shell] {
    char byte;
    [[maybe_unused]] auto n = ::read(signal_pipe[0], &byte, 1);
    shell.exit(0);
  });
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
}

}  // namespace

int run(int argc, char** argv) {
  start_mark("main");
  if (auto refusal = root_sandbox_refusal(current_sandbox_inputs())) fatal(*refusal);
  apply_renderer_choice();
  window::register_asset_scheme();
  window::keep_pages_running();
  window::tune_script_engine();
  // The built-in configuration with the embedded assets, on its own thread with a large stack.
  auto generated = generate_context_on_thread(assets::embedded_assets());
  if (auto* failure = std::get_if<ContextFailure>(&generated)) fatal(failure->message);
  const AppContext context = std::get<AppContext>(std::move(generated));
  start_mark("context");

  QApplication::setApplicationName(QString::fromStdString(context.identifier));
  QApplication::setApplicationDisplayName(QString::fromStdString(context.product_name));
  QApplication::setApplicationVersion(QString::fromStdString(context.version));
  QApplication application(argc, argv);
  // The program ends when its last window is gone or the tray menu quits, not when the last
  // visible window closes (a window closed to the tray is only hidden).
  QApplication::setQuitOnLastWindowClosed(false);
  start_mark("application");

  // Decoded while the engine below starts its helper process, which keeps this thread waiting.
  prepare_main_window_icon();

  std::vector<std::string> args(argv, argv + argc);

  const auto data_dir = platform::app_data_dir();
  if (!data_dir || !QDir().mkpath(QString::fromStdString(*data_dir))) {
    fatal("error while building Quorvane: couldn't create the folder for the app's web data");
  }
  QWebEngineProfile profile(QStringLiteral("quorvane"));
  profile.setPersistentStoragePath(QString::fromStdString(*data_dir + "/webview"));
  profile.setCachePath(QString::fromStdString(*data_dir + "/webview-cache"));
  window::AssetSchemeHandler scheme_handler(*context.assets);
  profile.installUrlSchemeHandler(QByteArray(config::kAssetScheme.data(), int(config::kAssetScheme.size())),
                                  &scheme_handler);
  start_mark("profile");

  auto shell = std::make_shared<window::QtShell>(&profile);
  window::App app(shell, args);
  start_mark("shell");

  // Shared state, in this order.
  app.manage(std::make_shared<tray::TrayState>());
  app.manage(std::make_shared<updates::Pending>());
  app.manage(std::make_shared<keep_awake::KeepAwake>());
  app.manage(std::make_shared<wsl::Holds>());

  shell->set_permission_handler(on_permission_request);
  shell->set_window_event_handler(
      [&app](const std::string& label, window::WindowEvent& event) { on_window_event(app, label, event); });
  commands::CommandRegistry registry;
  commands::register_all_commands(registry);
  window::BridgeRouter router(app, registry);
  shell->set_page_message_handler([&router](const std::string& label, const std::string& url, const std::string& text,
                                            std::function<void(const Json&)> send) {
    router.handle(label, url, text, send);
  });
  shell->set_notification_click_handler(
      [&app](const Json& extra) { app.shell().emit_to("main", window::kNotificationActionEvent, Json{{"extra", extra}}); });

  const StartupSteps startup_steps = standard_startup_steps();
  const ExitSteps exit_steps = standard_exit_steps();
  app.set_setup_hook([&](window::App& self) { return setup_app(self, startup_steps, std::cerr); });
  app.set_exit_hook([&](window::App& self) { on_exit(self, exit_steps); });
  quit_on_signals(*shell, &application);

  QTimer::singleShot(0, &application, [&app] {
    Result<> setup = app.run_setup();
    if (!setup) fatal("Failed to setup app: " + setup.error());
    start_mark("setup done");
  });
  start_mark("event loop");
  const int code = QApplication::exec();

  window::QtShell::event_loop_ended();
  // Commands still in flight hold the state torn down below: end their child programs and let
  // them answer first.
  platform::end_running_children();
  const bool settled = commands::close_async_tasks(std::chrono::seconds(10));
  app.run_exit();
  if (!settled) {
    std::cerr << "Quorvane: work still running at exit; ending without tearing it down" << std::endl;
    std::_Exit(code);
  }
  shell->destroy_all_windows();
  if (shell->restart_requested()) {
    // The same arguments, except that a restart is never a start at login.
    QStringList rest;
    for (const std::string& arg : updates::restart_arguments({argv + 1, argv + argc})) {
      rest << QString::fromLocal8Bit(arg.c_str());
    }
    QProcess::startDetached(QCoreApplication::applicationFilePath(), rest);
  }
  return code;
}

}  // namespace qv::startup
