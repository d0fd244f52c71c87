// The raw-GL side of the benchmarks: the least program that draws textured,
// coloured quads as the device's fixed stages do, so a ratio compares only
// what the layers add.
#pragma once

#include <epoxy/gl.h>

#include <utility>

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

// Compiles, links and uses the program; glDeleteProgram frees it whole.
inline GLuint UseRawQuadProgram() {
  GLuint prog = glCreateProgram();
  for (auto [type, src] : {std::pair{GLenum(GL_VERTEX_SHADER), kRawVs}, std::pair{GLenum(GL_FRAGMENT_SHADER), kRawFs}}) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    glAttachShader(prog, s);
    glDeleteShader(s);  // freed with the program
  }
  glLinkProgram(prog);
  glUseProgram(prog);
  return prog;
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
  ~RawQuadTarget() {
    glDeleteProgram(prog_);
    glDeleteFramebuffers(1, &fbo_);
    glDeleteRenderbuffers(1, &color_);
  }
  RawQuadTarget(const RawQuadTarget&) = delete;
  RawQuadTarget& operator=(const RawQuadTarget&) = delete;

 private:
  GLuint fbo_ = 0, color_ = 0, prog_ = 0;
};

}  // namespace bench
