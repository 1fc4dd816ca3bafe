/*
 * Checks the decisions behind the proxy, FTP notice and SSL editors without opening a window.
 * Dialogs are replaced by scripted objects or lambdas, and stored options by MemorySettings, so
 * that a test sees both what would be shown and what is left in the caller's data. The common
 * thread is that the caller's values change on acceptance and survive a cancel. The table tests
 * run one call per row and name the row when a check fails.
 */
#include "FtpOverHttpNotice.h"
#include "ProxySettings.h"
#include "SslSettings.h"

#include "EditorFakes.h"

#include <gtest/gtest.h>

#include <deque>

using namespace Editors;
using namespace KorvaneTest;

// Only an empty text is missing, so a single space passes. The user name is looked at before the
// password: with both empty the gap is UserName. Without authorization, empty texts leave no gap.
TEST(ProxyAuthorizationTest, OnlyTextsWithoutAnyCharacterAreMissing)
{
    struct Row
    {
        ProxyInfo proxy;
        ProxyAuthorizationGap gap;
    } rows[] = {
        {{L"p", L"8080", false, L"", L""}, ProxyAuthorizationGap::None},
        {{L"p", L"8080", true, L"", L"secret"}, ProxyAuthorizationGap::UserName},
        {{L"p", L"8080", true, L"user", L""}, ProxyAuthorizationGap::Password},
        {{L"p", L"8080", true, L"", L""}, ProxyAuthorizationGap::UserName},
        {{L"p", L"8080", true, L" ", L" "}, ProxyAuthorizationGap::None},
    };
    for (const Row& row : rows)
        EXPECT_EQ(FindProxyAuthorizationGap(row.proxy), row.gap) << row.proxy.user << "/" << row.proxy.password;
    EXPECT_EQ(ProxyEntryText({L"proxy.example.com", L"3128", true, L"u", L"p"}), L"proxy.example.com:3128");
}

namespace {

// Dialogs that answer as scripted and record what they were shown.
class ScriptedProxyDialogs : public ProxyDialogs
{
public:
    struct ProxyAnswer
    {
        bool ok;
        bool cascadeRequested;
        ProxyInfo edited;
    };

    // Records the proxy as it came in, before any change, so a new one shows as "proxy " with no
    // host. The edited value is copied out only on ok, while cascadeRequested is set either way,
    // because a cascade can be asked for without saving. An answer must be queued for each call,
    // since front() needs a non-empty queue.
    bool EditProxy(ProxyInfo& proxy, bool& cascadeRequested) override
    {
        shown.push_back(L"proxy " + proxy.host);
        const ProxyAnswer answer = proxyAnswers.front();
        proxyAnswers.pop_front();
        cascadeRequested = answer.cascadeRequested;
        if (answer.ok)
            proxy = answer.edited;
        return answer.ok;
    }

    // The size is recorded before the result replaces the cascade, so it tells what the dialog was
    // given.
    bool EditCascade(ProxyCascade& cascade) override
    {
        shown.push_back(L"cascade of " + std::to_wstring(cascade.size()));
        if (!cascadeResult)
            return false;
        cascade = *cascadeResult;
        return true;
    }

    std::deque<ProxyAnswer> proxyAnswers;
    // Empty means that the cascade dialog is cancelled.
    std::optional<ProxyCascade> cascadeResult;
    std::vector<std::wstring> shown;
};

const ProxyInfo kFirst{L"first", L"3128", false, L"", L""};
const ProxyInfo kSecond{L"second", L"8080", false, L"", L""};
const ProxyInfo kEdited{L"edited", L"8080", false, L"", L""};

std::vector<std::wstring> Hosts(const ProxyCascade& cascade)
{
    std::vector<std::wstring> hosts;
    for (const ProxyInfo& proxy : cascade)
        hosts.push_back(proxy.host);
    return hosts;
}

} // namespace

