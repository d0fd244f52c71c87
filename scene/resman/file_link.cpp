/*
 * Builds the (name, id) keys of file links, gives image links their undo steps and moves links in
 * and out of archives. A change made by SetFromPath or by an undo step goes into key_ first and is
 * announced afterwards, so a control that reads the link sees the new key. The archive readers
 * store the key without announcing it. The ArchiveHolder members at the end forward to the free
 * functions, which keeps one format for both ways of calling.
 */
#include "scene/resman/file_link.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>

#include "document/archive_holder.h"
#include "scene/resman/doc_res_manager.h"
#include "platform/text.h"

int64_t FileModificationTime(const tpx_string& path) {
  struct stat st;
  if (path.empty() || ::stat(plat::ToUtf8(path).c_str(), &st) != 0) return 0;
  return static_cast<int64_t>(st.st_mtime);
}

int64_t NextRecordLinkId() {
  static std::atomic<int64_t> counter{0};
  // fetch_add returns the value before the addition, so the first id is 0, and two threads never
  // get the same one. The count starts again in each process.
  return counter.fetch_add(1);
}

ZQ_FileLink3::ZQ_FileLink3(const tpx_string& path) : key_{path, FileModificationTime(path)} {}

ZQ_FileLink3::ZQ_FileLink3(int32_t resourceId, const tpx_string& moduleName)
    : key_{moduleName, static_cast<int64_t>(resourceId)} {}

ZQ_FileLink3::ZQ_FileLink3(const ResourceRecord& record) {
  if (record.ResourceId() != 0) {
    key_ = {record.ModuleName(), static_cast<int64_t>(record.ResourceId())};
  } else {
    // The counter makes each such link distinct: two links built from the same record without an
    // id have unequal keys.
    key_ = {record.Name(), NextRecordLinkId()};
  }
}

tpx_string ZQ_FileLink3::GetExtension() const {
  size_t dot = key_.name.rfind(u'.');
  if (dot == tpx_string::npos) return {};
  // The dot stays in the result, so "Photo.JPG" gives ".jpg" and comparisons must include it.
  tpx_string ext = key_.name.substr(dot);
  for (char16_t& c : ext)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return ext;
}

bool ZQ_FileLink3::IsDiskFile() const { return GetExtension() != u".dll"; }

tpx_string ZQ_FileLink3::GetFileName() const { return GetFileNamePart(key_.name); }

// --- image links -------------------------------------------------------------

void ZQ_ImageFileLink::UndoImage::OnParamChanged(MediaControl* origin) {
  // An equal key is no new step. This also covers a report that comes back after WriteBack, when
  // the owner already holds state_.
  if (!owner_ || owner_->Key() == state_) return;
  // Must run before state_ is updated: a PushState made during this call then records the key
  // being left, not the new one.
  UndoCtrl::OnParamChanged(origin);
  state_ = owner_->Key();
}

void ZQ_ImageFileLink::UndoImage::PushState() {
  // Entries before cursor_ are the ones Redo could return to; a new change drops them. The cursor
  // then goes back to the newest entry, ready for the next Undo.
  if (!history_.empty()) history_.erase(history_.begin(), cursor_);
  history_.push_front(state_);
  if (history_.size() > kMaxUndoEntries) history_.pop_back();
  cursor_ = history_.begin();
}

void ZQ_ImageFileLink::UndoImage::WriteBack() {
  if (!owner_) return;
  owner_->SetKey(state_);
  owner_->NotifyChanged(this);
}

void ZQ_ImageFileLink::UndoImage::Undo() {
  if (!history_.empty() && cursor_ != history_.end()) {
    auto entry = cursor_++;
    // Swapping leaves the undone key in the list for Redo. With state D and history C, B, A, one
    // Undo gives state C and history D, B, A with the cursor on B; Redo steps back to D and swaps
    // again.
    std::swap(state_, *entry);
  }
  WriteBack();
}

void ZQ_ImageFileLink::UndoImage::Redo() {
  if (!history_.empty() && cursor_ != history_.begin()) {
    --cursor_;
    std::swap(state_, *cursor_);
  }
  WriteBack();
}

