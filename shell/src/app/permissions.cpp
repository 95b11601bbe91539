#include "app/permissions.h"

#include "config.h"

namespace qv::startup {

window::PermissionAnswer on_permission_request(const window::PermissionRequest& request) {
  using window::PermissionKind;
  const bool media = request.kind == PermissionKind::Microphone || request.kind == PermissionKind::Camera ||
                     request.kind == PermissionKind::DisplayCapture;
  if (!media) return window::PermissionAnswer::Default;
  std::string origin = request.origin;
  if (!origin.empty() && origin.back() == '/') origin.pop_back();
  if (origin == config::kAssetOrigin) return window::PermissionAnswer::Allow;
  // A page or frame of another origin never gets them; answering at once leaves it no waiting.
  return window::PermissionAnswer::Deny;
}

}  // namespace qv::startup
