/*
 * Loads a schema document, compiles it with libxml2 and checks documents against the result. The
 * constructor builds the document, parser context, schema and validation context in that order and
 * throws if a step fails, so a finished object is ready for Validate. All Validate calls share one
 * validation context, so calls on the same object must not overlap.
 */
#pragma once

// An XML Schema compiled once, validating documents with every message kept.

#include "Detail.h"
#include "Document.h"

#include <boost/format.hpp>
#include <boost/shared_ptr.hpp>

#include <libxml/xmlschemas.h>

#include <new>
#include <string>
#include <utility>
#include <vector>

namespace Korvane {
namespace Helpers {
namespace Xml {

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
        // Load failures are rethrown as this class's own type, which derives from
        // Document::ParseException, so a handler for the base catches both.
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
            // The destructor does not run when a constructor throws, so the library objects are
            // released here.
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
        // The context outlives the local message list, so the pointer to it is removed.
        xmlSchemaSetValidStructuredErrors(m_validationContext, nullptr, nullptr);
        // Taken before the swap gives the list away: with messages A and B, lastError gets B and
        // allErrors becomes A, B, replacing its former contents.
        if (lastError != nullptr)
            *lastError = messages.all.empty() ? std::string() : messages.all.back();
        if (allErrors != nullptr)
            allErrors->swap(messages.all);
        // A positive code for an invalid document and a negative one for an internal failure both
        // give false.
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

    // The compiled schema refers to this tree; as a member it is released only after the
    // destructor body has run Free.
    boost::shared_ptr<Document> m_document;
    xmlSchemaParserCtxtPtr m_parserContext;
    xmlSchemaPtr m_schema;
    xmlSchemaValidCtxtPtr m_validationContext;
};

} // namespace Xml
} // namespace Helpers
} // namespace Korvane
