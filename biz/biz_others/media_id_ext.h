// The version-2 (authenticated) media identifier record: a MessagePack map keyed by field number.
#ifndef BIZ_BIZ_OTHERS_MEDIA_ID_EXT_H_
#define BIZ_BIZ_OTHERS_MEDIA_ID_EXT_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace mediaId {

// Holds the version-2 identifier as six optional fields, each a value with a presence flag beside
// it. Setters and the mutable accessors raise the flag, the clear methods reset value and flag
// together, and the plain getters return the value without looking at the flag. packb and unpackb
// move the flagged fields to and from MessagePack.
size_t msgpack_string_writer(std::string* ctx, const void* data, size_t count);
bool msgpack_string_reader(std::string* ctx, void* data, size_t limit);

// A field that was never set reads as 0 or as an empty string, so only its has_ method tells an
// absent width from a width set to 0.
class MediaIdExt {
 public:
  MediaIdExt() = default;

  bool has_idc() const { return has_idc_; }
  int32_t idc() const { return idc_; }
  void set_idc(int32_t value) {
    idc_ = value;
    has_idc_ = true;
  }
  // The field counts as present from this call on, even if the caller writes nothing: on a new
  // record packb would then pack a 0.
  int32_t* mutable_idc() {
    has_idc_ = true;
    return &idc_;
  }
  // The value is reset along with the flag because the getter does not check the flag.
  void clear_idc() {
    idc_ = 0;
    has_idc_ = false;
  }

  bool has_type() const { return has_type_; }
  const std::string& type() const { return type_; }
  void set_type(const std::string& value) {
    type_ = value;
    has_type_ = true;
  }
  // The pointer leads into this object and must not outlive it. Writing through it after
  // clear_type changes the text but does not bring the flag back.
  std::string* mutable_type() {
    has_type_ = true;
    return &type_;
  }
  void clear_type() {
    type_.clear();
    has_type_ = false;
  }

  bool has_authType() const { return has_authType_; }
  int32_t authType() const { return authType_; }
  void set_authType(int32_t value) {
    authType_ = value;
    has_authType_ = true;
  }
  int32_t* mutable_authType() {
    has_authType_ = true;
    return &authType_;
  }
  void clear_authType() {
    authType_ = 0;
    has_authType_ = false;
  }

  bool has_width() const { return has_width_; }
  int32_t width() const { return width_; }
  void set_width(int32_t value) {
    width_ = value;
    has_width_ = true;
  }
  int32_t* mutable_width() {
    has_width_ = true;
    return &width_;
  }
  void clear_width() {
    width_ = 0;
    has_width_ = false;
  }

  bool has_height() const { return has_height_; }
  int32_t height() const { return height_; }
  void set_height(int32_t value) {
    height_ = value;
    has_height_ = true;
  }
  int32_t* mutable_height() {
    has_height_ = true;
    return &height_;
  }
  void clear_height() {
    height_ = 0;
    has_height_ = false;
  }

  bool has_randFactor() const { return has_randFactor_; }
  const std::string& randFactor() const { return randFactor_; }
  void set_randFactor(const std::string& value) {
    randFactor_ = value;
    has_randFactor_ = true;
  }
  std::string* mutable_randFactor() {
    has_randFactor_ = true;
    return &randFactor_;
  }
  void clear_randFactor() {
    randFactor_.clear();
    has_randFactor_ = false;
  }

  void clear();
  // Copies the six fields and their presence flags.
  void copyFrom(const MediaIdExt& other) { *this = other; }
  // No field is required, so even an empty record is complete; it packs as a map of zero pairs.
  bool isInitialized() const { return true; }
  // Both debug texts are empty, so logging them reveals nothing about the fields.
  std::string debugString() const { return std::string(); }
  std::string shortDebugString() const { return std::string(); }

  // Appends the present fields as a map, in key order.
  bool packb(std::string* output) const;
  // Reads a map (or nil) from the front of `input`. Fields read before a malformed item keep their
  // values; nothing is cleared first.
  bool unpackb(std::string* input);

 private:
  int32_t idc_ = 0;
  std::string type_;
  int32_t authType_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::string randFactor_;
  // Each flag belongs to the value of the same name above. A further field needs its flag here, a
  // line in clear(), a term in the count and a write in packb, and a case in unpackb.
  bool has_idc_ = false;
  bool has_type_ = false;
  bool has_authType_ = false;
  bool has_width_ = false;
  bool has_height_ = false;
  bool has_randFactor_ = false;
};

}  // namespace mediaId

#endif  // BIZ_BIZ_OTHERS_MEDIA_ID_EXT_H_
