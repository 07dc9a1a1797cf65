// One WebView2 callback interface, implemented by forwarding Invoke to a callable. The
// creator keeps the first reference only until the registering call returns; the runtime
// holds its own for as long as it may call.
#pragma once

#include <atomic>
#include <functional>
#include <utility>

#include "web_tools/webview2_interfaces.h"

namespace lmv_web_tools {

template <class Interface, class... Args>
class Handler final : public Interface {
  public:
    using Callable = std::function<lmv_webview2::HResult(Args...)>;

    Handler(const lmv_webview2::InterfaceId& id, Callable callable)
        : id_(id), callable_(std::move(callable)) {}

    lmv_webview2::HResult LMV_COM_CALL QueryInterface(const lmv_webview2::InterfaceId& id,
                                                      void** object) override {
        if (!object) return lmv_webview2::kPointer;
        if (id == lmv_webview2::kUnknownId || id == id_) {
            *object = this;
            AddRef();
            return lmv_webview2::kOk;
        }
        *object = nullptr;
        return lmv_webview2::kNoInterface;
    }
    uint32_t LMV_COM_CALL AddRef() override { return ++references_; }
    uint32_t LMV_COM_CALL Release() override {
        uint32_t left = --references_;
        if (left == 0) delete this;
        return left;
    }
    lmv_webview2::HResult LMV_COM_CALL Invoke(Args... args) override {
        return callable_ ? callable_(args...) : lmv_webview2::kOk;
    }
    virtual ~Handler() = default;

  private:
    std::atomic<uint32_t> references_{1};
    lmv_webview2::InterfaceId id_;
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
