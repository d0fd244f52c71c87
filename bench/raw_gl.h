// The raw-GL side of the benchmarks: the least program that draws textured,
// coloured quads as the device's fixed stages do, so a ratio compares only
// what the layers add.
#pragma once

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/gl_context.h"
#include "platform/math.h"

namespace bench {

inline constexpr const char* kRawVs = R"(#version 330 core
layout(location = 0) in vec3 a_Position;
layout(location = 2) in vec4 a_Diffuse;
layout(location = 3) in vec2 a_TexCoord;
uniform mat4 u_Proj;
out vec4 v_Diffuse;
out vec2 v_TexCoord;
void main() {
  vec4 p = u_Proj * vec4(a_Position, 1.0);
  gl_Position = vec4(p.x, -p.y, 2.0 * p.z - p.w, p.w);
  v_Diffuse = a_Diffuse;
  v_TexCoord = a_TexCoord;
}
)";

inline constexpr const char* kRawFs = R"(#version 330 core
in vec4 v_Diffuse;
in vec2 v_TexCoord;
uniform sampler2D u_Tex;
out vec4 o_Color;
void main() { o_Color = texture(u_Tex, v_TexCoord) * v_Diffuse; }
)";

// The same, premultiplied by its alpha: what a max blend of glows keeps.
inline constexpr const char* kRawPremultipliedFs = R"(#version 330 core
in vec4 v_Diffuse;
in vec2 v_TexCoord;
uniform sampler2D u_Tex;
out vec4 o_Color;
void main() {
  vec4 c = texture(u_Tex, v_TexCoord) * v_Diffuse;
  o_Color = vec4(c.rgb * c.a, c.a);
}
)";

// A program of the two shaders; glDeleteProgram frees it whole.
inline GLuint LinkProgram(const char* vs, const char* fs) {
  GLuint prog = glCreateProgram();
  for (auto [type, src] : {std::pair{GLenum(GL_VERTEX_SHADER), vs}, std::pair{GLenum(GL_FRAGMENT_SHADER), fs}}) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    glAttachShader(prog, s);
    glDeleteShader(s);  // freed with the program
  }
  glLinkProgram(prog);
  return prog;
}

// Links and uses the quad program.
inline GLuint UseRawQuadProgram() {
  GLuint prog = LinkProgram(kRawVs, kRawFs);
  glUseProgram(prog);
  return prog;
}

// A program of the quad vertex program and `fs`, in use, with the layers'
// projection for a w x h target (y down, z within +-5000).
inline GLuint UseRawProgram(const char* fs, int w, int h) {
  const GLuint prog = LinkProgram(kRawVs, fs);
  glUseProgram(prog);
  const math::Matrix proj = math::OrthoOffCenterLH(0, float(w), float(h), 0, -5000, 5000);
  glUniformMatrix4fv(glGetUniformLocation(prog, "u_Proj"), 1, GL_FALSE, proj.Data());
  return prog;
}

// The raw program's headless context, current on the thread; null (and the
// benchmark skipped) when there is no GL.
inline std::unique_ptr<gfx::EglContext> RawContext(benchmark::State& state) {
  std::string err;
  auto ctx = gfx::EglContext::CreateHeadless(&err);
  if (!ctx) state.SkipWithError(("no GL: " + err).c_str());
  return ctx;
}

// A bound w x h texture of one level, filtered as given; wrap 0 keeps GL's.
inline GLuint RawTexture(GLint internal, GLsizei w, GLsizei h, GLenum format, GLenum type, const void* data,
                         GLint filter = GL_LINEAR, GLint wrap = 0) {
  GLuint tex;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, type, data);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  if (wrap != 0) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  }
  return tex;
}

// The bound vertex buffer's position, colour and texture coordinates at
// the quad program's locations.
inline void UseQuadAttributes(GLsizei stride, uintptr_t diffuse = 12, uintptr_t texCoord = 16) {
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
  glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(diffuse));
  glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(texCoord));
  for (GLuint a : {0u, 2u, 3u}) glEnableVertexAttribArray(a);
}

