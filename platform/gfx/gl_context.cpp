/*
 * Makes OpenGL 3.3 core contexts through EGL, without a window or on an X11 one, and decides when
 * a display may be shut down. A display is shared by the contexts on it, so two process-wide
 * records, the initialised displays and the count of live contexts, guard its termination. Both
 * creators fill an Impl step by step and count the context only once it is current; a failure
 * after that point of filling leaves the destructor to release whatever handles were set. Nothing
 * locks the records, so creating and destroying contexts must not overlap between threads.
 */
#include "platform/gfx/gl_context.h"

#include <epoxy/egl.h>

#include <cstdio>
#include <map>

#include "platform/gfx/render_threads.h"
#include "platform/sys/x11_window_size.h"

namespace gfx {

// Each handle starts at EGL's "none" value, which is how the destructor tells what a half-made
// context really owns.
struct EglContext::Impl {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  EGLSurface surface = EGL_NO_SURFACE;
  bool window = false;
  Display* xDisplay = nullptr;
  Window xWindow = 0;
  bool alpha = false;
  bool live = false;  // counted in g_liveContexts
};

namespace {

// eglGetError resets the error as it reads it, so this has to run straight after the failing call
// and once per failure.
std::string EglError(const char* what) {
  char b[96];
  std::snprintf(b, sizeof b, "%s failed (EGL error 0x%X)", what, unsigned(eglGetError()));
  return b;
}

const EGLint kContextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                  3,
                                  EGL_CONTEXT_MINOR_VERSION,
                                  3,
                                  EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                  EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                  EGL_NONE};

// Client extensions belong to no display, so they can be asked for before one exists. The query
// gives null where EGL does not know such extensions, which counts as not having it.
bool HasClientExtension(const char* name) {
  const char* ext = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  return ext && epoxy_extension_in_string(ext, name);
}

// The renderer's thread count each initialised display was made with, and
// the contexts alive on any display.
std::map<EGLDisplay, uint32_t>& InitialisedDisplays() {
  static std::map<EGLDisplay, uint32_t> displays;
  return displays;
}
int g_liveContexts = 0;

// The entry goes along with the display, so the next InitializeDisplay records the thread count of
// the new initialisation.
void TerminateDisplay(EGLDisplay display) {
  InitialisedDisplays().erase(display);
  eglTerminate(display);
}

// The software renderer takes its thread count when its display is
// initialised: a display made with another count is made again once no
// context lives on it.
bool InitializeDisplay(EGLDisplay display) {
  const uint32_t wanted = RequestedRenderThreads();
  auto& displays = InitialisedDisplays();
  auto it = displays.find(display);
  if (it != displays.end() && it->second != wanted && g_liveContexts == 0) TerminateDisplay(display);
  // Initialising a display that is already initialised succeeds and changes nothing, so contexts
  // after the first pass through here as well.
  if (!eglInitialize(display, nullptr, nullptr)) return false;
  // emplace keeps an entry that exists. A display made with 4 threads while 8 are wanted and a
  // context lives on stays recorded as 4, so the first creation after that context is gone sees
  // the difference and makes it again.
  displays.emplace(display, wanted);
  return true;
}

}  // namespace

void ReleaseUnusedDisplays() {
  // Terminating a display would take the contexts on it along, so one live context anywhere keeps
  // them all.
  if (g_liveContexts != 0) return;
  std::map<EGLDisplay, uint32_t>& displays = InitialisedDisplays();
  while (!displays.empty()) TerminateDisplay(displays.begin()->first);
}

std::unique_ptr<EglContext> EglContext::CreateHeadless(std::string* error) {
  std::unique_ptr<EglContext> c(new EglContext);
  c->impl_ = std::make_unique<Impl>();
  Impl& m = *c->impl_;
  std::string err;
  // Surfaceless: no window system at all (CI has no display).
  if (HasClientExtension("EGL_MESA_platform_surfaceless")) {
    m.display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    // The API is bound before the context is made, since EGL creates contexts for the bound API
    // and that is OpenGL ES by default.
    if (m.display != EGL_NO_DISPLAY && InitializeDisplay(m.display) && eglBindAPI(EGL_OPENGL_API)) {
      m.context = eglCreateContext(m.display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, kContextAttribs);
      if (m.context != EGL_NO_CONTEXT && eglMakeCurrent(m.display, EGL_NO_SURFACE, EGL_NO_SURFACE, m.context)) {
        ++g_liveContexts;
        m.live = true;
        return c;
      }
      err = EglError("surfaceless context");
      // The pbuffer attempt reuses the same Impl with another display, so the failed context is
      // destroyed and its handle reset here; otherwise the destructor would try to release it on
      // the wrong display.
      if (m.context != EGL_NO_CONTEXT) eglDestroyContext(m.display, m.context);
      m.context = EGL_NO_CONTEXT;
      if (g_liveContexts == 0) TerminateDisplay(m.display);
    } else {
      err = EglError("surfaceless display");
    }
  }
  // A pbuffer on the default display.
  m.display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (m.display == EGL_NO_DISPLAY || !InitializeDisplay(m.display) || !eglBindAPI(EGL_OPENGL_API)) {
    if (error) *error = "no EGL display: " + err + "; " + EglError("default display");
    return nullptr;
  }
  const EGLint cfgAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                               EGL_RED_SIZE,     8,               EGL_GREEN_SIZE,      8,
                               EGL_BLUE_SIZE,    8,               EGL_NONE};
  EGLConfig cfg;
  EGLint n = 0;
  if (!eglChooseConfig(m.display, cfgAttribs, &cfg, 1, &n) || n < 1) {
    if (error) *error = "no EGL pbuffer config: " + err;
    if (g_liveContexts == 0) TerminateDisplay(m.display);
    return nullptr;
  }
  // One pixel is enough: the surface only lets the context be made current, while the device draws
  // into its own textures.
  const EGLint pb[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
  m.surface = eglCreatePbufferSurface(m.display, cfg, pb);
  m.context = eglCreateContext(m.display, cfg, EGL_NO_CONTEXT, kContextAttribs);
  // `live` is still false on this path, so the destructor releases the handles without lowering
  // the count.
  if (m.surface == EGL_NO_SURFACE || m.context == EGL_NO_CONTEXT ||
      !eglMakeCurrent(m.display, m.surface, m.surface, m.context)) {
    if (error) *error = "cannot create a GL 3.3 core context: " + err + "; " + EglError("pbuffer context");
    return nullptr;  // the destructor releases what was made
  }
  ++g_liveContexts;
  m.live = true;
  return c;
}

