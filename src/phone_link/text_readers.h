// The naive readers the control endpoints use on request bodies and request lines. They
// are not a JSON parser: they find a quoted name and take the text after it, as phones'
// bodies have always been read (a string's escapes are decoded, so a name with a quote in
// it arrives whole). Only POST /pair gets a real parse.
#pragma once

#include <string>
#include <string_view>

bool jsonHasKey(std::string_view body, std::string_view name);
// Field text: a string's content with its escapes decoded, a bracketed array whole,
// or anything else up to ',', '}', a line break or the end (trailing blanks removed).
std::string jsonField(std::string_view body, std::string_view name);
double jsonNumber(std::string_view body, std::string_view name, double fallback);
bool jsonBool(std::string_view body, std::string_view name, bool fallback);

// One decoded query parameter of a request line ('+' is a space, %XX a byte).
std::string queryParam(std::string_view line, std::string_view name);
// True when the first "name=1" in text is preceded by '?' or '&'.
bool queryFlag(std::string_view text, std::string_view name);

// The request text up to its first "\r\n" (all of it when there is none).
std::string_view firstLine(std::string_view request);
// The text between the first line's first '?' and the next space; empty without a '?'.
std::string_view queryOf(std::string_view line);
