/*
 * Finds the id of a newly inserted certificate by comparing the storage's ids before and after the
 * insert. Both public overloads go through one template, which keeps the certificate's static type
 * and so decides which storage.Insert is called.
 */
#include "StoredCertificates.h"

#include <Korvane/Collection.h>
#include <Korvane/String.h>

#include <set>
#include <stdexcept>

namespace KorvaneTest {

using namespace Korvane;

namespace {

std::set<std::wstring> InstalledIds(const SslCertificatesStorage& storage)
{
    std::set<std::wstring> ids;
    UniquePtr<Collection<BasicString<wchar_t>>> installed = storage.GetInstalledIds();
    for (uint32_t index = 0; index < installed->GetSize(); ++index)
        ids.insert((*installed)[index].GetCStr());
    return ids;
}

template <typename Certificate>
std::wstring Insert(SslCertificatesStorage& storage, const Certificate& certificate)
{
    const std::set<std::wstring> before = InstalledIds(storage);
    storage.Insert(certificate);
    // Nothing else may insert meanwhile, or its id could be returned instead. An insert that adds
    // no new id ends in the exception.
    for (const std::wstring& id : InstalledIds(storage))
        if (before.count(id) == 0)
            return id;
    throw std::runtime_error("the inserted certificate has no id");
}

} // namespace

std::wstring InsertCertificate(SslCertificatesStorage& storage, const Helpers::Crypto::X509Shared& certificate)
{
    return Insert(storage, certificate);
}

std::wstring InsertCertificate(SslCertificatesStorage& storage, const Helpers::Crypto::X509Private& certificate)
{
    return Insert(storage, certificate);
}

} // namespace KorvaneTest
