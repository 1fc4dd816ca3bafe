/*
 * Keeps an absolute POSIX path as it is and moves other path texts into the configuration folder,
 * logging each replacement.
 */
#include "ImportedPath.h"

#include "LegacyLog.h"

namespace Korvane {
namespace Legacy {

std::wstring MapImportedPath(const char* element, const std::wstring& text, const std::wstring& folder,
                             const wchar_t* defaultName)
{
    if (!text.empty() && text[0] == L'/' && text.find(L'\\') == std::wstring::npos)
        return text;
    // With folder "/a/", "C:\Data\Rules.xml" becomes "/a/Rules.xml"; "C:\Data\" leaves an empty
    // name, so the default name is used.
    const std::wstring::size_type separator = text.find_last_of(L"\\/");
    std::wstring name = separator == std::wstring::npos ? text : text.substr(separator + 1);
    if (name.empty() || name == L"." || name == L"..")
        name = defaultName;
    const std::wstring mapped = folder + name;
    GetLog().AppendWarn(FormatLogText(std::string(kServiceConfigurationPrefix) +
                                          "\"%1%\" path \"%2%\" replaced by \"%3%\".",
                                      element, text, mapped));
    return mapped;
}

} // namespace Legacy
} // namespace Korvane
