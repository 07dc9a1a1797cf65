/*
 * Brings the engine's language down to ECMAScript 3 from two sides. A script evaluated in the
 * engine deletes later library features from the live global objects, and a small scanner over the
 * source text finds accessor syntax, which no deletion can take away. The two share no state. The
 * deletion changes the context it is given for good, so whatever needs Object.create,
 * Object.defineProperty or Proxy must have taken its own reference before.
 */
#include "hostsim/script/language_level.h"

#include <cctype>

namespace hostsim {

namespace {

// Deleting a name the engine lacks does nothing, so the lists may name more than it has. The
// function is not in strict mode, where deleting a property that cannot be removed would throw.
constexpr char kRemoveLaterFeatures[] = R"JS(
(function (g) {
  function remove(owner, names) {
    for (var i = 0; i < names.length; i++) delete owner[names[i]];
  }
  remove(g, ['JSON', 'Proxy', 'Reflect', 'Symbol', 'Promise', 'ArrayBuffer', 'DataView',
             'Int8Array', 'Uint8Array', 'Uint8ClampedArray', 'Int16Array', 'Uint16Array',
             'Int32Array', 'Uint32Array', 'Float32Array', 'Float64Array', 'TextEncoder',
             'TextDecoder', 'performance', 'CBOR', 'Duktape', 'globalThis', 'Map', 'Set',
             'WeakMap', 'WeakSet']);
  remove(Number, ['isFinite', 'isNaN', 'isInteger', 'isSafeInteger', 'parseFloat', 'parseInt',
                  'EPSILON', 'MAX_SAFE_INTEGER', 'MIN_SAFE_INTEGER']);
  remove(Math, ['trunc', 'sign', 'cbrt', 'log10', 'log2', 'log1p', 'expm1', 'hypot', 'fround',
                'imul', 'clz32', 'sinh', 'cosh', 'tanh', 'asinh', 'acosh', 'atanh']);
  remove(Object, ['getOwnPropertySymbols', 'entries', 'values', 'fromEntries']);
  remove(String, ['raw']);
  remove(Array, ['isArray', 'from', 'of']);
  remove(Array.prototype, ['forEach', 'map', 'filter', 'reduce', 'reduceRight', 'indexOf',
                           'lastIndexOf', 'every', 'some', 'find', 'findIndex', 'fill',
                           'copyWithin', 'includes', 'keys', 'values', 'entries']);
  remove(Object, ['keys', 'create', 'defineProperty', 'defineProperties', 'getPrototypeOf',
                  'setPrototypeOf', 'getOwnPropertyNames', 'getOwnPropertyDescriptor',
                  'freeze', 'seal', 'preventExtensions', 'isFrozen', 'isSealed',
                  'isExtensible', 'assign', 'is']);
  remove(Function.prototype, ['bind']);
  remove(String, ['fromCodePoint']);
  remove(String.prototype, ['trim', 'codePointAt', 'repeat', 'startsWith', 'endsWith',
                            'includes', 'padStart', 'padEnd', 'trimStart', 'trimEnd',
                            'normalize']);
  remove(Date, ['now']);
  remove(Date.prototype, ['toISOString', 'toJSON']);
})(this)
)JS";

bool identifierCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

}  // namespace

void restrictToHostLanguage(duk_context* ctx) {
    // Leaves the value stack as it was. The call is unprotected, so an error in the script goes on
    // to the caller.
    duk_eval_string_noresult(ctx, kRemoveLaterFeatures);
}

bool usesAccessorLiteral(std::string_view source) {
    // The last character outside white space, strings and comments: '{' or ',' opens a
    // property in an object literal.
    char last = 0;
    size_t i = 0, n = source.size();
    // Loops because white space and comments can alternate. Returns n at the end of the text.
    auto skipSpace = [&](size_t at) {
        for (;;) {
            while (at < n && std::isspace(static_cast<unsigned char>(source[at]))) ++at;
            if (at + 1 < n && source[at] == '/' && source[at + 1] == '/') {
                while (at < n && source[at] != '\n') ++at;
            } else if (at + 1 < n && source[at] == '/' && source[at + 1] == '*') {
                size_t end = source.find("*/", at + 2);
                at = end == std::string_view::npos ? n : end + 2;
            } else {
                return at;
            }
        }
    };
    while ((i = skipSpace(i)) < n) {
        char c = source[i];
        if (c == '"' || c == '\'') {
            // A backslash skips the character after it, so an escaped quote does not end the
            // string. With no closing quote i passes n, which ends the outer loop.
            for (++i; i < n && source[i] != c; ++i)
                if (source[i] == '\\') ++i;
            ++i;
            last = c;
            continue;
        }
        // In "{ get x() {} }" the name x and the '(' after it give true. "{ get: 1 }" has no name
        // after get, and "{ getter: 1 }" fails the test of the fourth character.
        if ((last == '{' || last == ',') &&
            (source.substr(i, 3) == "get" || source.substr(i, 3) == "set") && i + 3 < n &&
            !identifierCharacter(source[i + 3])) {
            // "get name(" or "set name(": an accessor, where ES3 allows only "name: value".
            size_t at = skipSpace(i + 3);
            size_t nameStart = at;
            while (at < n && identifierCharacter(source[at])) ++at;
            if (at > nameStart && skipSpace(at) < n && source[skipSpace(at)] == '(') return true;
        }
        // Takes the whole word, so a "get" inside a longer name is not looked at. 'a' then stands
        // for any word.
        if (identifierCharacter(c)) {
            while (i < n && identifierCharacter(source[i])) ++i;
            last = 'a';
            continue;
        }
        last = c;
        ++i;
    }
    return false;
}

}  // namespace hostsim
