/*
 * Builds the rule documents that the service tests send and turns what comes back into values they
 * can compare. Text changes between UTF-8 and wide strings here, since UpdateRules takes a wide
 * string while GetRuleSet and the rules file give bytes. A failed call is reported through EXPECT,
 * so the test goes on with whatever the result then holds.
 */
#include "ServiceControlSupport.h"

#include "TempFolder.h"

#include <Korvane/Platform/TextCodec.h>

#include <gtest/gtest.h>

namespace KorvaneTest {

std::wstring Wide(const std::string& utf8)
{
    return Korvane::Platform::Utf8ToWide(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size());
}

std::string Utf8(const std::wstring& text)
{
    return Korvane::Platform::WideToUtf8(text.data(), text.size());
}

std::string RuleSetXml(const std::string& rules)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><RuleSet Version=\"2.1\">" + rules + "</RuleSet>";
}

std::wstring RuleUuid(const std::string& uuidTail)
{
    // The last group has eight digits here, so a tail must bring four: "0001" ends the UUID in
    // 7E6F5A4B0001.
    return Wide("8D4C2B1A-6E5F-4A3B-9C8D-7E6F5A4B" + uuidTail);
}

Korvane::RuleSet FetchRuleSet(ProtocolClient& call)
{
    std::string text;
    EXPECT_EQ(call(soap_call_kors__GetRuleSet, text), SOAP_OK) << call.Fault();
    // Letters outside ASCII must therefore arrive as character references, which the parser turns
    // back into the name.
    for (const char c : text)
        EXPECT_LT(static_cast<unsigned char>(c), 128) << "GetRuleSet is ASCII";
    return Korvane::RuleSet(Korvane::BasicString<wchar_t>(Wide(text).c_str()));
}

Korvane::RuleSet LoadRuleSet(const std::string& path)
{
    return Korvane::RuleSet(Korvane::BasicString<wchar_t>(Wide(ReadFile(path)).c_str()));
}

std::vector<std::wstring> TunnelNames(const Korvane::RuleSet& rules)
{
    std::vector<std::wstring> names;
    for (uint32_t i = 0; i < rules.GetTunnels().GetSize(); ++i)
        names.push_back(rules.GetTunnels()[i].GetName().GetCStr());
    return names;
}

kors__ServiceState FetchState(ProtocolClient& call)
{
    kors__ServiceState state;
    EXPECT_EQ(call(soap_call_kors__CheckState, state), SOAP_OK) << call.Fault();
    return state;
}

void Update(ProtocolClient& call, const std::string& rules)
{
    kors__UpdateRulesResult result;
    EXPECT_EQ(call(soap_call_kors__UpdateRules, Wide(RuleSetXml(rules)), result), SOAP_OK) << call.Fault();
}

} // namespace KorvaneTest
