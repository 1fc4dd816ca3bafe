#include "EndpointSslSettings.h"

#include <gtest/gtest.h>

using namespace KorvaneSsl;

namespace {

kors__SslCertificateInfo Record(const wchar_t* id, const char* commonName, const char* organization, const char* serial)
{
    kors__SslCertificateInfo record;
    record.id = id;
    record.subjectCommonName = commonName;
    record.subjectOrganization = organization;
    record.serial = serial;
    return record;
}

// A picker that records what it was shown and answers as told.
struct ScriptedPicker
{
    std::optional<CertificateIds> answer;
    std::vector<CertificateIds> shown;

    EndpointSslSettings::Picker Get()
    {
        return [this](const CertificateIds& preselected) {
            shown.push_back(preselected);
            return answer;
        };
    }
};

} // namespace

TEST(SslEndpointSettings, DisplayNames)
{
    const struct
    {
        kors__SslCertificateInfo record;
        const char* expected;
    } rows[] = {{Record(L"1", "Name", "Org", "01"), "Name"},
                {Record(L"1", "", "Org", "01"), "Org"},
                {Record(L"1", "", "", "01:AB"), "01:AB"},
                {Record(L"1", "", "", ""), "<unknown>"},
                {Record(L"", "Name", "Org", "01"), "<unknown>"},
                {Record(L"1", "M\xC3\xBCller", "", ""), "M\xC3\xBCller"}};
    for (const auto& row : rows)
        EXPECT_EQ(wxString::FromUTF8(row.expected), CertificateDisplayName(row.record)) << row.expected;
}

TEST(SslEndpointSettings, AnEmptyIdIsAnonymousWithoutVerification)
{
    const EndpointSslSettings settings(L"", {});
    EXPECT_EQ(L"anonymous", settings.GetCertificateId());
    EXPECT_TRUE(settings.IsAnonymous());
    EXPECT_FALSE(settings.IsVerifying());
}

TEST(SslEndpointSettings, TheCheckBoxesPickOrFallBack)
{
    ScriptedPicker picker;
    EndpointSslSettings settings(L"", {L"r1"});

    picker.answer = std::nullopt;
    settings.SetAnonymous(false, picker.Get());
    EXPECT_TRUE(settings.IsAnonymous()) << "a cancelled pick stays anonymous";
    picker.answer = CertificateIds{};
    settings.SetAnonymous(false, picker.Get());
    EXPECT_TRUE(settings.IsAnonymous()) << "nothing picked stays anonymous";
    picker.answer = CertificateIds{L"own", L"second"};
    settings.SetAnonymous(false, picker.Get());
    EXPECT_EQ(L"own", settings.GetCertificateId());
    EXPECT_EQ((CertificateIds{L"anonymous"}), picker.shown.back());

    picker.answer = CertificateIds{L"other"};
    settings.SelectCertificate(picker.Get());
    EXPECT_EQ(L"other", settings.GetCertificateId());
    EXPECT_EQ((CertificateIds{L"own"}), picker.shown.back()) << "the current id is preselected";
    picker.answer = std::nullopt;
    settings.SelectCertificate(picker.Get());
    EXPECT_EQ(L"other", settings.GetCertificateId()) << "cancel changes nothing";
    settings.SetAnonymous(true, picker.Get());
    EXPECT_TRUE(settings.IsAnonymous());

    settings.SetVerification(false, picker.Get());
    EXPECT_FALSE(settings.IsVerifying());
    picker.answer = CertificateIds{};
    settings.SetVerification(true, picker.Get());
    EXPECT_FALSE(settings.IsVerifying()) << "none selected leaves it off";
    picker.answer = CertificateIds{L"b", L"a"};
    settings.SetVerification(true, picker.Get());
    EXPECT_EQ((CertificateIds{L"b", L"a"}), settings.GetRemoteIds());
    picker.answer = std::nullopt;
    settings.SelectRemoteCertificates(picker.Get());
    EXPECT_EQ((CertificateIds{L"b", L"a"}), settings.GetRemoteIds());
    EXPECT_EQ((CertificateIds{L"b", L"a"}), picker.shown.back());
    const std::size_t shown = picker.shown.size();
    settings.SetVerification(true, picker.Get());
    EXPECT_EQ(shown, picker.shown.size()) << "checked with ids asks nothing";
}
