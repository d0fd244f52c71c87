// The 3D objects at 1920x1080 headless, one row per population, on our
// assets (meshes and pictures from common_res.dll beside the program): 64
// clocks, each in a cell of an 8 x 8 grid, showing the local time; 1,000
// leaves drifting across the scene; 20 butterflies with their wing picture.
// For each row: the CPU time of one Update of every object (object clocks,
// animators, the nodes' worlds), and the frame time of Update + Render +
// Finish against raw GL making the same draws (per draw its world, its cull
// and its texture, the worlds computed as the objects compute them). Each
// time is the least of five repetitions.
//
// A row is a name, the objects it plays and its raw-GL twin: the draws of
// one frame written into a list (kept, so a frame allocates nothing).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/budget_check.h"
#include "bench/interleaved.h"
#include "bench/layer_frames.h"
#include "bench/least_times.h"
#include "bench/raw_gl.h"
#include "document/resource_modules.h"
#include "objects/mesh3d/butterfly.h"
#include "objects/mesh3d/clock.h"
#include "objects/mesh3d/leaves.h"
#include "platform/gfx/image.h"
#include "platform/gfx/mesh_loader.h"
#include "platform/random.h"
#include "platform/sys/local_time.h"

namespace {

constexpr uint32_t kW = 1920, kH = 1080;
constexpr float kFrameTime = 1.0f / 60.0f;

// One draw of the raw program.
struct RawDraw {
  math::Matrix world;
  bool cullClockwise;  // else counter-clockwise
  int mesh;            // index into the row's meshes
  int texture;         // index into the row's pictures
};

struct Row {
  const char* name;
  // The document objects.
  std::vector<std::unique_ptr<ZQ_ABObj_Constructor>> (*objects)();
  // The module's meshes and pictures the raw program draws with (by id).
  std::vector<int32_t> meshes;
  std::vector<int32_t> pictures;
  // The draws of a frame, in the objects' order.
  void (*rawFrame)(std::vector<RawDraw>& out);
};

// --- 64 clocks ---------------------------------------------------------------------

constexpr int kClockColumns = 8, kClockRows = 8;
constexpr unsigned kClockSize = 120;

math::Vec2 ClockCentre(int i) {
  const int cellW = int(kW) / kClockColumns, cellH = int(kH) / kClockRows;
  return {float(cellW / 2 + cellW * (i % kClockColumns)), float(cellH / 2 + cellH * (i / kClockColumns))};
}

std::vector<std::unique_ptr<ZQ_ABObj_Constructor>> Clocks() {
  std::vector<std::unique_ptr<ZQ_ABObj_Constructor>> out;
  for (int i = 0; i < kClockColumns * kClockRows; ++i) {
    auto clock = std::make_unique<ZQ_ClockConstructor>();
    const math::Vec2 c = ClockCentre(i);
    clock->ClockRectangle().First().Store(int32_t(c.x));
    clock->ClockRectangle().Second().Store(int32_t(c.y));
    clock->Size().SetValue(kClockSize);
    out.push_back(std::move(clock));
  }
  return out;
}

// The face twice, then both hands in each pass, per clock.
void RawClocks(std::vector<RawDraw>& out) {
  out.clear();
  sys::LocalTime now;
  sys::ReadLocalTime(now);
  const math::Matrix hour = math::Scaling(0.01f, 1, 0.3f) * math::Translation(0, 0, 10) *
                            math::RotationY(AC_ClockArrow::HourAngle(now) * math::kPi / 180.0f);
  const math::Matrix minute = math::Scaling(0.01f, 1, 0.38f) * math::Translation(0, 0, 13) *
                              math::RotationY(AC_ClockArrow::MinuteAngle(now) * math::kPi / 180.0f);
  const float s = float(kClockSize);
  const math::Matrix local = math::Scaling(0.01f, 0.01f, 0.01f) * math::RotationX(math::kPi / 2);
  for (int i = 0; i < kClockColumns * kClockRows; ++i) {
    const math::Vec2 c = ClockCentre(i);
    const math::Matrix face = math::Scaling(s, s, s) * local * math::Translation(c.x, c.y, 0);
    out.push_back({face, false, 0, 0});
    out.push_back({face, true, 0, 0});
    const math::Matrix h = hour * face, m = minute * face;
    out.push_back({h, false, 0, 1});
    out.push_back({m, false, 0, 1});
    out.push_back({h, true, 0, 1});
    out.push_back({m, true, 0, 1});
  }
}

// --- 1,000 leaves ---------------------------------------------------------------------

constexpr unsigned kLeafCount = 1000, kLeafSize = 40, kLeafSpread = 20, kLeafDirection = 300;
// Our leaf's bounding sphere, as the loader measures it.
constexpr float kLeafRadius = 58.4512f;
constexpr float kDegrees = math::kPi / 180.0f;

std::vector<std::unique_ptr<ZQ_ABObj_Constructor>> Leaves() {
  auto leaves = std::make_unique<ZQ_3D_in_2D_array_Constructor>();
  leaves->LinkOurLeaf();
  leaves->Count().Store(kLeafCount);
  leaves->Drift().size.Store(kLeafSize);
  leaves->Drift().spread.Store(kLeafSpread);
  leaves->Drift().SetDirection(kLeafDirection);
  std::vector<std::unique_ptr<ZQ_ABObj_Constructor>> out;
  out.push_back(std::move(leaves));
  return out;
}

// Every copy drifts, wraps and tumbles as the leaves do; its world is the
// same product of eight matrices, drawn in both cull passes.
void RawLeaves(std::vector<RawDraw>& out) {
  struct Copy {
    float x, y, speed, rate[5], angle[5];
  };
  static std::vector<Copy> copies = [] {
    plat::SeededRand r(1);
    auto draw = [&r] { return float(r.Next()) / 32767.0f; };
    std::vector<Copy> c(kLeafCount);
    for (Copy& l : c) {
      l.x = draw() * float(kW);
      l.y = draw() * float(kH);
      l.speed = draw() * 0.06f + 0.07f;
      for (int a = 0; a < 5; ++a) l.angle[a] = l.rate[a] = (draw() * 2 - 1) * 10.0f;
    }
    return c;
  }();
  out.clear();
  // The main direction with y down.
  const float dx = std::cos(kLeafDirection * kDegrees), dy = -std::sin(kLeafDirection * kDegrees);
  const float s = float(kLeafSize) * 0.5f / kLeafRadius, r = float(kLeafSize) * 0.5f;
  for (Copy& l : copies) {
    const float v = 50.0f * l.speed * kFrameTime * 50.0f;
    l.x += v * dx;
    l.y += v * dy;
    if (l.x > float(kW) + r) l.x = -r;
    if (l.y > float(kH) + r) l.y = -r;
    for (int a = 0; a < 5; ++a)
      l.angle[a] = std::fmod(l.angle[a] + l.rate[a] * kFrameTime * (a < 3 ? 40.0f : float(kLeafSpread) * 0.4f), 360.0f);
    // Centred (our leaf's centre is the origin), scaled, turned, swung, placed.
    const math::Matrix world = math::Translation(0, 0, 0) * math::Scaling(s, s, s) *
                               math::RotationX(l.angle[0] * kDegrees) * math::RotationZ(l.angle[2] * kDegrees) *
                               math::RotationY(l.angle[1] * kDegrees) * math::Translation(0, 0, 50) *
                               math::RotationY(l.angle[3] * kDegrees) * math::RotationX(l.angle[4] * kDegrees) *
                               math::Translation(l.x, l.y, 0);
    out.push_back({world, false, 0, 0});
    out.push_back({world, true, 0, 0});
  }
}

// --- 20 butterflies ----------------------------------------------------------------------

constexpr unsigned kButterflyCount = 20;

std::vector<std::unique_ptr<ZQ_ABObj_Constructor>> Butterflies() {
  auto butterflies = std::make_unique<ZQ_ButterflyConstructor>();
  butterflies->Count().SetValue(kButterflyCount);
  butterflies->Image().SetKey({u"common_res.dll", ZQ_ButterflyConstructor::kWingImageId});
  std::vector<std::unique_ptr<ZQ_ABObj_Constructor>> out;
  out.push_back(std::move(butterflies));
  return out;
}

// Each body flies and beats its wings as a butterfly does: the body, then
// both wings, and both wings again with the other cull.
void RawButterflies(std::vector<RawDraw>& out) {
  struct Flyer {
    float x, y, heading, flap = 0, flapRate = 100;
  };
  static std::vector<Flyer> flyers = [] {
    plat::SeededRand r(1);
    auto draw = [&r] { return float(r.Next()) / 32767.0f; };
    std::vector<Flyer> f(kButterflyCount);
    for (Flyer& b : f) b = {draw() * float(kW), draw() * float(kH), draw() * 360.0f};
    return f;
  }();
  out.clear();
  const math::Matrix local = math::Scaling(0.5f, 0.5f, 0.5f) * math::RotationY(math::kPi / 2);
  const math::Matrix tilt = math::RotationX(10.0f * kDegrees), mirror = math::Scaling(-1, 1, 1);
  for (Flyer& b : flyers) {
    b.flap += kFrameTime * 7.0f * b.flapRate;
    if (b.flap > 55.0f) b.flapRate = -160.0f;
    if (b.flap < -55.0f) b.flapRate = 100.0f;
    const math::Matrix heading = math::RotationY(b.heading * kDegrees);
    b.x = std::fmod(b.x + 50.0f * heading.m[0][0] * kFrameTime + float(kW), float(kW));
    const math::Matrix body = math::Scaling(1, 1, 1) * math::Translation(0, b.flap * -3.0f / 45.0f, 0) *
                              math::RotationZ(0.0f) * tilt * math::RotationX(7.5f * kDegrees) * heading * local *
                              math::Translation(b.x, b.y, 0);
    const math::Matrix beat = math::RotationZ(b.flap * kDegrees);
    const math::Matrix wing1 = beat * body, wing2 = beat * mirror * body;
    out.push_back({body, false, 0, 0});
    for (bool flip : {false, true}) {
      out.push_back({wing1, (b.flap > 0) == flip, 1, 1});
      out.push_back({wing2, (b.flap < 0) == flip, 1, 1});
    }
  }
}

const Row kRows[] = {
    {"64 clocks", Clocks, {ZQ_ClockConstructor::kMeshId},
     {ZQ_ClockConstructor::kFaceImageId, ZQ_ClockConstructor::kHandImageId}, RawClocks},
    {"1000 leaves", Leaves, {ZQ_3D_in_2D_array_Constructor::kLeafMeshId},
     {ZQ_3D_in_2D_array_Constructor::kLeafImageId}, RawLeaves},
    {"20 butterflies", Butterflies, {ZQ_ButterflyConstructor::kBodyMeshId, ZQ_ButterflyConstructor::kWingMeshId},
     {ZQ_ButterflyConstructor::kBodyImageId, ZQ_ButterflyConstructor::kWingImageId}, RawButterflies},
};

// --- the objects -------------------------------------------------------------------

// The row's render objects over a black picture, in the thread's slots.
struct ObjectFrames {
  bench::LayerFrames<ZQ_2D_Light> frames;
  std::vector<std::unique_ptr<ZQ_ABObj>> objects;
  double t = 0.0;

