/*
 * Checks file arguments for the batch commands, collecting names as the caller's own pointers, so
 * the argument strings must outlive the list.
 */
#include "imputil/core/batch_args.h"

#include <cstdio>

#include "platform/dosfs.h"

bool batch_name_arg(const char* command, const char* arg, std::vector<const char*>* names) {
    // Refused without a message, unlike an unknown option.
    if (!arg[0]) return false;
    if (arg[0] == '-' && arg[1]) {
        fprintf(stderr, "imputil %s: unknown option '%s'\n", command, arg);
        return false;
    }
    names->push_back(arg);
    return true;
}

bool batch_output_is_input(const char* command, const std::vector<const char*>& outputs,
                           const std::vector<const char*>& inputs) {
    // Stops at the first clash, so at most one message is printed.
    for (const char* out : outputs)
        if (out)
            for (const char* in : inputs)
                if (dos_same_target(out, in)) {
                    fprintf(stderr, "imputil %s: cannot write %s: it is the input %s\n", command, out, in);
                    return true;
                }
    return false;
}
