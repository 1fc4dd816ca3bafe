/*
 * Holds the texts of the notice about FTP through HTTP and keeps, under one settings key per
 * option, whether it is still to be shown.
 */
#include "FtpOverHttpNotice.h"

namespace Editors {

const wchar_t kFtpOverHttpNoticeTitle[] = L"FTP tunnel over HTTP tunnel";
const wchar_t kFtpOverHttpNoticeText[] =
    L"You are trying to create FTP tunnel over HTTP tunnel. This feature allows using FTP only in passive mode for "
    L"transfers. Please configure your FTP client to work in passive mode before use it.";
const wchar_t kFtpOverHttpNoticeCheckBox[] = L"Do not show this message in the future";
const char kFtpOverHttpProxy[] = "Proxy";
const char kFtpOverHttpRelay[] = "Routeseek";

std::string FtpOverHttpNoticeKey(const std::string& suffix)
{
    return "/Show/Endpoint/FtpOverHttp/" + suffix;
}

bool IsFtpOverHttpNoticeDue(const Settings& settings, const std::string& suffix, bool isFtp)
{
    // A key not yet written reads as true, so the notice appears by default.
    return isFtp && settings.ReadBool(FtpOverHttpNoticeKey(suffix), true);
}

void RememberFtpOverHttpNotice(Settings& settings, const std::string& suffix, bool doNotShowAgain)
{
    // The stored flag means "show", the opposite of the argument.
    settings.WriteBool(FtpOverHttpNoticeKey(suffix), !doNotShowAgain);
}

} // namespace Editors
