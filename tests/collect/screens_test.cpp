// The data-collection menus and a single-frequency measurement, each screen
// as a whole picture.
#include "tests/collect/collect_fixture.h"

#include "tests/support/screen_picture.h"

namespace {

using CollectScreens = CollectTest;

TEST_F(CollectScreens, DataCollectionAndLogSpectrumMenus) {
    // Each check runs while the program waits for the key queued after it, so the picture is the
    // screen the user would be answering.
    script.check([] {
        EXPECT_TRUE(screen_is(R"(





                       ╔═══════ Data Collection ════════╗
                       ║                                ║
                       ║ Single Frequency               ║
                       ║ Single Frequency (continuous)  ║
                       ║ Dual Frequencies               ║
                       ║ Dual Frequencies (continuous)  ║
                       ║ Selected Spectrum              ║
                       ║ Selected Spectrum (continuous) ║
                       ║ Log Spectrum                   ║
                       ║ Log Spectrum (continuous)      ║
                       ║ Data File Manager              ║
                       ║ Quit (back to Main Menu)       ║
                       ║                                ║
                       ╚════════════════════════════════╝






)"));
    }).key('l').check([] {
        // The second box is two columns wider on each side and covers the borders of the first.
        // The first menu's top and its last entry must still show above and below it.
        EXPECT_TRUE(screen_is(R"(





                       ╔═══════ Data Collection ════════╗
                       ║                                ║
                     ╔═══════════ Log Spectrum ═══════════╗
                     ║                                    ║
                     ║ 25 Frequencies from 5KHz to 500KHz ║
                     ║ 25 Frequencies from 5KHz to 1MHz   ║
                     ║ 50 Frequencies from 5KHz to 500KHz ║
                     ║ 50 Frequencies from 5KHz to 1MHz   ║
                     ║ Quit                               ║
                     ║                                    ║
                     ╚════════════════════════════════════╝
                       ║ Quit (back to Main Menu)       ║
                       ║                                ║
                       ╚════════════════════════════════╝






)"));
    }).key('q').key('q');
    // The first q closes the inner menu and the second ends this call. A menu that closed too
    // early would leave keys over, and TearDown's check of the script would fail.
    Data_Collection();
}

TEST_F(CollectScreens, SingleFrequencySavedUnderACase) {
    script.check([] {
        EXPECT_TRUE(screen_is(R"(





         Would you like to save the results to an output file (y/n)?



















)"));
    }).key('y').check([] {
        // The test's directory is fresh and holds no KAVREN.DAT, so Enter leads straight to the
        // case prompt, without the question about an existing file.
        EXPECT_TRUE(screen_is(R"(





                     The present output data file is named


                                  KAVREN.DAT


          Press return to accept, or enter your new output file name.













)"));
    }).key('\r').check([] {
        EXPECT_TRUE(screen_is(R"(





     Default case number is: 0001

        Press Enter to accept or type in the new case number...
              ESC to abort
















)"));
    }).key('\r').check([] {
        // The frequency is asked for after the case, so an ESC at the case prompt leaves before
        // any frequency is entered.
        EXPECT_TRUE(screen_is(R"(





                   Enter your Desired Frequency (in KHz.)?



















)"));
    }).type("50\r").key(27);
    // What the screen shows while the driver measures: the case, the heading
    // the driver writes its reading under.
    on_driver = [](size_t) {
        // fake_driver calls this before it writes its readings, so the places after "as of" and
        // "at" and the rows under the heading are still empty. The frequency typed stays on the
        // screen.
        EXPECT_TRUE(screen_is(R"(





                   Enter your Desired Frequency (in KHz.)?  50




                                  Please Wait

             Case 0001
             as of             at

             Freq        Resistance  Reactance   Impedance   Phase








                         Press any key to continue...
)"));
    };
    // 0 is the single reading, sent to the driver as SINGLE; 1 would send CONTINUE. The call
    // returns after the ESC queued last.
    OneSubjMeasurement(0);
}

}  // namespace
