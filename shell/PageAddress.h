#pragma once
// Where the about dialog's pages are: an address fixed when the program was
// built, or else the pages installed with the program, found from the folder
// the running program lies in, so that they are found wherever it was
// installed (and in the build tree, when it runs from there), or the copy
// a program carries inside itself, for one copied on its own.
#include <functional>
#include <string>

namespace sparks::shell {

struct PageLocations {
    std::string setting;          // the address set at build time; "" when none
    std::string installedFolder;  // the pages' folder relative to an installed program's folder
    std::string buildFolder;      // the same for the program in its build tree
    std::string lastResort;       // the installed folder as configured, when the program's own is unknown
    // The folder of the program's own copy of its pages, "" when it has none;
    // asked only when neither folder above holds the page (it may write them out).
    std::function<std::string()> carriedFolder;
};

// The address of `page` ("help.html"): the setting when there is one; else a
// file:// address of the page in the first of the installed and the build
// tree's folders that holds it; else in the carried folder when it holds it;
// else of where it would be installed.
std::string pageAddress(const PageLocations& where, const std::string& programDirectory, const std::string& page);

// A file:// address of an absolute path; every byte other than letters,
// digits, '/', '-', '.', '_' and '~' is percent-encoded.
std::string fileAddress(const std::string& absolutePath);

}  // namespace sparks::shell
