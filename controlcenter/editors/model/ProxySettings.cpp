/*
 * Chooses which proxy dialog edits a cascade and stores the result only on OK. The same records
 * give the list text of an entry and the first missing authorization field.
 */
#include "ProxySettings.h"

namespace Editors {

const wchar_t kDefaultProxyPort[] = L"8080";
const wchar_t kProxyUserNameMessage[] = L"Please, provide a valid user name for proxy server authorization.";
const wchar_t kProxyPasswordMessage[] = L"Please, provide a valid password for proxy server authorization.";
const wchar_t kEmptyCascadeMessage[] = L"Please provide one or more proxy server addresses.";

std::wstring ProxyEntryText(const ProxyInfo& proxy)
{
    return proxy.host + L":" + proxy.port;
}

ProxyAuthorizationGap FindProxyAuthorizationGap(const ProxyInfo& proxy)
{
    if (!proxy.authorization)
        return ProxyAuthorizationGap::None;
    if (proxy.user.empty())
        return ProxyAuthorizationGap::UserName;
    if (proxy.password.empty())
        return ProxyAuthorizationGap::Password;
    return ProxyAuthorizationGap::None;
}

namespace {

void EditAsCascade(ProxyDialogs& dialogs, ProxyCascade& cascade)
{
    // The dialog works on a copy, so whatever it did to the entries before Cancel is dropped.
    ProxyCascade edited(cascade);
    if (dialogs.EditCascade(edited))
        cascade.swap(edited);
}

} // namespace

bool EditProxyCascade(ProxyDialogs& dialogs, ProxyCascade& cascade)
{
    if (cascade.size() >= 2) {
        EditAsCascade(dialogs, cascade);
    } else {
        ProxyInfo proxy = cascade.empty() ? ProxyInfo() : cascade.front();
        bool cascadeRequested = false;
        if (dialogs.EditProxy(proxy, cascadeRequested)) {
            if (cascade.empty())
                cascade.push_back(proxy);
            else
                cascade.front() = proxy;
        }
        // Tested outside the OK branch because the request counts after Cancel too. An accepted
        // proxy is stored by now, so the cascade dialog starts with it; after Cancel it starts
        // with the old entries.
        if (cascadeRequested)
            EditAsCascade(dialogs, cascade);
    }
    return !cascade.empty();
}

} // namespace Editors
