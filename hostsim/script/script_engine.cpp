#include "hostsim/script/script_engine.h"

#include <duktape.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "hostsim/host.h"
#include "hostsim/script/language_level.h"
#include "hostsim/script/object_model.h"
#include "hostsim/script/property_model.h"
#include "hostsim/script/script_text.h"
#include "platform/clock.h"

namespace hostsim {

namespace {

// The running script's time limits, handed to the engine as its heap's user data. The
// engine asks at intervals of some thousands of instructions, from inside the script.
struct Watchdog {
    duk_context* context = nullptr;
    bool running = false;
    uint64_t softLimitUs = 0;  // past it the script gets a catchable error
    uint64_t hardLimitUs = 0;  // past it the engine is abandoned
};

struct Engine {
    Watchdog watchdog;
    duk_context* context = nullptr;
};

Engine* engine = nullptr;
// Engines cut off mid-script: their state is undefined, so they are never touched again,
// only kept reachable (this happens to scripts that ignore the time-out error).
std::vector<std::unique_ptr<Engine>>* abandoned = nullptr;

Engine& currentEngine() {
    if (!engine) {
        engine = new Engine;
        engine->context = duk_create_heap(nullptr, nullptr, nullptr, &engine->watchdog, nullptr);
        engine->watchdog.context = engine->context;
        installObjectModel(engine->context);
        installPropertyModel(engine->context);
        restrictToHostLanguage(engine->context);
    }
    return *engine;
}

void abandonEngine() {
    if (!abandoned) abandoned = new std::vector<std::unique_ptr<Engine>>;
    abandoned->emplace_back(engine);
    engine = nullptr;
}

// The value on top of the stack as the host gives it: its string form.
std::string topAsText(duk_context* ctx) {
    const char* text = duk_safe_to_string(ctx, -1);
    return engineToUtf8(text ? text : "");
}

}  // namespace

void resetScriptEngineForTesting() {
    if (!engine) return;
    duk_destroy_heap(engine->context);
    delete engine;
    engine = nullptr;
}

ScriptOutcome runScript(const std::string& script, bool systemCodePage) {
    Engine& e = currentEngine();
    duk_context* ctx = e.context;
    std::string source = utf8ToEngine(systemCodePage ? windows1252ToUtf8(script) : script);

    uint64_t now = lmv_platform::monotonicMicroseconds();
    e.watchdog.softLimitUs = now + static_cast<uint64_t>(kScriptTimeLimitSeconds * 1e6);
    e.watchdog.hardLimitUs =
        e.watchdog.softLimitUs + static_cast<uint64_t>(kScriptGraceSeconds * 1e6);
    e.watchdog.running = true;

    ScriptOutcome outcome;
    // A group the script opened and left open is closed when it ends (the scripting guide,
    // app.endUndoGroup(): "in its absence at the end of a script, the system will close the
    // undo group automatically").
    UndoHistory& history = host().project.undoHistory();
    const int groupsBefore = history.depth();
    struct CloseGroups {
        UndoHistory& history;
        int keep;
        ~CloseGroups() {
            while (history.depth() > keep) history.endGroup();
        }
    } closeGroups{history, groupsBefore};
    if (usesAccessorLiteral(source)) {
        e.watchdog.running = false;
        outcome.text = "SyntaxError: Expected: :";
        if (systemCodePage) outcome.text = utf8ToWindows1252(outcome.text);
        return outcome;
    }
    try {
        duk_push_lstring(ctx, source.data(), source.size());
        duk_push_string(ctx, "script");
        bool ok = duk_pcompile(ctx, DUK_COMPILE_EVAL) == 0 && duk_pcall(ctx, 0) == 0;
        outcome.ok = ok;
        // An error's string form is "Name: message", as the host writes it.
        outcome.text = topAsText(ctx);
        duk_pop(ctx);
        e.watchdog.running = false;
    } catch (const std::runtime_error&) {
        // The engine's fatal error: only the watchdog's cut-off raises it.
        abandonEngine();
        outcome.ok = false;
        outcome.text = "Error: the script ran longer than the host allows and was stopped";
    }
    if (systemCodePage) outcome.text = utf8ToWindows1252(outcome.text);
    return outcome;
}

}  // namespace hostsim

// Called by the engine from inside a running script (see duktape.cmake).
int lmvScriptTimedOut(void* userData) {
    auto* watchdog = static_cast<hostsim::Watchdog*>(userData);
    if (!watchdog || !watchdog->running) return 0;
    uint64_t now = lmv_platform::monotonicMicroseconds();
    if (now >= watchdog->hardLimitUs) {
        watchdog->running = false;
        duk_fatal(watchdog->context, "script cut off");
    }
    return now >= watchdog->softLimitUs ? 1 : 0;
}
