#include <Korvane/Crypto.h>

#include <gtest/gtest.h>

#include <openssl/evp.h>

using namespace Korvane::Helpers::Crypto;

// RSA-8192 takes 10 to 20 seconds.
TEST(CryptoGenerationSlow, An8192BitPairHasItsSize)
{
    const KeyPair pair = GenerateRsaKeyPair(8192);
    EXPECT_EQ(8192, EVP_PKEY_get_bits(pair.GetPrivate().Get()));
    EXPECT_EQ(8192, EVP_PKEY_get_bits(pair.GetPublic().Get()));
    EXPECT_TRUE(pair.GetPublic().IsPublicOnly());
}