// The result tells whether any proxy is left, not whether something was edited: cancelling with
// kFirst present gives true, cancelling with nothing gives false. In "saved, then cascade" the
// edited proxy goes into the list first, so the second dialog is given 1 entry. In "not saved,
// then cascade" it is given 0. The cancelled rows still carry kEdited, which shows that a refused
// edit is dropped.
TEST(EditHttpProxiesTest, OneDialogForNoneOrOneEntryTheCascadeForMore)
{
    struct Row
    {
        const char* name;
        ProxyCascade cascade;
        std::deque<ScriptedProxyDialogs::ProxyAnswer> proxyAnswers;
        std::optional<ProxyCascade> cascadeResult;
        std::vector<std::wstring> shown;
        std::vector<std::wstring> hosts;
        bool result;
    } rows[] = {
        {"new proxy accepted", {}, {{true, false, kEdited}}, std::nullopt, {L"proxy "}, {L"edited"}, true},
        {"new proxy cancelled", {}, {{false, false, kEdited}}, std::nullopt, {L"proxy "}, {}, false},
        {"one edited", {kFirst}, {{true, false, kEdited}}, std::nullopt, {L"proxy first"}, {L"edited"}, true},
        {"one cancelled", {kFirst}, {{false, false, kEdited}}, std::nullopt, {L"proxy first"}, {L"first"}, true},
        {"two in the cascade", {kFirst, kSecond}, {}, ProxyCascade{kSecond}, {L"cascade of 2"}, {L"second"}, true},
        {"cascade cancelled", {kFirst, kSecond}, {}, std::nullopt, {L"cascade of 2"}, {L"first", L"second"}, true},
        {"saved, then cascade", {kFirst}, {{true, true, kEdited}}, ProxyCascade{kEdited, kSecond},
         {L"proxy first", L"cascade of 1"}, {L"edited", L"second"}, true},
        {"not saved, then cascade", {}, {{false, true, kEdited}}, ProxyCascade{kSecond},
         {L"proxy ", L"cascade of 0"}, {L"second"}, true},
        {"not saved, cascade cancelled", {}, {{false, true, kEdited}}, std::nullopt, {L"proxy ", L"cascade of 0"}, {},
         false},
    };
    // The row is not const because the call edits row.cascade in place. The hosts are compared
    // after it for that reason.
    for (Row& row : rows) {
        ScriptedProxyDialogs dialogs;
        dialogs.proxyAnswers = row.proxyAnswers;
        dialogs.cascadeResult = row.cascadeResult;
        EXPECT_EQ(EditProxyCascade(dialogs, row.cascade), row.result) << row.name;
        EXPECT_EQ(dialogs.shown, row.shown) << row.name;
        EXPECT_EQ(Hosts(row.cascade), row.hosts) << row.name;
    }
}

TEST(FtpOverHttpNoticeTest, ShownForFtpUntilRefusedPerOption)
{
    MemorySettings settings;
    EXPECT_FALSE(IsFtpOverHttpNoticeDue(settings, kFtpOverHttpProxy, false));
    EXPECT_TRUE(IsFtpOverHttpNoticeDue(settings, kFtpOverHttpProxy, true));
    // The flag passed means "do not show again", while the stored value means "show", so true is
    // stored as false. The two options are kept under separate keys, and refusing one leaves the
    // other due.
    RememberFtpOverHttpNotice(settings, kFtpOverHttpProxy, true);
    EXPECT_FALSE(settings.bools["/Show/Endpoint/FtpOverHttp/Proxy"]);
    EXPECT_FALSE(IsFtpOverHttpNoticeDue(settings, kFtpOverHttpProxy, true));
    EXPECT_TRUE(IsFtpOverHttpNoticeDue(settings, kFtpOverHttpRelay, true));
    RememberFtpOverHttpNotice(settings, kFtpOverHttpRelay, false);
    EXPECT_TRUE(settings.bools["/Show/Endpoint/FtpOverHttp/Routeseek"]);
}

// The lambda changes both values even when it returns false, so the cancelled pass shows that it
// was given a copy. The result follows the certificate that remains and not the button: after OK
// it is empty and the result is false even with two remote ids, after a cancel "old" remains and
// the result is true.
TEST(SslSettingsTest, TheValuesComeBackOnlyOnOk)
{
    for (const bool ok : {true, false}) {
        Korvane::BasicString<wchar_t> certificate(L"old");
        Korvane::Collection<Korvane::BasicString<wchar_t>> remotes;
        remotes.Append(L"r1");
        const bool secured = EditSslEndpointSettings(
            [&](SslEndpointSettings& settings) {
                EXPECT_STREQ(settings.certificateId.GetCStr(), L"old");
                EXPECT_EQ(settings.remoteCertificateIds.GetSize(), 1u);
                settings.certificateId = L"";
                settings.remoteCertificateIds.Append(L"r2");
                return ok;
            },
            certificate, remotes);
        EXPECT_EQ(secured, !ok) << ok;
        EXPECT_STREQ(certificate.GetCStr(), ok ? L"" : L"old");
        EXPECT_EQ(remotes.GetSize(), ok ? 2u : 1u);
    }
}
