#pragma once

// Header-only wrappers of libxml2: documents, nodes, XPath and XML Schema validation, each failure an
// exception. Every library that uses them compiles its own copy; none of these objects crosses a library
// boundary. Outside input is parsed without network access, entity substitution or external DTDs, and a
// document with a DOCTYPE is refused: nothing here needs one.

#include <Korvane/Platform/Paths.h>
#include <Korvane/Platform/TextCodec.h>
#include <Korvane/String.h>

#include <boost/algorithm/string/trim.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/format.hpp>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>
#include <libxml/xpath.h>

#include <cstdarg>
#include <climits>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Korvane {
namespace Helpers {

// The running program's executable (not the library); schema files lie beside it.
inline boost::filesystem::path GetModuleFilePath()
{
    return boost::filesystem::path(Platform::GetExecutablePath());
}

namespace Xml {

class Exception : public std::exception
{
public:
    explicit Exception(std::string text) : m_text(std::move(text)) {}
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    std::string m_text;
};

namespace Detail {

// Options for every parse: no network, no stderr output, line numbers above 65535 kept; never NOENT,
// DTDLOAD or HUGE, so entity amplification and text size limits stay on.
const int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_BIG_LINES;

inline void InitializeParser()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

inline std::string ToUtf8(const BasicString<wchar_t>& text)
{
    BasicString<unsigned char> utf8;
    ConvertString(text, utf8);
    return std::string(reinterpret_cast<const char*>(utf8.GetCStr()), utf8.GetLength());
}

inline BasicString<wchar_t> FromUtf8(const xmlChar* text)
{
    BasicString<wchar_t> wide;
    if (text != nullptr)
        ConvertString(BasicString<unsigned char>(text), wide);
    return wide;
}

inline const xmlChar* AsXmlChar(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

// libxml2's error callbacks are printf-style; the message is formatted and trimmed.
inline std::string FormatMessage(const char* format, va_list arguments)
{
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0)
        return std::string();
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, arguments);
    return boost::algorithm::trim_copy(std::string(buffer.data(), static_cast<std::size_t>(length)));
}

// "line L, column C: message", as far as libxml2 knows the place.
inline std::string DescribeError(const xmlError& error)
{
    std::string text = error.message != nullptr ? boost::algorithm::trim_copy(std::string(error.message)) : "";
    if (error.line > 0 && error.int2 > 0)
        return (boost::format("line %1%, column %2%: %3%") % error.line % error.int2 % text).str();
    if (error.line > 0)
        return (boost::format("line %1%: %2%") % error.line % text).str();
    return text;
}

// Collects the messages of one schema compilation or validation.
struct Messages
{
    std::vector<std::string> all;

    // Validation errors name the line of the element.
    static void CollectStructured(void* context, xmlErrorPtr error)
    {
        if (error == nullptr)
            return;
        try {
            static_cast<Messages*>(context)->all.push_back(DescribeError(*error));
        } catch (...) {
            // Nothing may leave a C callback; a lost message leaves the previous one as the last.
        }
    }

    static void Collect(void* context, const char* format, ...)
    {
        va_list arguments;
        va_start(arguments, format);
        std::string message = FormatMessage(format, arguments);
        va_end(arguments);
        try {
            static_cast<Messages*>(context)->all.push_back(std::move(message));
        } catch (...) {
            // Nothing may leave a C callback; a lost message leaves the previous one as the last.
        }
    }
};

inline void IgnoreStructuredError(void*, xmlErrorPtr)
{
}

// Takes every error libxml2 raises on this thread while it lives, the ones that would bypass
// XML_PARSE_NOERROR and reach stderr included (a text node above the size limit), and keeps the first.
class FirstErrorCapture
{
public:
    FirstErrorCapture() : m_function(xmlStructuredError), m_context(xmlStructuredErrorContext)
    {
        xmlSetStructuredErrorFunc(this, &Capture);
    }
    ~FirstErrorCapture() { xmlSetStructuredErrorFunc(m_context, m_function); }
    FirstErrorCapture(const FirstErrorCapture&) = delete;
    FirstErrorCapture& operator=(const FirstErrorCapture&) = delete;

    const std::string& GetFirst() const { return m_first; }

private:
    static void Capture(void* context, xmlErrorPtr error)
    {
        FirstErrorCapture& capture = *static_cast<FirstErrorCapture*>(context);
        if (error == nullptr || !capture.m_first.empty())
            return;
        try {
            capture.m_first = DescribeError(*error);
        } catch (...) {
            // Nothing may leave a C callback; the parse still fails without its place.
        }
    }