std::unique_ptr<EglContext> EglContext::CreateForWindow(void* display, unsigned long window, std::string* error) {
  std::unique_ptr<EglContext> c(new EglContext);
  c->impl_ = std::make_unique<Impl>();
  Impl& m = *c->impl_;
  m.window = true;
  m.xDisplay = static_cast<Display*>(display);
  m.xWindow = static_cast<Window>(window);
  m.display = eglGetPlatformDisplayEXT(EGL_PLATFORM_X11_KHR, display, nullptr);
  if (m.display == EGL_NO_DISPLAY || !InitializeDisplay(m.display) || !eglBindAPI(EGL_OPENGL_API)) {
    if (error) *error = EglError("X11 display");
    return nullptr;
  }
  const EGLint cfgAttribs[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                               EGL_RED_SIZE,     8,              EGL_GREEN_SIZE,      8,
                               EGL_BLUE_SIZE,    8,              EGL_NONE};
  EGLConfig cfg;
  EGLint n = 0;
  if (!eglChooseConfig(m.display, cfgAttribs, &cfg, 1, &n) || n < 1) {
    if (error) *error = EglError("window config");
    return nullptr;
  }
  EGLNativeWindowType native = static_cast<EGLNativeWindowType>(window);
  m.surface = eglCreateWindowSurface(m.display, cfg, native, nullptr);
  m.context = eglCreateContext(m.display, cfg, EGL_NO_CONTEXT, kContextAttribs);
  if (m.surface == EGL_NO_SURFACE || m.context == EGL_NO_CONTEXT ||
      !eglMakeCurrent(m.display, m.surface, m.surface, m.context)) {
    if (error) *error = EglError("window context");
    return nullptr;
  }
  ++g_liveContexts;
  m.live = true;
  EGLint alphaBits = 0;
  // The config was not asked for alpha, but the one chosen may have it. DoPresent uses this to
  // force the window opaque.
  m.alpha = eglGetConfigAttrib(m.display, cfg, EGL_ALPHA_SIZE, &alphaBits) && alphaBits > 0;
  return c;
}

EglContext::~EglContext() {
  if (!impl_ || impl_->display == EGL_NO_DISPLAY) return;
  if (impl_->live) --g_liveContexts;
  // EGL puts off destroying a context that is current, so it is released from this thread first.
  if (eglGetCurrentContext() == impl_->context)
    eglMakeCurrent(impl_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (impl_->context != EGL_NO_CONTEXT) eglDestroyContext(impl_->display, impl_->context);
  if (impl_->surface != EGL_NO_SURFACE) eglDestroySurface(impl_->display, impl_->surface);
  // The display is shared by every context on it; terminating it here would
  // pull it from under other devices of the process.
}

bool EglContext::MakeCurrent() {
  if (IsCurrent()) return true;
  return eglMakeCurrent(impl_->display, impl_->surface, impl_->surface, impl_->context);
}

// EGL keeps the current context per thread, so the answer holds for the calling thread alone.
bool EglContext::IsCurrent() const { return eglGetCurrentContext() == impl_->context; }
bool EglContext::HasWindow() const { return impl_->window; }
bool EglContext::SurfaceHasAlpha() const { return impl_->alpha; }
// The size from the window's events is taken first and written straight to the results. A headless
// context reports 0 x 0, even with its 1x1 pbuffer.
void EglContext::SurfaceSize(int* width, int* height) const {
  EGLint w = 0, h = 0;
  if (impl_->window && sys::x11::FindConfiguredSize(impl_->xDisplay, impl_->xWindow, width, height)) return;
  if (impl_->window && impl_->surface != EGL_NO_SURFACE) {
    eglQuerySurface(impl_->display, impl_->surface, EGL_WIDTH, &w);
    eglQuerySurface(impl_->display, impl_->surface, EGL_HEIGHT, &h);
  }
  *width = w;
  *height = h;
}

void EglContext::SwapBuffers() {
  if (impl_->surface != EGL_NO_SURFACE) eglSwapBuffers(impl_->display, impl_->surface);
}

}  // namespace gfx
