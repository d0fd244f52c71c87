#pragma once
// An OpenGL 3.3 core context through EGL: surfaceless (or a pbuffer) for
// headless runs, an X11 window surface on screen.
#include <memory>
#include <string>

namespace gfx {

class EglContext {
 public:
  // Surfaceless Mesa first, then a 1x1 pbuffer on the default display.
  static std::unique_ptr<EglContext> CreateHeadless(std::string* error);
  // `display` is an Xlib Display*, `window` an X11 Window.
  static std::unique_ptr<EglContext> CreateForWindow(void* display, unsigned long window, std::string* error);
  ~EglContext();
  EglContext(const EglContext&) = delete;
  EglContext& operator=(const EglContext&) = delete;

  bool MakeCurrent();
  bool IsCurrent() const;
  bool HasWindow() const;
  void SwapBuffers();
  // Size of the window surface (0 x 0 without one): as the window's configure
  // events last reported it for a host window, else asked of the server.
  void SurfaceSize(int* width, int* height) const;
  // Whether the window surface keeps an alpha channel (a compositor may show it).
  bool SurfaceHasAlpha() const;

 private:
  EglContext() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace gfx
