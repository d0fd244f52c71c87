#pragma once
// A 16-byte GUID with the registry text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  std::array<uint8_t, 8> data4{};

  auto operator<=>(const Guid&) const = default;
  bool IsNull() const { return *this == Guid{}; }

  // Upper-case digits, 38 characters.
  std::u16string ToString() const;
  // Accepts exactly the registry form (either case of hex digits).
  static std::optional<Guid> Parse(std::u16string_view text);
  // A fresh random (version 4) GUID from the operating system.
  static Guid Create();
  // From now on Create draws from `seed` instead: for a build tool whose
  // documents must come out the same in every build (the fuzz seeds), never
  // for the program.
  static void RepeatableFrom(uint64_t seed);
};

}  // namespace plat
