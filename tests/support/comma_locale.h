// The process's numeric locale switched to one that writes a decimal comma, as a GUI or
// a media application may do, and back to the previous one at the end of the scope.
#pragma once

#include <clocale>
#include <string>

namespace zelkor::test_support {

class CommaNumericLocale {
 public:
  CommaNumericLocale() {
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    previous_ = current != nullptr ? current : "C";
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "it_IT.UTF-8", "es_ES.UTF-8"}) {
      if (std::setlocale(LC_NUMERIC, name) != nullptr && std::localeconv()->decimal_point[0] == ',') {
        name_ = name;
        return;
      }
    }
    std::setlocale(LC_NUMERIC, previous_.c_str());
  }
  ~CommaNumericLocale() { std::setlocale(LC_NUMERIC, previous_.c_str()); }
  CommaNumericLocale(const CommaNumericLocale&) = delete;
  CommaNumericLocale& operator=(const CommaNumericLocale&) = delete;

  // Empty when no such locale is installed (scripts/install-deps generates de_DE.UTF-8).
  const std::string& Name() const { return name_; }

 private:
  std::string previous_;
  std::string name_;
};

}  // namespace zelkor::test_support
