#include <Korvane/Crypto.h>

#include <openssl/err.h>

#include <cstring>

namespace Korvane {
namespace Helpers {
namespace Crypto {

namespace {

// Shutting an SSL connection down reports this; it says nothing about the operation that failed.
bool IsDroppedError(unsigned long code)
{
    return ERR_GET_LIB(code) == ERR_LIB_SSL && ERR_GET_REASON(code) == ERR_R_INTERNAL_ERROR;
}

// Stop joining once this much text is there, so that the last entry keeps some room.
const std::size_t TEXT_STOP = 358;

} // namespace

Exception::Exception(const std::string& text) : m_text(text) {}

Exception::~Exception() = default;

const char* Exception::what() const noexcept
{
    return m_text.c_str();
}

OpenSslException::OpenSslException() : Exception(std::string())
{
    m_text[0] = '\0';
    for (unsigned long code = ERR_get_error(); code != 0; code = ERR_get_error()) {
        if (!IsDroppedError(code))
            m_codes.push_back(static_cast<uint32_t>(code));
    }
}

OpenSslException::~OpenSslException() = default;

const char* OpenSslException::what() const noexcept
{
    if (m_text[0] != '\0')
        return m_text;
    std::size_t length = 0;
    for (uint32_t code : m_codes) {
        if (length >= TEXT_STOP)
            break;
        if (length != 0) {
            std::memcpy(m_text + length, "; ", 3);
            length += 2;
        }
        ERR_error_string_n(code, m_text + length, TEXT_SIZE - length);
        length = std::strlen(m_text);
    }
    return m_text;
}

} // namespace Crypto
} // namespace Helpers
} // namespace Korvane
