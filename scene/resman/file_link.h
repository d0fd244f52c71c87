#pragma once
// File links: how scene objects name a picture, an effect or a mesh. A link
// is a (name, id) pair: a name ending in ".dll" (any case) is a resource
// module and the id a resource in it; any other name is a file on disk and
// the id its modification time. Links are parameters so objects can watch
// them; an image link also keeps its own undo history.
#include <cstdint>
#include <list>
#include <vector>

#include "document/doc_types.h"
#include "document/named_blob.h"
#include "scene/params/media_param.h"
#include "scene/params/undo_ctrl.h"

class ArchiveHolder;

class ZQ_FileLink3 : public MediaParam {
 public:
  ZQ_FileLink3() = default;
  // A file on disk; the id is its modification time (seconds since 1970),
  // 0 when the file cannot be examined.
  explicit ZQ_FileLink3(const tpx_string& path);
  // A resource of a module, e.g. (202, u"common_res.dll").
  ZQ_FileLink3(int32_t resourceId, const tpx_string& moduleName);
  explicit ZQ_FileLink3(const FileLinkKey& key) : key_(key) {}
  // The record's module and id; a record without an id gets its own name
  // and the next value of a process-wide counter.
  explicit ZQ_FileLink3(const ResourceRecord& record);
  // Copies the key; the controls stay with the source.
  ZQ_FileLink3(const ZQ_FileLink3& other) : MediaParam(), key_(other.key_) {}
  ZQ_FileLink3& operator=(const ZQ_FileLink3& other) {
    key_ = other.key_;
    return *this;
  }
  ~ZQ_FileLink3() override = default;

  const FileLinkKey& Key() const { return key_; }
  // Plain store: nobody is told (document readers, undo).
  void SetKey(const FileLinkKey& key) { key_ = key; }
  const tpx_string& Name() const { return key_.name; }
  int64_t Id() const { return key_.id; }

  // From the last '.' to the end, ASCII letters lowered; empty without '.'.
  tpx_string GetExtension() const;
  // Everything but a ".dll" link, an empty name included.
  bool IsDiskFile() const;
  // After the last separator, or the whole name.
  tpx_string GetFileName() const;
  tpx_string GetName() const { return key_.name; }

 protected:
  FileLinkKey key_;
};

// The modification time a link to this path carries (0 when unknown).
int64_t FileModificationTime(const tpx_string& path);
// Next value of the counter that ids links made from in-memory records.
int64_t NextRecordLinkId();

class ZQ_HLSLEffectFile : public ZQ_FileLink3 {
 public:
  using ZQ_FileLink3::ZQ_FileLink3;
};

class ZQ_MeshFile : public ZQ_FileLink3 {
 public:
  using ZQ_FileLink3::ZQ_FileLink3;
};

class ZQ_ImageFileLink : public ZQ_FileLink3 {
 public:
  // Watches its own link and remembers the key after each change.
  class UndoImage final : public UndoCtrl {
   public:
    explicit UndoImage(ZQ_ImageFileLink* owner) : owner_(owner), cursor_(history_.end()) {}
    UndoImage(const UndoImage&) = delete;
    UndoImage& operator=(const UndoImage&) = delete;

    void Detach() override { owner_ = nullptr; }
    void OnParamChanged(MediaControl* origin) override;
    void Undo() override;
    void Redo() override;
    void PushState() override;

    const FileLinkKey& State() const { return state_; }
    const std::list<FileLinkKey>& History() const { return history_; }

   private:
    void WriteBack();

    ZQ_ImageFileLink* owner_;
    FileLinkKey state_;
    std::list<FileLinkKey> history_;  // newest first
    std::list<FileLinkKey>::iterator cursor_;
  };

