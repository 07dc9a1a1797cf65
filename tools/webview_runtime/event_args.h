// The arguments of the three events a page raises: what the handler reads, and what it
// decides (cancel, handled).
#pragma once

#include <string>

#include "platform/com.h"
#include "platform/utf.h"
#include "tools/webview_runtime/com_object.h"

namespace lmv_runtime {

// A copy of `text` that the caller frees as the component system's text.
inline WideChar* callerText(const std::string& text) {
    return reinterpret_cast<WideChar*>(
        lmv_platform::copyToComText(lmv_platform::utf8ToUtf16(text)));
}

inline std::string utf8Of(const WideChar* text) {
    return text ? lmv_platform::utf16ToUtf8(reinterpret_cast<const char16_t*>(text)) : "";
}

// What both navigation-like events carry: the address, read as the caller's text.
template <class Interface>
class AddressArgs : public ComObject<Interface> {
  public:
    AddressArgs(const InterfaceId& id, std::string uri)
        : ComObject<Interface>({id}), uri_(std::move(uri)) {}
    HResult LMV_COM_CALL get_Uri(WideChar** uri) override {
        if (!uri) return kPointer;
        *uri = callerText(uri_);
        return kOk;
    }

  private:
    std::string uri_;
};

class NavigationArgs : public AddressArgs<NavigationStartingArgs> {
  public:
    explicit NavigationArgs(std::string uri)
        : AddressArgs(kNavigationStartingArgsId, std::move(uri)) {}
    HResult LMV_COM_CALL put_Cancel(Bool cancel) override {
        cancel_ = cancel != 0;
        return kOk;
    }
    bool cancelled() const { return cancel_; }

  private:
    bool cancel_ = false;
};

class NewWindowArgs : public AddressArgs<NewWindowRequestedArgs> {
  public:
    explicit NewWindowArgs(std::string uri)
        : AddressArgs(kNewWindowRequestedArgsId, std::move(uri)) {}
    HResult LMV_COM_CALL put_Handled(Bool handled) override {
        handled_ = handled != 0;
        return kOk;
    }
    bool handled() const { return handled_; }

  private:
    bool handled_ = false;
};

class MessageArgs : public ComObject<WebMessageReceivedArgs> {
  public:
    MessageArgs(std::string json, std::string source)
        : ComObject({kWebMessageReceivedArgsId}),
          json_(std::move(json)),
          source_(std::move(source)) {}
    HResult LMV_COM_CALL get_Source(WideChar** source) override {
        if (!source) return kPointer;
        *source = callerText(source_);
        return kOk;
    }
    HResult LMV_COM_CALL get_WebMessageAsJson(WideChar** json) override {
        if (!json) return kPointer;
        *json = callerText(json_);
        return kOk;
    }

  private:
    std::string json_;
    std::string source_;  // the posting document's address
};

}  // namespace lmv_runtime
