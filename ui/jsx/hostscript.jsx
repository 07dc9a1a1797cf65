// The camera tools' functions in the host (ExtendScript, ECMAScript 3: no JSON object).
// The bridge runs this file before the page's first script and wraps every script the page
// sends so that an exception comes back through lmvStr.

// A JSON string literal for any value's text.
function lmvStr(value) {
    var text = String(value), out = '"', i, c, code, hex;
    for (i = 0; i < text.length; i++) {
        c = text.charAt(i);
        code = text.charCodeAt(i);
        if (c === '"' || c === '\\') {
            out += '\\' + c;
        } else if (code < 0x20 || code === 0x2028 || code === 0x2029) {
            hex = code.toString(16);
            while (hex.length < 4) hex = '0' + hex;
            out += '\\u' + hex;
        } else {
            out += c;
        }
    }
    return out + '"';
}

// The active composition's camera layer with this name, or null.
function lmvCamAt(name) {
    var comp = app.project.activeItem, i, layer;
    if (!comp || !(comp instanceof CompItem)) return null;
    for (i = 1; i <= comp.numLayers; i++) {
        layer = comp.layer(i);
        if (layer instanceof CameraLayer && layer.name === name) return layer;
    }
    return null;
}
