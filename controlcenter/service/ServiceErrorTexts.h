#pragma once

#include <chrono>
#include <string>

// The texts a failed request shows the user.
namespace ServiceErrorTexts {

// The endpoint could not be reached (status 27 or 28): eight lines that say what to check.
std::wstring ConnectionFailure(int status);

// Any other failure: the fault description (UTF-8) on one line, trimmed, and the status.
std::wstring CommunicationError(const std::string& description, int status);

// The service took the connection but did not answer in time.
std::wstring NoAnswer(std::chrono::milliseconds limit);

} // namespace ServiceErrorTexts
