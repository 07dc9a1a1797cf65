# Duktape, the JavaScript engine behind hostsim's scripting, built from the amalgamated source
# Debian ships (duktape-dev), so the Windows hostsim gets the same engine as the Linux one.
#
# The packaged configuration has no execution time-out; a script that loops forever would
# hang the stand-in host. Our copy of the configuration turns the engine's interrupt counter
# on and routes its time-out check to `lmvScriptTimedOut` (script/script_engine.cpp). The
# engine is compiled as C++ with its errors as C++ exceptions, so an error raised inside one
# of our native functions unwinds it properly instead of jumping over its destructors.
set(LMV_DUKTAPE_SOURCE_DIR /usr/share/duktape CACHE PATH "Duktape's amalgamated source")
if(NOT EXISTS ${LMV_DUKTAPE_SOURCE_DIR}/duktape.c)
  message(FATAL_ERROR "Duktape's source is missing: install the Debian package duktape-dev")
endif()

set(duktape_dir ${CMAKE_BINARY_DIR}/duktape)
file(READ ${LMV_DUKTAPE_SOURCE_DIR}/duk_config.h duktape_config)
string(REPLACE "#undef DUK_USE_INTERRUPT_COUNTER" "#define DUK_USE_INTERRUPT_COUNTER"
       duktape_config "${duktape_config}")
string(REPLACE "#undef DUK_USE_EXEC_TIMEOUT_CHECK"
       "#if defined(DUK_COMPILING_DUKTAPE)\nint lmvScriptTimedOut(void *udata);\n#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) lmvScriptTimedOut(udata)\n#endif"
       duktape_config "${duktape_config}")
string(REPLACE "#undef DUK_USE_CPP_EXCEPTIONS" "#define DUK_USE_CPP_EXCEPTIONS"
       duktape_config "${duktape_config}")
file(WRITE ${duktape_dir}/duk_config.h.new "${duktape_config}")
configure_file(${duktape_dir}/duk_config.h.new ${duktape_dir}/duk_config.h COPYONLY)
configure_file(${LMV_DUKTAPE_SOURCE_DIR}/duktape.h ${duktape_dir}/duktape.h COPYONLY)
configure_file(${LMV_DUKTAPE_SOURCE_DIR}/duktape.c ${duktape_dir}/duktape.c COPYONLY)

set_source_files_properties(${duktape_dir}/duktape.c PROPERTIES LANGUAGE CXX)
add_library(lmv_duktape STATIC ${duktape_dir}/duktape.c)
target_include_directories(lmv_duktape SYSTEM PUBLIC ${duktape_dir})
# Third-party code: its warnings are not ours to mend.
target_compile_options(lmv_duktape PRIVATE -w)
if(NOT WIN32)
  target_link_libraries(lmv_duktape PUBLIC m)
endif()
