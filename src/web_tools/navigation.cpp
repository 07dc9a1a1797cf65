// Where the page may go: its own virtual host and the inert schemes stay in the panel;
// http and https addresses leave for the user's browser; everything else is only blocked.
#include "platform/com.h"
#include "web_tools/web_tools_state.h"

namespace lmv_web_tools {

namespace {

bool staysInPanel(const std::u16string& uri) {
    std::u16string ownPages = u"https://" + std::u16string(kVirtualHostName) + u"/";
    for (const std::u16string& prefix : {ownPages, std::u16string(u"about:"),
                                         std::u16string(u"data:"), std::u16string(u"file:///")})
        if (uri.starts_with(prefix)) return true;
    return false;
}

}  // namespace

void OpenExternal(const std::u16string& url) {
    if (url.starts_with(u"https://") || url.starts_with(u"http://"))
        lmv_platform::openInBrowser(url);
}

void filterNavigation(lmv_webview2::NavigationStartingArgs& args) {
    lmv_webview2::WideChar* text = nullptr;
    if (lmv_webview2::failed(args.get_Uri(&text)) || !text) return;
    std::u16string uri = takeRuntimeText(text);
    if (staysInPanel(uri)) return;
    args.put_Cancel(1);
    OpenExternal(uri);
}

void filterNewWindow(lmv_webview2::NewWindowRequestedArgs& args) {
    lmv_webview2::WideChar* text = nullptr;
    if (!lmv_webview2::failed(args.get_Uri(&text)) && text) OpenExternal(takeRuntimeText(text));
    args.put_Handled(1);
}

}  // namespace lmv_web_tools
