#pragma once

// The service-control protocol: the generated records, serializers and stubs (soap_call_kors__*), and
// what client and server set up around them.

#include "soapH.h"

#include <cstddef>
#include <string>

namespace KorvaneProtocol {

// A certificate travels as one element per byte; the runtime's default limit of 100000 is too small.
const std::size_t kMaxByteArraySize = 1048576;

// Sets up a context fresh from soap_new or soap_init for calls: SOAP 1.1 from the namespace table,
// keep-alive in both directions and nothing else (no chunking, compression, UTF-8 or strict mode), no
// time-outs, the byte-array limit above.
void SetUpClientContext(soap& context);

// The same table and limits for a context that serves requests; modes and time-outs are the server's.
void SetUpServerContext(soap& context);

// The last call's failure as users see it:
//   SOAP 1.1 fault: SOAP-ENV:Client [no subcode]
//   "the reason"
//   Detail: [no detail]
// with "Error <status>" in place of "SOAP 1.<v>" when the answer never reached a SOAP version.
std::string DescribeFault(soap& context);

} // namespace KorvaneProtocol
