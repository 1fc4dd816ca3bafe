/*
 * Passes libxml2's structured errors to a C callback that writes each one to the log as an Error
 * line.
 */
#include "XmlErrorLog.h"

#include <Korvane/Log.h>
#include "foundation/xml/Detail.h"

#include <libxml/xmlerror.h>

namespace KorvaneService {

namespace {

void LogXmlError(void*, xmlErrorPtr error)
{
    if (error == nullptr)
        return;
    try {
        Korvane::GetLog().AppendError("XML: " + Korvane::Helpers::Xml::Detail::DescribeError(*error));
    } catch (...) {
        // Nothing may leave a C callback.
    }
}

} // namespace

void RouteXmlErrorsToLog()
{
    Korvane::Helpers::Xml::Detail::InitializeParser();
    // This default reaches only threads whose libxml2 state is set up later; the calling thread
    // needs the second call.
    xmlThrDefSetStructuredErrorFunc(nullptr, &LogXmlError);
    xmlSetStructuredErrorFunc(nullptr, &LogXmlError);
}

} // namespace KorvaneService
