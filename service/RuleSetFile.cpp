/*
 * Turns a stored rule-set file into a RuleSet, going from raw bytes through decoded wide text to
 * the parser. A missing file may stand for an empty set if the caller allows it.
 */
#include "RuleSetFile.h"

#include <Korvane/Log.h>
#include <Korvane/Platform/Files.h>
#include <Korvane/Platform/SystemError.h>
#include <Korvane/Platform/TextCodec.h>

#include <cerrno>

namespace KorvaneService {

Korvane::UniquePtr<Korvane::RuleSet> LoadRuleSetFile(const std::string& path, MissingRuleSet missing)
{
    std::string bytes;
    if (const int error = Korvane::Platform::ReadWholeFile(path, bytes)) {
        // Only a missing file counts as empty; one that exists but cannot be read, for example for
        // lack of permission, is an error in both modes.
        if (error == ENOENT && missing == MissingRuleSet::EMPTY) {
            Korvane::GetLog().AppendInfo("No rule set at " + path + ": starting with an empty rule set.");
            return Korvane::UniquePtr<Korvane::RuleSet>(new Korvane::RuleSet());
        }
        std::string reason = "error " + std::to_string(error);
        Korvane::Platform::GetSystemErrorText(error, reason);
        throw RuleSetFileUnreadable("cannot read rule set " + path + ": " + reason);
    }
    // Files written by hand or by earlier versions may carry a byte-order mark, UTF-16 or a single-byte set.
    const std::wstring xml = Korvane::Platform::DecodeXmlFileText(bytes);
    return Korvane::UniquePtr<Korvane::RuleSet>(new Korvane::RuleSet(Korvane::WideString(xml.c_str())));
}

} // namespace KorvaneService
