// The equations' own error beside a coefficient set (coeff_see.h).
#include "imputil/volume/coeff_see.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "platform/dosfs.h"

const char coeff_see_file[] = "coeff.see";
const char coeff_new_see_file[] = "coeffnew.see";
const char* const Validation_Quantity[3] = {"Vecf", "Vtbw", "FFM"};
const char coeff_see_unknown[] = "equation error unknown: validate the coefficients";

namespace {

const char* const GENDER_NAME[2] = {"male", "female"};

// The coefficients as the file names them: the coefficient file's figures.
std::string coeff_line(const COEFFS& c) {
    char buf[200];
    snprintf(buf, sizeof buf, "coefficients %.2f,%.2f %.2f,%.2f %.2f,%.2f %.2f,%.2f", c.male.pECF, c.female.pECF,
             c.male.pICF, c.female.pICF, c.male.dECF, c.female.dECF, c.male.dICF, c.female.dICF);
    return buf;
}

}  // namespace

std::string Coeff_See_Text(const COEFFS& c, const COEFF_SEE& e) {
    // LF line ends: Write_Text_File writes them as CR LF.
    std::string text = coeff_line(c) + "\n";
    for (int q = 0; q < 3; q++)
        for (int g = 0; g < 2; g++) {
            if (!e.known[q][g] || e.n[q][g] < 3) continue;
            char buf[120];
            snprintf(buf, sizeof buf, "%s %s %.17g %d\n", Validation_Quantity[q], GENDER_NAME[g], e.see[q][g],
                     e.n[q][g]);
            text += buf;
        }
    return text;
}

bool Coeff_See_Parse(const std::string& text, const COEFFS& c, COEFF_SEE* out) {
    *out = COEFF_SEE();
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line)) return false;
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (line != coeff_line(c)) return false;
    bool any = false;
    while (std::getline(in, line)) {
        char quantity[16], gender[16];
        double see;
        int n;
        // An error that is no finite figure (inf, 1e400) would be shown as one.
        if (sscanf(line.c_str(), "%15s %15s %lf %d", quantity, gender, &see, &n) != 4 || !std::isfinite(see) ||
            see < 0 || n < 3)
            continue;
        for (int q = 0; q < 3; q++)
            for (int g = 0; g < 2; g++)
                if (!strcmp(quantity, Validation_Quantity[q]) && !strcmp(gender, GENDER_NAME[g])) {
                    out->known[q][g] = true;
                    out->see[q][g] = see;
                    out->n[q][g] = n;
                    any = true;
                }
    }
    return any;
}

bool Load_Coeff_See(const COEFFS& c, COEFF_SEE* out) {
    *out = COEFF_SEE();
    std::string refused;
    // Beside "coeff.dat", found as it is (a DOS disk's "COEFF.SEE" too).
    FILE* f = dos_open_input(dos_own_file(coeff_see_file).c_str(), "rb", false, &refused);
    if (!f) return false;
    std::string text;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0 && text.size() < 4096) text.append(buf, n);
    fclose(f);
    return Coeff_See_Parse(text, c, out);
}

bool Coeff_See_Total(const COEFF_SEE& s, int q, int gender, double measured_se, double* total) {
    int g = gender == 0 ? 0 : 1;
    if (q < 0 || q > 2 || !s.known[q][g] || !(measured_se >= 0)) return false;
    // The two errors are independent: the fit's scatter and the subject's
    // departure from the equation.
    *total = std::sqrt(measured_se * measured_se + s.see[q][g] * s.see[q][g]);
    return true;
}
