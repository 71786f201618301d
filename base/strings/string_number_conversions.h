// Number <-> text. The StringTo* functions return true only for a whole, clean number, but always write their
// best effort: leading blanks -> the value and false; trailing junk -> the leading number and false ("12x" ->
// 12, "x" -> 0); overflow -> the clamped limit and false; "-" on an unsigned type -> 0 and false.
#ifndef BASE_STRINGS_STRING_NUMBER_CONVERSIONS_H_
#define BASE_STRINGS_STRING_NUMBER_CONVERSIONS_H_

#include <cstdint>
#include <string>

#include "base/strings/string_view_alias.h"

namespace base {

std::string NumberToString(int value);
std::string NumberToString(unsigned int value);
std::string NumberToString(long value);
std::string NumberToString(unsigned long value);
std::string NumberToString(long long value);
std::string NumberToString(unsigned long long value);
// Shortest text that reads back as the same double ("0.1", "1e+21", "NaN", "Infinity").
std::string NumberToString(double value);

bool StringToInt(StringPiece input, int* output);
bool StringToUint(StringPiece input, unsigned* output);
bool StringToInt64(StringPiece input, int64_t* output);
bool StringToUint64(StringPiece input, uint64_t* output);
bool StringToSizeT(StringPiece input, size_t* output);
// Decimal only (no hex, "inf" or "nan"); out of range gives +-HUGE_VAL and false.
bool StringToDouble(StringPiece input, double* output);

// Hexadecimal, either case; a leading "0x"/"0X" is skipped when more follows. Same best-effort rules.
bool HexStringToUInt(StringPiece input, uint32_t* output);

}  // namespace base

#endif  // BASE_STRINGS_STRING_NUMBER_CONVERSIONS_H_
