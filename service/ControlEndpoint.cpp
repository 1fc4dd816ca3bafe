/*
 * Turns the configured URL into a list of loopback addresses and opens a listening socket for
 * each. Parsing comes first and refuses a URL that would expose the protocol beyond this machine;
 * binding then trusts the addresses it is given and does not check them again. The port travels
 * through both steps, and the final URL is built from the port the system assigned, which matters
 * when 0 was asked for.
 */
#include "ControlEndpoint.h"

#include <Korvane/Log.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace KorvaneService {

namespace {

bool IsLoopbackLiteral(const std::string& host)
{
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// Returns the listening descriptor, or the negated errno, so that the caller can tell a machine
// without IPv6 from a real failure.
int BindOne(const std::string& address, unsigned short port, unsigned short* boundPort)
{
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = AF_INET;
    // A colon occurs in IPv6 literals but not in IPv4 ones, so it is enough to choose the family.
    if (address.find(':') == std::string::npos) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        inet_pton(AF_INET, address.c_str(), &v4->sin_addr);
        length = sizeof *v4;
    } else {
        family = AF_INET6;
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr);
        length = sizeof *v6;
    }
    const int listener = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return -errno;
    const int on = 1;
    // Lets a restarted service bind again while connections of its previous run are still in
    // TIME_WAIT.
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (family == AF_INET6)
        setsockopt(listener, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    if (bind(listener, reinterpret_cast<sockaddr*>(&storage), length) != 0 || listen(listener, 128) != 0) {
        // Saved first because close may change errno.
        const int error = errno;
        close(listener);
        return -error;
    }
    // With port 0 the system picks the port at bind time, so it has to be read back from the
    // socket.
    getsockname(listener, reinterpret_cast<sockaddr*>(&storage), &length);
    *boundPort = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&storage)->sin_port
                                         : reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port);
    return listener;
}

} // namespace

ControlEndpoint ParseControlEndpoint(const std::string& url)
{
    static const std::string kScheme = "http://";
    if (url.compare(0, kScheme.size(), kScheme) != 0)
        throw EndpointRefused("the control endpoint " + url + " is not an http URL");
    const std::string rest = url.substr(kScheme.size());
    // Without a slash, find gives npos and the whole rest is the authority.
    const std::string authority = rest.substr(0, rest.find('/'));
    ControlEndpoint endpoint;
    std::string portText;
    bool hasPort = false;
    if (!authority.empty() && authority[0] == '[') {
        // The brackets keep the colons of the address apart from the one before the port. In
        // "[::1]:8080" the closing bracket is at 4, the host is the 3 characters from 1, and the
        // port text starts at 6.
        const std::string::size_type close = authority.find(']');
        if (close == std::string::npos)
            throw EndpointRefused("the control endpoint " + url + " is not a valid URL");
        endpoint.host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':')
                throw EndpointRefused("the control endpoint " + url + " is not a valid URL");
            portText = authority.substr(close + 2);
            hasPort = true;
        }
    } else {
        const std::string::size_type colon = authority.find(':');
        endpoint.host = authority.substr(0, colon);
        if (colon != std::string::npos) {
            portText = authority.substr(colon + 1);
            hasPort = true;
        }
    }
    unsigned long port = 80;
    if (hasPort) {
        // The order matters: digits and length are checked before std::stoul, so it cannot throw
        // on this text. "99999" passes those checks and is refused by the range, while a bare
        // colon with no digits is refused as empty.
        if (portText.empty() || portText.find_first_not_of("0123456789") != std::string::npos ||
            portText.size() > 5 || (port = std::stoul(portText)) > 65535)
            throw EndpointRefused("the control endpoint " + url + " has an invalid port");
    }
    endpoint.port = static_cast<unsigned short>(port);
    if (endpoint.host == "localhost") {
        if (endpoint.port == 0)
            throw EndpointRefused("the control endpoint " + url + ": port 0 needs a literal loopback address");
        endpoint.addresses = {"127.0.0.1", "::1"};
    } else if (IsLoopbackLiteral(endpoint.host)) {
        endpoint.addresses = {endpoint.host};
    } else {
        throw EndpointRefused("the control endpoint " + url +
                              " is not a loopback address: the protocol has no authentication");
    }
    return endpoint;
}

BoundEndpoint BindControlEndpoint(const ControlEndpoint& endpoint)
{
    BoundEndpoint bound;
    unsigned short port = endpoint.port;
    for (const std::string& address : endpoint.addresses) {
        // The port is both input and output, so the loop ends with the real port number for the
        // URL.
        const int listener = BindOne(address, port, &port);
        if (listener >= 0) {
            bound.listeners.push_back(listener);
            continue;
        }
        // glibc may resolve localhost to ::1 first, so both are served; but a machine without IPv6 still works.
        if (endpoint.host == "localhost" && address == "::1" &&
            (-listener == EAFNOSUPPORT || -listener == EADDRNOTAVAIL)) {
            Korvane::GetLog().AppendWarn("The control endpoint is served on 127.0.0.1 only: ::1 cannot be bound (" +
                                         std::string(std::strerror(-listener)) + ")");
            continue;
        }
        // The caller gets no BoundEndpoint when this throws, so the sockets opened for earlier
        // addresses have to be closed here.
        for (const int open : bound.listeners)
            close(open);
        throw std::runtime_error("could not listen on the control endpoint " + address + " port " +
                                 std::to_string(port) + ": " + std::strerror(-listener));
    }
    const bool v6 = endpoint.host.find(':') != std::string::npos;
    bound.url = "http://" + (v6 ? "[" + endpoint.host + "]" : endpoint.host) + ":" + std::to_string(port) + "/";
    return bound;
}

} // namespace KorvaneService
