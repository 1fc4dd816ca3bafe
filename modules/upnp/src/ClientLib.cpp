/*
 * Loads miniupnpc at run time and wraps its C functions in methods that take strings and return
 * result codes. The constructor discovers devices, chooses the gateway and copies out the control
 * URL, service type and LAN address that later calls send. Those steps and the router calls go
 * through RunBounded, each on a helper thread that captures copies and a share of the Library
 * record. The record is therefore destroyed by its last holder, which may be a late call that
 * outlives the ClientLib. A missed deadline throws during construction and gives -3 afterwards.
 */
#include "ClientLib.h"

#include "BoundedCall.h"

#include <Korvane/Dll.h>
#include <Korvane/Log.h>

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>

#include <boost/format.hpp>

#include <array>
#include <cstdlib>
#include <cstring>
#include <exception>

#if MINIUPNPC_API_VERSION != 17 && MINIUPNPC_API_VERSION != 18
#error "The UPnP module speaks the miniupnpc API 17 or 18 only"
#endif

namespace Korvane {
namespace Mods {
namespace Upnp {

// Two steps are needed because # does not expand its argument: with API version 17,
// KORMODUPNP_TEXT gives "17", while KORMODUPNP_QUOTE alone would give the macro's name.
#define KORMODUPNP_QUOTE(text) #text
#define KORMODUPNP_TEXT(text) KORMODUPNP_QUOTE(text)

namespace {

// The code miniupnpc gives for an HTTP exchange that failed; a call past its deadline answers it too.
const int kHttpErrorCode = -3;

// A variable set to an empty string counts as unset. A build against API 18 then loads
// "libminiupnpc.so.18"; the number has to match because UPNP_GetValidIGD takes different arguments
// in 17 and 18.
std::string GetLibraryFileName()
{
    const char* configured = std::getenv("KORVANE_MINIUPNPC_LIBRARY");
    if (configured != nullptr && *configured != '\0')
        return configured;
    return "libminiupnpc.so." KORMODUPNP_TEXT(MINIUPNPC_API_VERSION);
}

// Fields of the zeroed records may be null, and building a std::string from null is undefined.
std::string Text(const char* buffer)
{
    return buffer != nullptr ? buffer : "";
}

// The reverse of Text: an empty string goes to the library as null. The pointer is good only while
// the string lives, so callers pass strings their lambda owns.
const char* Pointer(const std::string& text)
{
    return text.empty() ? nullptr : text.c_str();
}

[[noreturn]] void ThrowNoDevice()
{
    throw ClientLib::Exception(L"No IGD UPnP device found");
}

} // namespace

ClientLib::Exception::Exception(const wchar_t* text) : LocalException(text) {}
ClientLib::Exception::Exception(const Exception& other) : LocalException(other) {}
ClientLib::Exception& ClientLib::Exception::operator=(const Exception& other)
{
    LocalException::operator=(other);
    return *this;
}
ClientLib::Exception::~Exception() {}
// Copies as the derived type, so a holder that knows only LocalException still keeps a
// ClientLib::Exception.
UniquePtr<LocalException> ClientLib::Exception::Clone() const
{
    return UniquePtr<LocalException>(new Exception(*this));
}

// What a call needs beyond its own arguments. The records start zeroed: without a reachable device the
// gateway choice leaves them untouched, and zeroed ones are safe to use and to free.
struct ClientLib::Library
{
    explicit Library(const std::string& name) : fileName(name), dll(name) {}

    // The body runs before the members are destroyed, so dll is still there when its freeing
    // functions are called.
    ~Library()
    {
        if (devices != nullptr)
            CallQuietly("freeUPNPDevlist", [this](void* function) {
                reinterpret_cast<decltype(&freeUPNPDevlist)>(function)(devices);
            });
        if (hasUrls)
            CallQuietly("FreeUPNPUrls", [this](void* function) {
                reinterpret_cast<decltype(&FreeUPNPUrls)>(function)(&urls);
            });
    }

    // The function type comes from decltype on the header's declaration, which the compiler can
    // check calls against. Nothing checks at run time that the loaded library has the same
    // signature.
    template <typename Function>
    Function* Find(const char* name) const
    {
        return reinterpret_cast<Function*>(dll.GetFunction(name));
    }

    // Destruction never throws: a missing function leaves its memory behind, with a Debug line.
    template <typename Call>
    void CallQuietly(const char* name, const Call& call)
    {
        try {
            call(dll.GetFunction(name));
        } catch (const LocalException& e) {
            GetLog().AppendDebug(e.GetWhat());
        } catch (...) {
            GetLog().AppendDebug("Unknown error while releasing the UPnP library's records.");
        }
    }

