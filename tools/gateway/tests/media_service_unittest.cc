// The media route over verified TLS with a plain HTTPS client, and the avatar picture read back by hand: the
// chunks' CRCs and the pixels inflated with zlib, so a client's image decoder can rely on it.
#include "tools/gateway/media_service.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace gateway {
namespace {

uint32_t BigEndian(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i)
    value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
  return value;
}

// The pixel at (x, y) of inflated 8-bit RGB rows that each start with a filter byte.
uint32_t Pixel(const std::string& rows, int size, int x, int y) {
  const size_t at = static_cast<size_t>(y) * (1 + 3 * size) + 1 + 3 * x;
  return static_cast<unsigned char>(rows[at]) << 16 | static_cast<unsigned char>(rows[at + 1]) << 8 |
         static_cast<unsigned char>(rows[at + 2]);
}

TEST(MediaServiceTest, AvatarIsAWellFormedPngOfItsSizeAndColours) {
  const int kSize = 40;
  const std::string png = MediaService::AvatarPng(kSize, 0x123456, 0xfedcba);
  ASSERT_EQ(std::string("\x89PNG\r\n\x1a\n", 8), png.substr(0, 8));
  std::string idat;
  std::string types;
  for (size_t at = 8; at < png.size();) {
    const uint32_t length = BigEndian(png, at);
    ASSERT_LE(at + 12 + length, png.size());
    const std::string typed = png.substr(at + 4, 4 + length);
    EXPECT_EQ(BigEndian(png, at + 8 + length),
              crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size())))
        << typed.substr(0, 4);
    types += typed.substr(0, 4) + " ";
    if (typed.compare(0, 4, "IHDR") == 0) {
      EXPECT_EQ(std::string("\0\0\0\x28\0\0\0\x28\x08\x02\0\0\0", 13), typed.substr(4));
    }
    if (typed.compare(0, 4, "IDAT") == 0)
      idat += typed.substr(4);
    at += 12 + length;
  }
  EXPECT_EQ("IHDR IDAT IEND ", types);

  std::string rows(static_cast<size_t>(kSize) * (1 + 3 * kSize) + 1, '\0');
  uLongf rows_size = rows.size();
  ASSERT_EQ(Z_OK, uncompress(reinterpret_cast<Bytef*>(&rows[0]), &rows_size,
                             reinterpret_cast<const Bytef*>(idat.data()), idat.size()));
  ASSERT_EQ(rows.size() - 1, rows_size);
  for (int y = 0; y < kSize; ++y)
    EXPECT_EQ(0, rows[static_cast<size_t>(y) * (1 + 3 * kSize)]) << "filter of row " << y;
  EXPECT_EQ(0x123456u, Pixel(rows, kSize, 0, 0));
  EXPECT_EQ(0x123456u, Pixel(rows, kSize, kSize - 1, 0));
  EXPECT_EQ(0xfedcbau, Pixel(rows, kSize, kSize / 2, kSize * 38 / 100));  // the head's centre
  EXPECT_EQ(0xfedcbau, Pixel(rows, kSize, kSize / 2, kSize - 1));         // the shoulders

  EXPECT_EQ("", MediaService::AvatarPng(0, 0, 0));
}

