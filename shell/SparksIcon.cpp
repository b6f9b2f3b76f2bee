/*
 * Holds the dialog's icon as the lines of an XPM picture, ready for a reader that takes the format
 * as text.
 */
#include "shell/SparksIcon.h"

namespace sparks::shell {

// The first line gives width 32, height 32, 15 colours and 1 character per pixel. It must agree
// with what follows: a new colour needs its own palette line and a count of 16, and each pixel row
// must stay 32 characters long. A palette line starts with the character it defines, so the one
// that begins with a blank makes blanks transparent, which rounds off the corners.
const std::vector<std::string>& sparksIconXpm() {
    // Values, palette (one transparent entry), then 32 rows of pixels.
    static const std::vector<std::string> rows = {
        "32 32 15 1",
        " \tc None",
        "#\tc #000040",
        "+\tc #404080",
        "o\tc #FFFFFF",
        "y\tc #FFFFC0",
        "Y\tc #FFFF00",
        "g\tc #FFC000",
        "O\tc #FF8000",
        "r\tc #FF4000",
        "R\tc #C00000",
        "d\tc #800000",
        "c\tc #00FFFF",
        "G\tc #00FF00",
        "m\tc #FF00FF",
        "b\tc #0080FF",
        "     ++++++++++++++++++++++     ",
        "  +++######################+++  ",
        " ++##########################++ ",
        " +#############dd#############+ ",
        " +##########b##RR#############+ ",
        "+##############RR########G#####+",
        "+####c#########rr##############+",
        "+##############rr##############+",
        "+##############OO##############+",
        "+############ddOOdd##Y#########+",
        "+#########RddddggddddR#########+",
        "+#######G#dORRRggRRROd#########+",
        "+#########dRgrrggrrgRd#########+",
        "+########ddRrYgYYgYrRdd########+",
        "+########ddRrgyyyygrRdd########+",
        "+##dRRrrOOgggYyooyYgggOOrrRRd##+",
        "+##dRRrrOOgggYyooyYgggOOrrRRd##+",
        "+########ddRrgyyyygrRdd########+",
        "+########ddRrYgYYgYrRdd########+",
        "+#########dRgrrggrrgRd#########+",
        "+#########dORRRggRRROd#m#######+",
        "+#########bddddggddddR#########+",
        "+############ddOOdd############+",
        "+##############OO##############+",
        "+##############rr##############+",
        "+#####m########rr#########c####+",
        "+##############RR##O###########+",
        " +#############RR#############+ ",
        " +#############dd#############+ ",
        " ++##########################++ ",
        "  +++######################+++  ",
        "     ++++++++++++++++++++++     ",
    };
    // The list is built on the first call and lives until the program ends, so the returned
    // reference stays valid.
    return rows;
}

}  // namespace sparks::shell
