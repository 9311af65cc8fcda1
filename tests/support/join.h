// Joins texts into one string, appended front to back.
//
// Test texts are built with join() rather than `"'" + std::string(...)`: that form inserts
// at the front of the temporary, which g++ 12 at -O3 takes for an overlapping copy and
// warns about (-Wrestrict, -Wstringop-overflow) although nothing is wrong.
#pragma once

#include <string>
#include <string_view>

namespace tabrix::fixture {

template <class... Parts>
std::string join(const Parts&... parts) {
  std::string text;
  (text.append(std::string_view(parts)), ...);
  return text;
}

}  // namespace tabrix::fixture