// Two triangles a quad over n quads of four vertices each.
inline std::vector<uint16_t> QuadIndices(size_t n) {
  std::vector<uint16_t> idx;
  idx.reserve(n * 6);
  for (size_t q = 0; q < n; ++q)
    for (int k : {0, 1, 2, 2, 1, 3}) idx.push_back(uint16_t(q * 4 + size_t(k)));
  return idx;
}

// A vertex array with a streamed vertex buffer of vertexBytes and a static
// index buffer of the indices, all bound; freed at the end.
class RawQuadStream {
 public:
  RawQuadStream(GLsizeiptr vertexBytes, const std::vector<uint16_t>& indices) {
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenBuffers(1, &vbo_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, vertexBytes, nullptr, GL_STREAM_DRAW);
    glGenBuffers(1, &ibo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
  }
  ~RawQuadStream() {
    glDeleteBuffers(1, &vbo_);
    glDeleteBuffers(1, &ibo_);
    glDeleteVertexArrays(1, &vao_);
  }
  RawQuadStream(const RawQuadStream&) = delete;
  RawQuadStream& operator=(const RawQuadStream&) = delete;

  // Its vertex array and vertex buffer bound again.
  void Bind() const {
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  }

 private:
  GLuint vao_ = 0, vbo_ = 0, ibo_ = 0;
};

// A vertex array, bound while it lives.
class RawVertexArray {
 public:
  RawVertexArray() {
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
  }
  ~RawVertexArray() { glDeleteVertexArrays(1, &vao_); }
  RawVertexArray(const RawVertexArray&) = delete;
  RawVertexArray& operator=(const RawVertexArray&) = delete;

 private:
  GLuint vao_ = 0;
};

// A w x h picture of coloured bands (ARGB), so that what reads it reads
// real texels.
inline std::vector<uint32_t> BandTexels(uint32_t w, uint32_t h) {
  std::vector<uint32_t> texels(size_t(w) * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) texels[size_t(y) * w + x] = 0xFF000000u | ((y / 16) * 0x00302010u) | (x & 0xFF);
  return texels;
}

// An offscreen w x h colour target drawn into through the quad program,
// with the projection the layers use (y down, z within +-5000).
class RawQuadTarget {
 public:
  RawQuadTarget(int w, int h) {
    glGenFramebuffers(1, &fbo_);
    glGenRenderbuffers(1, &color_);
    glBindRenderbuffer(GL_RENDERBUFFER, color_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
    glViewport(0, 0, w, h);
    prog_ = UseRawQuadProgram();
    const math::Matrix proj = math::OrthoOffCenterLH(0, float(w), float(h), 0, -5000, 5000);
    glUniformMatrix4fv(glGetUniformLocation(prog_, "u_Proj"), 1, GL_FALSE, proj.Data());
    glUniform1i(glGetUniformLocation(prog_, "u_Tex"), 0);
  }
  // The quad program, which the target leaves in use.
  GLuint Program() const { return prog_; }
  ~RawQuadTarget() {
    glDeleteProgram(prog_);
    glDeleteFramebuffers(1, &fbo_);
    glDeleteRenderbuffers(1, &color_);
  }
  RawQuadTarget(const RawQuadTarget&) = delete;
  RawQuadTarget& operator=(const RawQuadTarget&) = delete;

  GLuint Framebuffer() const { return fbo_; }

 private:
  GLuint fbo_ = 0, color_ = 0, prog_ = 0;
};

// A w x h texture to draw into and then sample, as the layers' private
// targets are; its framebuffer is left bound.
class RawTextureTarget {
 public:
  RawTextureTarget(int w, int h) {
    texture_ = RawTexture(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
  }
  ~RawTextureTarget() {
    glDeleteFramebuffers(1, &fbo_);
    glDeleteTextures(1, &texture_);
  }
  RawTextureTarget(const RawTextureTarget&) = delete;
  RawTextureTarget& operator=(const RawTextureTarget&) = delete;

  GLuint Framebuffer() const { return fbo_; }
  GLuint Texture() const { return texture_; }

 private:
  GLuint fbo_ = 0, texture_ = 0;
};

}  // namespace bench
