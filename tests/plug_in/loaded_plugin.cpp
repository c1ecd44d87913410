#include "loaded_plugin.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace plug_in_test {
namespace {

fpi_host::LoadedPlugin OpenPluginOrDie() {
  fpi_host::LoadedPlugin plugin;
  std::string error;
  if (!fpi_host::LoadPlugin(kPluginPath, plugin, error)) {
    // Every test of this program needs the plug-in; going on would only
    // repeat the same failure in each of them.
    std::fprintf(stderr, "cannot load %s: %s\n", kPluginPath, error.c_str());
    std::abort();
  }
  return plugin;
}

}  // namespace

const fpi_host::LoadedPlugin& Plugin() {
  static const fpi_host::LoadedPlugin plugin = OpenPluginOrDie();
  return plugin;
}

const fpi_host::PluginEntryPoints& Entry() { return Plugin().entry; }

void* ExportedAddress(const char* name) { return Plugin().library.FindSymbol(name); }

}  // namespace plug_in_test
