// The reference count and interface lookup shared by every COM object of ours: the plug-in's
// handlers, our WebView2 runtime's objects and the test loader's. The interface comes first
// in the layout, so the object's address is the interface's.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "web_tools/webview2_interfaces.h"

namespace lmv_webview2 {

enum class ComLifetime {
    EndsWithLastRelease,  // the last Release deletes it
    OwnedElsewhere,       // only counted: its owner deletes it (a test looks at it afterwards)
};

template <class Interface, ComLifetime kLifetime = ComLifetime::EndsWithLastRelease>
class ComObject : public Interface {
  public:
    // `ids`: the interfaces this object answers besides IUnknown. The creator holds the
    // first reference.
    explicit ComObject(std::initializer_list<InterfaceId> ids) : ids_(ids) {}
    explicit ComObject(std::vector<InterfaceId> ids) : ids_(std::move(ids)) {}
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
        if constexpr (kLifetime == ComLifetime::EndsWithLastRelease)
            if (left == 0) delete this;
        return left;
    }

  private:
    std::atomic<uint32_t> references_{1};
    std::vector<InterfaceId> ids_;
};

// A reference of ours to someone else's object, let go with the last copy.
template <class Object>
std::shared_ptr<Object> holdReference(Object* object) {
    if (!object) return nullptr;
    object->AddRef();
    return std::shared_ptr<Object>(object, [](Object* o) { o->Release(); });
}

}  // namespace lmv_webview2
