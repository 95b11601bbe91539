/*
 * Connects the tray icon, its menu and the panel window to the shared TrayState. New snapshots and
 * gateway statuses are stored there first, then rebuild_tray derives image, tooltip, menu and
 * panel event from the stored values. Clicks and page commands arrive through the handlers and the
 * command registry, and slow work goes to threads started by the hooks. Nearly everything reaches
 * the hooks through ctx.tray, so that pointer must be checked before a context is used; keepAwake
 * may be null. Hiding the panel is delayed and coordinated by hidePending and hideGeneration.
 */
#include "tray/tray.h"

#include <iostream>
#include <system_error>
#include <thread>

#include "keep_awake/commands.h"
#include "keep_awake/engine.h"
#include "keep_awake/settings.h"
#include "keep_awake/tray_helpers.h"
#include "app/commands.h"
#include "gateway/gateway_commands.h"
#include "gateway/gateway_runner.h"
#include "gateway/page_answers.h"
#include "app/installed_copy.h"
#include "tray/placement.h"
#include "tray/summary.h"
#include "window/app.h"

namespace qv::tray {
namespace {

// The context without ownership, for handlers the shell keeps and for long-lived threads.
struct WeakTrayContext {
  std::weak_ptr<window::Shell> shell;
  std::weak_ptr<TrayState> tray;
  std::weak_ptr<keep_awake::KeepAwake> keepAwake;

  explicit WeakTrayContext(const TrayContext& ctx) : shell(ctx.shell), tray(ctx.tray), keepAwake(ctx.keepAwake) {}

