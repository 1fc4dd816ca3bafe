/*
 * Walks and edits a libxml2 tree through small objects, each pairing a raw node pointer with a
 * shared reference to the handler that owns the tree. Document::GetRoot, defined at the end
 * because it needs the complete class, gives the first one; navigation and child creation make
 * further ones that share the same handler. Text is converted between the library's UTF-8 and wide
 * strings on the way. Navigation that finds nothing gives an empty pointer, so callers test the
 * result before using it.
 */
#pragma once

// An element or attribute of a document; keeps the document's tree alive.

#include "Detail.h"
#include "Document.h"
#include "Exception.h"

#include <Korvane/String.h>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <libxml/entities.h>
#include <libxml/tree.h>

#include <new>
#include <string>
#include <utility>

namespace Korvane {
namespace Helpers {
namespace Xml {

class Node
{
public:
    Node(xmlNodePtr node, boost::shared_ptr<Document::Handler> handler) : m_node(node), m_handler(std::move(handler))
    {
    }

    boost::shared_ptr<Node> CreateNewChild(const std::string& name)
    {
        // With a null namespace the library gives the child its parent's namespace.
        xmlNodePtr child = xmlNewChild(m_node, nullptr, Detail::AsXmlChar(name.c_str()), nullptr);
        if (child == nullptr)
            throw std::bad_alloc();
        return Wrap(child);
    }

    boost::shared_ptr<Node> GetChildElement() const { return Wrap(FirstElementFrom(m_node->children)); }
    // The siblings of an attribute node are attributes too, so for one the result is empty.
    boost::shared_ptr<Node> GetNextElement() const { return Wrap(FirstElementFrom(m_node->next)); }
    // For an attribute this is its element. Above the root element lies the document node, which
    // Wrap turns into an empty pointer.
    boost::shared_ptr<Node> GetParent() const { return Wrap(m_node->parent); }

    void GetName(BasicString<wchar_t>& out) const { out = Detail::FromUtf8(m_node->name); }

    BasicString<wchar_t> GetName() const
    {
        BasicString<wchar_t> name;
        GetName(name);
        return name;
    }

    // The text of the node and its descendants; for an attribute node, its value.
    void GetContent(BasicString<wchar_t>& out) const
    {
        // The library returns a copy owned by this method, so it is freed both after the
        // conversion and when the conversion throws.
        xmlChar* content = xmlNodeGetContent(m_node);
        try {
            out = Detail::FromUtf8(content);
        } catch (...) {
            xmlFree(content);
            throw;
        }
        xmlFree(content);
    }

    BasicString<wchar_t> GetContent() const
    {
        BasicString<wchar_t> content;
        GetContent(content);
        return content;
    }

    // xmlNodeSetContent reads entity references, so the special characters are escaped first.
    void SetContent(const BasicString<wchar_t>& text)
    {
        const std::string utf8 = Detail::ToUtf8(text);
        xmlChar* encoded = xmlEncodeEntitiesReentrant(m_node->doc, Detail::AsXmlChar(utf8.c_str()));
        if (encoded == nullptr)
            throw std::bad_alloc();
        // The library parses the escapes back, so "a & b" is stored as written. On an element the
        // former children are freed: Node objects wrapping them must not be used afterwards.
        xmlNodeSetContent(m_node, encoded);
        xmlFree(encoded);
    }

    bool HasAttribute(const char* name) const { return xmlHasProp(m_node, Detail::AsXmlChar(name)) != nullptr; }

    // Raw UTF-8; throws Exception "Unknown XML-attribute." when the attribute is missing.
    std::string GetAttributeUtf8(const char* name) const
    {
        // Null means missing; an attribute with an empty value gives an empty string and does not
        // throw.
        xmlChar* value = xmlGetProp(m_node, Detail::AsXmlChar(name));
        if (value == nullptr)
            throw Exception("Unknown XML-attribute.");
        std::string result;
        try {
            result = reinterpret_cast<const char*>(value);
        } catch (...) {
            xmlFree(value);
            throw;
        }
        xmlFree(value);
        return result;
    }

    void GetAttribute(const char* name, BasicString<wchar_t>& out) const
    {
        out = Detail::FromUtf8(Detail::AsXmlChar(GetAttributeUtf8(name).c_str()));
    }

    BasicString<wchar_t> GetAttribute(const char* name) const
    {
        BasicString<wchar_t> value;
        GetAttribute(name, value);
        return value;
    }

    // The library escapes attribute values itself.
    void SetAttribute(const char* name, const BasicString<wchar_t>& value)
    {
        const std::string utf8 = Detail::ToUtf8(value);
        if (xmlSetProp(m_node, Detail::AsXmlChar(name), Detail::AsXmlChar(utf8.c_str())) == nullptr)
            throw std::bad_alloc();
    }

    // For expressions relative to this node.
    boost::shared_ptr<XPath> GetXPath() const;

private:
    static xmlNodePtr FirstElementFrom(xmlNodePtr node)
    {
        while (node != nullptr && node->type != XML_ELEMENT_NODE)
            node = node->next;
        return node;
    }

    // Makes a new object on each call, so unequal pointers may still wrap the same tree node.
    boost::shared_ptr<Node> Wrap(xmlNodePtr node) const
    {
        if (node == nullptr || node->type == XML_DOCUMENT_NODE)
            return boost::shared_ptr<Node>();
        return boost::make_shared<Node>(node, m_handler);
    }

    xmlNodePtr m_node;
    boost::shared_ptr<Document::Handler> m_handler;
};

inline boost::shared_ptr<Node> Document::GetRoot() const
{
    xmlNodePtr root = xmlDocGetRootElement(m_handler->Get());
    if (root == nullptr)
        throw ParseException("XML-document has not root element.");
    return boost::make_shared<Node>(root, m_handler);
}

} // namespace Xml
} // namespace Helpers
} // namespace Korvane
