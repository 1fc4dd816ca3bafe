#include <Korvane/Platform/SystemError.h>

#include <clocale>
#include <cstring>
#include <locale.h>

namespace Korvane {
namespace Platform {

bool GetSystemErrorText(int code, std::string& text)
{
    // strerror_r would follow LC_MESSAGES; the texts must be English whatever the user's locale.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (cLocale == static_cast<locale_t>(0))
        return false;
    const char* message = strerror_l(code, cLocale);
    if (message == nullptr || *message == '\0' || std::strncmp(message, "Unknown error", 13) == 0)
        return false;
    text = message;
    return true;
}

} // namespace Platform
} // namespace Korvane