  ObjectFrames(benchmark::State& state, const Row& row) : frames(state, kW, kH) {
    if (!frames) return;
    bench::Provide(frames.scope().manager, frames.layer().ImageLink(),
                   frames.device().CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8), kW, kH);
    bench::StartLayer(frames.layer(), kW, kH);
    frames.scope().manager.Settings().sceneWidth = kW;
    frames.scope().manager.Settings().sceneHeight = kH;
    for (const auto& c : row.objects()) objects.push_back(c->CreateRenderObject());
  }
  void Update() {
    t += kFrameTime;
    for (auto& o : objects) o->Update(t);
  }
};

void BM_Update(benchmark::State& state) {
  ObjectFrames scene(state, kRows[state.range(0)]);
  if (!scene.frames) return;
  for (auto _ : state) scene.Update();
  bench::RowMeetsBudget(state, scene.frames.scope().manager);
}

void BM_Frame(benchmark::State& state) {
  ObjectFrames scene(state, kRows[state.range(0)]);
  if (!scene.frames) return;
  gfx::GlDevice& d = scene.frames.device();
  scene.frames.Run(
      state,
      [&](int) {
        d.Clear(gfx::ClearTarget, 0xFF000000u, 1.0f);
        scene.Update();
        for (auto& o : scene.objects) o->Render(scene.frames.layer(), nullptr);
      },
      3);
}

