/*
 * Evaluates XPath expressions with libxml2 and hands the matches out as Node objects.
 * Document::GetXPath and Node::GetXPath create the query object, differing only in the context
 * node; they are defined here because they need the complete class, so their callers must include
 * this header. Query does the work through Evaluate, and QueryFirst builds on Query. The shared
 * handler keeps the tree alive for the context and for the nodes returned.
 */
#pragma once

// XPath queries over a document or relative to one of its nodes.

#include "Detail.h"
#include "Document.h"
#include "Exception.h"
#include "Node.h"

#include <boost/format.hpp>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <libxml/xpath.h>

#include <new>
#include <string>
#include <utility>
#include <vector>

namespace Korvane {
namespace Helpers {
namespace Xml {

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
            // A number, string or boolean result, as from count(a), leaves the list empty without
            // an error.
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
        // Frees the result set but not the tree nodes it lists, so the new Node objects stay
        // valid.
        xmlXPathFreeObject(result);
        // Swapped last, so a failed query leaves the caller's list unchanged and a successful one
        // replaces it.
        out.swap(nodes);
    }

    boost::shared_ptr<Node> QueryFirst(const std::string& expression) const
    {
        std::vector<boost::shared_ptr<Node>> nodes;
        Query(expression, nodes);
        return nodes.empty() ? boost::shared_ptr<Node>() : nodes.front();
    }

private:
    // The caller owns the result and must free it with xmlXPathFreeObject.
    xmlXPathObjectPtr Evaluate(const std::string& expression) const
    {
        xmlXPathObjectPtr result = xmlXPathEvalExpression(Detail::AsXmlChar(expression.c_str()), m_context);
        if (result == nullptr)
            throw Exception((boost::format("Unable to evaluate XPath expression \"%1%\".") % expression).str());
        return result;
    }

    // Must stay declared before m_context, whose initializer reads it.
    boost::shared_ptr<Document::Handler> m_handler;
    xmlXPathContextPtr m_context;
};

inline boost::shared_ptr<XPath> Document::GetXPath() const
{
    return boost::make_shared<XPath>(m_handler, nullptr);
}

inline boost::shared_ptr<XPath> Node::GetXPath() const
{
    // Here b/c starts at this node, but /a/b still starts at the top of the document.
    return boost::make_shared<XPath>(m_handler, m_node);
}

} // namespace Xml
} // namespace Helpers
} // namespace Korvane
