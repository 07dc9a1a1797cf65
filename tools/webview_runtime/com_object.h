// The reference counting and interface lookup every object of the runtime shares. The
// interface comes first in the layout, so the object's address is the interface's.
#pragma once

#include <atomic>
#include <initializer_list>
#include <memory>
#include <vector>

#include "web_tools/webview2_interfaces.h"

namespace lmv_runtime {

using namespace lmv_webview2;

template <class Interface>
class ComObject : public Interface {
  public:
    // `ids`: the interfaces this object answers besides IUnknown.
    explicit ComObject(std::initializer_list<InterfaceId> ids) : ids_(ids) {}
    virtual ~ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HResult LMV_COM_CALL QueryInterface(const InterfaceId& id, void** object) override {
        if (!object) return kPointer;
        bool known = id == kUnknownId;
        for (const InterfaceId& own : ids_) known = known || own == id;
        if (!known) {
            *object = nullptr;
            return kNoInterface;
        }
        *object = static_cast<Interface*>(this);
        AddRef();
        return kOk;
    }
    uint32_t LMV_COM_CALL AddRef() override { return ++references_; }
    uint32_t LMV_COM_CALL Release() override {
        uint32_t left = --references_;
        if (left == 0) delete this;
        return left;
    }

  private:
    std::atomic<uint32_t> references_{1};
    std::vector<InterfaceId> ids_;
};

// Our reference to one of the caller's handlers, let go with the last copy.
template <class Handler>
std::shared_ptr<Handler> holdHandler(Handler* handler) {
    if (!handler) return nullptr;
    handler->AddRef();
    return std::shared_ptr<Handler>(handler, [](Handler* h) { h->Release(); });
}

}  // namespace lmv_runtime
