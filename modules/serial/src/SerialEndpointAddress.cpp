/*
 * Holds the settings of one serial line and converts them to and from identifier text. The parsing
 * constructor fills an Implementation from the text, looks up the parity and flow-control names in
 * the shared name tables, and at the end composes the full identifier from the result. After that
 * the fields change only through assignment or Swap, which replace the whole Implementation. The
 * device is not touched until CreateRemoteConnection hands the address to SerialConnection, which
 * reads the settings through the getters.
 */
#include <Korvane/Mods/Serial/SerialEndpointAddress.h>

#include "SerialConnection.h"
#include "SerialSettingNames.h"

#include <Korvane/Exceptions.h>
#include <Korvane/Platform/TextCodec.h>
#include <Korvane/ResourceIdentifierParameters.h>

#include <ace/DEV_Addr.h>

#include <memory>
#include <stdexcept>
#include <utility>

namespace Korvane {
namespace Mods {
namespace Serial {

// Each address owns its own Implementation. The initial values here are what an identifier that
// omits a parameter ends up with.
class SerialEndpointAddress::Implementation
{
public:
    std::wstring line;
    ACE_DEV_Addr device;
    int baudRate = 9600;
    unsigned char dataBits = 8;
    unsigned char stopBits = 1;
    Parity parity = PARITY_NONE;
    FlowControl flowControl = FLOW_CONTROL_NONE;
    // Made with the fields, since there are no setters; engine threads may read it at the same time.
    BasicString<wchar_t> identifier;
};

namespace {

using Helpers::ParameterRange;

// Names are matched after URL decoding, with only A-Z folded.
std::wstring DecodeSettingName(const ParameterRange& value)
{
    // Decoding comes first, so XON%2FXOFF becomes XON/XOFF and then xon/xoff, the form the name
    // table holds.
    std::wstring name = Helpers::DecodeUrl(value);
    for (wchar_t& character : name) {
        if (character >= L'A' && character <= L'Z')
            character = static_cast<wchar_t>(character - L'A' + L'a');
    }
    return name;
}

// Data and stop bits are read as 16-bit numbers of which the low byte counts.
Helpers::ParameterSetter SetBitCount(unsigned char& target)
{
    // The setter keeps a reference, so target must outlive it. As an example of the masking, 264
    // is 0x108 and is stored as 8.
    return [&target](const ParameterRange& value) {
        target = static_cast<unsigned char>(Helpers::ConvertTypedParameter<uint16_t>(value) & 0xFF);
    };
}

} // namespace

// No identifier is composed here, so GetResourceIdentifier returns an empty text.
SerialEndpointAddress::SerialEndpointAddress() : m_implementation(new Implementation) {}

SerialEndpointAddress::SerialEndpointAddress(const BasicString<wchar_t>& identifier)
    : m_implementation(new Implementation)
{
    // If parsing throws, the destructor does not run for this half-built object, so the unique_ptr
    // frees the fields until release() below.
    std::unique_ptr<Implementation> fields(m_implementation);
    const std::wstring text(identifier.GetCStr());
    Helpers::ParameterIterator position(text);
    if (position.IsEnd() || position.GetToken().empty())
        throw InvalidLinkException(L"Format is invalid");
    // The line is written URL-encoded, so a device path reads back whole.
    fields->line = Helpers::DecodeUrl(position.GetToken());
    ++position;

    Helpers::ReadParameter(position, L"baudrate", Helpers::SetTypedParameter(fields->baudRate), false);
    Helpers::ReadParameter(position, L"databits", SetBitCount(fields->dataBits), false);
    Helpers::ReadParameter(position, L"stopbits", SetBitCount(fields->stopBits), false);
    Helpers::ReadParameter(position, L"parity", [&fields](const ParameterRange& value) {
        if (!FindParity(DecodeSettingName(value), fields->parity))
            throw InvalidLinkException(L"Could not resolve parity parameter value");
    }, false);
    Helpers::ReadParameter(position, L"flowcontrol", [&fields](const ParameterRange& value) {
        if (!FindFlowControl(DecodeSettingName(value), fields->flowControl))
            throw InvalidLinkException(L"Could not resolve flow control parameter value");
    }, false);

    // A line that cannot be converted to a native path is reported like any other malformed
    // identifier.
    try {
        fields->device.set(Platform::WidePathToNative(fields->line).c_str());
    } catch (const std::invalid_argument&) {
        throw InvalidLinkException(L"Format is invalid");
    }
    fields->identifier = CreateResourceIdentifier(fields->line, fields->baudRate, fields->dataBits, fields->stopBits,
                                                  fields->parity, fields->flowControl);
    fields.release();
}

SerialEndpointAddress::SerialEndpointAddress(const SerialEndpointAddress& other)
    : Clonable(other), m_implementation(new Implementation(*other.m_implementation))
{
}

SerialEndpointAddress::~SerialEndpointAddress()
{
    delete m_implementation;
}

SerialEndpointAddress& SerialEndpointAddress::operator=(const SerialEndpointAddress& other)
{
    // The copy is made first, so a failing copy leaves this address unchanged and self-assignment
    // works; the temporary then frees the old fields.
    SerialEndpointAddress(other).Swap(*this);
    return *this;
}

// References and text pointers taken from the getters stay valid but belong to the other address
// afterwards.
void SerialEndpointAddress::Swap(SerialEndpointAddress& other)
{
    EndpointAddress::Swap(other);
    std::swap(m_implementation, other.m_implementation);
}

const ACE_DEV_Addr& SerialEndpointAddress::GetAceDevAddr() const
{
    return m_implementation->device;
}

const wchar_t* SerialEndpointAddress::GetLine() const
{
    return m_implementation->line.c_str();
}

int SerialEndpointAddress::GetBaudRate() const
{
    return m_implementation->baudRate;
}

unsigned char SerialEndpointAddress::GetDataBits() const
{
    return m_implementation->dataBits;
}

unsigned char SerialEndpointAddress::GetStopBits() const
{
    return m_implementation->stopBits;
}

SerialEndpointAddress::Parity SerialEndpointAddress::GetParity() const
{
    return m_implementation->parity;
}

SerialEndpointAddress::FlowControl SerialEndpointAddress::GetFlowControl() const
{
    return m_implementation->flowControl;
}

std::wstring SerialEndpointAddress::GetHumanReadable() const
{
    return L"serial://" + m_implementation->line;
}

BasicString<wchar_t> SerialEndpointAddress::CreateResourceIdentifier(const std::wstring& line, int baudRate,
                                                                     unsigned char dataBits, unsigned char stopBits,
                                                                     Parity parity, FlowControl flowControl)
{
    // The bit counts are promoted to int, so 8 is written as a digit and not as a character code.
    // The flow-control name is encoded because of the slash in names such as rts/cts.
    const std::wstring text =
        std::wstring(L"serial://") + BasicString<wchar_t>(line.c_str()).EncodeUrlClone().GetCStr() +
        L"?baudrate=" + std::to_wstring(baudRate) + L"&databits=" + std::to_wstring(dataBits) +
        L"&stopbits=" + std::to_wstring(stopBits) + L"&parity=" + GetParityName(parity) + L"&flowcontrol=" +
        BasicString<wchar_t>(GetFlowControlName(flowControl)).EncodeUrlClone().GetCStr();
    return BasicString<wchar_t>(text.c_str());
}

const BasicString<wchar_t>& SerialEndpointAddress::GetResourceIdentifier() const
{
    return m_implementation->identifier;
}

bool SerialEndpointAddress::IsHasMultiClientsType() const
{
    return false;
}

UniquePtr<Acceptor> SerialEndpointAddress::OpenForIncomingConnections(const RuleEndpoint&,
                                                                      SharedPtr<const EndpointAddress>) const
{
    throw EndpointHasNotMultiClientsTypeException(L"Could not create acceptor for serial line.");
}

UniquePtr<Connection> SerialEndpointAddress::CreateRemoteConnection(const RuleEndpoint& endpoint,
                                                                   SharedPtr<const EndpointAddress> self) const
{
    // SerialConnection opens and sets up the line in its constructor, so a returned connection is
    // ready for use. A second one for the same line fails with EBUSY while the first holds the
    // lock.
    return UniquePtr<Connection>(new SerialConnection(endpoint, self, *this));
}

} // namespace Serial
} // namespace Mods
} // namespace Korvane
