#pragma once

// A parsed or new document; outside input is parsed without network access, entity substitution or
// external DTDs, and a document with a DOCTYPE is refused. GetRoot is defined with Node, GetXPath with
// XPath: include Xml.h.

#include "Detail.h"
#include "Exception.h"

#include <Korvane/Platform/Files.h>
#include <Korvane/Platform/TextCodec.h>
#include <Korvane/String.h>

#include <boost/format.hpp>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace Korvane {
namespace Helpers {
namespace Xml {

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

    // Formatted UTF-8 with its declaration, replacing the file atomically (a temporary file beside it,
    // fsync, rename, folder sync) with exactly that mode. False on any failure, the old file untouched.
    // The folder must exist.
    bool Save(const std::string& path, mode_t mode = 0600) const
    {
        xmlChar* text = nullptr;
        int length = 0;
        xmlDocDumpFormatMemoryEnc(m_handler->Get(), &text, &length, "utf-8", 1);
        if (text == nullptr || length < 0) {
            xmlFree(text);
            return false;
        }
        std::string content;
        try {
            content.assign(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
        } catch (...) {
            xmlFree(text);
            throw;
        }
        xmlFree(text);
        return Platform::ReplaceFileAtomically(path, content, mode) == 0;
    }

    // False too for a path that UTF-8 cannot carry.
    bool Save(const std::wstring& path, mode_t mode = 0600) const
    {
        std::string native;
        try {
            native = Platform::WidePathToNative(path);
        } catch (const std::invalid_argument&) {
            return false;
        }
        return Save(native, mode);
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

} // namespace Xml
} // namespace Helpers
} // namespace Korvane
