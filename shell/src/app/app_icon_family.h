// The app icon families and the process-wide current one. The index is 0..3 (signal, ink, paper,
// monogram), 0 at start; any other value reads as signal. Written only by the app icon choice,
// read by the `app_icon` command and by the tray's image choice, from any thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string_view>

namespace qv::app_icon {

inline constexpr std::array<std::string_view, 4> kFamilies{"signal", "ink", "paper", "monogram"};

// The current family index.
std::atomic<std::uint8_t>& current_app_icon();

// The family's name; an index outside the four families names signal.
constexpr std::string_view family_name(unsigned index) { return index < kFamilies.size() ? kFamilies[index] : kFamilies[0]; }

// The current family's index, with values above 3 read as signal (0).
inline unsigned current_family() {
  const unsigned index = current_app_icon().load();
  return index < kFamilies.size() ? index : 0;
}

}  // namespace qv::app_icon