TEST(MediaServiceTest, ServesWhatWasPutUnderItsNameAndNothingElse) {
  char dir[] = "/tmp/media_service_test_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(dir));
  const std::string ca_file = std::string(dir) + "/ca.pem";
  GatewayServer server;
  MediaService media(server);
  const std::string picture = MediaService::AvatarPng(8, 0x000000, 0xffffff);
  media.Put("@demo-avatar", picture);
  media.Put("notes.txt", "plain", "text/plain");
  ASSERT_TRUE(server.Start(ca_file));

  struct Case {
    const char* path;
    int status;
    const char* content_type;
    std::string body;
  } cases[] = {
      {"/xvmedia/@demo-avatar", 200, "image/png", picture},
      {"/xvmedia/%40demo-avatar", 200, "image/png", picture},
      {"/xvmedia/notes.txt", 200, "text/plain", "plain"},
      {"/xvmedia/@colleague-avatar", 404, nullptr, ""},
      {"/xvmedia/@demo-avatar_60x60q90.jpg", 404, nullptr, ""},
      {"/xvmedia/", 404, nullptr, ""},
      {"/xvmedia/%4", 404, nullptr, ""},
      {"/xvmedia/%zzdemo-avatar", 404, nullptr, ""},
  };
  httplib::SSLClient client("127.0.0.1", server.port());
  client.set_ca_cert_path(ca_file.c_str());
  client.enable_server_certificate_verification(true);
  for (const Case& c : cases) {
    auto result = client.Get(c.path);
    ASSERT_TRUE(result) << c.path << ": " << httplib::to_string(result.error());
    EXPECT_EQ(c.status, result->status) << c.path;
    if (c.content_type) {
      EXPECT_EQ(c.content_type, result->get_header_value("Content-Type")) << c.path;
      EXPECT_EQ(c.body, result->body) << c.path;
    }
  }
  // Only downloads: an upload to the same name is not taken for one.
  auto posted = client.Post("/xvmedia/@demo-avatar", "x", "image/png");
  ASSERT_TRUE(posted);
  EXPECT_EQ(404, posted->status);

  server.Stop();
  unlink(ca_file.c_str());
  rmdir(dir);
}

