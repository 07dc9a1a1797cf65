/* A stand-in for the WebView2 loader, for the web tools' start checks: it reports a runtime
 * version, or none when LMV_FAKE_RUNTIME is "missing". It never creates an environment. */
/* clang-format off */
#include <windows.h>
#include <objbase.h>
/* clang-format on */

__declspec(dllexport) HRESULT
    GetAvailableCoreWebView2BrowserVersionString(const wchar_t* folder, wchar_t** version) {
    static const wchar_t text[] = L"120.0.2210.91";
    char mode[16] = {0};
    (void)folder;
    *version = NULL;
    if (GetEnvironmentVariableA("LMV_FAKE_RUNTIME", mode, sizeof mode) &&
        lstrcmpA(mode, "missing") == 0)
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    *version = (wchar_t*)CoTaskMemAlloc(sizeof text);
    if (!*version) return E_OUTOFMEMORY;
    CopyMemory(*version, text, sizeof text);
    return S_OK;
}

__declspec(dllexport) HRESULT
    CreateCoreWebView2EnvironmentWithOptions(const wchar_t* browser, const wchar_t* data,
                                             void* options, void* handler) {
    (void)browser, (void)data, (void)options, (void)handler;
    return E_FAIL;
}
