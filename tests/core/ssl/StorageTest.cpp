#include "TestCertificates.h"

#include <Korvane/Exceptions.h>
#include <Korvane/Log.h>
#include <Korvane/SslCertificatesStorage.h>
#include <Korvane/Uuid.h>

#include <LogCapture.h>
#include <TempFolder.h>

#include <gtest/gtest.h>

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/filesystem.hpp>

#include <openssl/evp.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace fs = boost::filesystem;

using Korvane::SslCertificatesStorage;
using Korvane::UniquePtr;
using Korvane::Helpers::Crypto::X509Private;
using Korvane::Helpers::Crypto::X509Shared;

namespace {

const unsigned char KEY_BYTES[] = {0x11, 0x00, 0x7f};
const unsigned char OTHER_KEY_BYTES[] = {0x12};

Korvane::WideString Wide(const std::string& text)
{
    return Korvane::ConvertString(text.c_str());
}

std::string Narrow(const Korvane::WideString& text)
{
    return Korvane::ConvertString(text).GetCStr();
}

std::set<std::string> Ids(const SslCertificatesStorage& storage)
{
    const UniquePtr<Korvane::Collection<Korvane::WideString>> ids = storage.GetInstalledIds();
    std::set<std::string> result;
    for (uint32_t i = 0; i < ids->GetSize(); ++i)
        result.insert(Narrow((*ids)[i]));
    return result;
}

std::string OnlyId(const SslCertificatesStorage& storage)
{
    const std::set<std::string> ids = Ids(storage);
    if (ids.size() != 1)
        throw std::runtime_error("expected one certificate, found " + std::to_string(ids.size()));
    return *ids.begin();
}

std::string NewId()
{
    return Narrow(Korvane::Helpers::GenerateUuid());
}

void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

mode_t ModeOf(const std::string& path)
{
    struct stat status = {};
    if (stat(path.c_str(), &status) != 0)
        throw std::runtime_error("no such file: " + path);
    return status.st_mode & 07777;
}

std::set<std::string> FileNames(const std::string& folder)
{
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

class SslStorage : public ::testing::Test
{
protected:
    SslStorage() : m_folder(m_temp.Child("storage")) {}

    std::unique_ptr<SslCertificatesStorage> Open(const unsigned char* key = KEY_BYTES, uint32_t length = sizeof(KEY_BYTES)) const
    {
        return std::make_unique<SslCertificatesStorage>(Wide(m_folder), key, length);
    }
    std::string File(const std::string& name) const { return m_folder + "/" + name; }
    std::string Stamp() const { return File("db"); }

    KorvaneTest::TempFolder m_temp;
    const std::string m_folder;
    KorvaneTest::LogCapture m_log;
};

} // namespace

TEST_F(SslStorage, MissingFolderAnswersEmptyAndIsNotCreated)
{
    const auto storage = Open();
    EXPECT_TRUE(Ids(*storage).empty());
    EXPECT_THROW(storage->GetCertificate(Wide(NewId())), Korvane::NotFoundException);
    EXPECT_THROW(storage->IsPrivateCertificate(Wide(NewId())), Korvane::NotFoundException);
    EXPECT_FALSE(fs::exists(m_folder));
    EXPECT_TRUE(0 < m_log.Count("does not exist in local storage."));
}

TEST_F(SslStorage, FirstReadOfFolderWithoutStampCreatesItAtTimeZeroAndLoads)
{
    fs::create_directories(m_folder);
    const X509Private certificate = KorvaneTest::MakeRsaCertificate("existing");
    const std::string id = NewId();
    WriteFile(File(id + ".cer"), certificate.GetPem());

    const auto storage = Open();
    EXPECT_EQ(std::set<std::string>{id}, Ids(*storage));
    EXPECT_EQ(0, fs::last_write_time(Stamp()));
    EXPECT_FALSE(storage->IsPrivateCertificate(Wide(id)));
    EXPECT_EQ(KorvaneTest::GetDer(certificate.Get()), KorvaneTest::GetDer(storage->GetCertificate(Wide(id))->Get()));
}

TEST_F(SslStorage, InsertCreatesNestedFolderAndFilesWithTheirModes)
{
    const std::string nested = m_temp.Child("a/b/storage");
    SslCertificatesStorage storage(Wide(nested), KEY_BYTES, sizeof(KEY_BYTES));
    const X509Private privateCertificate = KorvaneTest::MakeRsaCertificate("private");
    storage.Insert(privateCertificate);
    const std::string id = OnlyId(storage);
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"))) << id;
    EXPECT_EQ(0700u, ModeOf(nested));
    EXPECT_EQ(0600u, ModeOf(nested + "/" + id + ".p12"));
    const std::time_t firstStamp = fs::last_write_time(nested + "/db");

    // A second change in the same second waits for the next one, so that other objects see it.
    storage.Insert(static_cast<const X509Shared&>(privateCertificate));
    EXPECT_GT(fs::last_write_time(nested + "/db"), firstStamp);
    const std::set<std::string> ids = Ids(storage);
    ASSERT_EQ(2u, ids.size());
    for (const std::string& each : ids) {
        if (each != id) {
            EXPECT_EQ(0644u, ModeOf(nested + "/" + each + ".cer"));
        }
    }
    EXPECT_EQ(3u, FileNames(nested).size()) << "no temporary file may stay behind";
}

TEST_F(SslStorage, PrivateAndSharedEntriesGiveCopiesOfWhatTheyHold)
{
    const auto storage = Open();
    const X509Private inserted = KorvaneTest::MakeRsaCertificate("entry");
    storage->Insert(inserted);
    const std::string privateId = OnlyId(*storage);
    const std::string sharedId = NewId();
    WriteFile(File(sharedId + ".crt"), inserted.GetPem());

    const auto reader = Open();
    EXPECT_EQ((std::set<std::string>{privateId, sharedId}), Ids(*reader));
    EXPECT_TRUE(reader->IsPrivateCertificate(Wide(privateId)));
    EXPECT_FALSE(reader->IsPrivateCertificate(Wide(sharedId)));

    const UniquePtr<X509Shared> withoutKey = reader->GetCertificate(Wide(privateId));
    EXPECT_EQ(nullptr, dynamic_cast<X509Private*>(withoutKey.Get()));
    EXPECT_EQ(KorvaneTest::GetDer(inserted.Get()), KorvaneTest::GetDer(withoutKey->Get()));

    const UniquePtr<X509Private> withKey = reader->GetPrivateCertificate(Wide(privateId));
    EXPECT_EQ(KorvaneTest::GetDer(inserted.Get()), KorvaneTest::GetDer(withKey->Get()));
    EXPECT_EQ(1, EVP_PKEY_eq(inserted.GetKey().Get(), withKey->GetKey().Get()));
    EXPECT_NE(withKey->Get(), reader->GetPrivateCertificate(Wide(privateId))->Get());

    try {
        reader->GetPrivateCertificate(Wide(sharedId));
        FAIL() << "a certificate without key gave a private certificate";
    } catch (const Korvane::NotFoundException& error) {
        EXPECT_STREQ(L"SSL certificate has no private key", error.GetWhat());
    }
    EXPECT_TRUE(0 < m_log.Count("has no private key."));
}

TEST_F(SslStorage, OnlyIdentifierFilesOfKnownKindsLoad)
{
    fs::create_directories(m_folder);
    const std::string pem = KorvaneTest::MakeRsaCertificate("names").GetPem();
    const std::string lowerId = boost::algorithm::to_lower_copy(NewId());
    WriteFile(File(lowerId + ".CER"), pem);
    const std::string halfWritten = NewId() + ".p12.part";
    WriteFile(File(halfWritten), "partial");
    for (const std::string& ignored : {std::string("db.cer"), std::string("notes.txt"), NewId() + ".pem",
             std::string("\xff.cer"), NewId() + "\xff.cer"})
        WriteFile(File(ignored), pem);
    fs::create_directories(File(NewId()));
    fs::create_directories(File(NewId() + ".cer"));

    const auto storage = Open();
    EXPECT_EQ(std::set<std::string>{lowerId}, Ids(*storage));
    EXPECT_THROW(storage->GetCertificate(Wide(boost::algorithm::to_upper_copy(lowerId))), Korvane::NotFoundException);
    EXPECT_NO_THROW(storage->GetCertificate(Wide(lowerId)));
    EXPECT_TRUE(fs::exists(File(halfWritten))) << "a temporary file is neither read nor set aside";
    for (const std::string& name : FileNames(m_folder))
        EXPECT_EQ(std::string::npos, name.find(".error")) << name;
}

TEST_F(SslStorage, UnreadableFilesAreSetAsideReplacingOldBackups)
{
    Open(OTHER_KEY_BYTES, sizeof(OTHER_KEY_BYTES))->Insert(KorvaneTest::MakeRsaCertificate("other key"));
    std::string p12;
    for (const std::string& name : FileNames(m_folder)) {
        if (name != "db")
            p12 = name;
    }
    const std::string emptyCer = NewId() + ".cer";
    WriteFile(File(emptyCer), "");
    WriteFile(File(emptyCer + ".error"), "old backup");

    const auto storage = Open();
    EXPECT_TRUE(Ids(*storage).empty());
    EXPECT_EQ((std::set<std::string>{"db", p12 + ".error", emptyCer + ".error"}), FileNames(m_folder));
    EXPECT_EQ("", KorvaneTest::ReadFile(File(emptyCer + ".error")));
    EXPECT_TRUE(0 < m_log.Count("Failed to load SSL certificate " + File(p12) + ": "));
    EXPECT_TRUE(0 < m_log.Count("Removing " + File(emptyCer + ".error") + " to backup " + File(emptyCer) + "..."));
}

TEST_F(SslStorage, PassPhraseSurvivesKeyBytesThatCancelThePattern)
{
    unsigned char pattern[SslCertificatesStorage::PASSPHRASE_PATTERN_SIZE];
    for (unsigned i = 0; i < sizeof(pattern); ++i)
        pattern[i] = static_cast<unsigned char>(0x41 + i % 7);
    // Each key byte equals its pattern byte: the combined bytes are all zero.
    SslCertificatesStorage storage(Wide(m_folder), pattern, sizeof(pattern), pattern);
    const X509Private inserted = KorvaneTest::MakeRsaCertificate("zero");
    storage.Insert(inserted);
    const std::string id = OnlyId(storage);

    const std::string content = KorvaneTest::ReadFile(File(id + ".p12"));
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(content.data());
    EXPECT_THROW(X509Private::ImportPkcs12(bytes, content.size(), ""), Korvane::Helpers::Crypto::OpenSslException);
    const UniquePtr<X509Private> opened =
        X509Private::ImportPkcs12(bytes, content.size(), std::string(2 * sizeof(pattern), '0').c_str());
    EXPECT_EQ(KorvaneTest::GetDer(inserted.Get()), KorvaneTest::GetDer(opened->Get()));

    SslCertificatesStorage builtInPattern(Wide(m_folder), pattern, sizeof(pattern));
    EXPECT_TRUE(Ids(builtInPattern).empty());
    EXPECT_TRUE(fs::exists(File(id + ".p12.error")));
}

TEST_F(SslStorage, DeleteRemovesOnlyTheFileOfTheEntry)
{
    const auto storage = Open();
    const X509Private certificate = KorvaneTest::MakeRsaCertificate("two files");
    storage->Insert(certificate);
    const std::string id = OnlyId(*storage);
    WriteFile(File(id + ".cer"), certificate.GetPem());

    const auto other = Open();
    ASSERT_EQ(std::set<std::string>{id}, Ids(*other));
    const bool privateWon = other->IsPrivateCertificate(Wide(id));
    other->Delete(Wide(id));
    EXPECT_EQ(!privateWon, fs::exists(File(id + ".p12")));
    EXPECT_EQ(privateWon, fs::exists(File(id + ".cer")));
    EXPECT_EQ(std::set<std::string>{id}, Ids(*other)) << "the other file comes back on reload";
    EXPECT_EQ(!privateWon, other->IsPrivateCertificate(Wide(id)));
    EXPECT_EQ(std::set<std::string>{id}, Ids(*storage));
}

TEST_F(SslStorage, DeleteOfUnknownOrVanishedEntriesLogsAndMovesTheStamp)
{
    fs::create_directories(m_folder);
    const std::string id = NewId();
    WriteFile(File(id + ".cer"), KorvaneTest::MakeRsaCertificate("vanished").GetPem());
    const auto storage = Open();
    ASSERT_EQ(std::set<std::string>{id}, Ids(*storage));
    fs::remove(File(id + ".cer"));

    const std::string unknown = NewId();
    Korvane::Collection<Korvane::WideString> ids;
    ids.Append(Wide(unknown));
    ids.Append(Wide(id));
    storage->Delete(ids);
    EXPECT_GT(fs::last_write_time(Stamp()), 0);
    EXPECT_TRUE(0 < m_log.Count("Deleting SSL certificates..."));
    EXPECT_TRUE(0 < m_log.Count("SSL certificate " + unknown + " not exists."));
    EXPECT_TRUE(0 < m_log.Count("SSL certificate " + id + " file not exists."));
    EXPECT_TRUE(Ids(*storage).empty());

    const std::time_t stamp = fs::last_write_time(Stamp());
    EXPECT_NO_THROW(storage->Delete(Wide(unknown)));
    EXPECT_GT(fs::last_write_time(Stamp()), stamp);
}

TEST_F(SslStorage, TwoObjectsSeeEachOthersChanges)
{
    const auto first = Open();
    const auto second = Open();
    EXPECT_TRUE(Ids(*second).empty());
    first->Insert(KorvaneTest::MakeRsaCertificate("first"));
    const std::string firstId = OnlyId(*second);
    second->Insert(static_cast<const X509Shared&>(KorvaneTest::MakeRsaCertificate("second")));
    EXPECT_EQ(2u, Ids(*first).size());
    first->Delete(Wide(firstId));
    EXPECT_EQ(0u, Ids(*second).count(firstId));
    EXPECT_EQ(1u, Ids(*second).size());
}

TEST_F(SslStorage, ConcurrentLoadsNeverLoseAnInsertedCertificate)
{
    const int inserts = 5;
    const auto writer = Open();
    const auto reader = Open();
    Ids(*writer);
    std::atomic<bool> done(false);
    std::thread sameObject([&] {
        while (!done)
            Ids(*writer);
    });
    std::thread otherObject([&] {
        while (!done)
            Ids(*reader);
    });
    const X509Private certificate = KorvaneTest::MakeRsaCertificate("concurrent");
    for (int i = 0; i < inserts; ++i)
        writer->Insert(certificate);
    done = true;
    sameObject.join();
    otherObject.join();

    EXPECT_EQ(static_cast<std::size_t>(inserts), Ids(*reader).size());
    EXPECT_EQ(static_cast<std::size_t>(inserts), Ids(*Open()).size());
    EXPECT_EQ(static_cast<std::size_t>(inserts + 1), FileNames(m_folder).size());
}

TEST(SslStorageConstruction, NeedsKeyBytes)
{
    const unsigned char key = 1;
    EXPECT_THROW(SslCertificatesStorage(L"/nonexistent", &key, 0), Korvane::LogicalException);
    EXPECT_NO_THROW(SslCertificatesStorage(L"/nonexistent", &key, 1));
}
