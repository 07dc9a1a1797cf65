/*
 * Turns the calls a host makes on its web view objects into work on a shared PageTarget, mostly
 * browser commands sent as JSON text. The environment opens a page and, once that reports ready,
 * hands out a controller; the controller builds its web view at once, and the web view makes a new
 * settings object per request. These three hold the page by shared_ptr but live by reference
 * counts themselves, so a web view the caller kept can outlast its controller, whose end closes
 * the page.
 */
#include "tools/webview_runtime/runtime_objects.h"

#include <cstdio>

#include "tools/webview_runtime/event_args.h"
#include "tools/webview_runtime/page_target.h"

namespace lmv_runtime {

namespace {

class RuntimeSettings : public ComObject<Settings> {
  public:
    explicit RuntimeSettings(std::shared_ptr<PageTarget> page)
        : ComObject({kSettingsId}), page_(std::move(page)) {}
    HResult LMV_COM_CALL put_IsWebMessageEnabled(Bool enabled) override {
        page_->setMessagesEnabled(enabled != 0);
        return kOk;
    }
    // A headless page has no status bar, developer tools, context menu or zoom to offer.
    HResult LMV_COM_CALL put_IsStatusBarEnabled(Bool) override { return kOk; }
    HResult LMV_COM_CALL put_AreDevToolsEnabled(Bool) override { return kOk; }
    HResult LMV_COM_CALL put_AreDefaultContextMenusEnabled(Bool) override { return kOk; }
    HResult LMV_COM_CALL put_IsZoomControlEnabled(Bool) override { return kOk; }

  private:
    std::shared_ptr<PageTarget> page_;
};

// Gives the page a bare pointer to itself as sender and takes it back in the destructor; without
// that, a page still held elsewhere would point at a deleted web view.
class RuntimeWebView : public ComObject<CoreWebView2_3> {
  public:
    explicit RuntimeWebView(std::shared_ptr<PageTarget> page)
        : ComObject({kCoreWebView2Id, kCoreWebView2_2Id, kCoreWebView2_3Id}),
          page_(std::move(page)) {
        page_->setSender(this);
    }
    ~RuntimeWebView() override { page_->setSender(nullptr); }

    HResult LMV_COM_CALL get_Settings(Settings** settings) override {
        if (!settings) return kPointer;
        *settings = new RuntimeSettings(page_);
        return kOk;
    }
    HResult LMV_COM_CALL Navigate(const WideChar* uri) override {
        if (!uri) return kPointer;
        // kOk means only that the command was accepted for sending. No answer callback is given,
        // so a navigation that fails later is not reported here.
        return page_->send("Page.navigate", "{\"url\":" + jsonQuote(utf8Of(uri)) + "}") ? kOk
                                                                                        : kFail;
    }
    HResult LMV_COM_CALL add_NavigationStarting(NavigationStartingHandler* handler,
                                                EventToken* token) override {
        return added(handler, token, [&] { return page_->addNavigationHandler(handler); });
    }
    HResult LMV_COM_CALL remove_NavigationStarting(EventToken token) override {
        return page_->removeNavigationHandler(token.value) ? kOk : kInvalidArgument;
    }
    HResult LMV_COM_CALL AddScriptToExecuteOnDocumentCreated(
        const WideChar* script, AddScriptCompletedHandler* handler) override {
        if (!script) return kPointer;
        // The handler may be null, hence the test of `held` in the callback; otherwise this
        // reference keeps it alive until the answer comes.
        auto held = holdReference(handler);
        bool sent =
            page_->send("Page.addScriptToEvaluateOnNewDocument",
                        "{\"source\":" + jsonQuote(utf8Of(script)) + "}",
                        [held](const JsonValue* answer, const std::string&) {
                            if (!held) return;
                            // A missing answer, an error answer and an identifier that is not a
                            // string all end as kFail, because each step passes null on to the
                            // next.
                            const JsonValue* result = answer ? answer->find("result") : nullptr;
                            const JsonValue* id = result ? result->find("identifier") : nullptr;
                            if (!id || id->kind != JsonValue::String) {
                                held->Invoke(kFail, nullptr);
                                return;
                            }
                            // The handler gets a pointer into this local string, so it must copy
                            // the identifier if it needs it after Invoke returns.
                            std::u16string wide = lmv_platform::utf8ToUtf16(id->text);
                            held->Invoke(kOk, reinterpret_cast<const WideChar*>(wide.c_str()));
                        });
        return sent ? kOk : kFail;
    }
    HResult LMV_COM_CALL PostWebMessageAsJson(const WideChar* json) override {
        if (!json) return kPointer;
        return page_->postJson(utf8Of(json)) ? kOk : kFail;
    }
    HResult LMV_COM_CALL add_WebMessageReceived(WebMessageReceivedHandler* handler,
                                                EventToken* token) override {
        return added(handler, token, [&] { return page_->addMessageHandler(handler); });
    }
    HResult LMV_COM_CALL remove_WebMessageReceived(EventToken token) override {
        return page_->removeMessageHandler(token.value) ? kOk : kInvalidArgument;
    }
    HResult LMV_COM_CALL add_NewWindowRequested(NewWindowRequestedHandler* handler,
                                                EventToken* token) override {
        return added(handler, token, [&] { return page_->addNewWindowHandler(handler); });
    }
    HResult LMV_COM_CALL remove_NewWindowRequested(EventToken token) override {
        return page_->removeNewWindowHandler(token.value) ? kOk : kInvalidArgument;
    }
    HResult LMV_COM_CALL SetVirtualHostNameToFolderMapping(const WideChar* hostName,
                                                           const WideChar* folder,
                                                           int32_t) override {
        if (!hostName || !folder) return kPointer;
        page_->mapHost(utf8Of(hostName), utf8Of(folder));
        return kOk;
    }

