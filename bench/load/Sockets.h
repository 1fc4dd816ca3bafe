#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace KorvaneLoad {

// Everything runs on 127.0.0.1.
class SocketError : public std::runtime_error
{
public:
    explicit SocketError(const std::string& what);
};

// A listening socket on the port (0 = any); the port actually bound comes back in `port`.
int Listen(int& port);
// A blocking connection with TCP_NODELAY; throws SocketError.
int Connect(int port);
void SetNonBlocking(int fd);
// Blocking send and receive of exactly `size` bytes; false on an error or an early end.
bool SendAll(int fd, const void* data, std::size_t size);
bool ReceiveAll(int fd, void* data, std::size_t size);
// Descriptors up to the hard limit: the memory case holds thousands.
void RaiseDescriptorLimit();

// What a client asks the load server for, at the start of every connection.
struct Request
{
    static const uint32_t TRANSFER = 1; // the client sends `up` pattern bytes, the server `down` and a verdict
    static const uint32_t ECHO = 2;     // the server sends back what it receives
    static const std::size_t SIZE = 32;

    uint32_t mode = TRANSFER;
    uint64_t up = 0;
    uint64_t down = 0;
    uint64_t seed = 0;

    std::string Encode() const;
    // False when the bytes are no request.
    bool Decode(const char* data);
};

// The server's last byte of a transfer: whether every byte it received was the expected one.
const char VERDICT_INTACT = '+';
const char VERDICT_DAMAGED = '-';

} // namespace KorvaneLoad
