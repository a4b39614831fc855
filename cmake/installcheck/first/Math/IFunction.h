// Another ROOT's function interface, on the include path before the
// package's directories: the installed headers must not take it in place of
// the interface the library was compiled against.
#error "an installed header took Math/IFunction.h from the include path, not the library's own"
