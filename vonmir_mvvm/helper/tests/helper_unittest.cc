/*
 * Tests the helper functions, with outside programs as judges where that is possible. The picker
 * URLs are decoded by Python and compared with the JSON expected of each builder, and then the
 * client's own decoder must give the same text. Link verdicts are compared with those of one
 * pattern run in Node, first on chosen texts and then on 4000 made ones. Both judges are started
 * through RunCommand, so python3 and node must be found by the shell. The id-splitting test sets
 * the current user in KPWAuthManager before it calls convertCid2Uid, whose result depends on that
 * user.
 */
#include "vonmir_mvvm/helper/helper.h"

#include <pthread.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/files/file_util.h"
#include "base/json/json_writer.h"
#include "base/values.h"
#include "biz/login/kpw_auth_manager.h"
#include "biz/login/last_user.h"
#include "utility/url_codec.h"
#include "vonmir_mvvm/ui_base/base_variant.h"

namespace client_zell {
namespace {

// sizeof counts the closing NUL of the array, so sizeof(kUrlStart) - 1 is the length of the
// prefix, 23 bytes, and a substr from there gives the bare encoded query.
const char kUrlStart[] = "selectUserModal?params=";

// Runs `command` through the shell and returns its standard output; fails the test on a non-zero exit.
std::string RunCommand(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(nullptr, pipe);
  if (!pipe)
    return "";
  std::string out;
  char buffer[4096];
  size_t n;
  // A read may fill only part of the buffer, so each block is appended by its count n. A count of
  // 0 ends the loop, at the end of the output or on a read error.
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
    out.append(buffer, n);
  // pclose waits for the command and returns its wait status, which is 0 only for an exit with
  // code 0. A failure is recorded together with the command, and the output read so far is still
  // returned.
  EXPECT_EQ(0, pclose(pipe)) << command;
  return out;
}

// The query decoded by Python's unquote_plus and json.loads and written again compact with sorted keys, one
// line per URL.
std::vector<std::string> DecodeWithPython(const std::vector<std::string>& urls) {
  // The shell takes the program as one word in single quotes, so the Python code may hold double
  // quotes but no single quote. A query that is not valid JSON raises in json.loads, which ends
  // Python with a non-zero exit and so fails the test in RunCommand.
  std::string command =
      "python3 -c 'import sys, json, urllib.parse\n"
      "for q in sys.argv[1:]:\n"
      "  print(json.dumps(json.loads(urllib.parse.unquote_plus(q)), sort_keys=True, separators=(\",\", \":\"), "
      "ensure_ascii=False))'";
  for (const std::string& url : urls) {
    // The encoded query holds only letters, digits, "-._%+": safe as a shell word.
    command += " " + url.substr(sizeof(kUrlStart) - 1);
  }
  std::string out = RunCommand(command);
  std::vector<std::string> lines;
  size_t start = 0;
  // Python's print ends each line with a newline, so a line counts once its newline is found, and
  // text after the last newline is dropped.
  for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(out.substr(start, end - start));
  return lines;
}

// Pins the raw encoding without an outside program. The decoded comparison in the next test cannot
// see a difference such as %7b for %7B, since both decode to the same brace.
TEST(PickerUrlTest, ShareQueryByteForByte) {
  EXPECT_EQ(
      "selectUserModal?params=%7B%22currentPanelOptions%22%3A%7B%22type%22%3A5%7D%2C%22panelTypeOptions%22%3A%5B%7B%"
      "22selectType%22%3A1%2C%22type%22%3A5%7D%2C%7B%22selectType%22%3A1%2C%22type%22%3A4%7D%5D%2C%22panelTypes%22%"
      "3A%5B2%2C4%2C5%2C1%5D%7D",
      MakeGenaralConversationUrl());
}

// The JSON of a case is compared as text, so it must be compact with its keys in byte order, in
// nested objects too. A new option has to be written in at its sorted place.
TEST(PickerUrlTest, EachBuilderSendsItsMembers) {
  struct Case {
    std::string url;
    const char* json;
  };
  // Edge values stand among the arguments: a max_item of -1 is sent as 999, while 0 and -5 go out
  // unchanged. An empty list is sent as [] and not left out, the dotted key "requiredItems.uids"
  // becomes a nested object, and a variant that is not a map gives {}.
  const std::vector<Case> cases = {
      {MakeForwordMessageSelectUserUrl(9, true),
       R"({"currentPanelOptions":{"type":5},"maxItems":9,"panelTypeOptions":[{"enableVonmirVisibility":true,)"
       R"("selectType":1,"type":5},{"selectType":1,"type":4},{"enableVonmirVisibility":true,"type":2}],)"
       R"("panelTypes":[2,4,5,1]})"},
      {MakeGenaralConversationUrl(),
       R"({"currentPanelOptions":{"type":5},"panelTypeOptions":[{"selectType":1,"type":5},{"selectType":1,"type":4}],)"
       R"("panelTypes":[2,4,5,1]})"},
      {MakeAddMemberSelectUserUrl("c1", -1, -1),
       R"({"maxItems":999,"panelTypes":[2,1],"requiredItems":{"cidsForMembers":{"cId":"c1"}}})"},
      {MakeAddMemberSelectUserUrl("c1", 0, 1),
       R"({"maxItems":0,"panelTypeOptions":[{"enableVonmirVisibility":true,"type":2}],"panelTypes":[2,1],)"
       R"("requiredItems":{"cidsForMembers":{"cId":"c1"}}})"},
      {MakeAddMemberSelectUserUrl("c1", 5, 2),
       R"({"currentPanelOptions":{"params":{"orgId":"0"},"type":1},"maxItems":5,"panelTypeOptions":[)"
       R"({"disableChatVisibility":false,"isShowExternal":false,"type":1}],"panelTypes":[1],)"
       R"("requiredItems":{"cidsForMembers":{"cId":"c1"}}})"},
      {MakeSelectedMemberUrl("c2", {}, 3),
       R"({"currentPanelOptions":{"disableBackButton":false,"params":{"cId":"c2"},"type":4},"disabledItems":)"
       R"({"uids":[]},"maxItems":3,"panelTypes":[1,2,4,5],"requiredItems":{"uids":[]}})"},
      {MakeSelectedMemberUrl("c2", {"u2", "u1"}, 3),
       R"({"currentPanelOptions":{"disableBackButton":false,"params":{"cId":"c2"},"type":4},"disabledItems":)"
       R"({"uids":["u2","u1"]},"maxItems":3,"panelTypes":[1,2,4,5],"requiredItems":{"uids":["u2","u1"]}})"},
      {MakeAddGroupAdminSelectedMemberUrl("c3", {"a"}, {"b", "c"}, 10, false),
       R"({"currentPanelOptions":{"disableBackButton":true,"params":{"cId":"c3"},"type":4},"disabledItems":)"
       R"({"uids":["b","c"]},"maxItems":10,"panelTypeOptions":[{"enableVonmirVisibility":false,"type":4}],)"
       R"("panelTypes":[4],"requiredItems":{"uids":["a"]}})"},
      {MakeOrgSelectUserUrl(true, -5, "org 1", true, {"u9"}),
       R"({"currentPanelOptions":{"params":{"orgId":"org 1"},"type":1},"initSelectedItems":{"uids":["u9"]},)"
       R"("maxItems":-5,"multiple":true,"panelTypeOptions":[{"disableChatVisibility":true,"isShowExternal":false,)"
       R"("type":1}],"panelTypes":[1]})"},
      {MakeContactDepartmentUrl("部门 选择", "o1", "tips", false, 1, 77, "p", true, false, true, {"d1", "d2"}, {},
                                {"d3"}),
       R"({"appId":77,"currentPanelOptions":{"params":{"orgId":"o1"},"type":1},"customOptions":[{"title":)"
       R"("部门 选择","uids":[]}],"disabledItems":{"deptIds":[{"deptId":"d3","orgId":"o1"}]},"initSelectedItems":)"
       R"({"deptIds":[{"deptId":"d1","orgId":"o1"},{"deptId":"d2","orgId":"o1"}]},"isNeedSearch":false,)"
       R"("limitTips":"tips","maxItems":1,"multiple":false,"panelTypeOptions":[{"canContinueSelectSubDepts":true,)"
       R"("disableChatVisibility":true,"fromRootDept":false,"isOnlySelectDept":true,"isShowExternal":false,)"
       R"("type":1}],"panelTypes":[1],"permissionType":"p","requiredItems":{"deptIds":[]}})"},
      {MakeComplexPickerUrl("o2", true, "lt", 50, {"u1"}, {"d1"}, {}, {"d2"}, {"u2", "u3"}, {}, 5, "perm", true, 12,
                            false),
       R"({"appId":5,"currentPanelOptions":{"params":{"orgId":"o2"},"type":1},"disabledItems":{"deptIds":[)"
       R"({"deptId":"d2","orgId":"o2"}],"uids":[]},"initSelectedItems":{"deptIds":[{"deptId":"d1","orgId":"o2"}],)"
       R"("uids":["u1"]},"limitTips":"lt","maxItems":50,"multiple":true,"panelTypeOptions":[{"canSelectDept":false,)"
       R"("disableChatVisibility":false,"isShowExternal":false,"type":1}],"panelTypes":[1],"permissionType":"perm",)"
       R"("requiredItems":{"deptIds":[],"uids":["u2","u3"]},"startWithDepartmentId":12})"},
      {MakeSelectUsersUrl("ignored",
                          Variant(Variant::Map{{"maxItems", Variant(3L)},
                                               {"multiple", Variant(true)},
                                               {"panelTypes", Variant(Variant::Array{Variant(1L), Variant(2L)})},
                                               {"requiredItems.uids", Variant(Variant::Array{Variant("u1")})},
                                               {"title", Variant("部门")}})),
       R"({"maxItems":3,"multiple":true,"panelTypes":[1,2],"requiredItems":{"uids":["u1"]},"title":"部门"})"},
      {MakeSelectUsersUrl("", Variant("not options")), "{}"},
      {MakeGeneralOrgExternalUserUrl("o3", false),
       R"({"currentPanelOptions":{"params":{"currentPanel":0,"orgId":"o3"},"type":1},"multiple":false,)"
       R"("panelTypeOptions":[{"isOnlyShowExternal":true,"isShowExternal":true,"orgIdsSelectList":["o3"],"type":1}],)"
       R"("panelTypes":[1]})"},
  };
  std::vector<std::string> urls;
  for (const Case& c : cases) {
    // Stops the test before the substr calls: without the prefix the cut would fall in the wrong
    // place, and substr throws for a URL shorter than 23 bytes.
    ASSERT_EQ(0u, c.url.find(kUrlStart)) << c.url;
    urls.push_back(c.url);
  }
  std::vector<std::string> decoded = DecodeWithPython(urls);
  // The loop below indexes the decoded lines by case number, so a missing line must end the test
  // here.
  ASSERT_EQ(cases.size(), decoded.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(cases[i].json, decoded[i]);
    // Python's sorted form is the client's own: the members already stand in byte order.
    EXPECT_EQ(decoded[i], utility::decodeUrl(cases[i].url.substr(sizeof(kUrlStart) - 1)));
  }
}

// Form encoding writes the space of "org 1" as + and not as %20, and the Chinese character as its
// three UTF-8 bytes. Both are searched for with their encoded quotes, %22, so that the whole JSON
// string has to match.
TEST(PickerUrlTest, TextIsFormEncoded) {
  std::string url = MakeOrgSelectUserUrl(false, 1, "org 1", false, {"部"});
  EXPECT_NE(std::string::npos, url.find("%22org+1%22")) << url;
  EXPECT_NE(std::string::npos, url.find("%22%E9%83%A8%22")) << url;
}

// Both sides of the signed-in user, as the chat view-models split a single chat's id.
TEST(ConvertCid2UidTest, SplitsAroundTheSignedInUser) {
  auto me = std::make_shared<biz::LastUser>();
  me->set_user_id(42);
  biz::KPWAuthManager::Instance().UpdateCurrentUser(me);
  struct Case {
    const char* cid;
    bool ok;
    int64_t dst;
  };
  // With user 42 signed in, the source is 42 in each success, even for "7:9", where neither part
  // is 42 and the first part becomes the other user. "42::7" still has two parts once the empty
  // one is dropped. "7a" reads as 7, "42x" as 42 and "a" as 0.
  const Case cases[] = {
      {"42:7", true, 7},   {"7:42", true, 7},  {"7:9", true, 7},   {"42::7", true, 7},
      {":42:7:", true, 7}, {"7a:42", true, 7}, {"42x:8", true, 8}, {"42", false, 0},
      {"1:2:3", false, 0}, {"", false, 0},     {":", false, 0},    {"a:b", true, 0},
  };
  for (const Case& c : cases) {
    // Neither start value is the result of a case, so a failed call that wrote to an argument
    // would show.
    int64_t src = -100;
    int64_t dst = -200;
    EXPECT_EQ(c.ok, convertCid2Uid(c.cid, src, dst)) << c.cid;
    EXPECT_EQ(c.ok ? 42 : -100, src) << c.cid;
    EXPECT_EQ(c.ok ? c.dst : -200, dst) << c.cid;
  }

  // A second user shows that the source comes from the current user and not from the id: "1:2"
  // gives 3 as the source and, since neither part is 3, its first part as the other user.
  me->set_user_id(3);
  biz::KPWAuthManager::Instance().UpdateCurrentUser(me);
  int64_t src = 0;
  int64_t dst = 0;
  EXPECT_TRUE(convertCid2Uid("1:2", src, dst));
  EXPECT_EQ(3, src);
  EXPECT_EQ(1, dst);
}

// Two alternatives: a lower-case host with a listed ending, or an optional scheme, a host or IPv4
// address and an optional port of one to four digits. The closing CR or LF belongs to the second
// alone. In the path class, "/-~" is a range from slash to tilde, which is what lets in "?", ":",
// "@" and "=". Of printable ASCII the class leaves out only the space, "!", the double quote, "(",
// ")" and "*".
const char kCardUrlPattern[] =
    "(^[a-z0-9._-]+\\.(com|cn|net|org|edu|gov|mil|biz|info|name|museum|us|ca|uk|hk|tw|jp|it|io|me)"
    "(/[a-zA-Z0-9&%_./-~-,'+$#]*)?$)|((http://|https://)?(([a-zA-Z0-9._-]+\\.[a-zA-Z]{2,6})|"
    "([0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}))(:[0-9]{1,4})?(/[a-zA-Z0-9&%_./-~-,'+$#]*)?)"
    "(\r|\n)?";

// The same pattern in Node's RegExp, anchored to the whole text, is the outside judge of what is a link: one
// verdict per text.
std::vector<bool> NodeJudges(const std::vector<std::string>& texts) {
  // The texts travel in a JSON file and not on the command line, because they hold quotes, spaces
  // and line breaks that the shell would act on.
  auto list = std::make_unique<base::ListValue>();
  for (const std::string& text : texts)
    list->AppendString(text);
  base::DictionaryValue input;
  input.SetString("pattern", kCardUrlPattern);
  input.Set("texts", std::move(list));
  std::string json;
  EXPECT_TRUE(base::JSONWriter::Write(input, &json));
  base::FilePath dir;
  EXPECT_TRUE(base::CreateNewTempDirectory("card_url", &dir));
  base::FilePath file = dir.Append("texts.json");
  EXPECT_TRUE(base::WriteFile(file, json));
  // The added (?:...) puts both alternatives between ^ and $; without it ^ would bind to the first
  // only and $ to the second only. There is no m flag, so $ matches just at the very end and
  // "example.com\n\n" fails. Under node -e, process.argv[1] is the first argument after the
  // script.
  std::string out = RunCommand(
      "node -e 'const input = JSON.parse(require(\"fs\").readFileSync(process.argv[1], \"utf8\"));"
      "const re = new RegExp(\"^(?:\" + input.pattern + \")$\");"
      "for (const t of input.texts) console.log(re.test(t) ? 1 : 0);' " +
      file.value());
  base::DeleteFile(dir, true);
  std::vector<bool> verdicts;
  // Node prints a digit and a newline for each text, so three texts give 6 bytes, with the digits
  // at offsets 0, 2 and 4.
  EXPECT_EQ(texts.size() * 2, out.size()) << out;
  for (size_t i = 0; i + 1 < out.size(); i += 2)
    verdicts.push_back(out[i] == '1');
  // Callers index the verdicts by text. After a short output, already reported above, the rest is
  // filled with false so that their indexes stay in range.
  verdicts.resize(texts.size());
  return verdicts;
}

TEST(IsCardUrlTest, AgreesWithNodeOverTheWholeText) {
  struct Case {
    std::string text;
    bool link;
  };
  // Pairs on both sides of a rule: port 8080 has four digits and 80800 five, ".bc" has the two
  // letters an ending needs and ".b" one, and one line break may close the text but not two. The
  // last text is 996 + 4 = 1000 bytes, the longest that IsCardUrl takes.
  const std::vector<Case> cases = {
      {"www.example.com/path/to/page", true},
      {"report.doc", true},
      {"192.168.1.10:8080/a?b=c", true},
      {"192.168.1.10:80800/a?b=c", false},
      {"hello world.com", false},
      {"example.com\n", true},
      {"example.com\r", true},
      {"example.com\n\n", false},
      {"example.com\r\n", false},
      {"https://Example.COM/x", true},
      {"HTTP://x.com", false},
      {"", false},
      {"a.b", false},
      {"a.bc", true},
      {"1.2.3.4", true},
      {"example.com/~user", true},
      {"example.com/a b", false},
      {"example.com/\xE9\x83\xA8", false},
      {"\xE9\x83\xA8.com", false},
      {"text before example.com", false},
      {"example.com trailing", false},
      {"http://", false},
      {"mail@example.com", false},
      {std::string(996, 'a') + ".com", true},
  };
  std::vector<std::string> texts;
  for (const Case& c : cases)
    texts.push_back(c.text);
  std::vector<bool> node = NodeJudges(texts);
  for (size_t i = 0; i < cases.size(); ++i) {
    // The judge is checked against the written verdict first and the function against the judge
    // second, so a failure tells which of the two disagrees.
    EXPECT_EQ(cases[i].link, node[i]) << "node, case " << i;
    EXPECT_EQ(node[i], IsCardUrl(cases[i].text)) << "case " << i;
  }
}

// Texts made of the pieces links are made of, and the characters at the edges of each rule.
TEST(IsCardUrlTest, AgreesWithNodeOnMadeTexts) {
  // The multi-byte character is a single piece, so that a made text is valid UTF-8 and can pass
  // through the JSON file.
  const std::vector<std::string> pieces = {
      "http://", "https://", "http:/", "www",   ".",      "com", "cn", "museum", "a",    "Z",           "0", "9",
      "1.2.3.4", "255.1.1",  ":",      ":8080", ":80800", "/",   "?",  "#",      "~",    "-",           "_", ",",
      "'",       "+",        "$",      "%",     "&",      "(",   ")",  "*",      "!",    "\"",          " ", "\r",
      "\n",      "@",        "\\",     "^",     "`",      "{",   "|",  "}",      "\x7f", "\xE9\x83\xA8"};
  const std::vector<std::string> host_pieces = {"www", "a", "Z", "0", "9", "-", "_", ".", "1.2.3.4", "255.1.1", " "};
  // The empty string stands twice to make a missing scheme more likely, 2 draws in 6. The ports
  // below do the same with 2 in 7.
  const std::vector<std::string> schemes = {"", "", "http://", "https://", "http:/", "ftp://"};
  const std::vector<std::string> ports = {"", "", ":", ":8", ":8080", ":80800", ":x"};
  // The fixed seed lets a failure repeat from run to run. The draws inside one + expression have
  // no fixed order in C++, so another compiler may make other texts.
  std::mt19937 random(20261214);
  // The lambda returns a copy of the string, so a list written directly in the call may end with
  // the full expression.
  auto pick = [&random](const std::vector<std::string>& from) { return from[random() % from.size()]; };
  auto run = [&](int most, const std::vector<std::string>& from) {
    std::string text;
    int count = 1 + static_cast<int>(random() % most);
    for (int k = 0; k < count; ++k)
      text += pick(from);
    return text;
  };
  std::vector<std::string> texts;
  // Made texts stay far below 1000 bytes: eight pieces of at most 8 bytes give 64. The length
  // limit of IsCardUrl, which the pattern does not have, therefore cannot cause a disagreement.
  for (int i = 0; i < 4000; ++i) {
    // Half in the shape of a link, with random runs in each place; half random runs alone.
    if (i % 2)
      texts.push_back(pick(schemes) + run(3, host_pieces) + pick({".com", ".cn", ".ab", ".x", ".museums", "", "4"}) +
                      pick(ports) + (random() % 2 ? "/" + run(4, pieces) : "") + pick({"", "", "\n", "\r", "\n\n"}));
    else
      texts.push_back(run(8, pieces));
  }
  std::vector<bool> node = NodeJudges(texts);
  int links = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(node[i], IsCardUrl(texts[i])) << "\"" << texts[i] << "\"";
    links += node[i] ? 1 : 0;
  }
  // The made texts reach both verdicts.
  EXPECT_GT(links, 100);
  EXPECT_LT(links, 3900);
}

// A typed text is judged on the thread that sends it, whose stack is not the main thread's.
TEST(IsCardUrlTest, ALongLinkNeedsLittleStack) {
  // The link has 8 + 980 + 5 = 993 bytes, within the limit of 1000, so its content has to be
  // matched and the length alone does not decide.
  std::string link = "https://" + std::string(980, 'a') + ".com/";
  // Static variables can be used in a lambda without captures, and only such a lambda converts to
  // the plain function pointer that pthread_create takes.
  static bool verdict = false;
  static std::string shared_link;
  shared_link = link;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // 64 KiB over 993 characters leaves about 66 bytes for each, too little for a matcher that calls
  // itself once per character.
  pthread_attr_setstacksize(&attr, 64 * 1024);
  pthread_t thread;
  ASSERT_EQ(0, pthread_create(
                   &thread, &attr,
                   [](void*) -> void* {
                     verdict = IsCardUrl(shared_link);
                     return nullptr;
                   },
                   nullptr));
  // The join must come before verdict is read, since it makes the thread's write visible here.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_TRUE(verdict);
}

TEST(IsCardUrlTest, LongerThanAThousandBytesIsNoLink) {
  std::string link = std::string(996, 'a') + ".com";
  ASSERT_EQ(1000u, link.size());
  EXPECT_TRUE(IsCardUrl(link));
  // The added letter still fits the pattern, so only the length, now 1001, can turn the verdict to
  // false.
  EXPECT_FALSE(IsCardUrl("a" + link));
}

}  // namespace
}  // namespace client_zell