  private:
    // Shared by the three add_ methods. Both pointers are checked before `add` runs, so a refused
    // call registers nothing; the number `add` returns is what the matching remove_ method takes.
    template <class Handler, class Add>
    HResult added(Handler* handler, EventToken* token, Add add) {
        if (!handler || !token) return kPointer;
        token->value = add();
        return kOk;
    }

    std::shared_ptr<PageTarget> page_;
};

class RuntimeController : public ComObject<Controller2> {
  public:
    explicit RuntimeController(std::shared_ptr<PageTarget> page)
        : ComObject({kControllerId, kController2Id}),
          page_(std::move(page)),
          webView_(new RuntimeWebView(page_)) {}
    ~RuntimeController() override {
        // Runs even after an earlier Close(), so the page's close() has to bear a second call. The
        // Release drops only the controller's own reference to the web view.
        page_->close();
        webView_->Release();
    }

    HResult LMV_COM_CALL put_IsVisible(Bool) override { return kOk; }
    // The page's viewport follows the panel's size, as the window of a real web view would.
    HResult LMV_COM_CALL put_Bounds(Bounds bounds) override {
        // Left 10, right 810, top 0 and bottom 600 give 800 by 600. An empty or inverted rectangle
        // sends nothing and still succeeds, so the page keeps its last viewport.
        int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
        if (width <= 0 || height <= 0) return kOk;
        char params[128];
        std::snprintf(params, sizeof params,
                      "{\"width\":%d,\"height\":%d,\"deviceScaleFactor\":1,\"mobile\":false}",
                      width, height);
        page_->send("Emulation.setDeviceMetricsOverride", params);
        return kOk;
    }
    HResult LMV_COM_CALL Close() override {
        page_->close();
        return kOk;
    }
    HResult LMV_COM_CALL get_CoreWebView2(CoreWebView2** webView) override {
        if (!webView) return kPointer;
        if (page_->closed()) {
            *webView = nullptr;
            return kFail;
        }
        webView_->AddRef();
        *webView = webView_;
        return kOk;
    }
    HResult LMV_COM_CALL put_DefaultBackgroundColor(Colour colour) override {
        char params[160];
        // Only alpha is scaled: 255 becomes 1.0000 and 128 becomes 0.5020, while red, green and
        // blue go out unchanged.
        std::snprintf(params, sizeof params, "{\"color\":{\"r\":%d,\"g\":%d,\"b\":%d,\"a\":%.4f}}",
                      colour.r, colour.g, colour.b, colour.a / 255.0);
        page_->send("Emulation.setDefaultBackgroundColorOverride", params);
        return kOk;
    }

  private:
    // Must stay declared ahead of `webView_`: members are initialised in this order, and the web
    // view is built from `page_` because the constructor's argument has been moved from by then.
    std::shared_ptr<PageTarget> page_;
    RuntimeWebView* webView_;
};

class RuntimeEnvironment : public ComObject<Environment> {
  public:
    explicit RuntimeEnvironment(std::shared_ptr<BrowserSession> browser)
        : ComObject({kEnvironmentId}), browser_(std::move(browser)) {}

    HResult LMV_COM_CALL
    CreateCoreWebView2Controller(void*, ControllerCompletedHandler* handler) override {
        if (!handler) return kPointer;
        if (!browser_->connection().alive()) return kFail;
        auto held = holdReference(handler);
        auto page = std::make_shared<PageTarget>(browser_);
        registerPage(page);
        // The kOk returned below does not mean the page opened; the handler hears that. The
        // callback holds both handler and page, so they outlast this call.
        page->open([held, page](bool ready) {
            if (!ready) {
                held->Invoke(kFail, nullptr);
                return;
            }
            // The controller starts with one reference, ours, dropped after Invoke. A handler that
            // took none of its own therefore sees the controller destroyed, and the page closed,
            // right here.
            auto* controller = new RuntimeController(page);
            held->Invoke(kOk, controller);
            controller->Release();
        });
        return kOk;
    }

  private:
    std::shared_ptr<BrowserSession> browser_;
};

}  // namespace

Environment* makeEnvironment(std::shared_ptr<BrowserSession> browser) {
    return new RuntimeEnvironment(std::move(browser));
}

}  // namespace lmv_runtime