// --- raw GL ---------------------------------------------------------------------------

constexpr const char* kMeshVs = R"(#version 330 core
layout(location = 0) in vec3 a_Position;
layout(location = 3) in vec2 a_TexCoord;
uniform mat4 u_World;
uniform mat4 u_Proj;
out vec2 v_TexCoord;
void main() {
  vec4 p = u_Proj * (u_World * vec4(a_Position, 1.0));
  gl_Position = vec4(p.x, -p.y, 2.0 * p.z - p.w, p.w);
  v_TexCoord = a_TexCoord;
}
)";

constexpr const char* kMeshFs = R"(#version 330 core
in vec2 v_TexCoord;
uniform sampler2D u_Tex;
out vec4 o_Color;
void main() { o_Color = texture(u_Tex, v_TexCoord); }
)";

// A module picture as a texture of one level, or 0.
GLuint ModulePicture(const ModuleHandle& module, int32_t id) {
  const auto bytes = module.Find(kDocResourceType, id);
  gfx::DecodedImage image;
  std::string error;
  if (!bytes || !gfx::DecodeImage(*bytes, &image, &error)) return 0;
  return bench::RawTexture(GL_RGBA8, GLsizei(image.pixels.width), GLsizei(image.pixels.height), GL_RGBA,
                           GL_UNSIGNED_BYTE, image.pixels.rgba.data());
}