  // Gives a usable context only while both shell and tray state live. A null keepAwake is let
  // through, because keep-awake is optional and its users test for it themselves.
  std::optional<TrayContext> lock() const {
    TrayContext ctx{shell.lock(), tray.lock(), keepAwake.lock()};
    if (!ctx.shell || !ctx.tray) return std::nullopt;
    return ctx;
  }
};

KeepAwakeMenuInfo keep_awake_menu_info(const TrayContext& ctx) {
  KeepAwakeMenuInfo info;
  info.statusText = "Sleeps as usual";
  if (!ctx.keepAwake) return info;
  const auto state = keep_awake::keep_awake_state(*ctx.keepAwake);
  info.statusText = keep_awake::keep_awake_status_text(state);
  info.onceSet = state.settings.once.has_value();
  const std::int64_t now = ctx.keepAwake->env->now_ms();
  const auto morning = keep_awake::next_clock_time("08:00", now);
  // At 22:00 the next 08:00 falls on another local date, so the menu says "Until tomorrow"; at
  // 06:00 it is the same date and the flag stays false. No morning time also leaves it false.
  info.morningIsTomorrow = morning && !keep_awake::same_local_date(now, *morning);
  return info;
}

void emit_navigate(const TrayContext& ctx, const Json& target) {
  ctx.shell->emit_to(kMainLabel, "tray:navigate", target);
}

void spawn_once(const TrayContext& ctx, keep_awake::OnceMode mode, std::optional<std::int64_t> until = {}) {
  if (!ctx.keepAwake) return;
  // The lambda holds its own shared pointer, so the keep-awake state outlives the menu call that
  // started the work. A failure has no caller left to return to and goes to stderr.
  ctx.hooks().spawn([keepAwake = ctx.keepAwake, mode, until] {
    auto result = keep_awake::set_keep_awake_once(*keepAwake, mode, until);
    if (!result) std::cerr << "Quorvane: " << result.error() << std::endl;
  });
}

void spawn_gateway_action(const TrayContext& ctx, bool pause) {
  // The context is copied with ownership, so shell and tray state stay alive until the sidecar run
  // and the rebuild after it are done.
  ctx.hooks().spawn([ctx, pause] {
    auto result = set_gateway_service(ctx, pause);
    if (!result) {
      std::cerr << "Quorvane: couldn't " << (pause ? "pause" : "resume") << " the gateway: " << result.error()
                << std::endl;
    }
  });
}

}  // namespace

std::shared_ptr<TrayHooks> system_tray_hooks() {
  auto hooks = std::make_shared<TrayHooks>();
  hooks->spawn = [](std::function<void()> work) {
    // The std::thread constructor throws system_error when no thread can be started. Catching it
    // here keeps the exception out of the menu and click handlers; the work is then dropped.
    try {
      std::thread(std::move(work)).detach();
    } catch (const std::system_error& e) {
      std::cerr << "Quorvane: couldn't start a tray thread: " << e.what() << std::endl;
    }
  };
  hooks->gateway.run = [](const std::vector<std::string>& args) { return gateway::run_gateway(args); };
  hooks->gateway.status = [] { return gateway::gateway_status_json(); };
  hooks->gateway.program_exists = [] { return gateway::gateway_exe_path().has_value(); };
  hooks->gateway.installed_copy = [] { return startup::installed_copy(); };
  return hooks;
}

TrayContext TrayContext::of(window::App& app) {
  return {app.shell_ptr(), app.state<TrayState>(), app.state<keep_awake::KeepAwake>()};
}

Json tray_panel_state(const TrayContext& ctx) {
  Json out = Json::object();
  out["snapshot"] = ctx.tray->snapshot();
  // Null until the first status is in: the panel shows that it is still checking.
  const Json local = ctx.tray->local();
  out["local"] = local.is_null() ? Json(nullptr) : gateway::status_for_pages(local);
  out["keepAwake"] = ctx.keepAwake ? keep_awake::keep_awake_state_json(*ctx.keepAwake) : Json(nullptr);
  return out;
}

// ---- icon and menu ------------------------------------------------------------------------------

Result<> build_tray(window::App& app) {
  auto ctx = TrayContext::of(app);
  // Checked here because the overload below dereferences the tray state at once.
  if (!ctx.tray) return Error{"the tray state isn't registered"};
  return build_tray(ctx);
}

Result<> build_tray(const TrayContext& ctx) {
  const auto summary = tray_summary(ctx.tray->snapshot());
  window::TrayOptions options;
  options.id = kTrayIconId;
  options.image = tray_image(summary.level);
  options.tooltip = "Quorvane · " + summary.text;
  // No gateway status has been read yet, so empty flags leave out pause and resume until the first
  // refresh rebuilds the menu.
  options.menu = build_tray_menu(summary, TrayGatewayFlags{}, keep_awake_menu_info(ctx));
  options.menu_on_left_click = false;
  // The shell stores these handlers. A strong context inside them would make the shell own itself
  // through its own tray, and it would never be released.
  WeakTrayContext weak(ctx);
  options.on_click = [weak](const window::TrayClick& click) {
    // Other buttons and other kinds of click are ignored, so one left click toggles the panel
    // once.
    if (click.button != window::TrayClick::Button::Left || click.kind != window::TrayClick::Kind::Click) return;
    if (auto ctx = weak.lock()) on_tray_icon_event(*ctx, click.icon);
  };
  options.on_menu_item = [weak](const std::string& id) {
    if (auto ctx = weak.lock()) on_tray_menu_event(*ctx, id);
  };
  // On failure this returns before the threads below start, so no status polling runs without an
  // icon.
  if (auto created = ctx.shell->create_tray(std::move(options)); !created) return created;

  auto& hooks = ctx.hooks();
  // The first status is read right away on its own thread, so building the tray doesn't wait for
  // the gateway.
  hooks.spawn([weak] {
    if (auto ctx = weak.lock()) refresh_gateway_status(*ctx);
  });
  // The interval is copied because the thread holds no ownership of the hooks. The loop sleeps
  // before its first poll, since the thread above has just read the status: with the default
  // interval the first poll comes after 120 seconds.
  hooks.spawn([weak, interval = hooks.pollInterval] {
    for (;;) {
      std::this_thread::sleep_for(interval);
      // Locked after the sleep and released at the end of each round, so the thread doesn't keep
      // shell or tray state alive while it waits. Once either is gone the thread ends at its next
      // wake-up.
      auto ctx = weak.lock();
      if (!ctx) return;
      poll_gateway_status(*ctx);
    }
  });
  return {};
}

void rebuild_tray(window::App& app) {
  auto ctx = TrayContext::of(app);
  if (ctx.tray) rebuild_tray(ctx);
}

void rebuild_tray(const TrayContext& ctx) {
  // Both values are taken under both locks, so image, text and menu describe the same moment.
  const auto [snapshot, local] = ctx.tray->snapshot_and_local();
  const auto summary = tray_summary(snapshot);
  const auto flags = tray_gateway_flags(local);
  // Without a tray icon only the icon's updates are skipped; the panel still gets its new state
  // below.
  if (ctx.shell->has_tray()) {
    ctx.shell->set_tray_image(tray_image(summary.level));
    ctx.shell->set_tray_tooltip("Quorvane · " + summary.text);
    (void)ctx.shell->set_tray_menu(build_tray_menu(summary, flags, keep_awake_menu_info(ctx)));
  }
  ctx.shell->emit_to(kPanelLabel, "tray:state", tray_panel_state(ctx));
}

void set_gateway_status(window::App& app, const Json& status) {
  auto ctx = TrayContext::of(app);
  if (ctx.tray) set_gateway_status(ctx, status);
}

void set_gateway_status(const TrayContext& ctx, const Json& status) {
  ctx.tray->set_local(status);
  rebuild_tray(ctx);
}

void tray_set_state(const TrayContext& ctx, Json snapshot) {
  // Read before the snapshot is moved into the tray state, after which the local value can't be
  // relied on.
  const std::uint64_t working = snapshot_count(snapshot, "workingHere");
  ctx.tray->set_snapshot(std::move(snapshot));
  rebuild_tray(ctx);
  // The exchange stores the new count and returns the old one in a single step. Going from 2 to 3
  // re-evaluates keep-awake, while a repeated 2 does not, however often the page sends its
  // snapshot.
  if (ctx.keepAwake && ctx.keepAwake->workingHere.exchange(working) != working) {
    keep_awake::evaluate_keep_awake(*ctx.keepAwake);
  }
}

void show_main_window(const TrayContext& ctx) {
  if (!ctx.shell->has_window(kMainLabel)) return;
  ctx.shell->show(kMainLabel);
  ctx.shell->unminimize(kMainLabel);
  ctx.shell->set_focus(kMainLabel);
}

// Dispatches on the ids set in build_tray_menu. The disabled lines "status" and "awake-status"
// have no branch, and an unknown id does nothing.
void on_tray_menu_event(const TrayContext& ctx, const std::string& id) {
  using keep_awake::OnceMode;
  // End times are computed from the keep-awake environment's own clock when there is one, so a
  // replaced clock applies here as well.
  const auto now = [&] { return ctx.keepAwake ? ctx.keepAwake->env->now_ms() : keep_awake::system_now_ms(); };
  if (id == "open") {
    show_main_window(ctx);
  } else if (id == "quit") {
    ctx.shell->exit(0);
  } else if (id == "pause" || id == "resume") {
    spawn_gateway_action(ctx, id == "pause");
  } else if (id == "waiting") {
    show_main_window(ctx);
    emit_navigate(ctx, Json{{"kind", "approvals"}});
  } else if (id == "awake-settings") {
    show_main_window(ctx);
    // Straight to "This device": a bare tab would open whichever account part was chosen last.
    emit_navigate(ctx, Json{{"kind", "settings"}, {"tab", "account"}, {"accountPart", "device"}});
  } else if (id == "awake-60") {
    // Times are in milliseconds: 3,600,000 is one hour, and the 14,400,000 below is four.
    spawn_once(ctx, OnceMode::Until, now() + 3'600'000);
  } else if (id == "awake-240") {
    spawn_once(ctx, OnceMode::Until, now() + 14'400'000);
  } else if (id == "awake-morning") {
    if (auto morning = keep_awake::next_clock_time("08:00", now())) spawn_once(ctx, OnceMode::Until, *morning);
  } else if (id == "awake-on") {
    spawn_once(ctx, OnceMode::UntilTurnedOff);
  } else if (id == "awake-off") {
    spawn_once(ctx, OnceMode::Clear);
  }
}

// ---- the panel ------------------------------------------------------------------------------------

Result<> panel_window(const TrayContext& ctx) {
  // An existing panel counts as success, so callers can ask for the window before each use.
  if (ctx.shell->has_window(kPanelLabel)) return {};
  window::WindowOptions options;
  options.label = kPanelLabel;
  options.url = window::asset_url("tray.html");
  options.title = "Quorvane";
  options.inner_size = window::Size{kPanelWidth, kStartPanelHeight};
  // Created hidden so that show_panel can set size and position before anything appears.
  options.visible = false;
  options.decorations = false;
  options.transparent = true;
  options.shadow = false;
  options.always_on_top = true;
  options.skip_taskbar = true;
  options.resizable = false;
  options.maximizable = false;
  options.minimizable = false;
  return ctx.shell->create_window(options);
}

void on_tray_icon_event(const TrayContext& ctx, const std::optional<window::Rect>& icon) {
  // When the panel can't be created the click is dropped without a message.
  if (!panel_window(ctx)) return;
  if (ctx.shell->is_visible(kPanelLabel).value_or(false)) {
    hide_panel(ctx);
    return;
  }
  double scale = ctx.shell->scale_factor(kPanelLabel).value_or(1);
  // The scale divides the coordinates below, so zero and negative values are replaced; writing the
  // test this way round also catches NaN.
  if (!(scale > 0)) scale = 1;
  const double height = ctx.tray->panel_height();
  const auto monitors = ctx.shell->monitors();

  // The icon's rectangle when the tray host tells it, else the cursor, else the top right corner of
  // the primary work area.
  std::optional<window::Rect> physical = icon ? icon : ctx.shell->tray_rect();
  if (!physical) {
    if (auto cursor = ctx.shell->cursor_position()) physical = window::Rect{cursor->x, cursor->y, 0, 0};
  }
  PanelPlacement placement;
  if (physical) {
    // The icon's rectangle is in physical pixels, while the panel is placed in logical ones: x
    // 3000 at scale 1.5 becomes 2000. The monitor lookup below still takes the physical point.
    const window::Rect logical{physical->x / scale, physical->y / scale, physical->width / scale,
                               physical->height / scale};
    placement = place_panel(logical, height, work_area_for(monitors, {physical->x, physical->y}));
  } else if (auto area = work_area_for(monitors, {0, 0})) {
    placement = place_panel_in_corner(height, *area);
  } else {
    // With neither a position nor a monitor known, the panel is placed from an empty rectangle and
    // no work area limits it.
    placement = place_panel(window::Rect{}, height, std::nullopt);
  }
  // Must come before show_panel, which reads the stored anchor to fit the panel's height.
  ctx.tray->set_anchor(placement.anchor);
  show_panel(ctx, placement.position);
}

void show_panel(const TrayContext& ctx, window::Position at) {
  // Clearing the flag lets the next hide_panel start anew, even while the thread of an earlier
  // hide is still sleeping.
  ctx.tray->hidePending = false;
  ++ctx.tray->hideGeneration;  // a delayed hide still waiting must not hide the panel shown now
  ctx.shell->emit_to(kPanelLabel, "tray:refresh", nullptr);
  // Size and position are set before the window is shown, so it doesn't appear at its old place
  // and then jump.
  ctx.shell->set_size(kPanelLabel, {kPanelWidth, fit_panel_height(ctx.tray->anchor(), ctx.tray->panel_height())});
  ctx.shell->set_position(kPanelLabel, at);
  ctx.shell->show(kPanelLabel);
  ctx.shell->set_focus(kPanelLabel);
}

void hide_panel(window::App& app) {
  auto ctx = TrayContext::of(app);
  if (ctx.tray) hide_panel(ctx);
}

// Tells the page to leave, then hides the window from a thread after hideDelay. A missing or
// already hidden panel is left alone, so calling this twice does no harm.
void hide_panel(const TrayContext& ctx) {
  if (!ctx.shell->has_window(kPanelLabel)) return;
  if (!ctx.shell->is_visible(kPanelLabel).value_or(false)) return;
  bool idle = false;
  // Only the caller that turns the flag from false to true goes on. Further calls during the delay
  // return here, so they send no second "tray:leave" and don't restart the wait.
  if (!ctx.tray->hidePending.compare_exchange_strong(idle, true)) return;
  const std::uint64_t generation = ++ctx.tray->hideGeneration;
  ctx.shell->emit_to(kPanelLabel, "tray:leave", nullptr);
  ctx.hooks().spawn([ctx, generation, delay = ctx.hooks().hideDelay] {
    std::this_thread::sleep_for(delay);
    // If this hide took number 5 and the panel was shown meanwhile, the generation is now 6 and
    // the thread stops without hiding it.
    if (ctx.tray->hideGeneration.load() != generation || !ctx.tray->hidePending.load()) return;
    ctx.shell->hide(kPanelLabel);
    // The flag is cleared only while this hide is still the latest; otherwise it may already
    // belong to a newer one.
    if (ctx.tray->hideGeneration.load() == generation) ctx.tray->hidePending = false;
  });
}

void size_panel(const TrayContext& ctx, double height) {
  const double h = clamp_panel_height(height);
  // Stored even when there is no panel yet, so the first click places it with this height.
  ctx.tray->set_panel_height(h);
  if (!ctx.shell->has_window(kPanelLabel)) return;
  // What the page asks for is kept for the next placement, perhaps on a taller screen; what shows
  // fits the work area the panel is on now (the page scrolls the rest).
  const Anchor anchor = ctx.tray->anchor();
  const double shown = fit_panel_height(anchor, h);
  // The position is worked out again from the anchor because a new height can move the panel's top
  // edge, as when it sits above the icon.
  ctx.shell->set_position(kPanelLabel, reposition_for_height(anchor, shown));
  ctx.shell->set_size(kPanelLabel, {kPanelWidth, shown});
}

// ---- the gateway ----------------------------------------------------------------------------------

Result<Json> set_gateway_service(const TrayContext& ctx, bool pause) {
  auto& gateway = ctx.hooks().gateway;
  // Refused before anything runs, so a copy that doesn't own the service can't install or remove
  // it.
  if (!gateway.installed_copy()) return Error{gateway::kInstalledCopyRefusal};
  auto ran = gateway.run({"service", pause ? "uninstall" : "install", "--json"});
  if (!ran) return Error{ran.error()};
  // The status is read again after the run instead of being assumed from the action. The tray
  // stores it as read, while the pages get the form made by status_for_pages.
  Json status = gateway.status();
  set_gateway_status(ctx, status);
  Json shown = gateway::status_for_pages(status);
  ctx.shell->emit_all("tray:gateway", shown);
  return shown;
}

void refresh_gateway_status(const TrayContext& ctx) { set_gateway_status(ctx, ctx.hooks().gateway.status()); }

void poll_gateway_status(const TrayContext& ctx) {
  // When the sidecar is missing the round is skipped and the last stored status stays.
  if (ctx.hooks().gateway.program_exists()) refresh_gateway_status(ctx);
}

// ---- commands -------------------------------------------------------------------------------------

void register_tray_commands(commands::CommandRegistry& registry) {
  using commands::Invocation;
  using commands::Reply;
  // Each command gets its context through here, so the functions it calls can use ctx.tray without
  // a check of their own.
  auto context = [](Invocation& call) {
    auto ctx = TrayContext::of(call.app);
    if (!ctx.tray) throw commands::CommandError("The tray isn't ready yet. Try again in a moment.");
    return ctx;
  };
  registry.add_sync("tray_state", [context](Invocation& call) -> Reply { return tray_panel_state(context(call)); });
  registry.add_sync("tray_set_state", [context](Invocation& call) -> Reply {
    auto snapshot = call.arg<Json>("snapshot");
    tray_set_state(context(call), std::move(snapshot));
    return Json(nullptr);
  });
  registry.add_sync("tray_size_panel", [context](Invocation& call) -> Reply {
    auto height = call.arg<double>("height");
    size_panel(context(call), height);
    return Json(nullptr);
  });
  registry.add_sync("tray_open_main", [context](Invocation& call) -> Reply {
    auto target = call.arg<std::optional<Json>>("target");
    auto ctx = context(call);
    // The panel starts leaving before the main window comes up, and the navigation goes out last,
    // once that window has been shown. Without a target the window opens where it was.
    hide_panel(ctx);
    show_main_window(ctx);
    if (target) emit_navigate(ctx, *target);
    return Json(nullptr);
  });
  registry.add_sync("tray_hide_panel", [context](Invocation& call) -> Reply {
    hide_panel(context(call));
    return Json(nullptr);
  });
  registry.add_sync("tray_set_close_to_tray", [context](Invocation& call) -> Reply {
    auto on = call.arg<bool>("on");
    auto ctx = context(call);
    ctx.tray->closeToTray = on;
    // Whether there is a tray to keep the program in: the page words what closing and a start
    // at login do by it.
    return Json(ctx.shell->has_tray());
  });
  // Both commands share one body and differ only in the flag, which is captured by value because
  // the loop variables are gone when a command runs.
  for (auto [name, pause] : {std::pair{"gateway_pause", true}, std::pair{"gateway_resume", false}}) {
    registry.add_async(name, [context, pause](Invocation& call) -> Reply {
      auto ctx = context(call);
      try {
        // The sidecar run and the status read block, so they go through run_blocking. The context
        // is fetched outside the try, so its CommandError isn't turned into an error reply here.
        return commands::run_blocking([&] { return set_gateway_service(ctx, pause); });
      } catch (const std::exception& e) {
        return Error{e.what()};
      }
    });
  }
}

}  // namespace qv::tray
