// The tray's shared state: the main window's last snapshot, the last local gateway status and the
// tray panel's geometry, plus the two flags read by threads without locks.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>

#include "app/result.h"

namespace qv::tray {

// Where the panel was last placed next to the icon, in logical pixels, with the top and bottom
// edges of the work area it must stay within (unbounded when no monitor is known).
struct Anchor {
  double x = 0;
  double iconTop = 0;
  double belowY = 0;
  bool above = false;
  double areaTop = -std::numeric_limits<double>::infinity();
  double areaBottom = std::numeric_limits<double>::infinity();
  bool operator==(const Anchor&) const = default;
};

inline constexpr double kStartPanelHeight = 560;

struct TrayHooks;  // threads, delays and the gateway, replaceable in tests (tray.h)

class TrayState {
 public:
  TrayState();
  ~TrayState();
  TrayState(const TrayState&) = delete;
  TrayState& operator=(const TrayState&) = delete;

  Json snapshot() const { std::lock_guard l(snapshotLock_); return snapshot_; }
  void set_snapshot(Json value) { std::lock_guard l(snapshotLock_); snapshot_ = std::move(value); }

  // The last local gateway status, or null when none was read yet.
  Json local() const { std::lock_guard l(localLock_); return local_; }
  void set_local(Json value) { std::lock_guard l(localLock_); local_ = std::move(value); }

  // Snapshot and gateway status read together (snapshot lock first, then local).
  std::pair<Json, Json> snapshot_and_local() const {
    std::lock_guard first(snapshotLock_);
    std::lock_guard second(localLock_);
    return {snapshot_, local_};
  }

  double panel_height() const { std::lock_guard l(heightLock_); return panelHeight_; }
  void set_panel_height(double h) { std::lock_guard l(heightLock_); panelHeight_ = h; }

  Anchor anchor() const { std::lock_guard l(anchorLock_); return anchor_; }
  void set_anchor(Anchor a) { std::lock_guard l(anchorLock_); anchor_ = a; }

  std::atomic<bool> hidePending{false};
  std::atomic<bool> closeToTray{true};
  // Each hide takes a new number; a delayed hide acts only if its number is still the latest and
  // no show came in between, so an older delayed hide can never cut a newer one short.
  std::atomic<std::uint64_t> hideGeneration{0};

  // How the tray starts threads and reaches the gateway; the real ones unless a test replaces them.
  std::shared_ptr<TrayHooks> hooks;

 private:
  mutable std::mutex snapshotLock_;
  Json snapshot_;
  mutable std::mutex localLock_;
  Json local_;
  mutable std::mutex heightLock_;
  double panelHeight_ = kStartPanelHeight;
  mutable std::mutex anchorLock_;
  Anchor anchor_;
};

}  // namespace qv::tray
