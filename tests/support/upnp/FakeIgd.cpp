/*
 * Plays an Internet gateway that serves its device description and answers SOAP calls on a list of
 * port mappings held in memory. Serve reads one request, reduces it to a target name with
 * TargetOf, records that name and then either acts out a misbehaviour set for it or sends what
 * Answer builds. Tests change the mappings, faults and delays from their own thread while clients
 * are served, so this shared state is read and written under m_mutex. The lock is not held during
 * pauses and sends, which keeps the setters usable meanwhile.
 */
#include "FakeIgd.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace KorvaneTest {

namespace {

// Has to equal the service type in the description below, because responses carry it as their
// namespace.
const char kServiceType[] = "urn:schemas-upnp-org:service:WANIPConnection:1";
const char kControlPath[] = "/ctl/IPConn";

// The connection service sits two levels down, gateway, then WAN device, then connection device,
// as the UPnP device model nests them. The control URLs are relative, so calls come back to this
// same server.
const char kRootDescription[] =
    "<?xml version=\"1.0\"?>\r\n"
    "<root xmlns=\"urn:schemas-upnp-org:device-1-0\"><specVersion><major>1</major><minor>0</minor></specVersion>"
    "<device><deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>"
    "<friendlyName>Test router</friendlyName><UDN>uuid:00000000-0000-4000-8000-000000000001</UDN>"
    "<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType>"
    "<serviceList><service><serviceType>urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1</serviceType>"
    "<serviceId>urn:upnp-org:serviceId:WANCommonIFC1</serviceId><controlURL>/ctl/CmnIfCfg</controlURL>"
    "<eventSubURL>/evt/CmnIfCfg</eventSubURL><SCPDURL>/WANCfg.xml</SCPDURL></service></serviceList>"
    "<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>"
    "<serviceList><service><serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType>"
    "<serviceId>urn:upnp-org:serviceId:WANIPConn1</serviceId><controlURL>/ctl/IPConn</controlURL>"
    "<eventSubURL>/evt/IPConn</eventSubURL><SCPDURL>/WANIPCn.xml</SCPDURL></service></serviceList>"
    "</device></deviceList></device></deviceList></device></root>\r\n";

// Works character by character, so the ampersand of an entity just written is not escaped again:
// a<b gives a&lt;b. Quotes stay as they are, which is enough for element text but not for
// attribute values.
std::string Escape(const std::string& text)
{
    std::string escaped;
    for (char unit : text) {
        switch (unit) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        default:
            escaped += unit;
        }
    }
    return escaped;
}

std::string Element(const std::string& name, const std::string& value)
{
    return "<" + name + ">" + Escape(value) + "</" + name + ">";
}

// The value of an argument of the request body; empty when absent.
std::string Argument(const std::string& body, const std::string& name)
{
    // Only a tag without attributes matches. For NewProtocol the opening tag has 13 characters; if
    // it starts at 0 and the closing tag at 16, the value is the 3 characters from 13 on.
    const std::string open = "<" + name + ">";
    const std::size_t start = body.find(open);
    if (start == std::string::npos)
        return "";
    const std::size_t end = body.find("</" + name + ">", start);
    return end == std::string::npos ? "" : body.substr(start + open.size(), end - start - open.size());
}

// The body goes in unescaped, so callers pass finished XML whose values went through Element.
std::string Envelope(const std::string& body)
{
    return "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>" +
           body + "</s:Body></s:Envelope>\r\n";
}

// The arguments must be finished elements; an empty string gives a response without results, as
// adding and deleting a mapping do.
std::string Response(const std::string& action, const std::string& arguments)
{
    return Envelope("<u:" + action + "Response xmlns:u=\"" + kServiceType + "\">" + arguments + "</u:" + action +
                    "Response>");
}

// The UPnP error code travels inside the SOAP fault; Answer sends it with HTTP status 500, as SOAP
// over HTTP expects.
std::string Fault(int code)
{
    return Envelope("<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
                    "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>" +
                    std::to_string(code) + "</errorCode><errorDescription>Test fault</errorDescription>"
                    "</UPnPError></detail></s:Fault>");
}

// The length counts the bytes of the body. Any status but 200 gets the reason text of a 500.
std::string HttpAnswer(int status, const std::string& body)
{
    return "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Internal Server Error") +
           "\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nConnection: close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Changes only A to Z and keeps the length, so a position found in the lowered copy is valid in
// the original too. TargetOf relies on this.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char unit) { return (unit >= 'A' && unit <= 'Z') ? static_cast<char>(unit + 32) : unit; });
    return text;
}

