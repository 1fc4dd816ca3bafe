#pragma once

// What every XML helper throws besides std::bad_alloc.

#include <exception>
#include <string>
#include <utility>

namespace Korvane {
namespace Helpers {
namespace Xml {

class Exception : public std::exception
{
public:
    explicit Exception(std::string text) : m_text(std::move(text)) {}
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    std::string m_text;
};

} // namespace Xml
} // namespace Helpers
} // namespace Korvane
