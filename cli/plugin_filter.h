// The spectral filter's declaration for the command: the plug-in's `Zelkor`, loaded once the
// clip is of a format it takes, its NAME=VALUE arguments bound against the signature it
// registered, its instances planned with the FFTW wisdom cache.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/filter_spec.h"

namespace zelkor {

struct PluginFilterOptions {
  std::vector<std::pair<std::string, std::string>> arguments;  // NAME=VALUE, in order
  std::string pluginPath;                                      // empty: the installed plug-in
  bool wisdom = true;
};

class PluginFilter {
 public:
  explicit PluginFilter(PluginFilterOptions options);
  ~PluginFilter();
  PluginFilter(const PluginFilter&) = delete;
  PluginFilter& operator=(const PluginFilter&) = delete;

  // Read it after `accept` has taken the clip (show=2 makes it serial).
  const FilterSpec& Spec() const { return spec_; }

 private:
  struct State;
  std::unique_ptr<State> state_;
  FilterSpec spec_;
};

}  // namespace zelkor
