#pragma once
// UTF-8 <-> wide text for the XML layer (documents are UTF-8, the tree holds wide text).
#include <string>

namespace xmltext
{
std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const char* text);
std::wstring FromUtf8(const std::string& text);
// True when the text holds nothing but spaces, tabs, line feeds and carriage returns (an empty or
// null text too): the white space that lays out elements.
bool IsBlank(const unsigned char* text);
} // namespace xmltext
