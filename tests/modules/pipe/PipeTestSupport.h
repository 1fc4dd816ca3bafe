#pragma once

#include <Korvane/Endpoint.h>
#include <Korvane/EndpointAddress.h>

#include <TempFolder.h>

#include <gtest/gtest.h>

#include <string>

namespace KorvaneTest {

// Every test gets a pipe folder of its own (not yet created) below a fresh temporary folder.
class PipeTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The address the module's factory makes of the name.
    static Korvane::SharedPtr<const Korvane::EndpointAddress> Address(const std::wstring& name);
    Korvane::UniquePtr<Korvane::Acceptor> Listen(const std::wstring& name);
    Korvane::UniquePtr<Korvane::Connection> Connect(const std::wstring& name);
    // A client socket connected to the socket file, outside the module.
    static int ConnectRaw(const std::string& path);
    std::vector<std::string> FolderEntries() const;

    TempFolder root;
    std::string folder;
    Korvane::RuleEndpoint ruleEndpoint;
};

// The failure text of a call, or "" when it does not throw.
template <typename Call>
std::wstring FailureText(Call call)
{
    try {
        call();
    } catch (const Korvane::LocalException& failure) {
        return failure.GetWhat();
    }
    return L"";
}

} // namespace KorvaneTest
