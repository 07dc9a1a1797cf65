// Which document may speak to the plug-in: the bridge is injected into every document and
// frame the panel shows (links, about: and data: documents and local files stay in the
// panel), but only the camera tools page may ask the host to run a script. A web message
// carries the address of the document that posted it; anything else is dropped.
#include <cstdint>

#include "platform/utf.h"
#include "web_tools/web_tools_state.h"

namespace lmv_web_tools {

namespace {

char16_t folded(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Addresses compared the way the system names files: ASCII letters in either case.
bool sameIgnoringCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (folded(a[i]) != folded(b[i])) return false;
    return true;
}

int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// A file address as the browser writes it (spaces and letters beyond ASCII escaped as UTF-8
// bytes) back to the text we navigated to. Nothing it decodes can change the comparison's
// outcome for another document: it only undoes escapes.
std::u16string unescaped(const std::u16string& address) {
    std::string bytes;
    for (size_t i = 0; i < address.size(); ++i) {
        int high = i + 2 < address.size() ? hexValue(address[i + 1]) : -1;
        int low = i + 2 < address.size() ? hexValue(address[i + 2]) : -1;
        if (address[i] == u'%' && high >= 0 && low >= 0) {
            bytes += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            bytes += lmv_platform::utf16ToUtf8(std::u16string(1, address[i]));
        }
    }
    return lmv_platform::utf8ToUtf16(bytes);
}

// The document itself, without a fragment or query.
std::u16string_view documentOf(const std::u16string& address) {
    std::u16string_view view(address);
    return view.substr(0, view.find_first_of(u"#?"));
}

}  // namespace

bool isOwnPage(const std::u16string& source) {
    const WebTools& tools = webTools();
    if (tools.pageAddress.empty()) return false;
    if (tools.pageMapped) {
        // The browser writes a document's scheme and host in lower case, as the navigation
        // filter expects them.
        std::u16string ownPages = u"https://" + std::u16string(kVirtualHostName) + u"/";
        return source.size() > ownPages.size() && source.starts_with(ownPages);
    }
    // Only the page's own file: another local file is another document.
    if (!source.starts_with(u"file:///")) return false;
    std::u16string document(documentOf(source));
    for (char16_t& c : document)
        if (c == u'\\') c = u'/';
    return sameIgnoringCase(unescaped(document), tools.pageAddress);
}

}  // namespace lmv_web_tools
