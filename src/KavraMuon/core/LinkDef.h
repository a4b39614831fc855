// Selection for the interpreter dictionary: the namespace of constants and
// decoders; the classes are learnt from the registered headers.
#ifdef __CLING__
#pragma link off all globals;
#pragma link off all classes;
#pragma link off all functions;
#pragma link C++ namespace kavramuon;
#endif
