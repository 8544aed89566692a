#pragma once

#include <string>

namespace OrvModel {

// Replaces each blank of a URL by "%20", as the web-request wrappers do before sending.
inline std::string EscapeUrlBlanks(const std::string& url) {
  std::string escaped;
  escaped.reserve(url.size());
  for (const char c : url) {
    if (c == ' ') {
      escaped += "%20";
    } else {
      escaped.push_back(c);
    }
  }
  return escaped;
}

}  // namespace OrvModel
