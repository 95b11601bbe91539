/*
 * Hands every caller a reference to the same atomic index, which starts at 0 (signal).
 */
#include "app/app_icon_family.h"

namespace qv::app_icon {

std::atomic<std::uint8_t>& current_app_icon() {
  static std::atomic<std::uint8_t> index{0};
  return index;
}

}  // namespace qv::app_icon
