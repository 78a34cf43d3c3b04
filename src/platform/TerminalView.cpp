// The terminal view (being written): until then the plain-text view serves.
#include "platform/TerminalView.h"

namespace glimra::platform {

std::unique_ptr<ScreenView> openTerminalView(PlatformData&) { return nullptr; }

}  // namespace glimra::platform
