/*
 * Owns a gSOAP client context for one endpoint, with the same limit in seconds on connecting,
 * sending and receiving.
 */
#include "ProtocolClient.h"

namespace KorvaneTest {

ProtocolClient::ProtocolClient(std::string endpoint, int timeoutSeconds)
    : m_endpoint(std::move(endpoint)), m_context(soap_new())
{
    KorvaneProtocol::SetUpClientContext(*m_context);
    m_context->connect_timeout = timeoutSeconds;
    m_context->send_timeout = timeoutSeconds;
    m_context->recv_timeout = timeoutSeconds;
}

ProtocolClient::~ProtocolClient()
{
    // Objects and data go first, as they belong to the context.
    soap_destroy(m_context);
    soap_end(m_context);
    soap_free(m_context);
}

} // namespace KorvaneTest
