// A table of (name, value) display texts for up to 43 EXIF properties of a picture, by
// property id, and the heap text copies it is made of.
#pragma once

#include <cstdint>
#include <map>

#include "qim/picture/picture.h"

// A new copy of string resource `id`, or null when it is empty, missing or memory is short.
// Freed with delete[].
char16_t* NewStringFromRes(int32_t id);
// A new copy of the text, or null for a null or empty text. Freed with delete[].
char16_t* NewStringFromStr(const char16_t* text);

struct _tagIMAGE_PROPERTY {
  char16_t* name = nullptr;
  char16_t* value = nullptr;  // null: the property is there but its value has no text
};

class CEXifRead {
 public:
  CEXifRead();
  virtual ~CEXifRead();
  CEXifRead(const CEXifRead&) = delete;
  CEXifRead& operator=(const CEXifRead&) = delete;

  // Empties the table and fills it from the file; whether the file opened.
  bool ImportExifInfo(const char* path);
  // Empties the table and fills it from the picture; whether there is one.
  bool ImportExifInfo(const qim::Picture* picture);
  // Adds the rows the picture has (the first entry of an id stays); nothing without either.
  void GetExifProperties(const void* information, const qim::Picture* picture);
  // Null when the id is not in the table.
  const char16_t* GetPropNameByID(uint32_t id) const;
  const char16_t* GetPropValueByID(uint32_t id) const;
  void ReleaseImagePropMap();
  size_t Count() const { return map_.size(); }

 private:
  uint8_t information_[7720] = {};
  uint8_t reserved_[1024] = {};
  std::map<uint32_t, _tagIMAGE_PROPERTY> map_;
};
