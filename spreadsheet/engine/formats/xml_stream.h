#pragma once

#include <string>
#include <string_view>

namespace engine {

class ZipArchive;

// Elements as a streaming parser meets them. Names come as namespace and local name; an
// element without a namespace has an empty one.
class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    // attributes: pairs of name and value, ended by a null; names as "namespace\1local".
    virtual void Start(std::string_view ns, std::string_view name, const char** attributes) = 0;
    virtual void End(std::string_view ns, std::string_view name) = 0;
    // Character data, in pieces that may split a text anywhere.
    virtual void Text(std::string_view text) = 0;
};

// The value of the attribute ns:name, or nothing.
const char* Attribute(const char** attributes, std::string_view ns, std::string_view name);
// The value of the attribute with that local name in any namespace or none.
const char* AttributeAnyNs(const char** attributes, std::string_view name);

// Parses a part of a zip archive. Workbook parts need no document type declarations, so
// one is refused outright, and with it every entity expansion; nesting is limited.
// Malformed XML is a damaged file (BookError).
void ParseXmlPart(ZipArchive& archive, const std::string& part, XmlHandler& handler);

} // namespace engine
