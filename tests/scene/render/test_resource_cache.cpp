// The resource cache: textures and meshes from record bytes, files and
// modules, keyed by everything that names them; whole-file reading.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/gfx/recording_device.h"
#include "platform/res/program_resources.h"
#include "platform/text.h"
#include "scene/render/current_device.h"
#include "scene/render/resource_cache.h"
#include "tests/document/res_test_util.h"

namespace {

using namespace res_test;

// The program's own pictures for these tests.
const std::vector<uint8_t>& ProgramPicture() {
  // The resource table below holds a pointer into this vector, so it is a static that is built
  // once and never changed.
  static const std::vector<uint8_t> png = Png(6, 3);
  return png;
}
// SetUp calls this before every test, but the function statics make the table and its registration
// happen only once per process.
void RegisterProgramPictures() {
  static const res::ProgramResourceEntry table[] = {
      {u"DZQ", 0, 4711, ProgramPicture().data(), ProgramPicture().size()},
  };
  static const res::ProgramResourceRegistration registration(table);
}

// The cache is the last member and so is destroyed first, while the device its textures came from
// and the module directory still exist.
class ResourceCacheTest : public testing::Test {
 protected:
  void SetUp() override { RegisterProgramPictures(); }

  gfx::RecordingDevice device{64, 64};
  ScopedCurrentDevice current{&device};
  ModuleDir modules;
  ResourceCache cache;
};

// The record is taken by value, so a temporary can be passed in and comes back filled, within one
// expression.
ResourceRecord WithBytes(ResourceRecord r, const std::vector<uint8_t>& bytes) {
  r.SetData(bytes.data(), uint32_t(bytes.size()));
  return r;
}

// Both resources have type DZQ and id 9, so only the module name in the cache key can keep them
// apart.
TEST_F(ResourceCacheTest, MeshesOfTwoModulesWithTheSameIdStayApart) {
  modules.Write("mesh_a.dll", {{u"DZQ", 9, 0, XMesh(1)}});
  modules.Write("mesh_b.dll", {{u"DZQ", 9, 0, XMesh(2)}});
  MeshBuffers a = cache.GetMesh(ResourceRecord(9, u"mesh_a.dll"), 32);
  MeshBuffers b = cache.GetMesh(ResourceRecord(9, u"mesh_b.dll"), 32);
  EXPECT_EQ(a.faceCount, 1u);
  EXPECT_EQ(b.faceCount, 2u);
  EXPECT_EQ(b.vertexCount, 4u);
  // One face has three vertices of 32 bytes each, the stride that was asked for. The two faces of
  // the other mesh share an edge and need four vertices, not six.
  EXPECT_EQ(a.vertices->Length(), 3u * 32u);
  MeshBuffers again = cache.GetMesh(ResourceRecord(9, u"mesh_a.dll"), 32);
  EXPECT_EQ(again.vertices, a.vertices) << "the second request shares the first mesh";
  // The repeated request must not add an entry, so the count stays at one per module.
  EXPECT_EQ(cache.CachedMeshCount(), 2u);
}

TEST_F(ResourceCacheTest, MeshWithoutModuleComesFromBytesUncached) {
  MeshBuffers m = cache.GetMesh(WithBytes(ResourceRecord(9, u"no_such_mesh.dll"), XMesh(3)), 32);
  EXPECT_EQ(m.faceCount, 3u);
  // A mesh built from the record's bytes leaves no entry, so the count stays 0 even after a
  // successful load.
  EXPECT_EQ(cache.CachedMeshCount(), 0u);
  // Bytes that do not parse give an empty result with a null vertex buffer, so callers have to
  // check before drawing.
  MeshBuffers broken = cache.GetMesh(WithBytes(ResourceRecord(9, u"no_such_mesh.dll"), Text("not a mesh")), 32);
  EXPECT_EQ(broken.vertexCount, 0u);
  EXPECT_EQ(broken.vertices, nullptr);
}

TEST_F(ResourceCacheTest, OneModuleResourceIsOneTexture) {
  modules.Write("tex_a.dll", {{u"DZQ", 3, 0, Png(10, 5)}, {u"DZQ", 4, 0, Text("not a picture")}});
  TextureInfo first = cache.GetTexture(ResourceRecord(3, u"tex_a.dll"));
  // The module name differs only in case and must still find the same cache entry.
  TextureInfo second = cache.GetTexture(ResourceRecord(3, u"TEX_A.DLL"));
  ASSERT_TRUE(first.texture);
  EXPECT_EQ(second.texture, first.texture);
  EXPECT_EQ(first.width, 10u);
  EXPECT_EQ(first.height, 5u);
  // Aspect is height over width, 5 / 10 = 0.5, not the more usual width over height.
  EXPECT_FLOAT_EQ(first.aspect, 0.5f);
  // The 10 pixel width is rounded up to 16 for the texture, while the info keeps the picture's own
  // size.
  EXPECT_EQ(first.texture->Width(), 16u) << "the texture has the power-of-two size";
  // An unreadable module picture falls back to the record's own bytes.
  TextureInfo fallback = cache.GetTexture(WithBytes(ResourceRecord(4, u"tex_a.dll"), Png(2, 8)));
  ASSERT_TRUE(fallback.texture);
  EXPECT_EQ(fallback.height, 8u);
}

TEST_F(ResourceCacheTest, MissingModuleUsesTheRecordBytesOnceAndRemembers) {
  // The record names a module that does not exist, so its own 4 by 4 picture is used. Unlike a
  // mesh in the same position, the texture is cached, and a second request returns the same one.
  ResourceRecord carried = WithBytes(ResourceRecord(12, u"gone_module.dll"), Png(4, 4));
  TextureInfo a = cache.GetTexture(carried);
  TextureInfo b = cache.GetTexture(carried);
  ASSERT_TRUE(a.texture);
  EXPECT_EQ(a.texture, b.texture);
  // Missing, it is missing as a picture missing from the disk is: no
  // texture and no size (nothing stands in for it).
  TextureInfo none = cache.GetTexture(ResourceRecord(13, u"gone_module.dll"));
  EXPECT_FALSE(none.texture);
  EXPECT_EQ(none.width, 0u);
  EXPECT_EQ(none.height, 0u);
  TextureInfo noFile = cache.GetTexture(ResourceRecord(u"/no/such/picture.png"));
  EXPECT_FALSE(noFile.texture);
  EXPECT_EQ(noFile.width, 0u);
  // Names that are not bare file names are never modules.
  for (const char16_t* name : {u"../gone_module.dll", u"sub/tex.dll", u"C:\\tex.dll"})
    EXPECT_FALSE(cache.ResolveModule(name).first);
}

TEST_F(ResourceCacheTest, EmptyNamesMeanTheProgramsOwnResources) {
  // The id alone leads to the 6 by 3 picture registered in SetUp.
  TextureInfo own = cache.GetTexture(ResourceRecord(4711, u""));
  ASSERT_TRUE(own.texture);
  EXPECT_EQ(own.width, 6u);
  TextureRef mipped = cache.GetProgramTexture(4711);
  ASSERT_TRUE(mipped);
  EXPECT_GT(mipped->Levels(), 1u) << "a full mip chain";
  // Program textures are shared as well: the same id gives the same object, and an id that is not
  // registered gives null.
  EXPECT_EQ(cache.GetProgramTexture(4711), mipped);
  EXPECT_FALSE(cache.GetProgramTexture(4799));
}

TEST_F(ResourceCacheTest, NamedRecordsUseTheirBytesOrTheirRegularFile) {
  ResourceRecord inMemory(u"carried.png");
  inMemory.SetData(Png(3, 3).data(), uint32_t(Png(3, 3).size()));
  // Both results live until the end of the whole expression, so the second texture cannot reuse
  // the address of a freed first one and look equal.
  EXPECT_NE(cache.GetTexture(inMemory).texture, cache.GetTexture(inMemory).texture) << "bytes are not cached";

  fs::path file = modules.Path() / "disk.png";
  WriteFile(file, Png(5, 7));
  ResourceRecord onDisk(plat::FromUtf8(file.string()));
  TextureInfo a = cache.GetTexture(onDisk);
  ASSERT_TRUE(a.texture);
  EXPECT_EQ(a.height, 7u);
  // A picture read from disk is cached under its path, unlike the bytes carried by a named record
  // just above.
  EXPECT_EQ(cache.GetTexture(onDisk).texture, a.texture);

  // A directory or a FIFO named by a document is never read (no hang).
  fs::create_directory(modules.Path() / "folder.png");
  // Opening a FIFO for reading normally waits until a writer appears, and none ever does here, so
  // a cache that opened it would hang the test.
  ASSERT_EQ(::mkfifo((modules.Path() / "fifo.png").c_str(), 0600), 0);
  for (const char* name : {"folder.png", "fifo.png", "missing.png"})
    EXPECT_FALSE(cache.GetTexture(ResourceRecord(plat::FromUtf8((modules.Path() / name).string()))).texture) << name;
}

TEST_F(ResourceCacheTest, WithoutDeviceNothingIsMade) {
  // This hides the fixture's device until the test ends. Both records carry readable bytes, so the
  // absent device is the only reason for the empty results.
  ScopedCurrentDevice none(nullptr);
  EXPECT_FALSE(cache.GetTexture(WithBytes(ResourceRecord(1, u"nothing.dll"), Png(2, 2))).texture);
  EXPECT_EQ(cache.GetMesh(WithBytes(ResourceRecord(1, u"nothing.dll"), XMesh(1)), 32).vertexCount, 0u);
}

TEST(ResourceCacheCurrent, TheNewestLiveCacheIsCurrent) {
  // The starting value is stored rather than assumed to be null, and the last check expects
  // exactly that value back.
  ResourceCache* before = ResourceCache::Current();
  {
    ResourceCache first;
    EXPECT_EQ(ResourceCache::Current(), &first);
    {
      auto second = std::make_unique<ResourceCache>();
      EXPECT_EQ(ResourceCache::Current(), second.get());
    }
    // Destroying the newest cache has to make the one before it current again.
    EXPECT_EQ(ResourceCache::Current(), &first) << "never a freed cache";
  }
  EXPECT_EQ(ResourceCache::Current(), before);
}

TEST(SharedBytes, CopiesShareAndAllocateReplaces) {
  SharedBytes a;
  a.Allocate(4);
  a.Data()[0] = 9;
  SharedBytes b = a;
  EXPECT_EQ(b.Data(), a.Data());
  EXPECT_EQ(a.UseCount(), 2);
  // Allocating on one copy gives it a new block and leaves the other alone: a keeps its 9 and
  // becomes the sole owner of the old block.
  b.Allocate(2);
  EXPECT_NE(b.Data(), a.Data());
  EXPECT_EQ(a.UseCount(), 1);
  EXPECT_EQ(a.Data()[0], 9);
  EXPECT_EQ(b.Size(), 2u);
}

TEST(ReadWholeFile, RegularFilesOnly) {
  ModuleDir dir;
  fs::path file = dir.Path() / "frame.png";
  WriteFile(file, Text("12345"));
  FrameRecord r;
  // This must stop the test on failure, because the next lines read five bytes from the record's
  // buffer.
  ASSERT_TRUE(ReadWholeFile(r, plat::FromUtf8(file.string())));
  EXPECT_EQ(r.size, 5u);
  EXPECT_EQ(std::string(r.bytes.Data(), r.bytes.Data() + 5), "12345");
  ASSERT_EQ(::mkfifo((dir.Path() / "pipe").c_str(), 0600), 0);
  // The empty name joined to the directory gives the directory's own path, so the three names
  // cover a FIFO, a directory and a missing file.
  for (const char* name : {"pipe", "", "absent"}) {
    FrameRecord untouched;
    EXPECT_FALSE(ReadWholeFile(untouched, plat::FromUtf8((dir.Path() / name).string()))) << name;
    // A failed read must leave the record as it was built, with size 0 and no buffer.
    EXPECT_EQ(untouched.size, 0u);
    EXPECT_EQ(untouched.bytes.Data(), nullptr);
  }
}

}  // namespace
