#pragma once

// HTTP proxies as the editors keep them, and the decisions of the proxy dialogs.

#include <string>
#include <vector>

namespace Editors {

// One proxy as typed. The password ends up (URL-encoded) in the endpoint's resource identifier, which
// is how rule sets store it; it is never written to a log.
struct ProxyInfo
{
    std::wstring host;
    std::wstring port;
    bool authorization = false;
    std::wstring user;
    std::wstring password;
};

using ProxyCascade = std::vector<ProxyInfo>;

extern const wchar_t kDefaultProxyPort[];
extern const wchar_t kProxyUserNameMessage[];
extern const wchar_t kProxyPasswordMessage[];
extern const wchar_t kEmptyCascadeMessage[];

// The host, ":" and the port text.
std::wstring ProxyEntryText(const ProxyInfo& proxy);

// Which authorization field keeps the proxy dialog open: only a text without any character counts as
// empty (one blank is a value), and only while authorization is on.
enum class ProxyAuthorizationGap { None, UserName, Password };
ProxyAuthorizationGap FindProxyAuthorizationGap(const ProxyInfo& proxy);

// The two proxy dialogs, as the cascade editing runs them.
class ProxyDialogs
{
public:
    virtual ~ProxyDialogs() {}
    // One proxy (a new one when the record is empty and isNew); true on OK, with the record edited.
    // cascadeRequested tells, on either ending, that the user asked for the cascade dialog.
    virtual bool EditProxy(ProxyInfo& proxy, bool& cascadeRequested) = 0;
    // The cascade; true on OK, with the cascade edited.
    virtual bool EditCascade(ProxyCascade& cascade) = 0;
};

// The proxy settings of one destination: the cascade dialog for two or more entries, else the one-proxy
// dialog on the first entry (replaced, or appended when there was none), followed by the cascade
// dialog when the user asked for it. A dialog ended with Cancel changes nothing. Returns whether the
// cascade is not empty.
bool EditProxyCascade(ProxyDialogs& dialogs, ProxyCascade& cascade);

} // namespace Editors
