#include "RuleSetFile.h"

#include <Korvane/Exceptions.h>
#include <Korvane/Log.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace KorvaneService {

Korvane::UniquePtr<Korvane::RuleSet> LoadRuleSetFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (errno != ENOENT) {
            const std::wstring text = std::wstring(L"Could not read the rule set file: ") +
                                      Korvane::ConvertString(std::strerror(errno)).GetCStr() + L".";
            throw Korvane::SystemException(text.c_str());
        }
        Korvane::GetLog().AppendInfo("No rule set at " + path + ": starting with an empty rule set.");
        return Korvane::UniquePtr<Korvane::RuleSet>(new Korvane::RuleSet());
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Korvane::BasicString<wchar_t> xml;
    Korvane::ConvertString(Korvane::BasicString<unsigned char>(reinterpret_cast<const unsigned char*>(bytes.c_str())), xml);
    return Korvane::UniquePtr<Korvane::RuleSet>(new Korvane::RuleSet(xml));
}

} // namespace KorvaneService
