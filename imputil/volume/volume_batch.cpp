// imputil volume INPUT [OUTPUT] [--regress]: one multiple-case computation
// without the operator, for scripts. It draws on the headless screen, never
// waits for a key, reports numbered errors and warnings on standard error
// and its progress lines on standard output.
#include "imputil/volume/volume.h"

#include "imputil/core/run.h"
#include "imputil/volume/coeff.h"
#include "platform/headless.h"
#include "platform/keyboard.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void usage(FILE* out = stderr) {
    fputs("usage: imputil volume INPUT [OUTPUT] [--regress]\n"
          "  Estimates Vecf, Vtbw and FFM for every subject of the input sheet with\n"
          "  the coefficients of coeff.dat and writes the spreadsheet OUTPUT (by\n"
          "  default INPUT with the extension .VOL; never INPUT itself). --regress\n"
          "  first derives new coefficients from the criterion values and stores\n"
          "  them in coeff.new.\n"
          "\n"
          "  Input sheet: one subject per line, fields separated by blanks, TABs or\n"
          "  commas:  ID GENDER HEIGHT WEIGHT RECF RICF [VECF VTBW FFM]\n"
          "  GENDER 0 is male, any other number female; HEIGHT in cm, WEIGHT in kg,\n"
          "  RECF and RICF in ohm. VECF, VTBW (litres) and FFM (kg) are reference\n"
          "  values, 0 for none; --regress needs them for at least 3 subjects. An ID\n"
          "  with blanks or commas is written in double quotes. Blank lines and the\n"
          "  title lines of a .VOL are skipped; other lines that hold no subject\n"
          "  are skipped and counted.\n"
          "  coeff.dat: four lines pECF, pICF, dECF, dICF, each MALE,FEMALE.\n"
          "\n"
          "  Exit status: 0 when every subject and statistics row was computed (and,\n"
          "  with --regress, every regression ended as asked), 1 otherwise, with the\n"
          "  reason on standard error; 2 for a usage error.\n",
          out);
}

char* copy_of(const char* text) {
    char* p = new char[strlen(text) + 1];
    strcpy(p, text);
    return p;
}

}  // namespace

int volume_batch(int argc, char** argv) {
    const char* names[2] = {nullptr, nullptr};
    int n_names = 0;
    bool regress = false;
    for (int i = 0; i < argc; i++) {
        if (!strcmp(argv[i], "--help") || !strcmp(argv[i], "-h")) {
            usage(stdout);
            return 0;
        }
        if (!strcmp(argv[i], "--regress")) {
            regress = true;
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            fprintf(stderr, "imputil volume: unknown option '%s'\n", argv[i]);
            usage();
            return 2;
        } else if (n_names < 2) {
            names[n_names++] = argv[i];
        } else {
            fprintf(stderr, "imputil volume: too many arguments\n");
            usage();
            return 2;
        }
    }
    if (n_names == 0 || !names[0][0] || (n_names == 2 && !names[1][0])) {
        usage();
        return 2;
    }
    std::string output = n_names == 2 ? std::string(names[1]) : outpfile_name(names[0]);

    // Nothing here may wait for the operator.
    headless_on_idle([] { return int(KEY_CODE_ESC); });
    BatchRun batch;
    if (!Alloc_Input_Sheet()) {
        fprintf(stderr, "imputil volume: Out of Memory...\n");
        return 1;
    }
    delete[] Inp_File;
    delete[] Outp_File;
    Inp_File = copy_of(names[0]);
    Outp_File = copy_of(output.c_str());
    Produce_New_Coeff = regress ? 1 : 0;

    int16_t result = MultipleCase(1);
    // Done only when every subject and every statistics row was computed and
    // any regression ended as asked; each that was not has been told on
    // standard error.
    bool stats_ok = !Stat_Failed[0] && !Stat_Failed[1] && !Stat_Failed[2];
    bool done = result == 1 && Subjects_Not_Computed() == 0 && stats_ok && (!regress || Regress_Failed == 0);
    Free_Input_Sheet();
    return done ? 0 : 1;
}
