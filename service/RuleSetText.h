#pragma once

#include <string>

namespace KorvaneService {

// The UTF-8 rule-set XML with every code point above 127 written as "&#N;": a narrow protocol field
// carries single bytes only. Valid because the written XML holds such characters only in attribute
// values and text.
std::string ToAsciiWithCharacterReferences(const std::string& utf8);

} // namespace KorvaneService
