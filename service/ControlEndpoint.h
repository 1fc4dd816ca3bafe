#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace KorvaneService {

// Where the service-control protocol is served: an http URL whose host is loopback, since the protocol
// has no authentication. "localhost" means both 127.0.0.1 and ::1; a literal address means that one.
struct ControlEndpoint
{
    std::string host;     // as written, brackets of an IPv6 literal removed
    unsigned short port = 0;
    std::vector<std::string> addresses;   // the literal addresses to bind
};

// Thrown for a URL that is not a loopback http URL; the text is one line for the user.
class EndpointRefused : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Port 0 (a free port) only with a literal address: "localhost" would get two different ports.
ControlEndpoint ParseControlEndpoint(const std::string& url);

// Listening sockets for every address, non-blocking and close-on-exec. A ::1 of "localhost" that cannot
// be bound (IPv6 off) is left out with a warning in the log; any other failure throws
// std::runtime_error with the system's text. The URL gives the port really bound.
struct BoundEndpoint
{
    std::vector<int> listeners;
    std::string url;
};
BoundEndpoint BindControlEndpoint(const ControlEndpoint& endpoint);

} // namespace KorvaneService