void ZQ_ImageFileLink::SetFromPath(const tpx_string& path, MediaControl* origin) {
  if (path.empty()) return;
  if (ZQ_DocResManager* manager = ZQ_DocResManager::Current()) {
    key_ = manager->LinkImageFile(0.0f, path).Key();
  } else {
    key_ = ZQ_FileLink3(path).Key();
  }
  NotifyChanged(origin);
}

int32_t ZQ_ImageFileLink::RunCommand(int32_t command, MediaControl* origin) {
  if (command < 0) return command;
  SetFromPath(tpx_string(), origin);
  return 0;
}

bool ZQ_NamedFileLinkData::operator==(const ZQ_NamedFileLinkData& other) const {
  return name == other.name && number == other.number && SameFrames(other);
}

bool ZQ_NamedFileLinkData::SameFrames(const ZQ_NamedFileLinkData& other) const {
  // Equal sizes keep the index valid in both lists. Frames are compared in order, so the same keys
  // in another order are different.
  if (frames.size() != other.frames.size()) return false;
  for (size_t i = 0; i < frames.size(); ++i)
    if (frames[i].Key() != other.frames[i].Key()) return false;
  return true;
}

// --- document form -----------------------------------------------------------

void ReadFileLink(ArchiveHolder& ar, ZQ_FileLink3& link) {
  // Reading into a local key leaves the link as it was if the read throws.
  FileLinkKey key;
  ar.ReadFileLinkKey(key);
  link.SetKey(key);
}

void WriteFileLink(ArchiveHolder& ar, const ZQ_FileLink3& link) { ar.WriteFileLinkKey(link.Key()); }

void ReadImageFileLink(ArchiveHolder& ar, ZQ_ImageFileLink& link) { ReadFileLink(ar, link); }

void WriteImageFileLink(ArchiveHolder& ar, const ZQ_ImageFileLink& link) {
  if (ZQ_DocResManager* manager = ZQ_DocResManager::Current()) manager->AddImageToSave(link);
  WriteFileLink(ar, link);
}

void ReadImageFileLinks(ArchiveHolder& ar, std::vector<ZQ_ImageFileLink>& links) {
  uint32_t count = ar.ReadCount(kMinFileLinkKeyBytes);
  // A link in memory is far larger than its 12 bytes: grow as links are read.
  links.reserve(links.size() + std::min<uint32_t>(count, 1024));
  for (uint32_t i = 0; i < count; ++i) {
    // When the vector grows, links are copied, and each copy attaches an UndoImage of its own that
    // points to the new address. Undo history does not travel with them.
    links.emplace_back();
    ReadImageFileLink(ar, links.back());
  }
}

void WriteImageFileLinks(ArchiveHolder& ar, const std::vector<ZQ_ImageFileLink>& links) {
  ar->WriteULong(static_cast<uint32_t>(links.size()));
  for (const ZQ_ImageFileLink& link : links) WriteImageFileLink(ar, link);
}

void ReadNamedFileLinkData(ArchiveHolder& ar, ZQ_NamedFileLinkData& data) {
  ar->ReadWString(data.name);
  ReadImageFileLinks(ar, data.frames);
  ar->ReadInt(data.number);
}

void WriteNamedFileLinkData(ArchiveHolder& ar, const ZQ_NamedFileLinkData& data) {
  ar->WriteWString(data.name);
  WriteImageFileLinks(ar, data.frames);
  ar->WriteInt(data.number);
}

// The leading :: is needed: inside the member, the plain name would find the member itself and
// hide the free function.
void ArchiveHolder::ReadFileLink(ZQ_FileLink3& link) { ::ReadFileLink(*this, link); }
void ArchiveHolder::WriteFileLink(const ZQ_FileLink3& link) { ::WriteFileLink(*this, link); }
void ArchiveHolder::ReadImageFileLink(ZQ_ImageFileLink& link) { ::ReadImageFileLink(*this, link); }
void ArchiveHolder::WriteImageFileLink(const ZQ_ImageFileLink& link) { ::WriteImageFileLink(*this, link); }
void ArchiveHolder::ReadImageFileLinks(std::vector<ZQ_ImageFileLink>& links) { ::ReadImageFileLinks(*this, links); }
void ArchiveHolder::WriteImageFileLinks(const std::vector<ZQ_ImageFileLink>& links) {
  ::WriteImageFileLinks(*this, links);
}
