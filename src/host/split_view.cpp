#include "host/split_view.h"

#include <cstdio>

#include "host/plugin_state.h"
#include "host/script_runner.h"
#include "platform/log.h"
#include "platform/utf.h"

namespace {

// The camera names of the layout last set up, each followed by '|'.

const char* layoutVariants(size_t phones) {
    if (phones <= 1) return "['1 View']";
    if (phones == 2) return "['2 Views Horizontal','2 Views','2 Views Vertical']";
    return "['4 Views']";
}

// A camera name as a double-quoted script string literal that holds it as data, whatever it
// contains: a line break, U+2028 or U+2029 would end the literal in the host's parser, and
// invalid UTF-8 would spoil the whole script, so those are escaped or replaced too.
std::string quoted(const std::string& name) {
    const std::string text = lmv_platform::validUtf8(name);
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        char escape[8];
        if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else if (c == 0xE2 && i + 2 < text.size() && text[i + 1] == '\x80' &&
                   (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
            out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

void runLayout(const std::vector<std::string>& names) {
    std::string result;
    // UTF-8, not the system code page: the names are the phones' own, in any script.
    ScriptRunner::run(splitViewScript(names).c_str(), &result, false);
    logLine("[LMV viewer-sync] %s", result.c_str());
}

}  // namespace

std::string splitViewScript(const std::vector<std::string>& cameraNames) {
    std::string names;
    for (size_t i = 0; i < cameraNames.size(); ++i) {
        if (i) names += ',';
        names += quoted(cameraNames[i]);
    }
    std::string script;
    script += "(function(){\n";
    script += "  var log = [];\n";
    script += "  var comp = app.project.activeItem;\n";
    script += "  if (!(comp instanceof CompItem)) return 'no-comp';\n";
    script += "  var v = comp.openInViewer(); if (!v) return 'no-viewer';\n";
    script += "  log.push('phones=" + std::to_string(cameraNames.size()) + "');\n";
    script += "  log.push('views=' + v.views.length);\n";
    script += std::string("  var layoutVariants = ") + layoutVariants(cameraNames.size()) + ";\n";
    script += "  var lid = 0, lname = '';\n";
    script += "  for (var k = 0; k < layoutVariants.length; k++) {\n";
    script += "    var t = app.findMenuCommandId(layoutVariants[k]);\n";
    script += "    if (t) { lid = t; lname = layoutVariants[k]; break; }\n";
    script += "  }\n";
    script +=
        "  var goToTimeId = app.findMenuCommandId('Go to Time...') || "
        "app.findMenuCommandId('Go to Time');\n";
    script +=
        "  if (lid && lid !== goToTimeId) { app.executeCommand(lid); log.push('layout=' + lname "
        "+ '/' + lid); }\n";
    script +=
        "  else if (lid && lid === goToTimeId) log.push('layout-blocked(would-be-goto-time)/' + "
        "lid);\n";
    script += "  else log.push('layout-not-found');\n";
    script += "  v = comp.openInViewer();\n";
    script += "  log.push('views2=' + v.views.length);\n";
    script += "  var cams = [" + names + "];\n";
    script += "  if (v.views.length > 0) {\n";
    script += "    var view0 = v.views[0];\n";
    script += "    var vp = []; for (var k in view0) vp.push(k);\n";
    script += "    log.push('viewProps=' + vp.join(','));\n";
    script += "  }\n";
    script += "  for (var i = 0; i < cams.length; i++) {\n";
    script += "    if (i >= v.views.length) break;\n";
    script += "    try { v.views[i].setActive(); } catch(e) { log.push('setActive'+i+'-err'); }\n";
    script += "    var nm = cams[i];\n";
    script += "    var cl = comp.layer(nm);\n";
    script += "    if (cl) {\n";
    script += "      var tries = ['activeCamera','camera','sourceCamera','cameraLayer'];\n";
    script += "      for (var j = 0; j < tries.length; j++) {\n";
    script += "        try { v.views[i][tries[j]] = cl; log.push('set/'+tries[j]+'=ok'); }\n";
    script += "        catch(e) { log.push('set/'+tries[j]+'-err'); }\n";
    script += "      }\n";
    script += "    } else log.push('layer-not-found(' + nm + ')');\n";
    script += "  }\n";
    script += "  return log.join('|');\n";
    script += "})()";
    return script;
}

void syncSplitView(const PassContext& pass) {
    std::vector<std::string> names;
    std::string current;
    for (const PhoneEntry& phone : pass.phones) {
        names.push_back(phone.cameraName);
        current += phone.cameraName + "|";
    }
    // Stored before the script runs: a failed layout is not retried until the phones change
    // or the panel asks.
    if (current == pluginState().splitView.signature) return;
    pluginState().splitView.signature = current;
    runLayout(names);
}

void requestSplitViewSync() {
    pluginState().splitView.signature.clear();
}