    xmlStructuredErrorFunc m_function;
    void* m_context;
    std::string m_first;
};

inline void IgnoreGenericError(void*, const char*, ...)
{
}

// File I/O errors bypass XML_PARSE_NOERROR and go to stderr; this thread's handler is silenced meanwhile.
class QuietGenericErrors
{
public:
    QuietGenericErrors() : m_function(xmlGenericError), m_context(xmlGenericErrorContext)
    {
        xmlSetGenericErrorFunc(nullptr, &IgnoreGenericError);
    }
    ~QuietGenericErrors() { xmlSetGenericErrorFunc(m_context, m_function); }
    QuietGenericErrors(const QuietGenericErrors&) = delete;
    QuietGenericErrors& operator=(const QuietGenericErrors&) = delete;

private:
    xmlGenericErrorFunc m_function;
    void* m_context;
};

} // namespace Detail

class Node;
class XPath;

class Document
{
public:
    class ParseException : public Exception
    {
    public:
        explicit ParseException(std::string text, std::string place = std::string())
            : Exception(std::move(text)), m_place(std::move(place))
        {
        }

        // libxml2's first error, "line L, column C: message"; empty when it gave none.
        const std::string& GetPlace() const { return m_place; }

    private:
        std::string m_place;
    };

    // The one owner of a libxml2 tree, shared by the document and every node and XPath made from it.
    class Handler
    {
    public:
        explicit Handler(xmlDocPtr document) : m_document(document) {}
        ~Handler() { xmlFreeDoc(m_document); }
        Handler(const Handler&) = delete;
        Handler& operator=(const Handler&) = delete;

        xmlDocPtr Get() const { return m_document; }

    private:
        xmlDocPtr m_document;
    };

    explicit Document(boost::shared_ptr<Handler> handler) : m_handler(std::move(handler)) {}

    static boost::shared_ptr<Document> CreateNew(const std::string& rootName)
    {
        Detail::InitializeParser();
        boost::shared_ptr<Handler> handler = Adopt(xmlNewDoc(Detail::AsXmlChar("1.0")));
        xmlNodePtr root = xmlNewDocNode(handler->Get(), nullptr, Detail::AsXmlChar(rootName.c_str()), nullptr);
        if (root == nullptr)
            throw std::bad_alloc();
        xmlDocSetRootElement(handler->Get(), root);
        return boost::make_shared<Document>(handler);
    }

    static boost::shared_ptr<Document> LoadFromString(const std::string& bytes)
    {
        return Parse(bytes, nullptr);
    }

    // wchar_t holds whole code points here, which libxml2 cannot read, so the text goes in as UTF-8.
    // It was decoded already: whatever encoding its declaration names, UTF-16 included, is overridden.
    static boost::shared_ptr<Document> LoadFromString(const BasicString<wchar_t>& text)
    {
        return Parse(Detail::ToUtf8(text), "UTF-8");
    }

    static boost::shared_ptr<Document> LoadFromString(const std::wstring& text)
    {
        return LoadFromString(BasicString<wchar_t>(text.c_str()));
    }

    static boost::shared_ptr<Document> LoadFromFile(const std::string& path)
    {
        Detail::InitializeParser();
        xmlDocPtr document = nullptr;
        {
            Detail::QuietGenericErrors quiet;
            document = xmlReadFile(path.c_str(), nullptr, Detail::kParseOptions);
        }
        boost::shared_ptr<Document> result = Accept(document);
        if (!result)
            throw ParseException(
                (boost::format("Failed to parse XML-file \"%1%\", file has an invalid format or does not exist.") %
                 path)
                    .str());
        return result;
    }

    static boost::shared_ptr<Document> LoadFromFile(const std::wstring& path)
    {
        return LoadFromFile(Platform::WidePathToNative(path));
    }

    boost::shared_ptr<Node> GetRoot() const;
    boost::shared_ptr<XPath> GetXPath() const;

    void Dump(BasicString<unsigned char>& out) const
    {
        xmlChar* text = nullptr;
        int length = 0;
        xmlDocDumpMemory(m_handler->Get(), &text, &length);
        if (text == nullptr)
            throw std::bad_alloc();
        try {
            out = BasicString<unsigned char>(text);
        } catch (...) {
            xmlFree(text);
            throw;
        }
        xmlFree(text);
    }

