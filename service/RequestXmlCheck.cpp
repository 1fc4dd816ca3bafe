/*
 * Parses a request body once from start to end, only to find out whether it may be passed on. The
 * reader's loop drives the check, while KeepFirstError collects the message through a string that
 * both share.
 */
#include "RequestXmlCheck.h"

#include <libxml/xmlreader.h>

#include <memory>

namespace KorvaneService {

namespace {

void KeepFirstError(void* context, xmlErrorPtr error)
{
    auto* text = static_cast<std::string*>(context);
    // Only the first error is kept, as later ones often just follow from it; warnings do not
    // count.
    if (text->empty() && error != nullptr && error->level >= XML_ERR_ERROR && error->message != nullptr) {
        *text = error->message;
        while (!text->empty() && (text->back() == '\n' || text->back() == ' '))
            text->pop_back();
        *text += " (line " + std::to_string(error->line) + ")";
    }
}

} // namespace

std::string FindXmlProblem(const std::string& body)
{
    if (body.empty())
        return "the body is empty";
    std::unique_ptr<xmlTextReader, decltype(&xmlFreeTextReader)> reader(
        xmlReaderForMemory(body.data(), static_cast<int>(body.size()), nullptr, nullptr,
                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        &xmlFreeTextReader);
    if (!reader)
        return "the body cannot be read";
    std::string error;
    xmlTextReaderSetStructuredErrorHandler(reader.get(), &KeepFirstError, &error);
    int status;
    while ((status = xmlTextReaderRead(reader.get())) == 1) {
        if (xmlTextReaderNodeType(reader.get()) == XML_READER_TYPE_DOCUMENT_TYPE)
            return "a DOCTYPE is not allowed";
    }
    // xmlTextReaderRead gives 0 at the end and a negative number on failure. An error that did not
    // stop the reader is also a reason to refuse the body.
    if (status != 0 || !error.empty())
        return error.empty() ? "the body is not well-formed XML" : error;
    return "";
}

} // namespace KorvaneService
