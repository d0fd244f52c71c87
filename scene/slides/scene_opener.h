#pragma once
// Opening a scene document: the header, the root (ZQ_SlideShow_Light) and
// the resource manager, over the program's embedded document, any byte
// block or a file; and writing one. An opening that succeeds makes its
// manager the calling thread's current one (DocResManagerSlot); the manager
// it replaces goes once no root uses it. A failed opening leaves the
// thread's slot as it was and keeps nothing it read.
//
// Classes are created by name: the program registers them first
// (RegisterAllClasses in classes/all_classes.h).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/archive_holder.h"
#include "document/doc_types.h"

class ZQ_SlideShow_Light;
class ZQ_DocResManager;

// Thrown as a plain integer when the document cannot be reached at all.
inline constexpr uint32_t kSceneOpeningCode = 0x8200000B;
inline constexpr uint16_t kEmbeddedSceneId = 107;
inline constexpr std::u16string_view kSceneHeader = u"VRL v 4.0.0";
inline constexpr std::u16string_view kOutdatedFileFormat =
    u"Cannot open file: Outdated file format.\nPlease resave the project file with Loomcraft 2.5.9";
inline constexpr std::u16string_view kSceneFileExtension = u".kwd";

// The program's own "DZQ" resource; the header is not compared. Throws the
// opening code when the resource is missing or empty, ZQ_Error when the
// document is damaged.
std::unique_ptr<ZQ_SlideShow_Light> LoadSceneFromResource(uint16_t resourceId);
// A document in memory, read as the embedded one is.
std::unique_ptr<ZQ_SlideShow_Light> LoadSceneFromMemory(std::span<const uint8_t> bytes);
// A document file (any name; the header decides). Throws the opening code
// when the file cannot be opened, ZQ_Error for another header (outdated
// format) or a damaged document. Before it throws, `reason` (when given)
// says why for the log: "not a scene document", "damaged at byte 120",
// "unknown class ZQ_Fish"...
std::unique_ptr<ZQ_SlideShow_Light> LoadSceneFromFile(const std::filesystem::path& path,
                                                      std::string* reason = nullptr);
std::unique_ptr<ZQ_SlideShow_Light> LoadSceneFromFile(const tpx_string& path);

// The root record (class name and version not used) with its slides and
// audio files; a root without slides cannot be played and is a wrong format.
std::unique_ptr<ZQ_SlideShow_Light> ReadSlideShowRoot(ArchiveHolder& ar);
// The manager record: class name (not used), version, tables.
std::unique_ptr<ZQ_DocResManager> ReadDocResManager(ArchiveHolder& ar);

// Header, root, manager. The root's links are handed to the manager while
// it is written, so the document carries the pictures its layers show.
void WriteSceneDocument(ArchiveHolder& ar, const ZQ_SlideShow_Light& root, ZQ_DocResManager& manager);
std::vector<uint8_t> SaveSceneDocument(const ZQ_SlideShow_Light& root, ZQ_DocResManager& manager);

// --- the thread's current manager --------------------------------------------
// The calling thread holds its current manager; every root holds the one
// it was read with.
std::shared_ptr<ZQ_DocResManager> CurrentDocResManagerHandle();
// Makes manager the thread's current one (slot and hold); the replaced one
// goes once no root holds it. Null empties the slot.
void InstallDocResManager(std::shared_ptr<ZQ_DocResManager> manager);
// Empties the thread's slot and gives up its hold; what it held is
// returned (a loader thread hands its manager on with its root).
std::shared_ptr<ZQ_DocResManager> ReleaseThreadDocResManager();
