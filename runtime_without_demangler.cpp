// Linked into the programs that carry their own C++ runtime (zelmo_program in CMakeLists.txt).
//
// The runtime's last words, should an exception ever escape where none may, name the exception's
// type as the compiler spells it: the runtime's demangler, 40 KB of code that nothing else needs,
// is not linked (the link wraps __cxa_demangle with this one).
#include <cstddef>

extern "C" char* __wrap___cxa_demangle(const char*, char*, std::size_t*, int* status) {
  if (status != nullptr) *status = -2;  // "not a name it could read": the name stays as it is
  return nullptr;
}
