# Compile flags of every layer in the browser build: included before src/.

# The program ends a run, reports errors and leaves its loops by exceptions.
add_compile_options(-fexceptions)

# Number reading uses std::from_chars for float and double; supply it where
# the standard library has only the integer forms.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles([=[
#include <charconv>
int main() { double d = 0; const char t[] = "1.5"; return std::from_chars(t, t + 3, d).ptr == t; }
]=] KOLVEX_HAVE_FLOAT_FROM_CHARS)
if(NOT KOLVEX_HAVE_FLOAT_FROM_CHARS)
  add_compile_options("SHELL:-include ${CMAKE_SOURCE_DIR}/web/compat/float_from_chars.h")
endif()

