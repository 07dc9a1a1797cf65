// The controls of the scriptable WebView2 loader (scriptable_loader.cpp), a stand-in for the
// runtime that tests script: which step fails with which result, what the runtime lacks,
// when completions arrive. It records every call the plug-in makes, in order, one line each.
//
// Script words, separated by spaces:
//   version=fail      the version query fails (no runtime)
//   version=null      the version query succeeds without a version
//   create=0xHR       CreateCoreWebView2EnvironmentWithOptions returns HR at once
//   environment=0xHR  the environment completion carries HR (and no environment if failed)
//   no-environment    the environment completion carries S_OK and no environment
//   controller-call=0xHR  CreateCoreWebView2Controller returns HR at once
//   controller=0xHR   the controller completion carries HR (and no controller if failed)
//   no-controller     the controller completion carries S_OK and no controller
//   no-webview        the controller has no web view
//   no-controller2 / no-webview3 / no-settings   the runtime lacks that interface
//   no-mapping        the virtual host mapping fails
//   auto              completions arrive by themselves (a thread timer on Windows, the
//                     host's idle call on Linux), otherwise they wait for lmvLoaderDeliver
// Without a call to lmvLoaderScript, the script comes from LMV_LOADER_SCRIPT, and the record
// also goes, line by line, to the file LMV_LOADER_RECORD names. The page's messages can come
// from the file LMV_LOADER_INBOX, one JSON text a line, read at each idle call.
#pragma once

#if defined(_WIN32)
#define LMV_LOADER_API extern "C" __declspec(dllexport)
#else
#define LMV_LOADER_API extern "C" __attribute__((visibility("default")))
#endif

// Forgets every object and record and takes a new script.
LMV_LOADER_API void lmvLoaderScript(const char* script);
// The record so far: one line per call, each ending in "\n".
LMV_LOADER_API const char* lmvLoaderCalls();
// Delivers up to `count` waiting completions (-1: until none wait, including those the
// deliveries queue); answers how many were delivered.
LMV_LOADER_API int lmvLoaderDeliver(int count);
// References to the loader's objects that the plug-in still holds.
LMV_LOADER_API int lmvLoaderHeldReferences();
// The page's events, through the handlers the plug-in registered: a navigation (answers 1
// when it was cancelled), a new window (answers 1 when it was handled), a web message.
LMV_LOADER_API int lmvLoaderNavigate(const char* uri);
LMV_LOADER_API int lmvLoaderNewWindow(const char* uri);
LMV_LOADER_API void lmvLoaderMessage(const char* json);  // from the page navigated to
LMV_LOADER_API void lmvLoaderMessageFrom(const char* source, const char* json);
// Event handlers the plug-in added and has not removed by their tokens.
LMV_LOADER_API int lmvLoaderHandlersHeld();
// The pump the plug-in runs from the host's idle call where there is no message loop.
LMV_LOADER_API void LmvPumpMessages();
