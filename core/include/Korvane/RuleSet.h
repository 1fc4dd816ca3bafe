#pragma once

#include <Korvane/Collection.h>
#include <Korvane/Rules.h>
#include <Korvane/String.h>

#include <cstdint>

namespace Korvane {

class KORVANE_API TunnelRuleSet : public Collection<TunnelRule>
{
public:
    TunnelRuleSet();
    explicit TunnelRuleSet(uint32_t reserved);
    TunnelRuleSet(const TunnelRuleSet& other);
    TunnelRuleSet& operator=(const TunnelRuleSet& other);
    ~TunnelRuleSet();

    void Swap(TunnelRuleSet& other);
};

class KORVANE_API ServiceRuleSet : public Collection<ServiceRule>
{
public:
    ServiceRuleSet();
    explicit ServiceRuleSet(uint32_t reserved);
    ServiceRuleSet(const ServiceRuleSet& other);
    ServiceRuleSet& operator=(const ServiceRuleSet& other);
    ~ServiceRuleSet();

    void Swap(ServiceRuleSet& other);
};

// All rules of the system: the service rules, then the tunnel rules. Its persistent and transmitted form
// is the rule-set XML, validated both ways against RuleSet.xsd beside the executable.
class KORVANE_API RuleSet
{
public:
    RuleSet();
    // Reads rule-set XML. Throws InvalidXmlException when the text is not well-formed XML,
    // XmlDoesNotMatchException when the schema rejects it, SystemException when the schema cannot be loaded.
    explicit RuleSet(const BasicString<wchar_t>& xml);
    RuleSet(const ServiceRuleSet& services, const TunnelRuleSet& tunnels);
    RuleSet(const RuleSet& other);
    RuleSet& operator=(const RuleSet& other);
    ~RuleSet();

    void Swap(RuleSet& other);

    ServiceRuleSet& GetServices();
    const ServiceRuleSet& GetServices() const;
    TunnelRuleSet& GetTunnels();
    const TunnelRuleSet& GetTunnels() const;

    // Service rules plus tunnel rules.
    uint32_t GetSize() const;

    void Append(const ServiceRule& rule);
    void Append(const TunnelRule& rule);

    // Writes rule-set XML (UTF-8 bytes, or the same text as wide characters). Throws SystemException when
    // the schema cannot be loaded and LogicalException when the schema rejects the written document.
    void GetXml(BasicString<unsigned char>& out) const;
    void GetXml(BasicString<wchar_t>& out) const;
    static void GetXml(const ServiceRuleSet& services, const TunnelRuleSet& tunnels,
                       BasicString<unsigned char>& out);
    static void GetXml(const ServiceRuleSet& services, const TunnelRuleSet& tunnels, BasicString<wchar_t>& out);

private:
    class Implementation;
    Implementation* m_implementation;
};

} // namespace Korvane
