/*
 * Builds the text of a CONNECT request, naming the target both in the request line and in the Host
 * header. When the proxy has a user, the user and password are turned into UTF-8, joined with a
 * colon and encoded by an OpenSSL BIO chain.
 */
#include "ProxyConnectRequest.h"

#include <Korvane/String.h>

#include <openssl/bio.h>
#include <openssl/buffer.h>
#include <openssl/evp.h>

#include <memory>
#include <new>

namespace Korvane {
namespace Mods {
namespace Inet {

namespace {

const char kUserAgent[] =
    "Mozilla/5.0 (Windows; U; Windows NT 6.1; en-GB; rv:1.9.2.3) Gecko/20100401 Firefox/3.6.3 (.NET CLR 3.5.30729)";

std::string Utf8(const std::wstring& text)
{
    Utf8String bytes;
    ConvertString(WideString(text.c_str()), bytes);
    return std::string(reinterpret_cast<const char*>(bytes.GetCStr()));
}

struct BioChainFree
{
    void operator()(BIO* chain) const { BIO_free_all(chain); }
};

std::string Base64(const std::string& bytes)
{
    std::unique_ptr<BIO, BioChainFree> chain(BIO_new(BIO_f_base64()));
    BIO* memory = BIO_new(BIO_s_mem());
    // Until BIO_push links the two, the chain does not own the memory BIO, so it is freed by hand
    // here.
    if (!chain || memory == nullptr) {
        BIO_free(memory);
        throw std::bad_alloc();
    }
    // Without this flag the encoder inserts line ends, which would break the header line.
    BIO_set_flags(chain.get(), BIO_FLAGS_BASE64_NO_NL);
    BIO_push(chain.get(), memory);
    // The flush writes the last incomplete group with its padding: "a:" becomes "YTo=".
    if (BIO_write(chain.get(), bytes.data(), static_cast<int>(bytes.size())) != static_cast<int>(bytes.size()) ||
        BIO_flush(chain.get()) != 1)
        throw std::bad_alloc();
    BUF_MEM* encoded = nullptr;
    BIO_get_mem_ptr(memory, &encoded);
    // The buffer belongs to the memory BIO, so it is copied before the chain is freed.
    return std::string(encoded->data, encoded->length);
}

} // namespace

std::string FormatConnectRequest(const Proxy& receiver, const std::wstring& host, uint16_t port)
{
    const std::string target = std::string(ConvertString(host.c_str()).GetCStr()) + ":" + std::to_string(port);
    std::string request = "CONNECT " + target + " HTTP/1.0\r\n";
    request += std::string("User-Agent: ") + kUserAgent + "\r\n";
    request += "Host: " + target + "\r\n";
    request += "Content-Length: 0\r\n";
    request += "Proxy-Connection: Keep-Alive\r\n";
    // RFC 7617: the credentials as UTF-8, whatever the process locale.
    if (!receiver.user.empty())
        request += "Proxy-Authorization: Basic " + Base64(Utf8(receiver.user) + ":" + Utf8(receiver.password)) + "\r\n";
    request += "\r\n";
    return request;
}

} // namespace Inet
} // namespace Mods
} // namespace Korvane
