// What the argument loops of the batch commands that take several files
// share: the argument none of their options took, and the outputs that must
// not be one of the inputs.
#pragma once
#include <vector>

// An argument that is no option the command knows: a file name goes into
// `names` (a lone "-" is one too, a host file of that name); an unknown
// option is told on standard error ("imputil trend: unknown option '-x'")
// and, like an empty argument, is a usage error: false.
bool batch_name_arg(const char* command, const char* arg, std::vector<const char*>* names);

// Whether one of the outputs given (nullptr: not given) is one of the
// inputs, told on standard error ("imputil sheet: cannot write X: it is the
// input Y"); a run that writes over its input would lose it.
bool batch_output_is_input(const char* command, const std::vector<const char*>& outputs,
                           const std::vector<const char*>& inputs);
