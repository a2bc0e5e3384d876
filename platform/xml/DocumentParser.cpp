/*
 * Parses UTF-8 text into a tree with libxml2, wrapping the context's default SAX handlers to
 * enforce the refusals and the nesting bound. ParseState lives on ParseDocument's stack, and every
 * callback reaches it through the context's _private field. OnError and Refuse both keep only the
 * first failure, and Refuse also stops the parser. The outcome holds a tree only when libxml2
 * produced a document, nothing was refused, and the text was well-formed and
 * namespace-well-formed; otherwise it carries the recorded failure.
 */
#include "platform/xml/DocumentParser.h"

#include "platform/xml/XmlLimits.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <climits>
#include <new>

namespace xmldom {

namespace {

// What the parse learned; reached from the SAX callbacks through the
// context's _private field.
struct ParseState {
    ParseFailure first; // the first error, or our own refusal
    bool failed = false;
    bool refused = false;
    // Counts open elements, raised by OnStartElement and lowered by OnEndElement, and compared
    // with kMaxElementDepth.
    int depth = 0;
    // These are the context's original element handlers, which build the tree; the wrappers
    // forward to them.
    startElementNsSAX2Func startElement = nullptr;
    endElementNsSAX2Func endElement = nullptr;
};

ParseState& StateOf(void* context)
{
    return *static_cast<ParseState*>(static_cast<xmlParserCtxtPtr>(context)->_private);
}

std::string TrimmedReason(const char* message)
{
    std::string reason = message ? message : "";
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' '))
        reason.pop_back();
    return reason;
}

void OnError(void* context, xmlErrorPtr error)
{
    ParseState& state = StateOf(context);
    // Warnings are ignored and only the first error is kept, so follow-on errors do not overwrite
    // the position of the first cause.
    if (state.failed || !error || error->level < XML_ERR_ERROR)
        return;
    state.failed = true;
    state.first = {ParseErrorCode(static_cast<uint32_t>(error->code)), error->line, error->int2,
                   TrimmedReason(error->message)};
}

void Refuse(xmlParserCtxtPtr context, LONG code, std::string reason)
{
    ParseState& state = StateOf(context);
    state.refused = true;
    // A refusal that comes after an earlier error keeps that error as the reported one, but the
    // parse is still marked refused.
    if (!state.failed) {
        state.failed = true;
        state.first = {code, context->input ? context->input->line : 0, context->input ? context->input->col : 0,
                       std::move(reason)};
    }
    xmlStopParser(context);
}

// Called as soon as "<!DOCTYPE name" has been read, before any declaration
// inside it: the whole document is refused there.
void OnDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
    Refuse(static_cast<xmlParserCtxtPtr>(context), kDocumentTypeRefused,
           "A document type declaration is not allowed");
}

void OnStartElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
                    int namespaceCount, const xmlChar** namespaces, int attributeCount, int defaultedCount,
                    const xmlChar** attributes)
{
    ParseState& state = StateOf(context);
    // The element past the bound is counted but never forwarded, so it does not enter the tree;
    // with a bound of 3, the fourth nested start tag is refused.
    if (++state.depth > kMaxElementDepth) {
        Refuse(static_cast<xmlParserCtxtPtr>(context), kNestingTooDeep,
               "Elements are nested deeper than " + std::to_string(kMaxElementDepth) + " levels");
        return;
    }
    state.startElement(context, localName, prefix, uri, namespaceCount, namespaces, attributeCount,
                       defaultedCount, attributes);
}

void OnEndElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri)
{
    ParseState& state = StateOf(context);
    --state.depth;
    state.endElement(context, localName, prefix, uri);
}

struct ContextDeleter {
    void operator()(xmlParserCtxtPtr context) const { xmlFreeParserCtxt(context); }
};

ParseOutcome Refused(LONG code, std::string reason)
{
    ParseOutcome outcome;
    outcome.failure = {code, 0, 0, std::move(reason)};
    return outcome;
}

} // namespace

ParseOutcome ParseDocument(std::string_view utf8)
{
    // xmlCtxtReadMemory takes an int length, so longer text cannot be handed to it at all.
    if (utf8.size() > static_cast<size_t>(INT_MAX))
        return Refused(kDocumentTooLarge, "The document is too large to load");

    QuietLibxml quiet;
    std::unique_ptr<xmlParserCtxt, ContextDeleter> context(xmlNewParserCtxt());
    if (!context)
        throw std::bad_alloc();
    ParseState state;
    context->_private = &state;
    xmlSAXHandlerPtr sax = context->sax;
    sax->serror = OnError;
    sax->internalSubset = OnDocumentType;
    // The originals must be saved before they are replaced, or the wrappers would end up calling
    // themselves.
    state.startElement = sax->startElementNs;
    state.endElement = sax->endElementNs;
    sax->startElementNs = OnStartElement;
    sax->endElementNs = OnEndElement;

    // The text is already decoded: an encoding named in its declaration is
    // ignored. No XML_PARSE_NOENT / DTDLOAD / DTDATTR / XINCLUDE: nothing is
    // substituted or fetched. HUGE lifts the fixed text and name size limits;
    // its other relaxations concern entities and depth, which are refused
    // and bounded above.
    const int options = XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_IGNORE_ENC;
    // An empty view may have a null data pointer, so a literal empty string is passed in its
    // place.
    OwnedDocument document(xmlCtxtReadMemory(context.get(), utf8.empty() ? "" : utf8.data(),
                                             static_cast<int>(utf8.size()), nullptr, "UTF-8", options));
    const bool accepted = document && !state.refused && context->wellFormed && context->nsWellFormed;
    if (!accepted) {
        // Running out of memory inside libxml2 is raised as std::bad_alloc, so the caller's
        // DomCall frame reports E_OUTOFMEMORY instead of a parse error.
        if (state.failed && state.first.code == ParseErrorCode(XML_ERR_NO_MEMORY))
            throw std::bad_alloc();
        ParseOutcome outcome;
        // When no error was recorded, for example when the text was rejected only by the
        // well-formedness flags, a generic internal-error code with no position is reported.
        outcome.failure = state.failed ? state.first
                                       : ParseFailure{ParseErrorCode(XML_ERR_INTERNAL_ERROR), 0, 0,
                                                      "The document is not well-formed"};
        return outcome;
    }
    MarkUtf8(document.get());
    return ParseOutcome{std::make_shared<XmlTree>(std::move(document)), {}};
}

} // namespace xmldom
