/*
 * Keeps the data common to rules in one heap object that each rule owns alone. Copying a rule
 * clones that object, uuid included, so a copy has the same identity until SetUuid is called. The
 * string getters return references into it, which end with the object.
 */
#include <Korvane/Rules.h>

#include <Korvane/Uuid.h>

#include <utility>

namespace Korvane {

class Rule::Implementation
{
public:
    explicit Implementation(const BasicString<wchar_t>& uuid) : uuid(uuid) {}

    BasicString<wchar_t> uuid;
    BasicString<wchar_t> name;
    ErrorsTreatment errorsTreatment = ERRORS_TREATMENT_ERROR;
    bool isEnabled = true;
};

Rule::Rule() : m_implementation(new Implementation(Helpers::GenerateUuid()))
{
}

Rule::Rule(const BasicString<wchar_t>& uuid) : m_implementation(new Implementation(uuid))
{
}

Rule::Rule(const Rule& other) : m_implementation(new Implementation(*other.m_implementation))
{
}

Rule& Rule::operator=(const Rule& other)
{
    // Copying comes first, so if it throws this rule is unchanged, and self-assignment is
    // harmless. The old data is freed with the temporary.
    Rule copy(other);
    Swap(copy);
    return *this;
}

Rule::~Rule()
{
    delete m_implementation;
}

void Rule::Swap(Rule& other)
{
    // Only the pointers change hands, so a reference obtained earlier now belongs to the other
    // rule.
    std::swap(m_implementation, other.m_implementation);
}

const BasicString<wchar_t>& Rule::GetUuid() const
{
    return m_implementation->uuid;
}

void Rule::SetUuid(const BasicString<wchar_t>& uuid)
{
    m_implementation->uuid = uuid;
}

const BasicString<wchar_t>& Rule::GetName() const
{
    return m_implementation->name;
}

void Rule::SetName(const BasicString<wchar_t>& name)
{
    m_implementation->name = name;
}

Rule::ErrorsTreatment Rule::GetErrorsTreatment() const
{
    return m_implementation->errorsTreatment;
}

void Rule::SetErrorsTreatment(ErrorsTreatment treatment)
{
    m_implementation->errorsTreatment = treatment;
}

bool Rule::IsEnabled() const
{
    return m_implementation->isEnabled;
}

void Rule::Enable(bool isEnabled)
{
    m_implementation->isEnabled = isEnabled;
}

} // namespace Korvane
