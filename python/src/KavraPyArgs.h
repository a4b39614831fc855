// Checks of Python arguments, raising Python exceptions with messages that
// name the argument.
#ifndef KAVRAPYARGS_H
#define KAVRAPYARGS_H

#include <pybind11/pybind11.h>

#include <string>

// An int in [lo, hi]: TypeError for a non-integer, ValueError outside.
long long CheckedInteger(pybind11::handle value, const char *name, long long lo, long long hi);

// ValueError unless value is finite.
void CheckFinite(double value, const std::string &name);

#endif
