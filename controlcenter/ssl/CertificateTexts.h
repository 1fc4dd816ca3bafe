#pragma once

#include <wx/string.h>

#include <cstdint>
#include <string>

namespace KorvaneSsl {

// A narrow text of a certificate record as the user reads it: decoded as UTF-8, the protocol's encoding;
// bytes that are no UTF-8 show one character per byte.
wxString FromRecordText(const std::string& text);

// A subject field for OpenSSL's ASCII strings: every character outside ASCII becomes "_".
std::string ToAsciiField(const wxString& text);

// A PKCS#12 password as OpenSSL 3 reads it: the UTF-8 bytes, so "pässwort" stays "pässwort".
std::string ToPasswordBytes(const wxString& password);

// A PEM text the generator made, byte for byte (it is ASCII).
std::string ToPemBytes(const wxString& pem);
wxString FromPemBytes(const std::string& pem);

// Seconds since 1970 in local time, 64-bit all the way (generated certificates end in 2094).
wxString FormatLocalTime(int64_t seconds, const char* format);

} // namespace KorvaneSsl
