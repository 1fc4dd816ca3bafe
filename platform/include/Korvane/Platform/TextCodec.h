#pragma once

#include <cstddef>
#include <string>

namespace Korvane {
namespace Platform {

// Locale-independent UTF-8. Broken input decodes to U+FFFD (one per maximal ill-formed subpart);
// surrogates and values above U+10FFFF encode as U+FFFD.
std::wstring Utf8ToWide(const unsigned char* data, std::size_t length);
std::string WideToUtf8(const wchar_t* data, std::size_t length);

// Text in a named iconv character set; what the set lacks becomes '?', undecodable bytes U+FFFD.
std::string WideToCodeset(const wchar_t* data, std::size_t length, const char* codeset);
std::wstring CodesetToWide(const char* data, std::size_t length, const char* codeset);

// The "ANSI" character set is the locale's (nl_langinfo(CODESET)); an ASCII set counts as UTF-8.
std::string WideToAnsi(const wchar_t* data, std::size_t length);
std::wstring AnsiToWide(const char* data, std::size_t length);

// File paths are UTF-8 bytes whatever the locale. Unlike text, a path is never substituted: a code
// point UTF-8 cannot carry throws std::invalid_argument.
std::string WidePathToNative(const std::wstring& path);
std::wstring NativePathToWide(const std::string& path);

// The text of an XML file whose encoding nobody recorded (rule-set files of every earlier version), by the
// first rule that applies: a UTF-8 byte-order mark (dropped, then UTF-8); a UTF-16 one, or "<" beside a
// NUL byte (UTF-16 in that byte order); a declaration naming another encoding iconv knows; valid UTF-8;
// otherwise one character per byte, as the earlier service wrote its files.
std::wstring DecodeXmlFileText(const std::string& bytes);

} // namespace Platform
} // namespace Korvane
