// Running a script in the host and reading back its result text. Main thread only: the host
// runs the script synchronously inside the call.
#pragma once

#include <string>

class ScriptRunner {
  public:
    // `result` null: no result wanted (the host's result is still freed). Script errors are
    // logged: `*result` then keeps what the caller put there, and the answer is false (as it
    // is when the host's suites cannot be had).
    // `platformEncoding`: the script is in the system's code page, otherwise UTF-8.
    static bool run(const char* script, std::string* result, bool platformEncoding);
};
