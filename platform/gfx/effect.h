#pragma once
// Effects: named techniques of ordered passes, each pass a fragment program,
// an optional vertex program and its own render states; parameters set by
// name. The text format is described in platform/gfx/EFFECTS.md.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gfx/resources.h"
#include "platform/gfx/types.h"
#include "platform/math.h"

namespace gfx {

class Device;

struct EffectParamDesc {
  std::string name;
  bool texture = false;
  uint32_t components = 1;  // 1..4, or 16 for a matrix
  uint32_t elements = 0;    // array size; 0 for a single value
  std::vector<float> initial;
  std::vector<std::pair<SamplerState, uint32_t>> samplerStates;  // textures
  int unit = -1;                                                 // textures: the stage they bind to
  int line = 0;
  uint32_t FloatCount() const { return components * (elements ? elements : 1); }
};

struct EffectPassDesc {
  std::string name;
  std::vector<std::pair<RenderState, uint32_t>> states;
  bool hasVertex = false;
  std::string vertex;
  int vertexLine = 0;
  std::string fragment;
  int fragmentLine = 0;
};

struct EffectTechniqueDesc {
  std::string name;
  std::vector<EffectPassDesc> passes;
};

// The code block of an included file.
struct EffectIncludedCode {
  int32_t include = 0;  // the id it was included by
  std::string code;
  int line = 0;
};

struct EffectDesc {
  std::string name;
  std::vector<EffectParamDesc> params;
  // Code shared by every program: that of the included files, each after
  // the files it includes, then the effect's own.
  std::vector<EffectIncludedCode> includedCode;
  std::string common;
  int commonLine = 0;
  std::vector<EffectTechniqueDesc> techniques;
  int textureCount = 0;

  int FindParam(std::string_view n) const;
  int FindTechnique(std::string_view n) const;
};

// The text of the file an effect includes by id, from where the effect came
// from (its module, or the document that carries it); nothing when there is
// no such file.
using EffectIncludes = std::function<std::optional<std::string>(int32_t id)>;

// An effect includes at most this many files.
inline constexpr size_t kMaxEffectIncludes = 16;
// A technique has at most this many passes: every draw with it runs them
// all, so a document's effect with more would multiply its object's cost
// (ours have one or two).
inline constexpr size_t kMaxEffectPasses = 4;

// Parses effect text; no device is needed. On failure returns false with
// "effect NAME line N: ..." (or "effect NAME include ID line N: ..." for an
// error in an included file). Without `includes` an include is an error.
bool ParseEffect(std::string_view text, std::string_view name, EffectDesc* out, std::string* error,
                 const EffectIncludes& includes = {});

// What a device keeps for a compiled effect (GL programs and the like).
struct EffectBackend {
  virtual ~EffectBackend() = default;
};

enum EffectBeginFlags : uint32_t { EffectSaveState = 0, EffectDontSaveState = 1 };

class Effect {
 public:
  Effect(Device& device, std::shared_ptr<const EffectDesc> desc, std::shared_ptr<EffectBackend> backend);
  ~Effect();
  Effect(const Effect&) = delete;
  Effect& operator=(const Effect&) = delete;

  const std::string& Name() const { return desc_->name; }
  const EffectDesc& Desc() const { return *desc_; }
  EffectBackend* Backend() const { return backend_.get(); }

  // Unknown names are ignored (one debug line each), and so is another
  // technique while a pass is begun.
  bool SetTechnique(std::string_view name);
  const std::string& GetCurrentTechnique() const;
  int CurrentTechniqueIndex() const { return technique_; }

  void SetFloat(std::string_view name, float v);
  void SetFloatArray(std::string_view name, const float* values, uint32_t count);
  void SetVector(std::string_view name, const math::Vec4& v);
  void SetMatrix(std::string_view name, const math::Matrix& m);
  void SetTexture(std::string_view name, std::shared_ptr<Texture> texture);

  // Starts the current technique; *passes receives its pass count. Unless told
  // not to, the states its passes change are saved and End restores them.
  void Begin(uint32_t* passes, uint32_t flags = EffectSaveState);
  void BeginPass(uint32_t pass);
  // Parameters are taken at each draw, so this only exists for callers' symmetry.
  void CommitChanges() {}
  void EndPass();
  void End();

  // Current values, for devices.
  const std::vector<float>& Floats(int param) const { return floats_[size_t(param)]; }
  const std::shared_ptr<Texture>& TextureValue(int param) const { return textures_[size_t(param)]; }
  uint64_t Serial() const { return serial_; }
  int ActivePass() const { return pass_; }
  const EffectPassDesc* ActivePassDesc() const;

 private:
  int Find(std::string_view name, bool texture);
  bool DeviceGone() const { return life_.expired(); }

  Device* device_;
  std::weak_ptr<bool> life_;
  std::shared_ptr<const EffectDesc> desc_;
  std::shared_ptr<EffectBackend> backend_;
  std::vector<std::vector<float>> floats_;
  std::vector<std::shared_ptr<Texture>> textures_;
  int technique_ = 0;
  int pass_ = -1;
  bool begun_ = false;
  uint64_t serial_ = 1;
  // Names already logged as unknown; looked up without allocating, since
  // callers set the same unknown names every frame.
  std::set<std::string, std::less<>> unknown_;
  std::set<std::string, std::less<>> unknown_techniques_;

  struct Saved {
    std::vector<std::pair<RenderState, uint32_t>> render;
    std::vector<std::pair<std::pair<uint32_t, SamplerState>, uint32_t>> sampler;
    std::vector<std::pair<uint32_t, std::shared_ptr<Texture>>> textures;
    void Clear() {
      render.clear();
      sampler.clear();
      textures.clear();
    }
  };
  bool saving_ = false;
  Saved saved_;
};

}  // namespace gfx
