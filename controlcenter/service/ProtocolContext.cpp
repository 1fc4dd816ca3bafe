#include "ServiceProtocol.h"

// The one definition of the namespace table; libgsoap++ refers to it by name.
#include "Korvane.nsmap"

namespace KorvaneProtocol {

namespace {

void SetUpCommon(soap& context)
{
    soap_set_namespaces(&context, namespaces);
    context.maxoccurs = kMaxByteArraySize;
}

} // namespace

void SetUpClientContext(soap& context)
{
    SetUpCommon(context);
    soap_set_imode(&context, SOAP_IO_KEEPALIVE);
    soap_set_omode(&context, SOAP_IO_KEEPALIVE);
    context.send_timeout = 0;
    context.recv_timeout = 0;
    context.connect_timeout = 0;
    context.accept_timeout = 0;
}

void SetUpServerContext(soap& context)
{
    SetUpCommon(context);
}

} // namespace KorvaneProtocol
