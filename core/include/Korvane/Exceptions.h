#pragma once

#include <Korvane/Pointers.h>

namespace Korvane {

// Root of every exception the system throws: a wide text and a Clone that keeps the dynamic class, so
// that an exception can travel to another thread.
class KORVANE_API LocalException
{
public:
    explicit LocalException(const wchar_t* text);
    LocalException(const LocalException& other);
    LocalException& operator=(const LocalException& other);
    virtual ~LocalException();

    virtual const wchar_t* GetWhat() const;
    virtual UniquePtr<LocalException> Clone() const;

private:
    void CopyText(const wchar_t* text);
    void FreeText();

    const wchar_t* m_text;
    bool m_ownsText;
};

#define KORVANE_DECLARE_EXCEPTION(Visibility, Name, Base)                                           \
    class Visibility Name : public Base                                                             \
    {                                                                                               \
    public:                                                                                         \
        explicit Name(const wchar_t* text);                                                         \
        Name(const Name& other);                                                                    \
        Name& operator=(const Name& other);                                                         \
        ~Name() override;                                                                           \
        UniquePtr<LocalException> Clone() const override;                                           \
    }

KORVANE_DECLARE_EXCEPTION(KORVANE_API, LogicalException, LocalException);
KORVANE_DECLARE_EXCEPTION(KORVANE_API, NotFoundException, LogicalException);
KORVANE_DECLARE_EXCEPTION(KORVANE_API, ConnectionException, LocalException);
KORVANE_DECLARE_EXCEPTION(KORVANE_API, ConnectionOpeningException, ConnectionException);
KORVANE_DECLARE_EXCEPTION(KORVANE_API, SystemException, LocalException);
KORVANE_DECLARE_EXCEPTION(KORVANE_API, InsufficientMemoryException, SystemException);
KORVANE_DECLARE_EXCEPTION(KORVANE_API, InvalidXmlException, LocalException);
KORVANE_DECLARE_EXCEPTION(KORVANE_API, XmlDoesNotMatchException, InvalidXmlException);
KORVANE_DECLARE_EXCEPTION(KORVANE_API, EndpointException, LocalException);
KORVANE_DECLARE_EXCEPTION(KORVANE_API, InvalidLinkException, EndpointException);
KORVANE_DECLARE_EXCEPTION(KORVANE_API, EndpointAddressTypeMismatchException, EndpointException);
KORVANE_DECLARE_EXCEPTION(KORVANE_API, EndpointHasNotMultiClientsTypeException, EndpointException);
KORVANE_DECLARE_EXCEPTION(KORVANE_API, DllException, LocalException);

// The engine's own source and destination failures: they carry an empty text, and the engine derives
// the classes that give the message. Not exported, but visible so that catch works across the core.
class KORVANE_LOCAL SourceConnectionOpeningException : public ConnectionOpeningException
{
public:
    SourceConnectionOpeningException();
    UniquePtr<LocalException> Clone() const override;
};

class KORVANE_LOCAL DestinationConnectionOpeningException : public ConnectionOpeningException
{
public:
    DestinationConnectionOpeningException();
    UniquePtr<LocalException> Clone() const override;
};

} // namespace Korvane
