/*
 * Opens scene documents from memory, a program resource or a file, and writes them back. A
 * document is a header string, the slide show root and then the resource manager's record, in that
 * order both ways. The manager is current for the thread while the scene is read or written,
 * because links and objects reach it through the slot. A newly read manager is installed only
 * after the whole scene has been read, so a failed load leaves the previous one in force.
 */
#include "scene/slides/scene_opener.h"

#include <new>
#include <stdexcept>
#include <string>

#include "scene/resman/doc_res_manager.h"
#include "document/resource_modules.h"
#include "document/zq_error.h"
#include "platform/res/program_resources.h"
#include "scene/slides/slide_show.h"

namespace {

// Owns the thread's manager, while DocResManagerSlot holds only a plain pointer. Installing or
// releasing a manager has to update both.
thread_local std::shared_ptr<ZQ_DocResManager> t_current_manager;

// Allocations that cannot be made are a damaged document, not a crash.
template <class F>
auto Guarded(F&& f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    ThrowWrongFormat();
  } catch (const std::length_error&) {
    ThrowWrongFormat();
  }
}

// Root and manager after the header. The new manager is already the slot's
// while the root is read, so the scene's objects join its registry and see
// its settings; the slot goes back to what it was unless everything is read.
std::unique_ptr<ZQ_SlideShow_Light> ReadScene(ArchiveHolder& ar) {
  auto manager = std::make_shared<ZQ_DocResManager>();
  std::unique_ptr<ZQ_SlideShow_Light> root;
  {
    // This scope must close before InstallDocResManager runs; otherwise the guard, on leaving,
    // would put the former manager back over the new one.
    ScopedDocResManager reading(manager.get());
    root = ReadSlideShowRoot(ar);
    manager->LoadRecord(ar);
  }
  // The root takes its share before the move below empties the local pointer.
  root->SetDocResManager(manager);
  InstallDocResManager(std::move(manager));
  return root;
}

}  // namespace

std::shared_ptr<ZQ_DocResManager> CurrentDocResManagerHandle() { return t_current_manager; }

void InstallDocResManager(std::shared_ptr<ZQ_DocResManager> manager) {
  DocResManagerSlot::Set(manager.get());
  // The replaced manager goes here unless a root still holds it.
  std::shared_ptr<ZQ_DocResManager> replaced = std::exchange(t_current_manager, std::move(manager));
  replaced.reset();
}

std::shared_ptr<ZQ_DocResManager> ReleaseThreadDocResManager() {
  // The slot is cleared only if it still points to this manager; a ScopedDocResManager may have
  // put another there, which must stay.
  if (t_current_manager && DocResManagerSlot::Get() == t_current_manager.get()) DocResManagerSlot::Set(nullptr);
  return std::exchange(t_current_manager, nullptr);
}

std::unique_ptr<ZQ_SlideShow_Light> ReadSlideShowRoot(ArchiveHolder& ar) {
  auto root = std::make_unique<ZQ_SlideShow_Light>();
  root->LoadRecord(ar);
  // A root without slides counts as a damaged document, so callers get at least one slide.
  if (root->Slides().empty()) ThrowWrongFormat();
  return root;
}

std::unique_ptr<ZQ_DocResManager> ReadDocResManager(ArchiveHolder& ar) {
  auto manager = std::make_unique<ZQ_DocResManager>();
  manager->LoadRecord(ar);
  return manager;
}

std::unique_ptr<ZQ_SlideShow_Light> LoadSceneFromMemory(std::span<const uint8_t> bytes) {
  return Guarded([&] {
    ResourceBuffer buffer(bytes.data(), bytes.size());
    ArchiveHolder ar = MakeReadingArchive(buffer);
    ar.Read<tpx_string>();  // the header, not compared
    return ReadScene(ar);
  });
}

std::unique_ptr<ZQ_SlideShow_Light> LoadSceneFromResource(uint16_t resourceId) {
  auto bytes = res::FindProgramResource(res::ResName(kDocResourceType), resourceId);
  if (!bytes || bytes->empty()) throw kSceneOpeningCode;
  return LoadSceneFromMemory(*bytes);
}

std::unique_ptr<ZQ_SlideShow_Light> LoadSceneFromFile(const std::filesystem::path& path, std::string* reason) {
  auto say = [reason](std::string why) {
    if (reason) *reason = std::move(why);
  };
  // Declared outside the try block because the handler below works out the damaged position from
  // the buffer and its starting size.
  ResourceBuffer buffer;
  uint64_t size = 0;
  try {
    return Guarded([&] {
      if (!buffer.OpenFile(path)) {
        say("cannot be read");
        throw kSceneOpeningCode;
      }
      size = buffer.BytesLeft();
      ArchiveHolder ar = MakeReadingArchive(buffer);
      tpx_string header;
      try {
        header = ar.Read<tpx_string>();
      } catch (const ZQ_Error&) {
        // The reason is set before rethrowing, so the outer handler keeps it and does not report a
        // byte position.
        say(size == 0 ? "empty, not a scene document" : "not a scene document");
        throw;
      }
      if (header != kSceneHeader) {
        say(header.starts_with(u"VRL v ") ? std::string("a scene document of another version (\"") +
                                                plat::ToLogText(header) + "\"; this player reads \"" +
                                                plat::ToUtf8(kSceneHeader) + "\")"
                                          : "not a scene document");
        throw ZQ_Error(tpx_string(kOutdatedFileFormat));
      }
      return ReadScene(ar);
    });
  } catch (const ZQ_Error& e) {
    // Fills in a reason only where none was given, so the caller should pass an empty string;
    // older text would remain. An unknown class is named from the message; any other error gives
    // the bytes consumed: of 1000 bytes with 400 left, "damaged at byte 600".
    if (reason && reason->empty()) {
      constexpr std::u16string_view kUnknown = u"\nUnknown class: ";
      const std::u16string& m = e.Message();
      if (m.starts_with(kWrongFileFormat) && m.substr(kWrongFileFormat.size()).starts_with(kUnknown))
        say(std::string("unknown class ") + plat::ToLogText(m.substr(kWrongFileFormat.size() + kUnknown.size())));
      else
        say(std::string("damaged at byte ") + std::to_string(size - buffer.BytesLeft()));
    }
    throw;
  }
}

std::unique_ptr<ZQ_SlideShow_Light> LoadSceneFromFile(const tpx_string& path) {
  return LoadSceneFromFile(std::filesystem::path(plat::ToUtf8(path)));
}

void WriteSceneDocument(ArchiveHolder& ar, const ZQ_SlideShow_Light& root, ZQ_DocResManager& manager) {
  ar->WriteWString(tpx_string(kSceneHeader));
  // Image links written under the root add themselves to the current manager, so that must be the
  // one saved here. The root goes first so that its pictures are known before the manager's record
  // is written.
  ScopedDocResManager writing(&manager);
  root.Save(ar);
  manager.Save(ar);
}

std::vector<uint8_t> SaveSceneDocument(const ZQ_SlideShow_Light& root, ZQ_DocResManager& manager) {
  WriteBuffer out;
  ArchiveHolder ar = MakeWritingArchive(out);
  WriteSceneDocument(ar, root, manager);
  return out.Take();
}
