// The raw-GL side of the benchmarks: the least program that draws textured,
// coloured quads as the device's fixed stages do, so a ratio compares only
// what the layers add.
#pragma once

#include <epoxy/gl.h>

#include <utility>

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

}  // namespace bench
