// Compares two texts of any length, such as whole listings:
//   EXPECT_PRED_FORMAT2(fixture::SameText, got, expected);
// Either may be a std::optional<std::string>. On a difference it shows both lengths, the
// byte and line where the texts part, and the bytes around that place made visible,
// instead of printing both texts whole.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace tabrix::fixture {

inline std::string visibleBytes(std::string_view text) {
  std::string shown;
  for (unsigned char c : text) {
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\\') {
      shown += "\\\\";
    } else if (c >= 0x20 && c < 0x7f) {
      shown += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    }
  }
  return shown;
}

inline ::testing::AssertionResult SameText(const char* gotExpr, const char* wantExpr,
                                           const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  size_t at = static_cast<size_t>(
      std::mismatch(got.begin(), got.begin() + std::min(got.size(), want.size()), want.begin())
          .first -
      got.begin());
  size_t line = 1 + static_cast<size_t>(std::count(got.begin(), got.begin() + at, '\n'));
  constexpr size_t kAround = 40;
  size_t from = at > kAround ? at - kAround : 0;
  auto window = [&](const std::string& t) {
    return visibleBytes(std::string_view(t).substr(std::min(from, t.size()), 2 * kAround));
  };
  return ::testing::AssertionFailure()
         << gotExpr << " (" << got.size() << " bytes) and " << wantExpr << " (" << want.size()
         << " bytes) part at byte " << at << ", line " << line << "; from byte " << from
         << ":\n  got:      \"" << window(got) << "\"\n  expected: \"" << window(want) << '"';
}

// The same for texts that may be missing, such as a run's output file.
inline ::testing::AssertionResult SameText(const char* gotExpr, const char* wantExpr,
                                           const std::optional<std::string>& got,
                                           const std::optional<std::string>& want) {
  if (got && want) return SameText(gotExpr, wantExpr, *got, *want);
  if (!got && !want) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << (got ? wantExpr : gotExpr) << " is missing";
}

}  // namespace tabrix::fixture
