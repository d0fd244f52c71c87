#pragma once
// GlDevice: the device on OpenGL 3.3 core (functions through libepoxy, the
// context through EGL). The back buffer is an offscreen target; Present shows
// it in the window, if there is one.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gfx/device.h"

namespace gfx {

class GlDevice : public Device {
 public:
  // Headless: surfaceless EGL (Mesa) or a pbuffer. Null with a message when no
  // GL 3.3 core context can be made.
  static std::unique_ptr<GlDevice> CreateHeadless(uint32_t width, uint32_t height, std::string* error = nullptr);
  // On an X11 window (`display`: an Xlib Display*).
  static std::unique_ptr<GlDevice> CreateForWindow(void* display, unsigned long window, uint32_t width,
                                                   uint32_t height, std::string* error = nullptr);
  ~GlDevice() override;

  // GL_RENDERER of the context ("llvmpipe ..." under Mesa's software driver).
  std::string Renderer() const;
  // Number of generated fixed-function programs (one per state key in use).
  size_t FixedProgramCount() const;
  // Waits for the GPU to finish (benchmarks).
  void Finish();
  // Whether draws leave out work that changes no pixel (on; off to compare
  // the pictures they give).
  void SetWorkCuts(bool on);
  // The first error the GL context recorded since the last call (0: none);
  // the rest of its queue is dropped. For tests that play frames.
  uint32_t TakeGlError();

  struct Impl;

 protected:
  std::shared_ptr<EffectBackend> CompileEffect(const std::shared_ptr<const EffectDesc>& desc,
                                               std::string* error) override;
  void DoDraw(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) override;
  void DoDrawIndexed(PrimitiveType type, int32_t baseVertexIndex, uint32_t minIndex, uint32_t numVertices,
                     uint32_t startIndex, uint32_t primitiveCount) override;
  void DoClear(uint32_t flags, Color color, float z, uint32_t stencil) override;
  Pixels DoReadPixels(const Surface& surface) override;
  bool DoWriteTarget(Texture& dest, const Pixels& pixels) override;
  void DoPresent() override;
  void DoPrepareTexture(const Texture& t) override;
  bool DoCreateRenderTarget(Texture& t) override;
  bool DoCreateDepthSurface(Surface& s) override;
  void DoResetBackBuffer(uint32_t width, uint32_t height) override;
  uint32_t MaxTextureSize() const override;

 private:
  GlDevice();
  bool PrepareDraw();
  std::unique_ptr<Impl> impl_;
};

}  // namespace gfx
