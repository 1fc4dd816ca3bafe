#include "LegacyLog.h"

#include <Korvane/Exceptions.h>
#include <Korvane/Legacy/Exports.h>
#include <Korvane/Platform/Files.h>
#include <Korvane/Platform/SystemError.h>
#include <Korvane/Platform/TextCodec.h>

#include <cerrno>
#include <string>

namespace {

std::string ErrorText(int error)
{
    std::string text = "error " + std::to_string(error);
    Korvane::Platform::GetSystemErrorText(error, text);
    return text;
}

} // namespace

extern "C" KORVANE_API bool MigrateCurrentRuleSet(Korvane::RuleSet& output)
{
    using Korvane::Legacy::FormatLogText;
    Korvane::Singletons::LogPolicy& log = Korvane::GetLog();
    log.AppendInfo("Starting rule set migration...");
    log.AppendInfo("Opening current rule set file...");
    std::wstring path;
    try {
        path = ServiceConfiguration().GetRuleSetPath().GetCStr();
    } catch (const ServiceConfiguration::ConfigurationException&) {
        log.AppendFatalError("Could not get rule set file path (service configuration getting error).");
        Korvane::RuleSet().Swap(output);
        return true;
    }

    std::string bytes;
    if (const int error = Korvane::Platform::ReadWholeFile(Korvane::Platform::WidePathToNative(path), bytes)) {
        // No file at the name: nothing there, something below a regular file, or a folder.
        if (error == ENOENT || error == ENOTDIR || error == EISDIR) {
            log.AppendInfo("File not found, migration stopped.");
            Korvane::RuleSet().Swap(output);
            return true;
        }
        // An unreadable file is not a missing one: nothing may replace it.
        const std::string text = FormatLogText("Could not read rule set file \"%1%\": %2%.", path, ErrorText(error));
        log.AppendFatalError(text);
        throw Korvane::SystemException(Korvane::ConvertString(text.c_str()).GetCStr());
    }
    const Korvane::WideString text(Korvane::Platform::DecodeXmlFileText(bytes).c_str());

    try {
        Korvane::RuleSet current(text);
        log.AppendInfo("Migration is not required, migration stopped.");
        current.Swap(output);
        return false;
    } catch (const Korvane::InvalidXmlException&) {
        // Not current rule-set XML: an earlier format, or nothing usable.
    } catch (const Korvane::LocalException& error) {
        // Above all a missing RuleSet.xsd: the file may be perfectly current, so nothing is converted.
        log.AppendFatalError(Korvane::ConvertString(error.GetWhat()).GetCStr());
        throw;
    } catch (const std::exception& error) {
        log.AppendFatalError(error.what());
        throw;
    }
    MigrateRuleSet(text, output);
    log.AppendInfo("Rule set migration finished.");
    return true;
}