TEST(MediaServiceTest, UploadIdsNameTheirSequence) {
  struct Case {
    const char* id_text;
    int64_t sequence;
  } cases[] = {
      {"kgIH", 7},                      // [2, 7]
      {"kgLNASw", 300},                 // [2, 300] as uint16
      {"kgDM_A", 252},                  // [0, 252] as uint8: "_" inside the id
      {"kgLTAAAAAQAAAAA", 4294967296},  // [2, 2^32] as int64
      {"kgL_", -1},                     // [2, -1]
      {"kgIHBw", -1},                   // [2, 7, 7]: bytes after the array
      {"kwIHBw", -1},                   // a three-item array
      {"kgI", -1},                      // cut short
      {"kgIH_", -1},                    // 4n+1 characters
      {"kgIH.png", -1},                 // not Base64url
      {"", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.sequence, MediaService::UploadSequence(c.id_text)) << c.id_text;
}

TEST(MediaServiceTest, ServesTheImServersUploadsWhateverTheRendition) {
  char dir[] = "/tmp/media_uploads_test_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(dir));
  const std::string folder = std::string(dir) + "/media";
  ASSERT_EQ(0, system(("mkdir -p '" + folder + "' && printf seven > '" + folder + "/7' && printf two-five-two > '" +
                       folder + "/252' && printf secret > '" + std::string(dir) + "/7'")
                          .c_str()));
  GatewayServer server;
  MediaService media(server);
  media.ServeUploads(folder);
  ASSERT_TRUE(server.Start(std::string(dir) + "/ca.pem"));
  struct Case {
    const char* path;
    int status;
    const char* body;
  } cases[] = {
      {"/xvmedia/kgIH.png", 200, "seven"},
      {"/xvmedia/kgIH_120_80.png", 200, "seven"},
      {"/xvmedia/kgIH_120_80.png_200x200q90.jpg", 200, "seven"},
      {"/xvmedia/kgDM_A_120_80.png", 200, "two-five-two"},
      {"/xvmedia/kgDM_A.txt", 200, "two-five-two"},
      {"/xvmedia/kgLNASw.png", 404, ""},     // no upload 300
      {"/xvmedia/kgIH_1_2_3.png", 404, ""},  // only the size is stripped
      {"/xvmedia/..%2F7", 404, ""},
      {"/xvmedia/%40kgIH.png", 404, ""},
  };
  httplib::SSLClient client("127.0.0.1", server.port());
  client.set_ca_cert_path((std::string(dir) + "/ca.pem").c_str());
  client.enable_server_certificate_verification(true);
  for (const Case& c : cases) {
    auto result = client.Get(c.path);
    ASSERT_TRUE(result) << c.path;
    EXPECT_EQ(c.status, result->status) << c.path;
    if (c.status == 200) {
      EXPECT_EQ(c.body, result->body) << c.path;
    }
  }
  // A large upload goes out whole, as the file holds it, read while it is sent.
  std::string large(3 * 1024 * 1024 + 7, '\0');
  for (size_t i = 0; i < large.size(); ++i)
    large[i] = static_cast<char>(i * 131 % 251);
  std::ofstream(folder + "/8", std::ios::binary) << large;
  auto result = client.Get("/xvmedia/kgII.bin");
  ASSERT_TRUE(result);
  EXPECT_EQ(200, result->status);
  EXPECT_EQ(std::to_string(large.size()), result->get_header_value("Content-Length"));
  EXPECT_TRUE(result->body == large) << result->body.size();
  server.Stop();
  ASSERT_EQ(0, system(("rm -rf '" + std::string(dir) + "'").c_str()));
}

// "<type><sequence>" as the IM server's media ids pack them (a MessagePack array of a fixint and a uint64),
// Base64url without padding.
std::string IdText(int type, uint64_t sequence) {
  std::string packed = {static_cast<char>(0x92), static_cast<char>(type), static_cast<char>(0xcf)};
  for (int shift = 56; shift >= 0; shift -= 8)
    packed.push_back(static_cast<char>((sequence >> shift) & 0xff));
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string text;
  uint32_t bits = 0;
  int count = 0;
  for (unsigned char c : packed) {
    bits = bits << 8 | c;
    count += 8;
    while (count >= 6) {
      count -= 6;
      text.push_back(kAlphabet[(bits >> count) & 63]);
    }
  }
  if (count > 0)
    text.push_back(kAlphabet[(bits << (6 - count)) & 63]);
  return text;
}

// Every name the client makes of an upload's id reaches the file: with a file type, a picture's renditions, the
// after-reading marker, and the identifier itself for the types without a file type text (.xlsx 12, .pptx 14,
// .pdf 16). The sequence is what admits a request: its neighbours, and names the client never makes, find nothing.
TEST(MediaServiceTest, ServesEveryNameTheClientMakesOfAnUpload) {
  char dir[] = "/tmp/media_names_test_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(dir));
  const std::string folder = std::string(dir) + "/media";
  const uint64_t sequence = 0x5a17c3e90b2d4f61;
  ASSERT_EQ(
      0,
      system(
          ("mkdir -p '" + folder + "' && printf report > '" + folder + "/" + std::to_string(sequence) + "'").c_str()));
  GatewayServer server;
  MediaService media(server);
  media.ServeUploads(folder);
  ASSERT_TRUE(server.Start(std::string(dir) + "/ca.pem"));
  httplib::SSLClient client("127.0.0.1", server.port());
  client.set_ca_cert_path((std::string(dir) + "/ca.pem").c_str());
  client.enable_server_certificate_verification(true);
  for (int type : {16, 12, 14, 0, 4, 8, 10}) {
    const std::string id = IdText(type, sequence);
    const std::string served[] = {
        "@" + id,
        "%40" + id,
        id + ".pdf",
        id + ".docx",
        id + ".qbsprivate.amr",
        id + "_0_0.jpg",
        id + "_0_0.jpg_720x720.jpg",
        id + "_0_0.jpg_620x10000q90g.jpg",
        id + "_0_0.jpg_1080x720q90.jpg",
        id + ".qbsprivate_0_0.jpg_120x120q90.jpg",
    };
    for (const std::string& name : served) {
      auto result = client.Get(("/xvmedia/" + name).c_str());
      ASSERT_TRUE(result) << name;
      EXPECT_EQ(200, result->status) << name;
      EXPECT_EQ("report", result->body) << name;
    }
    const std::string refused[] = {
        "@" + id + ".pdf",
        "@" + id + "_0_0",
        "@" + IdText(type, sequence + 1),
        "@" + IdText(type, sequence - 1),
        IdText(type, sequence + 1) + ".pdf",
        IdText(type, 0) + ".pdf",
        "@",
        "",
    };
    for (const std::string& name : refused) {
      auto result = client.Get(("/xvmedia/" + name).c_str());
      ASSERT_TRUE(result) << name;
      EXPECT_EQ(404, result->status) << name;
    }
  }
  server.Stop();
  ASSERT_EQ(0, system(("rm -rf '" + std::string(dir) + "'").c_str()));
}

}  // namespace
}  // namespace gateway