    const std::string fileName;
    Helpers::Dll dll;
    UPNPDev* devices = nullptr;
    // False until the gateway choice has returned; the destructor frees urls only after that.
    bool hasUrls = false;
    UPNPUrls urls{};
    IGDdatas data{};
};

namespace {

// The gateway choice mapped onto: 1 connected, 2 not connected, 3 not a gateway, other unknown.
int ChooseGateway(ClientLib::Library& library, char* lanAddress, int lanAddressLength)
{
    auto choose = library.Find<decltype(UPNP_GetValidIGD)>("UPNP_GetValidIGD");
#if MINIUPNPC_API_VERSION == 17
    return choose(library.devices, &library.urls, &library.data, lanAddress, lanAddressLength);
#else
    // API 18 also writes the external address; the buffer only satisfies the signature and its
    // content is dropped. The codes below are folded so that both APIs share one numbering: 18's 3
    // becomes 2 and its 4 becomes 3.
    std::array<char, 64> wanAddress{};
    switch (choose(library.devices, &library.urls, &library.data, lanAddress, lanAddressLength, wanAddress.data(),
                   static_cast<int>(wanAddress.size()))) {
    case 1:
        return 1;
    case 2:  // a private external address
    case 3:  // disconnected
        return 2;
    case 4:
        return 3;
    default:
        return 0;
    }
#endif
}

void LogDevices(const UPNPDev* devices)
{
    Singletons::LogPolicy& log = GetLog();
    // Returns early so that the text is not built when nobody will read it.
    if (!log.IsDebugRegistrationOn())
        return;
    std::string text = "Found UPnP devices: ";
    unsigned ordinal = 1;
    for (const UPNPDev* device = devices; device != nullptr; device = device->pNext, ++ordinal) {
        if (ordinal > 1)
            text += ", ";
        text += std::to_string(ordinal) + ": " + Text(device->descURL) + "(" + Text(device->st) + ")";
    }
    log.AppendDebug(text + ".");
}

void LogGatewayChoice(int result, const std::string& controlUrl, const std::string& lanAddress)
{
    const char* format = nullptr;
    switch (result) {
    case 1:
        format = "Found valid IGD: %1%, local LAN IP: %2%.";
        break;
    case 2:
        format = "Found valid IGD: %1% (not connected), local LAN IP: %2%.";
        break;
    case 3:
        format = "UPnP device has been found but was not recognized as an IGD: %1%, local LAN IP: %2%.";
        break;
    default:
        format = "Find unknown device: %1%, local LAN IP: %2%.";
        break;
    }
    AppendDebugFormatted(GetLog(), format, controlUrl, lanAddress);
}

} // namespace

ClientLib::ClientLib() : m_library(std::make_shared<Library>(GetLibraryFileName()))
{
    // The helper threads capture this copy and not the object itself: if the constructor throws at
    // the deadline, the object is gone while the call may still be running.
    const std::shared_ptr<Library> library = m_library;
    // The MiniSSDPd socket stays unnamed: the library then asks its default path before it multicasts.
    const std::optional<bool> isFound = RunBounded([library] {
        int error = 0;
        // Waits 2000 ms for answers, over IPv4 and with a multicast TTL of 2. The error code is
        // not read: an empty device list is what counts as failure.
        library->devices = library->Find<decltype(upnpDiscover)>("upnpDiscover")(2000, nullptr, nullptr,
                                                                                 UPNP_LOCAL_PORT_ANY, 0, 2, &error);
        return library->devices != nullptr;
    });
    // An empty optional means the deadline passed, false means no device answered. The optional
    // must be tested first, since dereferencing an empty one is undefined.
    if (!isFound || !*isFound)
        ThrowNoDevice();
    // Reading the record without a lock is fine only because the helper's result has arrived,
    // which orders its writes before this read. After a missed deadline the helper may still be
    // writing to it.
    LogDevices(library->devices);

    // The address travels back by value: a buffer on this stack would be written to by a late call
    // after the constructor had left.
    struct Choice
    {
        int result;
        std::array<char, 64> lanAddress;
    };
    const std::optional<Choice> choice = RunBounded([library] {
        Choice made{0, {}};
        made.result = ChooseGateway(*library, made.lanAddress.data(), static_cast<int>(made.lanAddress.size()));
        library->hasUrls = true;
        made.lanAddress.back() = '\0';
        return made;
    });
    // Only a missed deadline throws here. The result code merely picks the wording of the log
    // line, so construction goes on with any of them.
    if (!choice)
        ThrowNoDevice();
    // Null fields become empty strings here, and Pointer turns them back into null for each call.
    m_controlUrl = Text(library->urls.controlURL);
    m_serviceType = Text(library->data.first.servicetype);
    m_lanAddress = choice->lanAddress.data();
    LogGatewayChoice(choice->result, m_controlUrl, m_lanAddress);
}

ClientLib::~ClientLib() = default;

// The out-argument is left alone when the deadline passes, but is overwritten on any answer in
// time, even one with an error code.
int ClientLib::GetExternalIpAddress(std::string& address) const
{
    struct Answer
    {
        int result;
        std::string address;
    };
    const std::optional<Answer> answer =
        RunBounded([library = m_library, controlUrl = m_controlUrl, serviceType = m_serviceType] {
            // Sixteen bytes hold the longest IPv4 text: four groups of three digits and three dots
            // make 15 characters, plus the terminator.
            std::array<char, 16> buffer{};
            const int result = library->Find<decltype(UPNP_GetExternalIPAddress)>("UPNP_GetExternalIPAddress")(
                Pointer(controlUrl), Pointer(serviceType), buffer.data());
            buffer.back() = '\0';
            return Answer{result, buffer.data()};
        });
    if (!answer)
        return kHttpErrorCode;
    address = answer->address;
    return answer->result;
}

int ClientLib::AddPortMapping(const std::string& externalPort, const std::string& internalPort,
                              const std::string& internalClient, const std::string& description,
                              const std::string& protocol) const
{
    const std::optional<int> result = RunBounded([library = m_library, controlUrl = m_controlUrl,
                                                  serviceType = m_serviceType, externalPort, internalPort,
                                                  internalClient, description, protocol] {
        // No remote host (any), and the lease "0": the mapping lasts until it is deleted.
        return library->Find<decltype(UPNP_AddPortMapping)>("UPNP_AddPortMapping")(
            Pointer(controlUrl), Pointer(serviceType), externalPort.c_str(), internalPort.c_str(),
            internalClient.c_str(), description.c_str(), protocol.c_str(), nullptr, "0");
    });
    // Giving up does not cancel the request: the router may still add the mapping after -3 was
    // returned.
    return result ? *result : kHttpErrorCode;
}

// The null remote host matches the one AddPortMapping gives, so external port and protocol alone
// name the mapping.
int ClientLib::DeletePortMapping(const std::string& externalPort, const std::string& protocol) const
{
    const std::optional<int> result = RunBounded(
        [library = m_library, controlUrl = m_controlUrl, serviceType = m_serviceType, externalPort, protocol] {
            return library->Find<decltype(UPNP_DeletePortMapping)>("UPNP_DeletePortMapping")(
                Pointer(controlUrl), Pointer(serviceType), externalPort.c_str(), protocol.c_str(), nullptr);
        });
    return result ? *result : kHttpErrorCode;
}

// Any answer in time overwrites the entry, whatever its code, so a caller has to test the result
// before using the fields.
int ClientLib::GetGenericPortMappingEntry(unsigned index, RouterEntry& entry) const
{
    struct Answer
    {
        int result;
        RouterEntry entry;
    };
    const std::optional<Answer> answer =
        RunBounded([library = m_library, controlUrl = m_controlUrl, serviceType = m_serviceType, index] {
            // Room for five digits and the terminator; a longer index would be cut by snprintf.
            // The listing in Client.cpp stops at 1023, which needs four.
            std::array<char, 6> indexText{};
            std::snprintf(indexText.data(), indexText.size(), "%u", index);
            // The library is told no sizes for these output buffers, so none may be made smaller
            // than what it writes. A port such as "65535" needs 6 bytes and gets 8; "TCP" with its
            // terminator fills the 4 of protocol exactly.
            std::array<char, 8> externalPort{};
            std::array<char, 16> internalClient{};
            std::array<char, 8> internalPort{};
            std::array<char, 4> protocol{};
            std::array<char, 80> description{};
            std::array<char, 8> enabled{};
            std::array<char, 64> remoteHost{};
            std::array<char, 16> duration{};
            const int result =
                library->Find<decltype(UPNP_GetGenericPortMappingEntry)>("UPNP_GetGenericPortMappingEntry")(
                    Pointer(controlUrl), Pointer(serviceType), indexText.data(), externalPort.data(),
                    internalClient.data(), internalPort.data(), protocol.data(), description.data(), enabled.data(),
                    remoteHost.data(), duration.data());
            Answer answer{result, {}};
            // Forces a terminator into the last byte, so a field filled to its end cannot be read
            // past the buffer. The 80-byte description thus yields at most 79 characters.
            auto read = [](auto& buffer) {
                buffer.back() = '\0';
                return std::string(buffer.data());
            };
            // The values follow the member order of RouterEntry, and all are strings, so a swap
            // would compile. The enabled flag, remote host and duration are requested only because
            // the call needs buffers for them.
            answer.entry = RouterEntry{read(externalPort), read(internalClient), read(internalPort), read(protocol),
                                       read(description)};
            return answer;
        });
    if (!answer)
        return kHttpErrorCode;
    entry = answer->entry;
    return answer->result;
}

} // namespace Upnp
} // namespace Mods
} // namespace Korvane
