/*
 * Finds the toneless pinyin of a Chinese character by using its code point as an index into a
 * table of readings. chineseToPinyinMulti decodes the first character of a UTF-8 text and returns
 * its full entry, and chineseToPinyin cuts that down to the first reading. familyNameToPinyin asks
 * a map built from kFamilyNames first and falls back on chineseToPinyin. code_to_pinyin_multi
 * stands apart: it takes a code point already decoded and reads the search tokenizer's table
 * instead.
 */
#include "utility/pinyin.h"

#include "base/strings/utf_string_conversions.h"
#include "utility/pinyin_search_table.h"

namespace utility {
namespace pinyin {

namespace {

struct FamilyName {
  const wchar_t* name;
  const wchar_t* reading;
};

// One-character family names with their reading as a name, which often is not the common reading.
const FamilyName kFamilyNames[] = {
    {L"艾", L"ai"},    {L"巴", L"ba"},    {L"暴", L"bao"},   {L"贲", L"ben"},   {L"邲", L"bi"},     {L"秘", L"bi"},
    {L"伯", L"bo"},    {L"柏", L"bo"},    {L"薄", L"bo"},    {L"卜", L"bu"},    {L"采", L"cai"},    {L"藏", L"cang"},
    {L"朝", L"chao"},  {L"车", L"che"},   {L"冲", L"chong"}, {L"种", L"chong"}, {L"褚", L"chu"},    {L"揣", L"chuai"},
    {L"啜", L"chuai"}, {L"传", L"chuan"}, {L"当", L"dang"},  {L"底", L"di"},    {L"丁", L"ding"},   {L"斗", L"dou"},
    {L"都", L"du"},    {L"度", L"du"},    {L"顿", L"dun"},   {L"阿", L"e"},     {L"冯", L"feng"},   {L"夫", L"fu"},
    {L"宓", L"fu"},    {L"父", L"fu"},    {L"干", L"gan"},   {L"岗", L"gang"},  {L"葛", L"ge"},     {L"各", L"ge"},
    {L"供", L"gong"},  {L"勾", L"gou"},   {L"句", L"gou"},   {L"冠", L"guan"},  {L"广", L"guang"},  {L"炅", L"gui"},
    {L"过", L"guo"},   {L"哈", L"ha"},    {L"合", L"he"},    {L"和", L"he"},    {L"侯", L"hou"},    {L"华", L"hua"},
    {L"郇", L"xun"},   {L"虺", L"hui"},   {L"稽", L"ji"},    {L"纪", L"ji"},    {L"贾", L"jia"},    {L"见", L"jian"},
    {L"监", L"jian"},  {L"将", L"jiang"}, {L"降", L"jiang"}, {L"矫", L"jiao"},  {L"缴", L"jiao"},   {L"节", L"jie"},
    {L"经", L"jing"},  {L"隽", L"juan"},  {L"圈", L"juan"},  {L"可", L"ke"},    {L"会", L"kuai"},   {L"隗", L"wei"},
    {L"郎", L"lang"},  {L"乐", L"yue"},   {L"勒", L"le"},    {L"郦", L"li"},    {L"令", L"ling"},   {L"隆", L"long"},
    {L"芦", L"lu"},    {L"陆", L"lu"},    {L"论", L"lun"},   {L"麻", L"ma"},    {L"冒", L"mao"},    {L"蒙", L"meng"},
    {L"麋", L"mi"},    {L"缪", L"miao"},  {L"牟", L"mou"},   {L"那", L"na"},    {L"南", L"nan"},    {L"粘", L"nian"},
    {L"鸟", L"niao"},  {L"乜", L"nie"},   {L"宁", L"ning"},  {L"区", L"ou"},    {L"逢", L"pang"},   {L"便", L"bian"},
    {L"片", L"pian"},  {L"朴", L"piao"},  {L"繁", L"po"},    {L"仆", L"pu"},    {L"齐", L"qi"},     {L"奇", L"qi"},
    {L"卡", L"qia"},   {L"强", L"qiang"}, {L"谯", L"qiao"},  {L"郄", L"qie"},   {L"仇", L"qiu"},    {L"曲", L"qu"},
    {L"阙", L"que"},   {L"任", L"ren"},   {L"若", L"ruo"},   {L"色", L"se"},    {L"沙", L"sha"},    {L"钐", L"shan"},
    {L"单", L"shan"},  {L"召", L"shao"},  {L"折", L"she"},   {L"莘", L"shen"},  {L"沈", L"shen"},   {L"省", L"sheng"},
    {L"盛", L"sheng"}, {L"石", L"shi"},   {L"率", L"shuai"}, {L"宿", L"su"},    {L"眭", L"sui"},    {L"台", L"tai"},
    {L"覃", L"qin"},   {L"镡", L"tan"},   {L"汤", L"tang"},  {L"陶", L"tao"},   {L"提", L"ti"},     {L"同", L"tong"},
    {L"拓", L"tuo"},   {L"万", L"mo"},    {L"尉", L"yu"},    {L"汶", L"wen"},   {L"乌", L"wu"},     {L"鲜", L"xian"},
    {L"洗", L"xian"},  {L"相", L"xiang"}, {L"校", L"xiao"},  {L"颉", L"xie"},   {L"解", L"xie"},    {L"兴", L"xing"},
    {L"行", L"xing"},  {L"吁", L"xu"},    {L"旋", L"xuan"},  {L"轧", L"ya"},    {L"燕", L"yan"},    {L"要", L"yao"},
    {L"叶", L"ye"},    {L"椅", L"yi"},    {L"殷", L"yin"},   {L"应", L"ying"},  {L"於", L"yu"},     {L"喻", L"yu"},
    {L"蔚", L"yu"},    {L"员", L"yun"},   {L"载", L"zai"},   {L"笮", L"ze"},    {L"曾", L"zeng"},   {L"查", L"zha"},
    {L"翟", L"zhai"},  {L"占", L"zhan"},  {L"正", L"zheng"}, {L"中", L"zhong"}, {L"壮", L"zhuang"}, {L"訾", L"zi"},
    {L"子", L"zi"},    {L"综", L"zong"},
};

// Code point of a three-byte UTF-8 sequence; the continuation bytes' top bits are not checked, as
// in the tokenizer's own lookup.
int ThreeByteCodePoint(const char* utf) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(utf);
  // Tested from left to right, so a text that ends early is not read past its terminator: a null
  // first byte fails the first test, and a null second byte stops before the third is looked at.
  if ((p[0] & 0xF0) != 0xE0 || p[1] == 0 || p[2] == 0)
    return -1;
  // E4 B8 80 gives 0x4000 + 0xE00 + 0 = 0x4E00, the first code point in the table.
  return ((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
}

}  // namespace

const char* chineseToPinyinMulti(const char* utf) {
  if (!utf)
    return nullptr;
  int code = ThreeByteCodePoint(utf);
  // The -1 for anything but a three-byte sequence lies below the table's first code point, so this
  // one range check covers it too.
  if (code < kPinyinTableFirst || code > kPinyinTableLast)
    return nullptr;
  // The result points at the table's own text, not at a copy, so a caller has nothing to free.
  return g_pinyin_table[code - kPinyinTableFirst];
}

std::string chineseToPinyin(const std::string& name) {
  const char* readings = chineseToPinyinMulti(name.c_str());
  if (!readings)
    return std::string();
  std::string text(readings);
  // With no "#" in the entry, find returns npos and substr keeps the whole text; "a#b" gives "a".
  return text.substr(0, text.find('#'));
}

std::map<std::string, std::string> g_family_pinyin() {
  std::map<std::string, std::string> family;
  // insert keeps the row already there, so if a name were listed twice the earlier reading would
  // win.
  for (const FamilyName& row : kFamilyNames)
    family.insert(std::make_pair(base::WideToUTF8(row.name), base::WideToUTF8(row.reading)));
  return family;
}

std::string familyNameToPinyin(const std::string& name) {
  // Built once, at the first call, and only read afterwards; the language makes the initialisation
  // of a local static wait for one thread to finish it.
  static const std::map<std::string, std::string> family = g_family_pinyin();
  // The whole name has to match a one-character key. A name of two characters therefore misses the
  // map even if its first is listed, and gets that character's common reading.
  auto it = family.find(name);
  if (it != family.end())
    return it->second;
  return chineseToPinyin(name);
}

}  // namespace pinyin
}  // namespace utility

char* code_to_pinyin_multi(int code) {
  if (code < PINYIN_SEARCH_TABLE_FIRST || code > PINYIN_SEARCH_TABLE_LAST)
    return nullptr;
  // Outside the namespaces this name means the C-linkage table of the search header, not the one
  // chineseToPinyinMulti reads. That table holds further readings for some surnames, so the two
  // lookups can differ for the same character. The cast removes const from constant text, which a
  // caller must not write to.
  return const_cast<char*>(g_pinyin_table[code - PINYIN_SEARCH_TABLE_FIRST]);
}
