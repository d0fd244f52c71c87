#pragma once
// The effect an object draws with. A document links an effect for it, which
// may be missing, in a shader language we cannot compile, or lack a
// technique; a class that has an effect of its own in our common_res.dll
// then draws with ours. OwnEffect looks both up once, when the object loads
// its resources, and chooses between them by the techniques the object's
// settings select at the moment it draws, so a changed setting chooses
// again without looking anything up.
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>

#include "scene/resman/file_link.h"

namespace gfx {
class Effect;
}

using EffectRef = std::shared_ptr<gfx::Effect>;

// The module that carries our own effects, their shaders and pictures.
inline constexpr std::u16string_view kCommonResModule = u"common_res.dll";
inline FileLinkKey CommonResKey(int32_t id) { return {tpx_string(kCommonResModule), id}; }

// The techniques an object's settings select now: a few names from its
// class's constants, held by value so that the frame path allocates nothing.
class TechniqueList {
 public:
  static constexpr size_t kCapacity = 8;

  TechniqueList() = default;
  TechniqueList(std::initializer_list<std::string_view> names) {
    for (std::string_view n : names) Add(n);
  }
  explicit TechniqueList(std::span<const std::string_view> names) {
    for (std::string_view n : names) Add(n);
  }

  // Names past the capacity are dropped: no class selects that many at once.
  void Add(std::string_view name) {
    if (size_ < kCapacity) names_[size_++] = name;
  }
  operator std::span<const std::string_view>() const { return {names_.data(), size_}; }

 private:
  std::array<std::string_view, kCapacity> names_{};
  size_t size_ = 0;
};

// The effect has every one of the techniques.
bool HasTechniques(const gfx::Effect& effect, std::span<const std::string_view> techniques);

class OwnEffect {
 public:
  OwnEffect() = default;
  // An effect its owner fixed: drawn whatever is selected.
  explicit OwnEffect(EffectRef fixed) : own_(std::move(fixed)) {}

  // From the thread's document resource manager: the linked effect (an
  // empty link, no name and id 0, names none), and our effect ownId of
  // common_res.dll (0: the class has none) unless the linked one has every
  // technique the class may select. The manager remembers each, or that it
  // is missing, so nothing is compiled or looked for twice. Without a
  // manager there is neither.
  void Load(const ZQ_HLSLEffectFile& link, int32_t ownId, std::span<const std::string_view> possible);

  // The effect to draw with when the object's settings select these
  // techniques (some of the possible ones): the linked effect when it has
  // all of them, else ours, else none. It asks nothing and allocates nothing.
  const EffectRef& For(std::span<const std::string_view> selected) const;
  // Whether `effect` is our own one (a link may name ours too).
  bool IsOurs(const EffectRef& effect) const { return effect && effect == own_; }

 private:
  EffectRef linked_;
  EffectRef own_;
};
