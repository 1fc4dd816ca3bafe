/*
 * Implements exceptions that carry a wide text and never throw while being built or copied.
 * LocalException holds either a malloc'ed copy it owns or a pointer to one fixed, shared text, and
 * m_ownsText tells which. CopyText and FreeText are where that pair changes after construction, so
 * the two stay in step. The derived classes add no data here; they pass text and copies to their
 * base and override Clone, so that a copy made through a base reference keeps its concrete type.
 */
#include <Korvane/Exceptions.h>

#include <cstdlib>
#include <cwchar>

namespace Korvane {

namespace {
const wchar_t kOutOfMemoryText[] = L"Memory allocation for exception description has been failed.";
}

// The members start at the shared text because CopyText overwrites m_text without freeing it.
LocalException::LocalException(const wchar_t* text) : m_text(kOutOfMemoryText), m_ownsText(false)
{
    CopyText(text);
}

// A source that does not own its text shows the shared one, which the initializers have already
// set, so nothing is allocated.
LocalException::LocalException(const LocalException& other) : m_text(kOutOfMemoryText), m_ownsText(false)
{
    if (other.m_ownsText)
        CopyText(other.m_text);
}

// Without the self check, FreeText would release the very text that CopyText is about to read.
LocalException& LocalException::operator=(const LocalException& other)
{
    if (this != &other) {
        FreeText();
        if (other.m_ownsText)
            CopyText(other.m_text);
    }
    return *this;
}

LocalException::~LocalException()
{
    FreeText();
}

const wchar_t* LocalException::GetWhat() const
{
    return m_text;
}

UniquePtr<LocalException> LocalException::Clone() const
{
    return UniquePtr<LocalException>(new LocalException(*this));
}

// A text that cannot be copied falls back to the fixed, shared text: constructing never throws.
void LocalException::CopyText(const wchar_t* text)
{
    // Null counts as length zero and gives an owned empty text, not the out-of-memory text. A text
    // of 5 units allocates 6, the last for the terminator.
    const std::size_t length = text == nullptr ? 0 : std::wcslen(text);
    wchar_t* copy = static_cast<wchar_t*>(std::malloc((length + 1) * sizeof(wchar_t)));
    if (copy == nullptr) {
        m_text = kOutOfMemoryText;
        m_ownsText = false;
        return;
    }
    // The guard also keeps a null text away from wmemcpy.
    if (length > 0)
        std::wmemcpy(copy, text, length);
    copy[length] = L'\0';
    m_text = copy;
    m_ownsText = true;
}

// Returns the object to the shared text, so a second call frees nothing.
void LocalException::FreeText()
{
    if (m_ownsText)
        std::free(const_cast<wchar_t*>(m_text));
    m_text = kOutOfMemoryText;
    m_ownsText = false;
}

// Base must be the direct base class, as the constructors name it in their initializer lists.
// Clone is repeated for each class because an inherited one would create an object of the base
// type.
#define KORVANE_DEFINE_EXCEPTION(Name, Base)                                                        \
    Name::Name(const wchar_t* text) : Base(text) {}                                                 \
    Name::Name(const Name& other) : Base(other) {}                                                  \
    Name& Name::operator=(const Name& other)                                                        \
    {                                                                                               \
        Base::operator=(other);                                                                     \
        return *this;                                                                               \
    }                                                                                               \
    Name::~Name() {}                                                                                \
    UniquePtr<LocalException> Name::Clone() const                                                   \
    {                                                                                               \
        return UniquePtr<LocalException>(new Name(*this));                                         \
    }

KORVANE_DEFINE_EXCEPTION(LogicalException, LocalException)
KORVANE_DEFINE_EXCEPTION(NotFoundException, LogicalException)
KORVANE_DEFINE_EXCEPTION(ConnectionException, LocalException)
KORVANE_DEFINE_EXCEPTION(ConnectionOpeningException, ConnectionException)
KORVANE_DEFINE_EXCEPTION(SystemException, LocalException)
KORVANE_DEFINE_EXCEPTION(InsufficientMemoryException, SystemException)
KORVANE_DEFINE_EXCEPTION(InvalidXmlException, LocalException)
KORVANE_DEFINE_EXCEPTION(XmlDoesNotMatchException, InvalidXmlException)
KORVANE_DEFINE_EXCEPTION(EndpointException, LocalException)
KORVANE_DEFINE_EXCEPTION(InvalidLinkException, EndpointException)
KORVANE_DEFINE_EXCEPTION(EndpointAddressTypeMismatchException, EndpointException)
KORVANE_DEFINE_EXCEPTION(EndpointHasNotMultiClientsTypeException, EndpointException)
KORVANE_DEFINE_EXCEPTION(DllException, LocalException)

SourceConnectionOpeningException::SourceConnectionOpeningException() : ConnectionOpeningException(L"")
{
}

// This class is not defined through the macro, so it needs its own Clone to keep its type.
UniquePtr<LocalException> SourceConnectionOpeningException::Clone() const
{
    return UniquePtr<LocalException>(new SourceConnectionOpeningException(*this));
}

DestinationConnectionOpeningException::DestinationConnectionOpeningException() : ConnectionOpeningException(L"")
{
}

UniquePtr<LocalException> DestinationConnectionOpeningException::Clone() const
{
    return UniquePtr<LocalException>(new DestinationConnectionOpeningException(*this));
}

} // namespace Korvane
