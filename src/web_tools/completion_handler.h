// One WebView2 callback interface, implemented by forwarding Invoke to a callable. The
// creator keeps the first reference only until the registering call returns; the runtime
// holds its own for as long as it may call.
#pragma once

#include <functional>
#include <utility>

#include "web_tools/com_object.h"
#include "web_tools/webview2_interfaces.h"

namespace lmv_web_tools {

template <class Interface, class... Args>
class Handler final : public lmv_webview2::ComObject<Interface> {
  public:
    using Callable = std::function<lmv_webview2::HResult(Args...)>;

    Handler(const lmv_webview2::InterfaceId& id, Callable callable)
        : lmv_webview2::ComObject<Interface>({id}), callable_(std::move(callable)) {}

    lmv_webview2::HResult LMV_COM_CALL Invoke(Args... args) override {
        return callable_ ? callable_(args...) : lmv_webview2::kOk;
    }

  private:
    Callable callable_;
};

// Makes a handler, hands it to `registering` and drops the creator's reference.
template <class Interface, class... Args, class Register>
lmv_webview2::HResult withHandler(const lmv_webview2::InterfaceId& id,
                                  typename Handler<Interface, Args...>::Callable callable,
                                  Register registering) {
    auto* handler = new Handler<Interface, Args...>(id, std::move(callable));
    lmv_webview2::HResult hr = registering(static_cast<Interface*>(handler));
    handler->Release();
    return hr;
}

}  // namespace lmv_web_tools