    void Dump(BasicString<wchar_t>& out) const
    {
        BasicString<unsigned char> utf8;
        Dump(utf8);
        ConvertString(utf8, out);
    }

    // UTF-8, indented. False when the file cannot be opened or written.
    bool Save(const std::string& path) const
    {
        Detail::QuietGenericErrors quiet;
        return xmlSaveFormatFileEnc(path.c_str(), m_handler->Get(), "utf-8", 1) >= 0;
    }

    xmlDocPtr GetHandle() const { return m_handler->Get(); }

private:
    static boost::shared_ptr<Handler> Adopt(xmlDocPtr document)
    {
        if (document == nullptr)
            throw std::bad_alloc();
        try {
            return boost::make_shared<Handler>(document);
        } catch (...) {
            xmlFreeDoc(document);
            throw;
        }
    }

    // Empty for a failed parse or a document that carries a DOCTYPE.
    static boost::shared_ptr<Document> Accept(xmlDocPtr document)
    {
        if (document == nullptr)
            return boost::shared_ptr<Document>();
        boost::shared_ptr<Handler> handler = Adopt(document);
        if (xmlGetIntSubset(document) != nullptr || document->extSubset != nullptr)
            return boost::shared_ptr<Document>();
        return boost::make_shared<Document>(handler);
    }

    static boost::shared_ptr<Document> Parse(const std::string& bytes, const char* encoding)
    {
        Detail::InitializeParser();
        xmlDocPtr document = nullptr;
        std::string place;
        if (bytes.size() <= static_cast<std::size_t>(INT_MAX)) {
            Detail::FirstErrorCapture errors;
            document = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, encoding,
                                     Detail::kParseOptions);
            place = errors.GetFirst();
        }
        boost::shared_ptr<Document> result = Accept(document);
        if (!result)
            throw ParseException("Could not parse XML-string, string has an invalid format or empty.", place);
        return result;
    }

    boost::shared_ptr<Handler> m_handler;
};

class Node
{
public:
    Node(xmlNodePtr node, boost::shared_ptr<Document::Handler> handler) : m_node(node), m_handler(std::move(handler))
    {
    }

    boost::shared_ptr<Node> CreateNewChild(const std::string& name)
    {
        xmlNodePtr child = xmlNewChild(m_node, nullptr, Detail::AsXmlChar(name.c_str()), nullptr);
        if (child == nullptr)
            throw std::bad_alloc();
        return Wrap(child);
    }

    boost::shared_ptr<Node> GetChildElement() const { return Wrap(FirstElementFrom(m_node->children)); }
    boost::shared_ptr<Node> GetNextElement() const { return Wrap(FirstElementFrom(m_node->next)); }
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
        xmlNodeSetContent(m_node, encoded);
        xmlFree(encoded);
    }

    bool HasAttribute(const char* name) const { return xmlHasProp(m_node, Detail::AsXmlChar(name)) != nullptr; }

    // Raw UTF-8; throws Exception "Unknown XML-attribute." when the attribute is missing.
    std::string GetAttributeUtf8(const char* name) const
    {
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

    boost::shared_ptr<Node> Wrap(xmlNodePtr node) const
    {
        if (node == nullptr || node->type == XML_DOCUMENT_NODE)
            return boost::shared_ptr<Node>();
        return boost::make_shared<Node>(node, m_handler);
    }

    xmlNodePtr m_node;
    boost::shared_ptr<Document::Handler> m_handler;
};

class XPath
{
public:
    XPath(boost::shared_ptr<Document::Handler> handler, xmlNodePtr contextNode)
        : m_handler(std::move(handler)), m_context(xmlXPathNewContext(m_handler->Get()))
    {
        if (m_context == nullptr)
            throw std::bad_alloc();
        m_context->node = contextNode;
        // Evaluation errors become exceptions instead of lines on stderr.
        m_context->error = &Detail::IgnoreStructuredError;
    }

    ~XPath() { xmlXPathFreeContext(m_context); }
    XPath(const XPath&) = delete;
    XPath& operator=(const XPath&) = delete;