// The action after "#" in the SOAPAction header, or "description" for the root description.
std::string TargetOf(const std::string& head)
{
    const std::string lower = Lower(head);
    const std::size_t header = lower.find("\r\nsoapaction:");
    // The requested path plays no part: any GET without the header counts as the description, and
    // anything else ends up as an unknown action.
    if (header == std::string::npos)
        return head.compare(0, 4, "GET ") == 0 ? "description" : "unknown";
    // The match itself begins with a line break, so the search for the end of the line starts two
    // characters later.
    const std::size_t end = head.find("\r\n", header + 2);
    // 13 is the length of the matched text, line break and colon included. The value is cut from
    // the original head, because action names are compared with their case. The blank and the
    // quotes around it are removed below, leaving for example AddPortMapping.
    const std::string value = head.substr(header + 13, end - header - 13);
    const std::size_t hash = value.find('#');
    std::string action = hash == std::string::npos ? value : value.substr(hash + 1);
    action.erase(std::remove_if(action.begin(), action.end(), [](char unit) { return unit == '"' || unit == ' '; }),
                 action.end());
    return action;
}

// Port and protocol together identify a mapping. The ports are compared as text, so 080 and 80 are
// different; TCP and tcp are the same.
bool SameMapping(const FakeIgd::Mapping& mapping, const std::string& externalPort, const std::string& protocol)
{
    return mapping.externalPort == externalPort && Lower(mapping.protocol) == Lower(protocol);
}

} // namespace

FakeIgd::FakeIgd()
{
    Start();
}

FakeIgd::~FakeIgd()
{
    // Comes before the members are destroyed, since Serve still uses them on the client threads.
    Stop();
}

std::string FakeIgd::GetDescriptionUrl() const
{
    return "http://127.0.0.1:" + std::to_string(Port()) + "/rootDesc.xml";
}

void FakeIgd::SetMappings(const std::vector<Mapping>& mappings)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Replaces the whole list. The order matters, as clients list the mappings by index.
    m_mappings = mappings;
}

std::vector<FakeIgd::Mapping> FakeIgd::GetMappings()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mappings;
}

// Removes a mapping without a request, as if the router had lost it, so nothing is added to the
// recorded requests. The result is false when there was no such mapping.
bool FakeIgd::DropMapping(const std::string& externalPort, const std::string& protocol)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = std::find_if(m_mappings.begin(), m_mappings.end(),
                                    [&](const Mapping& mapping) { return SameMapping(mapping, externalPort, protocol); });
    if (found == m_mappings.end())
        return false;
    m_mappings.erase(found);
    return true;
}

void FakeIgd::SetExternalAddress(const std::string& address)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_externalAddress = address;
}

// A fault stays until code 0 clears it. It has no effect for "description", which Answer serves
// before it looks at the faults.
void FakeIgd::SetFault(const std::string& action, int code)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (code == 0)
        m_faults.erase(action);
    else
        m_faults[action] = code;
}

void FakeIgd::SetMisbehaviour(const std::string& target, Misbehaviour misbehaviour)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // NONE brings back normal answers. The key is a name as TargetOf gives it, so the description
    // can misbehave too.
    m_misbehaviours[target] = misbehaviour;
}

void FakeIgd::SetEndlessListing(bool isEndless)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_isListingEndless = isEndless;
}

void FakeIgd::SetAnswerDelay(std::chrono::milliseconds delay)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Applies to requests whose settings Serve reads from now on; one that is already pausing
    // keeps its old delay.
    m_answerDelay = delay;
}

std::vector<std::string> FakeIgd::GetRequests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

// Counts requests as they were received, including those that got a fault or a misbehaviour.
std::size_t FakeIgd::CountRequests(const std::string& target)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<std::size_t>(std::count(m_requests.begin(), m_requests.end(), target));
}

void FakeIgd::ClearRequests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
}

