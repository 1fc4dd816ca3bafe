/*
 * Runs both migrations and puts their results on disk, the configuration first and the rule set
 * second. The order counts because the rule-set step finds its path by reading the saved
 * configuration file again. Each write follows the same path: back up the old file, replace it,
 * then restrict the configuration folder outside test mode. A failed backup or write is logged and
 * ends the run.
 */
#include "Backup.h"
#include "ConfigurationFolder.h"
#include "FolderSecurity.h"
#include "LegacyLog.h"

#include <Korvane/Error.h>
#include <Korvane/Legacy/Exports.h>
#include <Korvane/Platform/Files.h>
#include <Korvane/Platform/TextCodec.h>

#include <boost/filesystem/path.hpp>
#include <boost/system/error_code.hpp>
#include <boost/filesystem/exception.hpp>

namespace Korvane {
namespace Legacy {

namespace {

std::string Native(const std::wstring& path)
{
    return Platform::WidePathToNative(path);
}

// "/x/", "/x//", "/x/." and "/x" name one folder.
std::string NormalFolder(const std::string& folder)
{
    // Works on the text alone and resolves no links. The normal form may still end in "/" or "/.",
    // which the loop strips, while "/" itself stays.
    std::string normal = boost::filesystem::path(folder).lexically_normal().string();
    while (normal.size() > 1 && (normal.back() == '/' || (normal.size() > 2 && normal.compare(normal.size() - 2, 2, "/.") == 0)))
        normal.erase(normal.size() - (normal.back() == '/' ? 1 : 2));
    return normal;
}

std::wstring ErrorText(int error)
{
    return Error(error).GetString().GetCStr();
}

// False when the run must stop: the rule-set step needs the saved configuration.
bool SaveConfiguration(const ServiceConfiguration& configuration, const std::wstring& folder)
{
    const std::wstring file = GetConfigurationFilePath();
    // The backup must come before Save, which replaces the file. A missing file counts as success,
    // so a first run goes on to write the default.
    if (const int error = BackupFile(Native(file))) {
        GetLog().AppendFatalError(FormatLogText("Could not save service configuration: could not back up \"%1%\" (%2%).",
                                                file, ErrorText(error)));
        return false;
    }
    if (!configuration.Save()) {
        GetLog().AppendFatalError(
            FormatLogText("Could not save service configuration: could not write file \"%1%\".", file));
        return false;
    }
    // Comes after Save, which creates the folder when it is missing.
    if (!IsTestMode())
        ApplyFolderSecurity(folder);
    return true;
}

// The XML is complete before anything on disk changes; the old file is replaced only after a good backup.
void SaveRuleSet(const RuleSet& rules, const std::wstring& configurationFolder)
{
    // Loaded from the file, not handed over in memory, so a changed configuration must have been
    // written by now.
    const std::wstring path = ServiceConfiguration().GetRuleSetPath().GetCStr();
    BasicString<unsigned char> xml;
    rules.GetXml(xml);
    const std::string file = Native(path);
    const std::string folder = boost::filesystem::path(file).parent_path().string();
    // A bare file name has no parent, so there is nothing to create.
    if (!folder.empty())
        if (const int error = Platform::CreateFolders(folder, 0700)) {
            // Built only for its message text, which goes into the log; it is not thrown.
            const boost::filesystem::filesystem_error failure(
                "create_directory", folder, boost::system::error_code(error, boost::system::system_category()));
            GetLog().AppendSystemError(
                FormatLogText("Could not save new rule set: could not create directory \"%1%\".", failure.what()));
            return;
        }
    if (const int error = BackupFile(file)) {
        GetLog().AppendFatalError(
            FormatLogText("Could not save new rule set: could not back up \"%1%\" (%2%).", path, ErrorText(error)));
        return;
    }
    // The length is passed along so that the bytes are not cut at a zero byte.
    const std::string bytes(reinterpret_cast<const char*>(xml.GetCStr()), xml.GetLength());
    if (Platform::ReplaceFileAtomically(file, bytes, 0600) != 0) {
        GetLog().AppendFatalError(FormatLogText("Could not save new rule set: could not open file \"%1%\".", path));
        return;
    }
    // An empty parent stands for the current folder. A rule set kept elsewhere leaves the mode of
    // its own folder alone: "/a/RuleSet.xml" matches configuration folder "/a/", "/b/RuleSet.xml"
    // does not.
    if (!IsTestMode() && NormalFolder(folder.empty() ? "." : folder) == NormalFolder(Native(configurationFolder)))
        ApplyFolderSecurity(configurationFolder);
}

} // namespace

} // namespace Legacy
} // namespace Korvane

extern "C" KORVANE_API void MigrateAllAndSave()
{
    using namespace Korvane::Legacy;
    // Without the folder every path would be relative to the current folder ("/" under systemd).
    const std::wstring folder = GetConfigurationDirectory();
    if (folder.empty()) {
        Korvane::GetLog().AppendFatalError("Could not save migrated files: the configuration folder is unknown.");
        return;
    }
    const boost::shared_ptr<ServiceConfiguration> configuration = MigrateCurrentServiceConfiguration();
    // An unchanged configuration skips the backup and the write and goes straight on to the rules.
    if (configuration->IsChanged() && !SaveConfiguration(*configuration, folder))
        return;
    Korvane::RuleSet rules;
    // True can come with empty rules, which are then written too, the old file being kept as the
    // backup. An unreadable file throws instead, so SaveRuleSet is not reached and the file stays.
    if (MigrateCurrentRuleSet(rules))
        SaveRuleSet(rules, folder);
}