// A module mesh in a vertex array of its own, position and texture
// coordinates at the quad program's locations.
class RawMesh {
 public:
  explicit RawMesh(const gfx::XMesh& mesh) : indices_(GLsizei(mesh.indices.size())) {
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenBuffers(1, &vbo_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.vertices.size() * sizeof(gfx::MeshVertex)), mesh.vertices.data(),
                 GL_STATIC_DRAW);
    glGenBuffers(1, &ibo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh.indices.size() * 2), mesh.indices.data(), GL_STATIC_DRAW);
    const GLsizei stride = sizeof(gfx::MeshVertex);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(24));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(3);
  }
  ~RawMesh() {
    glDeleteBuffers(1, &vbo_);
    glDeleteBuffers(1, &ibo_);
    glDeleteVertexArrays(1, &vao_);
  }
  RawMesh(const RawMesh&) = delete;
  RawMesh& operator=(const RawMesh&) = delete;

  void Bind() const { glBindVertexArray(vao_); }
  void Draw() const { glDrawElements(GL_TRIANGLES, indices_, GL_UNSIGNED_SHORT, nullptr); }

 private:
  GLuint vao_ = 0, vbo_ = 0, ibo_ = 0;
  GLsizei indices_;
};

void BM_RawGl(benchmark::State& state) {
  const Row& row = kRows[state.range(0)];
  const auto ctx = bench::RawContext(state);
  if (!ctx) return;
  const std::optional<ModuleHandle> module = ResolveModule(u"common_res.dll");
  std::vector<std::unique_ptr<RawMesh>> meshes;
  for (int32_t id : row.meshes) {
    gfx::XMesh mesh;
    std::string error;
    const auto bytes = module ? module->Find(kDocResourceType, id) : std::nullopt;
    if (!bytes || !gfx::LoadXMesh(*bytes, &mesh, &error)) {
      state.SkipWithError("common_res.dll or one of its meshes is missing beside the program");
      return;
    }
    meshes.push_back(std::make_unique<RawMesh>(mesh));
  }
  std::vector<GLuint> pictures;
  for (int32_t id : row.pictures) pictures.push_back(ModulePicture(*module, id));

  const bench::RawQuadTarget target(kW, kH);
  const GLuint program = bench::LinkProgram(kMeshVs, kMeshFs);
  glUseProgram(program);
  const math::Matrix proj = math::OrthoOffCenterLH(0, float(kW), float(kH), 0, -5000, 5000);
  glUniformMatrix4fv(glGetUniformLocation(program, "u_Proj"), 1, GL_FALSE, proj.Data());
  glUniform1i(glGetUniformLocation(program, "u_Tex"), 0);
  const GLint world = glGetUniformLocation(program, "u_World");
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_CULL_FACE);

  std::vector<RawDraw> draws;
  draws.reserve(4096);
  for (auto _ : state) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    row.rawFrame(draws);
    for (const RawDraw& d : draws) {
      const RawMesh& mesh = *meshes[size_t(d.mesh)];
      mesh.Bind();
      glUniformMatrix4fv(world, 1, GL_FALSE, d.world.Data());
      glCullFace(d.cullClockwise ? GL_FRONT : GL_BACK);
      glBindTexture(GL_TEXTURE_2D, pictures[size_t(d.texture)]);
      mesh.Draw();
    }
    glFlush();
    glFinish();
  }
  for (GLuint t : pictures) glDeleteTextures(1, &t);
  glDeleteProgram(program);
}

