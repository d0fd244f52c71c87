#pragma once
// Named data blobs of the document: audio files and resource records.
#include <cstdint>
#include <span>
#include <vector>

#include "document/doc_types.h"

class NamedBlob {
 public:
  NamedBlob() = default;
  explicit NamedBlob(tpx_string name) : name_(std::move(name)) {}
  virtual ~NamedBlob() = default;
  NamedBlob(const NamedBlob&) = default;
  NamedBlob& operator=(const NamedBlob&) = default;
  NamedBlob(NamedBlob&&) noexcept = default;
  NamedBlob& operator=(NamedBlob&&) noexcept = default;

  const tpx_string& Name() const { return name_; }
  // Renaming drops the bytes: a blob written to disk is renamed to its path.
  void SetName(const tpx_string& name);
  void SetData(const void* bytes, uint32_t count);
  void SetData(std::vector<uint8_t> bytes) { data_ = std::move(bytes); }
  void ClearData() { data_.clear(); data_.shrink_to_fit(); }

  const uint8_t* Data() const { return data_.empty() ? nullptr : data_.data(); }
  uint32_t Size() const { return static_cast<uint32_t>(data_.size()); }
  std::span<const uint8_t> Bytes() const { return data_; }
  std::vector<uint8_t>& MutableBytes() { return data_; }

 private:
  tpx_string name_;
  std::vector<uint8_t> data_;
};

class ResourceRecord : public NamedBlob {
 public:
  ResourceRecord() = default;
  ResourceRecord(int32_t resourceId, tpx_string moduleName)
      : resource_id_(resourceId), module_name_(std::move(moduleName)) {}
  explicit ResourceRecord(tpx_string name) : NamedBlob(std::move(name)) {}

  int32_t ResourceId() const { return resource_id_; }
  void SetResourceId(int32_t id) { resource_id_ = id; }
  const tpx_string& ModuleName() const { return module_name_; }
  void SetModuleName(tpx_string name) { module_name_ = std::move(name); }

  // Fills the data from the named module's resource; false leaves it as it was.
  bool LoadFromModule();

 private:
  int32_t resource_id_ = 0;
  tpx_string module_name_;
};

// The part of a path after its last separator (backslash, or slash on this
// system); the whole path when it has none.
tpx_string GetFileNamePart(const tpx_string& path);
