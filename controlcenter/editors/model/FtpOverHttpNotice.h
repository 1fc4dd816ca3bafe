#pragma once

#include "EditorSeams.h"

#include <string>

namespace Editors {

extern const wchar_t kFtpOverHttpNoticeTitle[];
extern const wchar_t kFtpOverHttpNoticeText[];
extern const wchar_t kFtpOverHttpNoticeCheckBox[];
// The option that leads an FTP tunnel through HTTP: the HTTP proxy or the relay service.
extern const char kFtpOverHttpProxy[];
extern const char kFtpOverHttpRelay[];

// "/Show/Endpoint/FtpOverHttp/" and the option's suffix.
std::string FtpOverHttpNoticeKey(const std::string& suffix);
// Only for an FTP tunnel, and until the user asked not to see it again for that option.
bool IsFtpOverHttpNoticeDue(const Settings& settings, const std::string& suffix, bool isFtp);
void RememberFtpOverHttpNotice(Settings& settings, const std::string& suffix, bool doNotShowAgain);

} // namespace Editors