void FakeIgd::Serve(int client)
{
    std::string body;
    const std::string head = Http::ReadHead(client, body);
    if (head.empty())
        return;
    const std::string lower = Lower(head);
    const std::size_t length = lower.find("content-length:");
    // 15 is the length of the header name with its colon. stoul skips the blanks in front of the
    // number and stops at the line end.
    const std::size_t expected = length == std::string::npos ? 0 : std::stoul(lower.substr(length + 15));
    char buffer[4096];
    while (body.size() < expected) {
        const ssize_t count = ::recv(client, buffer, sizeof(buffer), 0);
        // A request cut off in its body is neither recorded nor answered. Returning here, before
        // the count goes up, also keeps m_inProgress balanced.
        if (count <= 0)
            return;
        body.append(buffer, static_cast<std::size_t>(count));
    }

    // Counts from the complete request to just before the answer. A second request that arrives
    // while the first is in its delay raises the count to 2 and marks the overlap.
    if (++m_inProgress > 1)
        m_hasOverlap = true;
    const std::string target = TargetOf(head);
    Misbehaviour misbehaviour = Misbehaviour::NONE;
    std::chrono::milliseconds delay{0};
    {
        // The settings are copied out so that the pause below runs without the lock; otherwise a
        // long delay would block the setters and the other clients.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(target);
        const auto found = m_misbehaviours.find(target);
        if (found != m_misbehaviours.end())
            misbehaviour = found->second;
        delay = m_answerDelay;
    }
    if (delay.count() > 0)
        Pause(static_cast<int>(delay.count()));

    // The client has its whole answer once it is sent: only a request that comes before overlaps.
    --m_inProgress;
    switch (misbehaviour) {
    case Misbehaviour::NONE:
        Http::SendAll(client, Answer(target, body));
        break;
    case Misbehaviour::MALFORMED_XML:
        // The length is right and the status is 200, so the HTTP exchange succeeds and only the
        // XML parser can notice the break.
        Http::SendAll(client, HttpAnswer(200, "<?xml version=\"1.0\"?><root><device><unclosed"));
        break;
    case Misbehaviour::EMPTY_HTTP_500:
        // Without a SOAP body there is no UPnP error code for the client to read.
        Http::SendAll(client, "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
        break;
    case Misbehaviour::SILENCE:
        // Keeps the connection open without a byte until the server stops. A client that hangs up
        // is not noticed here.
        while (Pause(100)) {
        }
        return;
    case Misbehaviour::TRICKLE:
        // No length is announced, so the body lasts until the connection closes. One blank a
        // second keeps restarting a timeout that counts only idle time, while a limit on the whole
        // transfer still expires. The loop ends on a failed send or the stop.
        if (Http::SendAll(client, "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n\r\n<"))
            while (Pause(1000) && Http::SendAll(client, " ")) {
            }
        return;
    }
}

// Takes m_mutex itself, so the caller must not hold it. It stays locked for the whole call, which
// makes finding and changing a mapping one step for other clients.
std::string FakeIgd::Answer(const std::string& target, const std::string& body)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (target == "description")
        return HttpAnswer(200, kRootDescription);
    // Checked before the actions, so a call with a fault set changes no mapping.
    const auto fault = m_faults.find(target);
    if (fault != m_faults.end())
        return HttpAnswer(500, Fault(fault->second));

    if (target == "GetStatusInfo")
        return HttpAnswer(200, Response(target, Element("NewConnectionStatus", "Connected") +
                                                    Element("NewLastConnectionError", "ERROR_NONE") +
                                                    Element("NewUptime", "1000")));
    if (target == "GetExternalIPAddress")
        return HttpAnswer(200, Response(target, Element("NewExternalIPAddress", m_externalAddress)));
    if (target == "GetGenericPortMappingEntry") {
        // The leading zero turns a missing index into 0, where stoul would throw on an empty
        // string; 12 becomes 012, which is still read as decimal 12.
        const std::size_t index = std::stoul("0" + Argument(body, "NewPortMappingIndex"));
        Mapping mapping;
        // The endless listing has an entry for any index, with ports from 10000 to 59999: index
        // 49999 gives 59999 and 50000 gives 10000 again. The normal listing ends with fault 713,
        // the UPnP code for an invalid index, which tells the client that it has seen all entries.
        if (m_isListingEndless)
            mapping = Mapping{std::to_string(10000 + index % 50000), "TCP", "192.168.1.2", "80", "other"};
        else if (index < m_mappings.size())
            mapping = m_mappings[index];
        else
            return HttpAnswer(500, Fault(713));
        // Mappings are always reported as enabled, and a lease of 0 stands for one that does not
        // expire.
        return HttpAnswer(200, Response(target, Element("NewRemoteHost", "") +
                                                    Element("NewExternalPort", mapping.externalPort) +
                                                    Element("NewProtocol", mapping.protocol) +
                                                    Element("NewInternalPort", mapping.internalPort) +
                                                    Element("NewInternalClient", mapping.internalClient) +
                                                    Element("NewEnabled", "1") +
                                                    Element("NewPortMappingDescription", mapping.description) +
                                                    Element("NewLeaseDuration", "0")));
    }
    if (target == "AddPortMapping") {
        Mapping added{Argument(body, "NewExternalPort"), Argument(body, "NewProtocol"),
                      Argument(body, "NewInternalClient"), Argument(body, "NewInternalPort"),
                      Argument(body, "NewPortMappingDescription")};
        const auto existing = std::find_if(m_mappings.begin(), m_mappings.end(), [&](const Mapping& mapping) {
            return SameMapping(mapping, added.externalPort, added.protocol);
        });
        // A router refuses to point a mapped port at a second client.
        if (existing != m_mappings.end() && existing->internalClient != added.internalClient)
            return HttpAnswer(500, Fault(718));
        // The same client may map its port again: the entry is overwritten in place and keeps its
        // index. A new mapping goes to the end of the list.
        if (existing != m_mappings.end())
            *existing = added;
        else
            m_mappings.push_back(added);
        return HttpAnswer(200, Response(target, ""));
    }
    if (target == "DeletePortMapping") {
        const auto existing = std::find_if(m_mappings.begin(), m_mappings.end(), [&](const Mapping& mapping) {
            return SameMapping(mapping, Argument(body, "NewExternalPort"), Argument(body, "NewProtocol"));
        });
        // 714 is the UPnP code for an entry that does not exist, so deleting the same mapping
        // twice fails the second time.
        if (existing == m_mappings.end())
            return HttpAnswer(500, Fault(714));
        // Later entries move down by one, so a client that deletes while listing finds the next
        // mapping at the index it has just used.
        m_mappings.erase(existing);
        return HttpAnswer(200, Response(target, ""));
    }
    // 401 is the UPnP code for an invalid action and covers any name not handled above, including
    // "unknown" from TargetOf.
    return HttpAnswer(500, Fault(401));
}

} // namespace KorvaneTest
