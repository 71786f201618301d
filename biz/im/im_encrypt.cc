#include "biz/im/im_encrypt.h"

#include <cstring>
#include <fstream>

namespace biz {

namespace {

constexpr int kInvalidParameter = -1;
constexpr int kInvalidMagic = -2;

void AppendBigEndian(std::string& out, uint32_t value) {
  out.push_back(static_cast<char>((value >> 24) & 0xFF));
  out.push_back(static_cast<char>((value >> 16) & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
  out.push_back(static_cast<char>(value & 0xFF));
}

uint32_t BigEndian(const char* bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | uint32_t{b[3]};
}

void Fail(ZvcryptoError& err, int code) {
  err.setCode(code);
  err.setReason(code == kInvalidMagic ? "invalid magic code" : "invalid parameter");
}

// Reads from a string or a file, front to back; false when the input ends first. The input's size is known
// up front, so that no declared length is trusted before the bytes behind it are there.
class ByteSource {
 public:
  explicit ByteSource(const std::string& input) : input_(&input), size_(input.size()) {}
  explicit ByteSource(std::ifstream& file) : file_(&file) {
    file.seekg(0, std::ios::end);
    const std::streamoff end = file.tellg();
    file.seekg(0, std::ios::beg);
    size_ = end > 0 ? static_cast<size_t>(end) : 0;
  }

  size_t remaining() const { return size_ - position_; }

  bool Take(size_t count, char* out) {
    if (remaining() < count)
      return false;
    if (input_) {
      std::memcpy(out, input_->data() + position_, count);
    } else {
      file_->read(out, static_cast<std::streamsize>(count));
      if (static_cast<size_t>(file_->gcount()) != count)
        return false;
    }
    position_ += count;
    return true;
  }
  bool TakeString(size_t count, std::string& out) {
    if (remaining() < count)
      return false;
    std::string bytes(count, '\0');
    if (count != 0 && !Take(count, &bytes[0]))
      return false;
    out.swap(bytes);
    return true;
  }
  bool TakeUint32(uint32_t& out) {
    char bytes[4];
    if (!Take(sizeof(bytes), bytes))
      return false;
    out = BigEndian(bytes);
    return true;
  }
  size_t position() const { return position_; }

 private:
  const std::string* input_ = nullptr;
  std::ifstream* file_ = nullptr;
  size_t size_ = 0;
  size_t position_ = 0;
};

}  // namespace

constexpr char EncryptMessage::kMagic[];

EncryptMessage::EncryptMessage(uint32_t version, const std::string& cid)
    : magic_code_(kMagic, kMagicSize),
      version_(version),
      cid_length_(static_cast<uint32_t>(cid.size())),
      cid_(cid),
      header_length_(cid_length_ + extention_length_ + kFixedHeaderSize) {}

bool EncryptMessage::Write(std::string& output, std::string& encrypt_data, ZvcryptoError&) {
  std::string buffer(kMagic, kMagicSize);
  AppendBigEndian(buffer, version_);
  AppendBigEndian(buffer, cid_length_);
  buffer += cid_;
  AppendBigEndian(buffer, extention_length_);
  buffer += extention_;
  buffer += encrypt_data;
  output.swap(buffer);
  return true;
}

namespace {

// The fields up to and including the extension length. The cid stops at its first zero byte while its
// declared length still counts every byte.
struct FieldRefs {
  std::string* magic;
  uint32_t* version;
  uint32_t* cid_length;
  std::string* cid;
  uint32_t* extention_length;
};

bool ReadFixedFields(ByteSource& source, const FieldRefs& f, ZvcryptoError& err) {
  std::string magic;
  if (!source.TakeString(EncryptMessage::kMagicSize, magic) ||
      std::memcmp(magic.data(), EncryptMessage::kMagic, EncryptMessage::kMagicSize) != 0) {
    Fail(err, kInvalidMagic);
    return false;
  }
  *f.magic = magic;
  if (!source.TakeUint32(*f.version) || !source.TakeUint32(*f.cid_length) ||
      *f.cid_length > EncryptMessage::kMaxCidLength) {
    Fail(err, kInvalidParameter);
    return false;
  }
  std::string cid;
  if (!source.TakeString(*f.cid_length, cid)) {
    Fail(err, kInvalidParameter);
    return false;
  }
  *f.cid = cid.substr(0, cid.find('\0'));
  // The extension must be there in full, and within the cap that keeps the header length in an int.
  if (!source.TakeUint32(*f.extention_length) || *f.extention_length > EncryptMessage::kMaxExtentionLength ||
      *f.extention_length > source.remaining()) {
    Fail(err, kInvalidParameter);
    return false;
  }
  return true;
}
}  // namespace

bool EncryptMessage::Read(const std::string& input, std::string& encrypt_data, ZvcryptoError& err) {
  ByteSource source(input);
  FieldRefs fields{&magic_code_, &version_, &cid_length_, &cid_, &extention_length_};
  if (!ReadFixedFields(source, fields, err))
    return false;
  if (extention_length_ != 0 && !source.TakeString(extention_length_, extention_)) {
    Fail(err, kInvalidParameter);
    return false;
  }
  header_length_ = static_cast<uint32_t>(source.position());
  encrypt_data = input.substr(header_length_);
  return true;
}

bool EncryptMessage::ReadFileHeader(const std::string& file_path, ZvcryptoError& err) {
  std::ifstream file(file_path, std::ios::binary);
  if (!file.is_open())
    return false;
  ByteSource source(file);
  FieldRefs fields{&magic_code_, &version_, &cid_length_, &cid_, &extention_length_};
  if (!ReadFixedFields(source, fields, err))
    return false;
  // The payload starts after the extension, whose bytes the file readers do not need.
  header_length_ = static_cast<uint32_t>(source.position()) + extention_length_;
  return true;
}

}  // namespace biz
