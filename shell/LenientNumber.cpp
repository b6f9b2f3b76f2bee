/*
 * Reads a number from the front of loosely written text. compact first removes the blanks, then a
 * leading "&" sends the rest to readRadix, while any other text is copied piece by piece into a
 * clean decimal string that from_chars converts. Malformed input raises no error; it shortens the
 * number or gives 0.
 */
#include "shell/LenientNumber.h"

#include <cctype>
#include <charconv>
#include <string>

namespace sparks {
namespace {

bool skippable(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The text with the skippable characters taken out.
std::string compact(std::string_view text) {
    std::string out;
    for (char c : text)
        if (!skippable(c)) out += c;
    return out;
}

// Starts at index i and stops at the first character that is no digit of the radix. "1F" in radix
// 16 gives 1 * 16 + 15 = 31. Summing in a double keeps long inputs from overflowing an integer.
double readRadix(const std::string& s, std::size_t i, int radix) {
    double value = 0;
    for (; i < s.size(); ++i) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (radix == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else break;
        // An 8 or 9 passes the test above even in octal and ends the number here: "&O178" gives
        // 15.
        if (digit >= radix) break;
        value = value * radix + digit;
    }
    return value;
}

}  // namespace

double readLenientNumber(std::string_view text) {
    const std::string s = compact(text);
    if (s.size() >= 2 && s[0] == '&') {
        const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(s[1])));
        if (kind == 'H') return readRadix(s, 2, 16);
        if (kind == 'O') return readRadix(s, 2, 8);
        return 0;
    }
    // Take the longest prefix of the decimal form, then convert it without
    // regard to the process's locale.
    std::size_t i = 0;
    std::string number;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    bool digits = false;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) number += s[i++], digits = true;
    if (i < s.size() && s[i] == '.') {
        number += s[i++];
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) number += s[i++], digits = true;
    }
    if (!digits) return 0;
    // A "d" exponent is rewritten with "e", the only letter from_chars knows. The exponent is
    // collected apart and added only if it has digits, so "5e+" reads as 5.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        std::string exponent = "e";
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) exponent += s[j++];
        bool expDigits = false;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) exponent += s[j++], expDigits = true;
        if (expDigits) number += exponent;
    }
    double value = 0;
    // A result outside the range of double leaves value at 0.
    std::from_chars(number.data(), number.data() + number.size(), value);
    return negative ? -value : value;
}

}  // namespace sparks
