// Running a script in the host and reading back its result text. Main thread only: the host
// runs the script synchronously inside the call.
#pragma once

#include <string>

class ScriptRunner {
  public:
    // `result` null: no result wanted (the host's result is still freed). Script errors are
    // logged, never returned: `*result` then keeps what the caller put there.
    // `platformEncoding`: the script is in the system's code page, otherwise UTF-8.
    static void run(const char* script, std::string* result, bool platformEncoding);
};