  ZQ_ImageFileLink() : undo_(this) { AttachUndo(); }
  explicit ZQ_ImageFileLink(const tpx_string& path) : ZQ_FileLink3(path), undo_(this) { AttachUndo(); }
  ZQ_ImageFileLink(int32_t resourceId, const tpx_string& moduleName)
      : ZQ_FileLink3(resourceId, moduleName), undo_(this) {
    AttachUndo();
  }
  explicit ZQ_ImageFileLink(const FileLinkKey& key) : ZQ_FileLink3(key), undo_(this) { AttachUndo(); }
  explicit ZQ_ImageFileLink(const ResourceRecord& record) : ZQ_FileLink3(record), undo_(this) { AttachUndo(); }
  ZQ_ImageFileLink(const ZQ_ImageFileLink& other) : ZQ_FileLink3(other), undo_(this) { AttachUndo(); }
  // Takes the key; the undo state follows without a report.
  ZQ_ImageFileLink& operator=(const ZQ_ImageFileLink& other) {
    key_ = other.key_;
    undo_.OnParamChanged(nullptr);
    return *this;
  }
  ~ZQ_ImageFileLink() override { RemoveControl(&undo_); }

  // Links itself to a disk picture through the thread's document resource
  // manager, then tells its controls. An empty path does nothing.
  void SetFromPath(const tpx_string& path, MediaControl* origin);
  // A negative command comes back unchanged; any other does nothing and
  // gives 0.
  int32_t RunCommand(int32_t command, MediaControl* origin);
  void ApplyCommand(int32_t command, MediaControl* origin) override { RunCommand(command, origin); }

  UndoImage& Undo() { return undo_; }
  const UndoImage& Undo() const { return undo_; }

 private:
  void AttachUndo() {
    AddControl(&undo_);
    undo_.OnParamChanged(nullptr);
  }

  UndoImage undo_;
};

// A named list of image frames (a particle texture choice); the number
// belongs to whoever holds the value.
struct ZQ_NamedFileLinkData {
  tpx_string name;
  std::vector<ZQ_ImageFileLink> frames;
  int32_t number = 0;

  // Everything, as a record round trip must give it back.
  bool operator==(const ZQ_NamedFileLinkData& other) const;
  // What a change of the parameter is: the frame lists alone.
  bool SameFrames(const ZQ_NamedFileLinkData& other) const;
};

// Setting a value, and undo, compare the frames only: a value that differs
// only in name or number is no change (and an undo writes nothing back).
template <>
struct ParamEquality<ZQ_NamedFileLinkData> {
  static bool Equal(const ZQ_NamedFileLinkData& a, const ZQ_NamedFileLinkData& b) { return a.SameFrames(b); }
};

class ZQ_NamedFileLink : public MediaParamT<ZQ_NamedFileLinkData> {
 public:
  using MediaParamT<ZQ_NamedFileLinkData>::MediaParamT;
  using MediaParamT<ZQ_NamedFileLinkData>::operator=;
};

// Document form: every link is its name and its id (int64), with no class
// name or version of its own. Reading stores directly, without telling the
// link's controls.
void ReadFileLink(ArchiveHolder& ar, ZQ_FileLink3& link);
void WriteFileLink(ArchiveHolder& ar, const ZQ_FileLink3& link);
void ReadImageFileLink(ArchiveHolder& ar, ZQ_ImageFileLink& link);
// Hands the link to the thread's resource manager first, so that its
// pictures are saved with the document.
void WriteImageFileLink(ArchiveHolder& ar, const ZQ_ImageFileLink& link);
// A count, then that many links, appended to what the vector holds.
void ReadImageFileLinks(ArchiveHolder& ar, std::vector<ZQ_ImageFileLink>& links);
void WriteImageFileLinks(ArchiveHolder& ar, const std::vector<ZQ_ImageFileLink>& links);
// Name, list of image links (appended to the frames), number.
void ReadNamedFileLinkData(ArchiveHolder& ar, ZQ_NamedFileLinkData& data);
void WriteNamedFileLinkData(ArchiveHolder& ar, const ZQ_NamedFileLinkData& data);