    // Element and attribute nodes of the result, in document order; anything else is left out.
    void Query(const std::string& expression, std::vector<boost::shared_ptr<Node>>& out) const
    {
        std::vector<boost::shared_ptr<Node>> nodes;
        xmlXPathObjectPtr result = Evaluate(expression);
        try {
            if (result->type == XPATH_NODESET && result->nodesetval != nullptr) {
                for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
                    xmlNodePtr node = result->nodesetval->nodeTab[i];
                    if (node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE)
                        nodes.push_back(boost::make_shared<Node>(node, m_handler));
                }
            }
        } catch (...) {
            xmlXPathFreeObject(result);
            throw;
        }
        xmlXPathFreeObject(result);
        out.swap(nodes);
    }

    boost::shared_ptr<Node> QueryFirst(const std::string& expression) const
    {
        std::vector<boost::shared_ptr<Node>> nodes;
        Query(expression, nodes);
        return nodes.empty() ? boost::shared_ptr<Node>() : nodes.front();
    }

private:
    xmlXPathObjectPtr Evaluate(const std::string& expression) const
    {
        xmlXPathObjectPtr result = xmlXPathEvalExpression(Detail::AsXmlChar(expression.c_str()), m_context);
        if (result == nullptr)
            throw Exception((boost::format("Unable to evaluate XPath expression \"%1%\".") % expression).str());
        return result;
    }

    boost::shared_ptr<Document::Handler> m_handler;
    xmlXPathContextPtr m_context;
};

inline boost::shared_ptr<Node> Document::GetRoot() const
{
    xmlNodePtr root = xmlDocGetRootElement(m_handler->Get());
    if (root == nullptr)
        throw ParseException("XML-document has not root element.");
    return boost::make_shared<Node>(root, m_handler);
}

inline boost::shared_ptr<XPath> Document::GetXPath() const
{
    return boost::make_shared<XPath>(m_handler, nullptr);
}

inline boost::shared_ptr<XPath> Node::GetXPath() const
{
    return boost::make_shared<XPath>(m_handler, m_node);
}

class Schema
{
public:
    class ParseException : public Document::ParseException
    {
    public:
        explicit ParseException(std::string text) : Document::ParseException(std::move(text)) {}
    };

    // Any message while compiling counts as failure: a schema that only half compiles validates nothing.
    explicit Schema(const std::string& path)
        : m_parserContext(nullptr), m_schema(nullptr), m_validationContext(nullptr)
    {
        try {
            m_document = Document::LoadFromFile(path);
        } catch (const Document::ParseException& error) {
            throw ParseException((boost::format("Could not load schema document: \"%1%\".") % error.what()).str());
        }
        Detail::Messages messages;
        m_parserContext = xmlSchemaNewDocParserCtxt(m_document->GetHandle());
        if (m_parserContext == nullptr)
            throw std::bad_alloc();
        xmlSchemaSetParserErrors(m_parserContext, &Detail::Messages::Collect, &Detail::Messages::Collect, &messages);
        m_schema = xmlSchemaParse(m_parserContext);
        if (m_schema != nullptr)
            m_validationContext = xmlSchemaNewValidCtxt(m_schema);
        if (!messages.all.empty() || m_validationContext == nullptr) {
            const std::string text = messages.all.empty() ? "Could not compile schema." : messages.all.front();
            Free();
            throw ParseException(text);
        }
    }

    ~Schema() { Free(); }
    Schema(const Schema&) = delete;
    Schema& operator=(const Schema&) = delete;

    // `lastError` (may be null) gets the last message, `allErrors` (may be null) every message in order.
    bool Validate(const Document& document, std::string* lastError, std::vector<std::string>* allErrors = nullptr)
    {
        Detail::Messages messages;
        xmlSchemaSetValidStructuredErrors(m_validationContext, &Detail::Messages::CollectStructured, &messages);
        const int result = xmlSchemaValidateDoc(m_validationContext, document.GetHandle());
        xmlSchemaSetValidStructuredErrors(m_validationContext, nullptr, nullptr);
        if (lastError != nullptr)
            *lastError = messages.all.empty() ? std::string() : messages.all.back();
        if (allErrors != nullptr)
            allErrors->swap(messages.all);
        return result == 0;
    }

private:
    void Free()
    {
        if (m_validationContext != nullptr)
            xmlSchemaFreeValidCtxt(m_validationContext);
        if (m_schema != nullptr)
            xmlSchemaFree(m_schema);
        if (m_parserContext != nullptr)
            xmlSchemaFreeParserCtxt(m_parserContext);
        m_validationContext = nullptr;
        m_schema = nullptr;
        m_parserContext = nullptr;
    }

    boost::shared_ptr<Document> m_document;
    xmlSchemaParserCtxtPtr m_parserContext;
    xmlSchemaPtr m_schema;
    xmlSchemaValidCtxtPtr m_validationContext;
};

} // namespace Xml
} // namespace Helpers
} // namespace Korvane
