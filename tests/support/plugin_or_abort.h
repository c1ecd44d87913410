// The plug-in loaded through the host's loader, for programs that can do
// nothing without it: one that cannot be loaded ends the program with the
// loader's message, rather than repeating the failure in every check.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "plugin_loader.h"

namespace test_support {

inline fpi_host::LoadedPlugin LoadPluginOrAbort(const char* path) {
  fpi_host::LoadedPlugin plugin;
  std::string error;
  if (!fpi_host::LoadPlugin(path, plugin, error)) {
    std::fprintf(stderr, "cannot load %s: %s\n", path, error.c_str());
    std::abort();
  }
  return plugin;
}

}  // namespace test_support
