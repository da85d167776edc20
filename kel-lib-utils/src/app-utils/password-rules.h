#pragma once
// The rules for a password a user is about to set: errors refuse it, warnings only advise a
// stronger one. The messages are translated and held in text order, each once. The password is
// neither kept nor logged.
//
// Lengths count bytes in the narrow form and UTF-16 code units in the wide form (a character
// above U+FFFF counts two, whatever the width of wchar_t). The character classes are the ASCII
// ones of the "C" locale: no other character is a digit, a letter, a blank or punctuation.
#include <cstdint>
#include <set>
#include <string>

struct SPasswordCheck
{
    std::set<std::wstring> errors;
    std::set<std::wstring> warnings;
};

// An empty password passes without a message when it is not mandatory.
SPasswordCheck CheckPassword(const std::string& password, uint64_t minLength, uint64_t maxLength, bool mandatory);
SPasswordCheck CheckPasswordW(const std::wstring& password, uint64_t minLength, uint64_t maxLength, bool mandatory);
// Adds the length error when the length lies outside [minLength, maxLength].
void CheckPasswordLength(uint64_t minLength, uint64_t maxLength, uint64_t length, SPasswordCheck& result);
