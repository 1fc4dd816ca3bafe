#pragma once

#include <cstdint>
#include <string>

namespace KorvaneTest {

// The CONNECT request a proxy receives for 127.0.0.1:port, byte for byte; Basic credentials when given.
inline std::string ExpectedConnectRequest(uint16_t port, const std::string& credentials = std::string())
{
    const std::string target = "127.0.0.1:" + std::to_string(port);
    std::string request = "CONNECT " + target +
                          " HTTP/1.0\r\nUser-Agent: Mozilla/5.0 (Windows; U; Windows NT 6.1; en-GB; rv:1.9.2.3) "
                          "Gecko/20100401 Firefox/3.6.3 (.NET CLR 3.5.30729)\r\nHost: " +
                          target + "\r\nContent-Length: 0\r\nProxy-Connection: Keep-Alive\r\n";
    if (!credentials.empty())
        request += "Proxy-Authorization: Basic " + credentials + "\r\n";
    return request + "\r\n";
}

} // namespace KorvaneTest
