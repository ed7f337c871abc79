// 7300sim: the simulated Kavren 7300 analyzer on a pseudo-terminal.
#include <cstdio>
#include <cstring>

static const char* const usage_text =
    "Usage: 7300sim [options]\n"
    "The simulated Kavren 7300 analyzer. It opens a pseudo-terminal, prints the\n"
    "path of the tty to open as the first line of its output (point KAVREN_COM1\n"
    "or KAVREN_COM2 at it), and answers until it is ended (SIGINT or SIGTERM).\n"
    "\n"
    "Line:\n"
    "  --tty PATH         serve this tty (a serial port, a null-modem cable) instead\n"
    "                     of a new pseudo-terminal; it is set to --baud, 8N1\n"
    "  --link PATH        also make PATH a symbolic link to the tty (removed at exit)\n"
    "  --path-file FILE   also write the tty path to FILE\n"
    "  --baud N           answer only while the line runs at N baud, 8 data bits,\n"
    "                     no parity (default 9600; 0 answers at any rate)\n"
    "  --model M          7300B (default) or 7300: the dialect spoken\n"
    "  --log FILE         append every byte received to FILE, as received\n"
    "  --pace             send replies at the line's character rate, not at once\n"
    "\n"
    "Tissue (Cole-Cole model with a time delay):\n"
    "  --recf OHM         extracellular resistance (default 600)\n"
    "  --ricf OHM         intracellular resistance (default 1400)\n"
    "  --alpha A          Cole-Cole exponent, 0.45-1 (default 0.7)\n"
    "  --fc KHZ           characteristic frequency (default 40)\n"
    "  --delay US         measurement time delay in microseconds (default 0.01)\n"
    "  --noise OHM        standard deviation of the noise on R and X (default 0.3)\n"
    "  --seed N           noise seed (default 1); the same seed repeats the readings\n"
    "  --measure-time S   seconds the analyzer takes per frequency of a list (0.02)\n"
    "\n"
    "Faults (N counts reply lines from 1, end records included):\n"
    "  --silent-from N    send no reply from the Nth on (1: never answer)\n"
    "  --late-at N        send the Nth reply late (0: every reply)\n"
    "  --late-by S        how late (default 4 s)\n"
    "  --split-at N       send the Nth reply in two parts (0: every reply)\n"
    "  --split-pause S    pause between the parts (default 0.3 s)\n"
    "  --truncate-at N    cut the Nth reply short before its phase (0: every reply)\n"
    "  --malformed-at N   leave the letter of the reactance out of the Nth reply\n"
    "                     (0: every reply)\n"
    "  --zero LIST        report zero readings at these kHz (comma separated)\n"
    "  --stop-at N        close the line and end instead of sending the Nth reply\n"
    "  --help             this text\n";

int main(int argc, char** argv) {
    for (int i = 1; i < argc; i++)
        if (!strcmp(argv[i], "--help") || !strcmp(argv[i], "-h")) {
            fputs(usage_text, stdout);
            return 0;
        }
    fprintf(stderr, "7300sim: the simulated analyzer is not yet available\n");
    return 1;
}
