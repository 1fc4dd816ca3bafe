#include "TcpConnect.h"

#include <Korvane/Mods/Common/SystemErrorText.h>

#include <Korvane/Exceptions.h>

#include <ace/SOCK_Connector.h>
#include <ace/Time_Value.h>

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <cerrno>

namespace Korvane {
namespace Mods {
namespace Inet {

namespace {

[[noreturn]] void ThrowConnectFailure(int code)
{
    throw ConnectionOpeningException(Common::FormatSystemError(L"Failed to open connection: %1% (%2%)", code).c_str());
}

} // namespace

OwnedStream<ACE_SOCK_Stream> ConnectTcpSocket(const ACE_INET_Addr& target, unsigned timeoutSeconds)
{
    if (target.is_any())
        ThrowConnectFailure(EADDRNOTAVAIL);
    OwnedStream<ACE_SOCK_Stream> stream(new ACE_SOCK_Stream());
    ACE_Time_Value timeout(timeoutSeconds);
    ACE_SOCK_Connector connector;
    if (connector.connect(*stream, target, &timeout, ACE_Addr::sap_any, 1, 0) == -1) {
        // ACE reports its own wait running out as ETIME; the system's word for an unanswered connect is
        // ETIMEDOUT.
        ThrowConnectFailure(errno == ETIME ? ETIMEDOUT : errno);
    }
    if (const int error = DisableNagle(*stream))
        ThrowConnectFailure(error);
    return stream;
}

int DisableNagle(ACE_SOCK_Stream& stream)
{
    int on = 1;
    return stream.set_option(IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == -1 ? errno : 0;
}

} // namespace Inet
} // namespace Mods
} // namespace Korvane
