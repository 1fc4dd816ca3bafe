#pragma once

#include <string>

namespace KorvaneService {

// Why a request body may not reach the SOAP runtime, which accepts mismatched end tags and undefined
// entities: "" for well-formed XML without a DOCTYPE (SOAP forbids one), else the reason for the fault.
// Reads nothing but the bytes: no DTD, no external entity, nothing substituted.
std::string FindXmlProblem(const std::string& body);

} // namespace KorvaneService
