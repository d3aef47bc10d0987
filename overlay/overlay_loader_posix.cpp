// The overlay as the executable sees it natively: the X11 overlay's module, loaded the first
// time a shown overlay is asked for while a display is named (overlay_module.h). Without a
// display, or without the module, creation fails as it does for a display that does not
// answer, and the recorder runs on with standard input as its only control.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "overlay/overlay.h"
#include "overlay/overlay_module.h"
#include "overlay/overlay_state.h"

namespace {

const OverlayModuleCalls* gModule = nullptr;
bool gLoadTried = false;

// The executable's own folder: the module is looked for only where the program was
// installed, never through the environment's search paths.
std::string ExecutableFolder() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof path) {
    return std::string();
  }
  const std::string text(path, static_cast<size_t>(length));
  const size_t slash = text.rfind('/');
  return slash == std::string::npos ? std::string() : text.substr(0, slash);
}

const OverlayModuleCalls* LoadOverlayModule() {
  if (gLoadTried) {
    return gModule;
  }
  gLoadTried = true;
  const std::string folder = ExecutableFolder();
  if (folder.empty()) {
    return nullptr;
  }
  for (const char* place : {"/", "/../lib/orlenda-recorder/"}) {
    const std::string file = folder + place + ORLENDA_OVERLAY_MODULE_FILE;
    // Lazy for the libraries under it, which then bind only the functions the overlay calls;
    // the module itself is linked to bind at load, so that one built against other libraries
    // fails here rather than at its first call.
    void* handle = dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) {
      continue;
    }
    using Entry = const OverlayModuleCalls* (*)();
    const Entry entry = reinterpret_cast<Entry>(dlsym(handle, ORLENDA_OVERLAY_MODULE_ENTRY));
    if (entry != nullptr) {
      gModule = entry();
      return gModule;  // kept loaded for the rest of the run
    }
    dlclose(handle);
  }
  return nullptr;
}

}  // namespace

bool CreateOverlay(const OverlayOptions& options, const OverlayCallbacks& callbacks) {
  gOverlayState.callbacks = callbacks;
  if (!options.shown) {
    return false;
  }
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    return false;
  }
  const OverlayModuleCalls* module = LoadOverlayModule();
  return module != nullptr && module->create(options, callbacks);
}

void DestroyOverlay() {
  if (gModule != nullptr) {
    gModule->destroy();
  }
}

void PumpWindowMessages() {
  if (gModule != nullptr) {
    gModule->pump();
  }
}

void RequestOverlayRepaint() {
  if (gModule != nullptr) {
    gModule->repaint();
  }
}
