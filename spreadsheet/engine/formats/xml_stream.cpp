/*
 * Runs a namespace-aware expat parser over one zip part and turns its callbacks into calls on an
 * XmlHandler, with each name split into namespace and local name. ParseXmlPart streams the part's
 * pieces into Parser::Feed and ends with an empty final call. Handler exceptions are caught inside
 * the callbacks and recorded, then reported from Feed once expat returns. Document type or entity
 * declarations and over-deep nesting stop the parse.
 */
#include "spreadsheet/engine/formats/xml_stream.h"

#include <cstring>
#include <expat.h>

#include "spreadsheet/engine/formats/book_sink.h"
#include "spreadsheet/engine/formats/zip_archive.h"

namespace engine {

namespace {

// Expat joins a namespace URI and a local name with this byte; it cannot occur in a well-formed
// XML name, so the first one found marks the split.
constexpr char kSeparator = '\1';

std::pair<std::string_view, std::string_view> SplitName(const char* name) {
    const std::string_view full(name);
    const auto at = full.find(kSeparator);
    // A name with no separator belongs to no namespace, as with an unprefixed attribute, and gets
    // an empty namespace.
    if (at == std::string_view::npos)
        return {{}, full};
    return {full.substr(0, at), full.substr(at + 1)};
}

class Parser {
public:
    Parser(XmlHandler& handler, const std::string& part) : handler_(handler), part_(part) {
        parser_ = XML_ParserCreateNS(nullptr, kSeparator);
        if (!parser_)
            throw std::bad_alloc();
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, &Parser::OnStart, &Parser::OnEnd);
        XML_SetCharacterDataHandler(parser_, &Parser::OnText);
        XML_SetStartDoctypeDeclHandler(parser_, &Parser::OnDoctype);
        XML_SetEntityDeclHandler(parser_, &Parser::OnEntity);
    }
    ~Parser() { XML_ParserFree(parser_); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    void Feed(std::string_view bytes, bool last) {
        const XML_Status status =
            XML_Parse(parser_, bytes.data(), static_cast<int>(bytes.size()), last);
        // Checked before the status: a stopped parse also fails with expat's own abort error, and
        // the handler's reason is the useful one.
        if (!problem_.empty())
            Damaged(part_ + ": " + problem_);
        if (status != XML_STATUS_OK)
            Damaged(part_ + ", строка " + std::to_string(XML_GetCurrentLineNumber(parser_)) + ": " +
                    XML_ErrorString(XML_GetErrorCode(parser_)));
    }

private:
    static Parser& Of(void* data) { return *static_cast<Parser*>(data); }

    // A handler must not throw through the parser's C code: it stops the parser and says
    // why, and Feed throws.
    void Stop(std::string problem) {
        if (problem_.empty())
            problem_ = std::move(problem);
        XML_StopParser(parser_, XML_FALSE);
    }
    template <typename F> void Guarded(F&& f) {
        // After the first problem every later callback does nothing, so the first reason is the
        // one kept.
        if (!problem_.empty())
            return;
        try {
            f();
        } catch (const BookError& error) {
            Stop(error.what());
        } catch (const std::bad_alloc&) {
            Stop("не хватило памяти");
        }
    }

    static void OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
        Parser& p = Of(data);
        // The check runs before the handler sees the element, so an element past the limit never
        // reaches it.
        if (++p.depth_ > ReadLimits::kMaxXmlDepth)
            return p.Stop("вложенность глубже " + std::to_string(ReadLimits::kMaxXmlDepth));
        const auto split = SplitName(name);
        p.Guarded([&] { p.handler_.Start(split.first, split.second, attributes); });
    }
    static void OnEnd(void* data, const XML_Char* name) {
        Parser& p = Of(data);
        --p.depth_;
        const auto split = SplitName(name);
        p.Guarded([&] { p.handler_.End(split.first, split.second); });
    }
    static void OnText(void* data, const XML_Char* text, int length) {
        Parser& p = Of(data);
        p.Guarded(
            [&] { p.handler_.Text(std::string_view(text, static_cast<std::size_t>(length))); });
    }
    // Any document type declaration ends the parse, so no internal subset, and no entity declared
    // in one, is ever used; OnEntity stops the parse too should a declaration arrive.
    static void OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        Of(data).Stop("объявление типа документа");
    }
    static void OnEntity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                         const XML_Char*, const XML_Char*, const XML_Char*) {
        Of(data).Stop("объявление сущности");
    }

    XmlHandler& handler_;
    const std::string& part_;
    XML_Parser parser_ = nullptr;
    int depth_ = 0;
    std::string problem_;
};

} // namespace

const char* Attribute(const char** attributes, std::string_view ns, std::string_view name) {
    // A null list finds nothing; unprefixed attributes have an empty namespace, so ns must be
    // empty to match them.
    for (const char** a = attributes; a && *a; a += 2) {
        const auto [attrNs, local] = SplitName(*a);
        if (local == name && attrNs == ns)
            return a[1];
    }
    return nullptr;
}

const char* AttributeAnyNs(const char** attributes, std::string_view name) {
    for (const char** a = attributes; a && *a; a += 2)
        if (SplitName(*a).second == name)
            return a[1];
    return nullptr;
}

void ParseXmlPart(ZipArchive& archive, const std::string& part, XmlHandler& handler) {
    Parser parser(handler, part);
    archive.Read(part, [&](std::string_view bytes) { parser.Feed(bytes, false); });
    // The empty final call lets expat report a part that ends inside an element.
    parser.Feed({}, true);
}

} // namespace engine