void Rows(benchmark::internal::Benchmark* b) {
  for (size_t i = 0; i < std::size(kRows); ++i) b->Arg(int64_t(i));
}

BENCHMARK(BM_Update)->Apply(Rows)->Apply(bench::LeastOfFive);
BENCHMARK(BM_Frame)->Apply(Rows)->Apply(bench::LeastOfFiveFrames);
BENCHMARK(BM_RawGl)->Apply(Rows)->Apply(bench::LeastOfFiveFrames);

// "BM_Frame/0/repeats:5/real_time_least": the kind and the row, "BM_Frame/0".
class RowReporter : public bench::TimesReporter {
 public:
  std::string Key(const std::string& name) const override { return name.substr(0, name.find('/', name.find('/') + 1)); }
};

}  // namespace

int main(int argc, char** argv) {
  RowReporter reporter;
  bench::RunInterleaved(argc, argv, reporter);
  std::printf("\n%-16s %12s %12s %12s %18s\n", "1920x1080", "Update ms", "frame ms", "raw GL ms", "frame / raw GL");
  for (size_t i = 0; i < std::size(kRows); ++i) {
    // Appended rather than concatenated: GCC 12 at -O3 warns falsely of
    // overlapping copies in "/" + std::to_string(i).
    std::string n = "/";
    n += std::to_string(i);
    if (!reporter.cpu.count("BM_Update" + n) || !reporter.real.count("BM_Frame" + n) ||
        !reporter.real.count("BM_RawGl" + n))
      continue;
    const double frame = reporter.real["BM_Frame" + n], raw = reporter.real["BM_RawGl" + n];
    std::printf("%-16s %12.3f %12.3f %12.3f %10.3f (<= 1.5)\n", kRows[i].name, reporter.cpu["BM_Update" + n], frame,
                raw, frame / raw);
  }
  benchmark::Shutdown();
  return bench::BudgetStatus();
}
